// Times the rule editor against rendering the same page alone with pdftoppm at the same resolution:
// an opening (render + layout + frames), a page change, and the frames of a 3000-item page.
//   rules_bench [runs]
#include "benchpdfs.h"

#include "app/settings.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "rules/rules.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int dpi = 96;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double timed(int runs, const std::function<void()> &setup, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer clock;
        clock.start();
        work();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void pdftoppm(const QString &pdf, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
            QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("ppm") });
    process.waitForFinished(60000);
}

QLabel *pageLabel(Rules &rules)
{
    return qobject_cast<QLabel *>(rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->widget());
}

qsizetype frameCount(Rules &rules)
{
    // All direct children of the page label but the one "Make it be the rule" button.
    return pageLabel(rules)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size() - 1;
}

void waitForFrames(Rules &rules, qsizetype expected)
{
    QElapsedTimer clock;
    clock.start();
    while (frameCount(rules) != expected && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (frameCount(rules) != expected)
        std::fprintf(
            stderr, "rules_bench: %lld frames instead of %lld\n", qlonglong(frameCount(rules)), qlonglong(expected));
    rules.repaint();
}

qsizetype layoutItems()
{
    QFile file(pdftools::renderLayout());
    return file.open(QIODevice::ReadOnly) ? layout::parseLayout(file.readAll()).size() : -1;
}

void setFile(const QString &pdf, int pages)
{
    QSettings settings = openSettings();
    settings.setValue(settingkeys::fileFile, pdf);
    settings.setValue(settingkeys::filePage, QString::number(pages));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 9;
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    const QString invoice = work.filePath(QStringLiteral("invoice.pdf"));
    const QString dense = work.filePath(QStringLiteral("dense.pdf"));
    if (!benchpdfs::writeInvoice(invoice) || !benchpdfs::writeDenseGrid(dense, 3000, 3))
        return 1;
    auto nothing = [] {};

    const double refPage1 = timed(runs, nothing, [&] { pdftoppm(invoice, 1); });
    const double refPage2 = timed(runs, nothing, [&] { pdftoppm(invoice, 2); });
    const double refDense = timed(runs, nothing, [&] { pdftoppm(dense, 1); });
    const double scopePage1
        = timed(runs, nothing, [&] { pdftools::render(invoice, 1, pdftools::renderName(), 30000); });
    const double scopeDense = timed(runs, nothing, [&] { pdftools::render(dense, 1, pdftools::renderName(), 30000); });

    Rules rules;
    rules.show();
    // A user's pointer rests over the page while it is drawn.
    QCoreApplication::processEvents();
    QCursor::setPos(rules.mapToGlobal(rules.rect().center()));
    QCoreApplication::processEvents();
    setFile(invoice, 3);
    rules.setIniImage();
    const qsizetype page1Items = layoutItems();
    waitForFrames(rules, page1Items);
    const double open = timed(runs, nothing, [&] {
        rules.setIniImage();
        waitForFrames(rules, page1Items);
    });

    QSpinBox *spin = rules.findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber"));
    spin->setValue(2);
    const qsizetype page2Items = layoutItems();
    waitForFrames(rules, page2Items);
    int page = 2;
    const double change = timed(runs, nothing, [&] {
        page = page == 2 ? 3 : 2;
        spin->setValue(page);
        waitForFrames(rules, layoutItems());
    });

    setFile(dense, 3);
    rules.setIniImage();
    const qsizetype denseOpenItems = layoutItems();
    waitForFrames(rules, denseOpenItems);
    const double denseOpen = timed(runs, nothing, [&] {
        rules.setIniImage();
        waitForFrames(rules, denseOpenItems);
    });
    const double denseChange = timed(runs, nothing, [&] {
        page = page == 2 ? 3 : 2;
        spin->setValue(page);
        waitForFrames(rules, layoutItems());
    });

    // The dense page's layout, as the editor reads it after a render.
    pdftools::render(dense, 1, pdftools::renderName(), 30000);
    QFile layoutFile(pdftools::renderLayout());
    if (!layoutFile.open(QIODevice::ReadOnly))
        return 1;
    const QString layoutText = layout::decodeLayout(layoutFile.readAll());
    std::unique_ptr<Rules> fresh;
    const double parse = timed(
        runs, [&] { fresh = std::make_unique<Rules>(); }, [&] { fresh->getTextPosition(layoutText); });
    qsizetype denseItems = 0;
    const double frames = timed(
        runs,
        [&] {
            fresh = std::make_unique<Rules>();
            fresh->show();
            QCoreApplication::processEvents();
            QCursor::setPos(fresh->mapToGlobal(fresh->rect().center()));
            QCoreApplication::processEvents();
            fresh->getTextPosition(layoutText);
        },
        [&] {
            fresh->drawlabels();
            denseItems = frameCount(*fresh);
        });
    const double framesPainted = timed(
        runs,
        [&] {
            fresh = std::make_unique<Rules>();
            fresh->show();
            QCoreApplication::processEvents();
            QCursor::setPos(fresh->mapToGlobal(fresh->rect().center()));
            QCoreApplication::processEvents();
            fresh->getTextPosition(layoutText);
        },
        [&] {
            fresh->drawlabels();
            fresh->repaint();
        });
    fresh.reset();

    std::printf("platform %s, median of %d runs, %d dpi\n", qPrintable(QGuiApplication::platformName()), runs, dpi);
    std::printf("pdftoppm invoice page 1          %8.1f ms\n", refPage1);
    std::printf("pdftoppm invoice page 2          %8.1f ms\n", refPage2);
    std::printf("pdftoppm 3000-item page          %8.1f ms\n", refDense);
    std::printf("pagescope render invoice page 1  %8.1f ms\n", scopePage1);
    std::printf("pagescope render 3000-item page  %8.1f ms\n", scopeDense);
    std::printf("editor opening (%lld items)       %8.1f ms  = %.2f x pdftoppm\n", qlonglong(page1Items), open,
        open / refPage1);
    std::printf("editor page change (%lld items)   %8.1f ms  = %.2f x pdftoppm\n", qlonglong(page2Items), change,
        change / refPage2);
    std::printf("editor opening, 3000-item page   %8.1f ms  = %.2f x pdftoppm (%lld items)\n", denseOpen,
        denseOpen / refDense, qlonglong(denseOpenItems));
    std::printf("page change, 3000-item pages     %8.1f ms  = %.2f x pdftoppm\n", denseChange, denseChange / refDense);
    std::printf("layout parse, %lld items          %8.1f ms\n", qlonglong(denseItems), parse);
    std::printf("frames drawn, %lld items          %8.1f ms  = %.1f %% of pdftoppm\n", qlonglong(denseItems), frames,
        100 * frames / refDense);
    std::printf("frames drawn and painted         %8.1f ms  = %.1f %% of pdftoppm, %.1f %% of pagescope\n",
        framesPainted, 100 * framesPainted / refDense, 100 * framesPainted / scopeDense);
    return 0;
}

// Pictures of the rule editor on an A4 invoice page, to check by eye: at the opening size, after a
// click on the invoice number at the right (highlight, tooltip, "Make it be the rule" inside the page),
// after the rule was taken, resting on another frame, at Fit width in a smaller window (the number
// still highlighted), and on a file that cannot be rendered.
//   rules_grab <output folder>      (under xcb the whole screen is grabbed too, with the tooltip)
#include "benchpdfs.h"

#include "editor/editorlogic.h"
#include "editor/rules.h"
#include "engine/rulelogic.h"
#include "engine/settings.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QList<Subtext> currentItems()
{
    QFile file(pdftools::renderLayout());
    return file.open(QIODevice::ReadOnly) ? layout::parseLayout(file.readAll()) : QList<Subtext>();
}

qsizetype frameCount(QLabel *page)
{
    return page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size() - 1;
}

bool waitForFrames(Rules &rules, QLabel *page)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (!rules.isRendering() && frameCount(page) == currentItems().size() && frameCount(page) > 0) {
            wait(200);
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

void describe(Rules &rules, QScrollArea *scroll, QLabel *page, const char *when)
{
    std::printf("%s: window %d x %d, zoom %.4f, page %d x %d in a view of %d x %d, horizontal scroll range %d\n", when,
        rules.width(), rules.height(), double(rules.zoomFactor()), page->pixmap().width(), page->pixmap().height(),
        scroll->viewport()->width(), scroll->viewport()->height(), scroll->horizontalScrollBar()->maximum());
}

bool grabAll(Rules &rules, const QString &folder, const QString &name, const QRect &closeUp = QRect())
{
    bool ok = rules.grab().save(folder + QLatin1Char('/') + name + QStringLiteral("-dialog.png"));
    if (!closeUp.isEmpty())
        ok = rules.grab(closeUp)
                 .scaled(closeUp.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(folder + QLatin1Char('/') + name + QStringLiteral("-closeup.png"))
            && ok;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ok = QGuiApplication::primaryScreen()->grabWindow(0).save(
                 folder + QLatin1Char('/') + name + QStringLiteral("-screen.png"))
            && ok;
    return ok;
}

QPushButton *frameOf(Rules &rules, QLabel *page, const QString &text)
{
    for (const Subtext &item : currentItems()) {
        if (item.text != text)
            continue;
        const QRect geometry = editorlogic::frameGeometry(item, rules.zoomFactor());
        auto *frame = qobject_cast<QPushButton *>(page->childAt(geometry.center()));
        return frame && frame->geometry() == geometry ? frame : nullptr;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rules_grab <output folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    const QString invoice = work.filePath(QStringLiteral("invoice.pdf"));
    if (!benchpdfs::writeInvoice(invoice))
        return 1;
    std::printf("screen %d x %d\n", QGuiApplication::primaryScreen()->availableGeometry().width(),
        QGuiApplication::primaryScreen()->availableGeometry().height());

    Rules rules;
    rules.openFile(invoice, 3);
    rules.show();
    // Tooltips show in the active window only; without a window manager nobody else activates it.
    rules.activateWindow();
    auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    auto *page = qobject_cast<QLabel *>(scroll->widget());

    bool ok = waitForFrames(rules, page);
    describe(rules, scroll, page, "opening");
    ok = grabAll(rules, folder, QStringLiteral("1-opening")) && ok;

    // The invoice number, the right-hand item a user most often wants.
    const QString number = QStringLiteral("2024-0042");
    QPushButton *frame = frameOf(rules, page, number);
    if (!frame) {
        std::fprintf(stderr, "rules_grab: no frame over %s\n", qPrintable(number));
        return 1;
    }
    QCursor::setPos(frame->mapToGlobal(frame->rect().center()));
    wait(300);
    frame->click();
    wait(800);
    auto *makeRule = page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule"));
    std::printf("%s: frame %d %d %d %d, button %d %d %d %d, page %d x %d\n", qPrintable(number), frame->x(), frame->y(),
        frame->width(), frame->height(), makeRule->x(), makeRule->y(), makeRule->width(), makeRule->height(),
        page->pixmap().width(), page->pixmap().height());
    const QRect closeUp = QRect(frame->mapTo(&rules, QPoint(0, 0)), frame->size())
                              .united(QRect(makeRule->mapTo(&rules, QPoint(0, 0)), makeRule->size()))
                              .adjusted(-60, -40, 60, 40)
                              .intersected(rules.rect());
    ok = grabAll(rules, folder, QStringLiteral("2-clicked"), closeUp) && ok;

    makeRule->click();
    wait(300);
    rules.findChild<QLineEdit *>(QStringLiteral("lineEdit_rule"))->insert(QStringLiteral("Invoice number"));
    wait(200);
    ok = grabAll(rules, folder, QStringLiteral("3-taken")) && ok;

    // Resting on another frame: outlined, with its text and position as a tooltip.
    if (QPushButton *total = frameOf(rules, page, QStringLiteral("Total"))) {
        scroll->ensureWidgetVisible(total, 50, 150);
        wait(200);
        QCursor::setPos(total->mapToGlobal(total->rect().center()));
        wait(1500);
        ok = grabAll(rules, folder, QStringLiteral("3-hover")) && ok;
    }

    // A smaller window at Fit width: the whole width again, the number still highlighted.
    rules.resize(rules.width() * 3 / 4, rules.height() * 3 / 4);
    wait(500);
    rules.findChild<QPushButton *>(QStringLiteral("pushButton_fit"))->click();
    ok = waitForFrames(rules, page) && ok;
    describe(rules, scroll, page, "fit width");
    ok = grabAll(rules, folder, QStringLiteral("4-fitwidth")) && ok;

    // Suggestions from the whole file, the first one chosen.
    auto *suggestButton = rules.findChild<QPushButton *>(QStringLiteral("pushButton_suggest"));
    suggestButton->click();
    QElapsedTimer suggesting;
    suggesting.start();
    while (suggestButton->text() != QLatin1String("Suggest") && suggesting.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (auto *list = rules.findChild<QListWidget *>(QStringLiteral("listWidget_suggestions"));
        list && list->count() > 0) {
        emit list->itemClicked(list->item(0));
        ok = waitForFrames(rules, page) && ok;
        wait(500);
        std::printf(
            "suggestion: %s\n", qPrintable(list->item(0)->text().replace(QLatin1Char('\n'), QLatin1String(" / "))));
    }
    ok = grabAll(rules, folder, QStringLiteral("4-suggested")) && ok;

    // A file whose page cannot be rendered: the page area says why.
    const QString damaged = work.filePath(QStringLiteral("damaged.pdf"));
    QFile file(damaged);
    if (file.open(QIODevice::WriteOnly))
        file.write("%PDF-1.4 not really\n");
    file.close();
    rules.openFile(damaged, 3);
    QElapsedTimer clock;
    clock.start();
    while (rules.isRendering() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    wait(200);
    std::printf("unrenderable: %s\n", qPrintable(page->text()));
    ok = grabAll(rules, folder, QStringLiteral("5-unrenderable")) && ok;

    std::printf("%s\n", ok ? "all pictures taken" : "something failed");
    return ok ? 0 : 1;
}

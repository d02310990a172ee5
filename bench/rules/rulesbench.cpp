// Times the rule editor against rendering the same page alone with pdftoppm at the same resolution:
// an opening (render + layout + frames), a page change, and the frames of a 3000-item and a 300-item
// page against pagescope's render of the same page.
//   rules_bench [runs]
#include "benchpdfs.h"

#include "editor/rules.h"
#include "engine/settings.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Passed to pdftoppm only. It has to match the resolution the editor renders at, or the printed
// ratios compare unequal work.
constexpr int dpi = 96;

// Takes a copy, so sorting leaves the caller's list alone. An even count yields the upper of the
// two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Milliseconds, as the median over the runs. setup runs before the clock starts in each run, so
// its cost is not counted.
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

// Page 1 of `pdf` by pagescope, as the editor asks for it.
void render(const QString &pdf)
{
    pdftools::ToolRun run(pdftools::pagescopePath(), pdftools::renderArguments(pdf, 1, pdftools::renderName()));
    run.setTimeLimit(30000);
    run.runToEnd();
}

// Giving the same number as first and last page limits the work to that page. The image goes to a
// relative name, thus into the temporary folder main() made current.
void pdftoppm(const QString &pdf, int page)
{
    pdftools::ToolRun run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
            QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("ppm") });
    run.setTimeLimit(60000);
    run.runToEnd();
}

// Found through the object name in the editor's form; the frame counts here depend on that name
// and on the area's widget being a label.
QLabel *pageLabel(Rules &rules)
{
    return qobject_cast<QLabel *>(rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->widget());
}

qsizetype frameCount(Rules &rules)
{
    // All direct children of the page label but the one "Make it be the rule" button.
    return pageLabel(rules)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size() - 1;
}

// -1 means the layout file could not be opened, which keeps it apart from a page with 0 items.
qsizetype layoutItems()
{
    QFile file(pdftools::renderLayout());
    return file.open(QIODevice::ReadOnly) ? layout::parseLayout(file.readAll()).size() : -1;
}

// The page a render leaves, with one frame per item of its layout: what a user waits for.
void waitForPage(Rules &rules)
{
    // One clock covers both loops, so rendering and drawing together get 30 seconds. Events must
    // be processed while waiting, or the editor could not react to the finished render.
    QElapsedTimer clock;
    clock.start();
    while (rules.isRendering() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Read only once rendering has ended, so that the count belongs to the new page and not to the
    // one before.
    const qsizetype expected = layoutItems();
    while (frameCount(rules) != expected && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A mismatch is reported but does not stop the benchmark, so a timing that ran into the limit
    // still enters the median.
    if (frameCount(rules) != expected)
        std::fprintf(
            stderr, "rules_bench: %lld frames instead of %lld\n", qlonglong(frameCount(rules)), qlonglong(expected));
    // repaint() paints at once, which puts the painting inside the caller's measured time.
    rules.repaint();
}

// The file the editor is opened on, as the window would hand it over.
QString openedFile;
// Set together by setFile() and read when a timed opening runs, so setFile() has to come before
// openFile().
int openedPages = 0;

void setFile(const QString &pdf, int pages)
{
    openedFile = pdf;
    openedPages = pages;
}

// Medians in milliseconds for one page. If the layout cannot be opened, only render is filled and
// the rest stays 0.
struct FrameTimes
{
    // Frames counted after drawing, not the number asked of the generator.
    qsizetype items = 0;
    double render = 0;
    double parse = 0;
    double drawn = 0;
    // Includes drawing the frames; the difference from drawn is the cost of painting.
    double painted = 0;
};

// Replaces the editor in holder, which keeps ownership, so an earlier returned pointer is dead
// after the next call. Events are processed once to get the window shown before its position is
// used, and again to deliver the pointer's move.
Rules *shownEditor(std::unique_ptr<Rules> &holder)
{
    holder = std::make_unique<Rules>();
    holder->show();
    QCoreApplication::processEvents();
    // A user's pointer rests over the page while it is drawn.
    QCursor::setPos(holder->mapToGlobal(holder->rect().center()));
    QCoreApplication::processEvents();
    return holder.get();
}

// The frames of page 1 of `pdf` against pagescope's render of that page, the editor's own render.
FrameTimes frameTimes(int runs, const QString &pdf)
{
    FrameTimes times;
    auto nothing = [] {};
    // Must come first: the last of these renders leaves the layout file that is read next.
    times.render = timed(runs, nothing, [&] { render(pdf); });
    QFile layoutFile(pdftools::renderLayout());
    if (!layoutFile.open(QIODevice::ReadOnly))
        return times;
    // Read and decoded once, outside the timings below.
    const QString layoutText = layout::decodeLayout(layoutFile.readAll());
    std::unique_ptr<Rules> fresh;
    // A new editor for each run, built outside the clock, so no run profits from a layout that was
    // set before.
    times.parse = timed(
        runs, [&] { fresh = std::make_unique<Rules>(); }, [&] { fresh->setLayoutText(layoutText); });
    // Showing the window and setting the layout belong to the setup; the clock covers drawlabels()
    // and the counting of its frames.
    times.drawn = timed(
        runs, [&] { shownEditor(fresh)->setLayoutText(layoutText); },
        [&] {
            fresh->drawlabels();
            times.items = frameCount(*fresh);
        });
    // Again from a fresh editor, so the frames are built from nothing here too and not merely
    // repainted.
    times.painted = timed(
        runs, [&] { shownEditor(fresh)->setLayoutText(layoutText); },
        [&] {
            fresh->drawlabels();
            fresh->repaint();
        });
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // At least one run; text that is not a number counts as 0 and is raised to 1.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 9;
    QTemporaryDir work;
    // The tools write under relative names, so the working folder is moved to a temporary one that
    // is deleted at the end.
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return 1;
    const QString invoice = work.filePath(QStringLiteral("invoice.pdf"));
    const QString dense = work.filePath(QStringLiteral("dense.pdf"));
    // The dense file needs three pages because the page change below alternates between 2 and 3.
    if (!benchpdfs::writeInvoice(invoice) || !benchpdfs::writeDenseGrid(dense, 3000, 3))
        return 1;
    auto nothing = [] {};

    // Reference times, taken before an editor exists, so none of its work runs alongside them.
    const double refPage1 = timed(runs, nothing, [&] { pdftoppm(invoice, 1); });
    const double refPage2 = timed(runs, nothing, [&] { pdftoppm(invoice, 2); });
    const double refDense = timed(runs, nothing, [&] { pdftoppm(dense, 1); });
    const double scopePage1 = timed(runs, nothing, [&] { render(invoice); });
    const double scopeDense = timed(runs, nothing, [&] { render(dense); });

    Rules rules;
    rules.show();
    // A user's pointer rests over the page while it is drawn.
    QCoreApplication::processEvents();
    QCursor::setPos(rules.mapToGlobal(rules.rect().center()));
    QCoreApplication::processEvents();
    setFile(invoice, 3);
    // The first opening is not timed. It bears the one-time costs and supplies the item count for
    // the report.
    rules.openFile(openedFile, openedPages);
    waitForPage(rules);
    const qsizetype page1Items = frameCount(rules);
    const double open = timed(runs, nothing, [&] {
        rules.openFile(openedFile, openedPages);
        waitForPage(rules);
    });

    QSpinBox *spin = rules.findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber"));
    // Moves to page 2 untimed, so the runs below start from a page already drawn.
    spin->setValue(2);
    waitForPage(rules);
    const qsizetype page2Items = frameCount(rules);
    int page = 2;
    const double change = timed(runs, nothing, [&] {
        // A spin box signals only when its value changes, so each run must ask for the other page;
        // setting the same one again would time nothing.
        page = page == 2 ? 3 : 2;
        spin->setValue(page);
        waitForPage(rules);
    });

    setFile(dense, 3);
    rules.openFile(openedFile, openedPages);
    waitForPage(rules);
    const qsizetype denseOpenItems = frameCount(rules);
    const double denseOpen = timed(runs, nothing, [&] {
        rules.openFile(openedFile, openedPages);
        waitForPage(rules);
    });
    // page still holds what the invoice runs left: after 9 runs from 2 it is 3, so this begins
    // with page 2.
    const double denseChange = timed(runs, nothing, [&] {
        page = page == 2 ? 3 : 2;
        spin->setValue(page);
        waitForPage(rules);
    });

    // Runs after the editor timings, since its renders replace the layout file that waitForPage()
    // reads.
    const FrameTimes dense3000 = frameTimes(runs, dense);
    const QString grid300 = work.filePath(QStringLiteral("grid300.pdf"));
    // 300 items make 8 rows, a tenth of the dense page, which shows how the frame cost grows with
    // the item count.
    if (!benchpdfs::writeDenseGrid(grid300, 300, 1))
        return 1;
    const FrameTimes dense300 = frameTimes(runs, grid300);

    std::printf("platform %s, median of %d runs, %d dpi\n", qPrintable(QGuiApplication::platformName()), runs, dpi);
    std::printf("pdftoppm invoice page 1          %8.1f ms\n", refPage1);
    std::printf("pdftoppm invoice page 2          %8.1f ms\n", refPage2);
    std::printf("pdftoppm 3000-item page          %8.1f ms\n", refDense);
    std::printf("pagescope render invoice page 1  %8.1f ms\n", scopePage1);
    std::printf("pagescope render 3000-item page  %8.1f ms\n", scopeDense);
    std::printf("editor opening (%lld items)       %8.1f ms  = %.2f x pdftoppm\n", qlonglong(page1Items), open,
        open / refPage1);
    // The runs alternate between pages 2 and 3, while the ratio is taken against pdftoppm's time
    // for page 2.
    std::printf("editor page change (%lld items)   %8.1f ms  = %.2f x pdftoppm\n", qlonglong(page2Items), change,
        change / refPage2);
    std::printf("editor opening, 3000-item page   %8.1f ms  = %.2f x pdftoppm (%lld items)\n", denseOpen,
        denseOpen / refDense, qlonglong(denseOpenItems));
    std::printf("page change, 3000-item pages     %8.1f ms  = %.2f x pdftoppm\n", denseChange, denseChange / refDense);
    // Frame times are given as a share of pagescope's render of the same page: 5 ms against a
    // render of 50 ms prints as 10.0 %.
    for (const FrameTimes *times : { &dense3000, &dense300 }) {
        std::printf("%lld-item page: pagescope render %.1f ms, layout parse %.1f ms\n", qlonglong(times->items),
            times->render, times->parse);
        std::printf("  frames drawn              %8.1f ms  = %5.1f %% of its render\n", times->drawn,
            100 * times->drawn / times->render);
        std::printf("  frames drawn and painted  %8.1f ms  = %5.1f %% of its render\n", times->painted,
            100 * times->painted / times->render);
    }
    return 0;
}

// Times barcode reading and blank-page judgement on one thread, each figure the least of several runs:
// rendering and reading a whole A4 page scanned at 300 dpi, a rule's area of it, and judging each of
// the sheets pagescope_makescans draws. The PDFs come from pagescope_makescans; run by scanbench.sh.
// Usage: pagescope_scanbench CODES.pdf SHEETS.pdf [REPEAT]
#include "arguments.h"
#include "pagescan.h"

#include <poppler-qt6.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

double leastMs(int repeat, const std::function<void()> &work)
{
    double least = 1e9;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        least = std::min(least, double(timer.nsecsElapsed()) / 1e6);
    }
    return least;
}

std::unique_ptr<Poppler::Document> open(const char *path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromLocal8Bit(path));
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    return document;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: pagescope_scanbench CODES.pdf SHEETS.pdf [REPEAT]\n", stderr);
        return 2;
    }
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::unique_ptr<Poppler::Document> codes = open(argv[1]);
    const std::unique_ptr<Poppler::Document> sheets = open(argv[2]);
    if (!codes || !sheets) {
        std::fputs("pagescope_scanbench: cannot open the PDFs\n", stderr);
        return 2;
    }
    const qint64 noDeadline = std::numeric_limits<qint64>::max() / 2;
    const std::unique_ptr<Poppler::Page> page = codes->page(0);
    using namespace pagescope;

    // The whole page: render, then read.
    PagePart part;
    const double render
        = leastMs(repeat, [&] { part = renderPagePart(*codes, *page, 0, QRect(), barcodeDpi, noDeadline); });
    int found = 0;
    const double decode = leastMs(repeat, [&] { found = int(decodeBarcodes(part.image, part.dpi).size()); });
    std::printf("whole page %dx%d: render %.1f ms, read %.1f ms (%d codes), together %.1f ms\n", part.image.width(),
        part.image.height(), render, decode, found, render + decode);

    // A rule's area around the Code 128 (15 mm, 130 mm), grown as a rule's tolerance and margin grow it.
    const QRect area(40, 470, 260, 110);
    Options options;
    options.barcodes.read = true;
    options.barcodes.area = area;
    PageScan scan;
    const double inArea = leastMs(repeat, [&] { scan = scanPage(*codes, *page, 0, options, noDeadline); });
    std::printf("area %d,%d %dx%d: render and read %.1f ms (%d codes:%s)\n", area.x(), area.y(), area.width(),
        area.height(), inArea, int(scan.barcodes.size()),
        scan.barcodes.isEmpty() ? "" : qPrintable(QLatin1Char(' ') + scan.barcodes.first().text));

    Options blank;
    blank.blank.detect = true;
    for (int i = 0; i < sheets->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> sheet = sheets->page(i);
        PagePart image;
        const double sheetRender
            = leastMs(repeat, [&] { image = renderPagePart(*sheets, *sheet, i, QRect(), blankDpi, noDeadline); });
        BlankJudgement judgement;
        const double judge
            = leastMs(repeat, [&] { judgement = judgeBlank(image.image, image.dpi, defaultBlankThreshold); });
        std::printf("sheet %d: render %.1f ms, judge %.2f ms, together %.1f ms: %s (%.4f %%)\n", i + 1, sheetRender,
            judge, sheetRender + judge, judgement.blank ? "blank" : "not blank", judgement.contentPercent);
    }
    return 0;
}

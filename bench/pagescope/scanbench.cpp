// Times barcode reading and blank-page judgement on one thread, each figure the least of several runs:
// a whole A4 page scanned at 300 dpi, a rule's area of it, and each of the sheets pagescope_makescans
// draws, from the scan's own image and rendered. The PDFs come from pagescope_makescans; run by scanbench.sh.
// Usage: pagescope_scanbench CODES.pdf SHEETS.pdf [REPEAT]
#include "arguments.h"
#include "pagescan.h"
#include "scanimage.h"
#include "textlayer.h"

#include <poppler-qt6.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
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
    TextLayer codesCore(QString::fromLocal8Bit(argv[1]));
    TextLayer sheetsCore(QString::fromLocal8Bit(argv[2]));
    Drawing codesDrawing { codesCore, [&] { return &codesCore; },
        [&] {
            return FrontendPage { codes.get(), page.get() };
        } };

    // The scan's own image, as pagescope reads it, and the page rendered, as it reads other pages.
    for (const bool ownImages : { true, false }) {
        const char *how = ownImages ? "scan's image" : "rendered";
        Options options;
        options.barcodes.read = true;
        PageScan scan;
        const double whole = leastMs(repeat, [&] { scan = scanPage(codesDrawing, 0, options, noDeadline, ownImages); });
        std::printf("whole page, %s: %.1f ms (%d codes)\n", how, whole, int(scan.barcodes.size()));
        // A rule's area around the Code 128 (15 mm, 130 mm), grown as a rule's tolerance and margin grow it.
        options.barcodes.area = QRect(40, 470, 260, 110);
        const double inArea
            = leastMs(repeat, [&] { scan = scanPage(codesDrawing, 0, options, noDeadline, ownImages); });
        std::printf("area 40,470 260x110, %s: %.1f ms (%s)\n", how, inArea,
            scan.barcodes.isEmpty() ? "nothing read" : qPrintable(scan.barcodes.first().text));
    }
    PagePart part = renderPagePart(codesDrawing, 0, QRect(), barcodeDpi, noDeadline);
    const double decode = leastMs(repeat, [&] { decodeBarcodes(part.image, part.dpi); });
    std::printf("reading alone, %dx%d: %.1f ms\n", part.image.width(), part.image.height(), decode);

    Options blank;
    blank.blank.detect = true;
    for (int i = 0; i < sheets->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> sheet = sheets->page(i);
        Drawing sheetDrawing { sheetsCore, [&] { return &sheetsCore; },
            [&] {
                return FrontendPage { sheets.get(), sheet.get() };
            } };
        PageScan scan;
        const double own = leastMs(repeat, [&] { scan = scanPage(sheetDrawing, i, blank, noDeadline); });
        const double rendered = leastMs(repeat, [&] { scanPage(sheetDrawing, i, blank, noDeadline, false); });
        std::printf("sheet %d: %.1f ms from the scan's image, %.1f ms rendered: %s (%.4f %%)\n", i + 1, own, rendered,
            scan.blank.blank ? "blank" : "not blank", scan.blank.contentPercent);
    }
    const ScanImage sheet = readScanImage(sheetsCore, 1, noDeadline, blankDpi);
    const double judge = leastMs(repeat, [&] { judgeBlank(sheet.image, sheet.dpi, defaultBlankThreshold); });
    std::printf(
        "judging alone, %dx%d at %.0f dpi: %.2f ms\n", sheet.image.width(), sheet.image.height(), sheet.dpi, judge);
    return 0;
}

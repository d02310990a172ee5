// Writes the scans the barcode and blank-page benchmarks read, drawn as the tests draw them:
//   codes.pdf   one A4 page at 300 dpi holding a text header, dust and eleven codes of 0.25 mm modules
//   sheets.pdf  four A4 pages at 300 dpi: a blank sheet with dust and two punched-hole shadows, the back
//               side's text showing through, a page holding only "Notes:", and a clean sheet
// Usage: pagescope_makescans FOLDER
#include "paperscan.h"
#include "scanpdf.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: pagescope_makescans FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QSizeF a4(595.28, 841.89);
    const double dpi = 300;

    QImage codes = fixtures::paperSheet(dpi);
    fixtures::drawText(codes, dpi, QStringLiteral("ACME Supplies Ltd"), 20, 30, 16);
    fixtures::addSpecks(codes, dpi, 300);
    const struct
    {
        const char *format, *text;
        double x, y;
    } drawn[] = { { "QRCode", "BOX-0001-A", 15, 45 }, { "DataMatrix", "LOT 4711/2026 B17", 80, 45 },
        { "Aztec", "AZTEC-REF-99", 140, 45 }, { "PDF417", "PDF417 sample value", 15, 90 },
        { "Code128", "C128-000042", 15, 130 }, { "Code39", "CODE39-77", 110, 130 }, { "Code93", "CODE93X", 15, 170 },
        { "Codabar", "A40156B", 110, 170 }, { "ITF", "00012345678905", 15, 210 },
        { "EAN-13", "4006381333931", 110, 210 }, { "UPC-A", "036000291452", 15, 250 } };
    for (const auto &code : drawn) {
        if (fixtures::drawBarcode(
                codes, dpi, QString::fromLatin1(code.format), QString::fromLatin1(code.text), { code.x, code.y }, 0.25)
                .isEmpty()) {
            std::fprintf(stderr, "pagescope_makescans: cannot draw %s\n", code.format);
            return 2;
        }
    }

    QImage holes = fixtures::paperSheet(dpi, 2);
    fixtures::addSpecks(holes, dpi, 400);
    fixtures::addPunchedHoles(holes, dpi);
    QImage showThrough = fixtures::paperSheet(dpi, 3);
    fixtures::addSpecks(showThrough, dpi, 400);
    fixtures::addShowThrough(showThrough, dpi);
    QImage notes = fixtures::paperSheet(dpi, 4);
    fixtures::addSpecks(notes, dpi, 400);
    fixtures::drawText(notes, dpi, QStringLiteral("Notes:"), 25, 40, 12);

    if (!fixtures::writeScannedPdf(folder.filePath(QStringLiteral("codes.pdf")), { { codes, a4 } }, true)
        || !fixtures::writeScannedPdf(folder.filePath(QStringLiteral("sheets.pdf")),
            { { holes, a4 }, { showThrough, a4 }, { notes, a4 }, { fixtures::paperSheet(dpi, 5), a4 } }, true)) {
        std::fputs("pagescope_makescans: cannot write the scans\n", stderr);
        return 2;
    }
    return 0;
}

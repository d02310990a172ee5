#pragma once

#include "barcodes.h"
#include "blank.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class PDFDoc;

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace pagescope {

struct Options;

/// What a page's barcode reading and blank judgement found, for its layout.
struct PageScan
{
    bool barcodesRead = false;
    /// Boxes in layout pixels.
    QList<BarcodeItem> barcodes;
    bool blankJudged = false;
    BlankJudgement blank;
    /// Why a part was skipped (the page could not be rendered in time); empty when none was.
    QString problem;
};

/// A part of a page rendered in grey: the image, its resolution, and where its top-left pixel lies in
/// the whole page rendered at that resolution.
struct PagePart
{
    QImage image;
    double dpi = 0;
    QPoint origin;
};

/// Renders area (layout pixels; empty for the whole page) of page at dpi, or less where the part would
/// be too large, in Format_Grayscale8. A part of a page without fonts (a scan) is drawn by QPainter,
/// which scales only the part it draws, unless largeImage: QPainter holds a scan's whole image in
/// memory, Splash scales it as it reads it. A null image when the area lies off the page, or deadlineMs (steady
/// clock) passed first. The document is the calling thread's own.
PagePart renderPagePart(Poppler::Document &document, Poppler::Page &page, int pageIndex, const QRect &area, double dpi,
    qint64 deadlineMs, bool largeImage = false);

/// Scans of fewer pixels to the inch than this are rendered at ocrDpi for OCR: their own pixels are too
/// few for it to read small print as well.
constexpr double minOcrScanDpi = 200;

/// The part of a scanned page (pageNumber from 1; area in layout pixels, empty for all of it) that OCR
/// reads, taken from the scan's own image (readScanImage on core) at about ocrDpi: a coarser scan scaled
/// up, a finer one made smaller (a JPEG as it is decoded). Only that part is decoded. dpi is 0 when the
/// page is no scan of at least minOcrScanDpi, or the part could not be had: it is then rendered.
PagePart scanPartForOcr(PDFDoc &core, int pageNumber, const QRect &area, qint64 deadlineMs);

/// Reads the codes of page and judges whether it is blank, as options ask; neither when they ask for
/// nothing. A scanned page's image (readScanImage on core, the same file opened by poppler's core) is
/// read at its own resolution in place of the rendered page.
PageScan scanPage(Poppler::Document &document, Poppler::Page &page, int pageIndex, const Options &options,
    qint64 deadlineMs, PDFDoc *core = nullptr);

/// Takes the option at arguments[*i] when it is one of "-barcodes", "-barcode-area X,Y,W,H", "-blank"
/// and "-blank-threshold PERCENT" (the last path argument index is pathsAt), moving *i past its value:
/// true when it was one, with *error set when it is given twice or its value is wrong.
bool takeScanOption(const QStringList &arguments, int *i, int pathsAt, Options *options, QString *error);

/// What the options taken need of each other: empty when they fit, else why not
/// ("-barcode-area needs -barcodes").
QString scanOptionsProblem(const Options &options);

/// The lines --help gives the options above.
QString scanOptionsHelp();

} // namespace pagescope

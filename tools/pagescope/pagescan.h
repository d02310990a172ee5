#pragma once

#include "barcodes.h"
#include "blank.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace pagescope {

struct Options;
class TextLayer;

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

/// A page as a document of poppler's Qt frontend has it; both null when it cannot be had.
struct FrontendPage
{
    Poppler::Document *document = nullptr;
    Poppler::Page *page = nullptr;
};

/// Where a thread reads and draws a page: layer, which it may share, for what the page shows; asked for
/// only where a page is rendered, a layer of the thread's own for Splash and the page in the thread's
/// own document of the Qt frontend for QPainter (whose catalog then keeps the page and every one
/// before it). Null from either: the page cannot be drawn.
struct Drawing
{
    TextLayer &layer;
    std::function<TextLayer *()> splashLayer;
    std::function<FrontendPage()> frontendPage;
};

/// Renders area (layout pixels; empty for the whole page) of page pageIndex at dpi, or less where the
/// part would be too large, in Format_Grayscale8. A page without fonts (a scan) is drawn by QPainter,
/// which scales only the part it draws, for a part of the page unless largeImage: QPainter holds a scan's whole image
/// in memory, Splash scales it as it reads it. A null image when the area lies off the page (dpi 0 then), the page
/// cannot be drawn, or deadlineMs (steady clock) passed first.
PagePart renderPagePart(
    Drawing &drawing, int pageIndex, const QRect &area, double dpi, qint64 deadlineMs, bool largeImage = false);

/// Scans of fewer pixels to the inch than this are rendered at ocrDpi for OCR: their own pixels are too
/// few for it to read small print as well.
constexpr double minOcrScanDpi = 200;

/// The part of a scanned page (pageNumber from 1; area in layout pixels, empty for all of it) that OCR
/// reads, taken from the scan's own image (readScanImage on core) at about ocrDpi: a coarser scan scaled
/// up, a finer one made smaller (a JPEG as it is decoded). Only that part is decoded. dpi is 0 when the
/// page is no scan of at least minOcrScanDpi, or the part could not be had: it is then rendered.
PagePart scanPartForOcr(TextLayer &core, int pageNumber, const QRect &area, qint64 deadlineMs);

/// Reads the codes of page pageIndex and judges whether it is blank, as options ask; neither when they
/// ask for nothing. Unless ownImages is false, a scanned page's image is read at its own resolution in
/// place of the rendered page, and a page of text is told from a blank one by its letters.
PageScan scanPage(Drawing &drawing, int pageIndex, const Options &options, qint64 deadlineMs, bool ownImages = true);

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

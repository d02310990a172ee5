#include "pagescan.h"

#include "arguments.h"
#include "deadline.h"
#include "ocr.h"
#include "scanimage.h"
#include "textlayer.h"

#include <poppler-qt6.h>

#include <QtMath>

#include <chrono>
#include <vector>

namespace pagescope {

namespace {

// A percentage 0-100 written as plain decimals: "0.004", "2", "10.5".
bool parsePercent(const QString &text, double *value)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    int points = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && points <= 1 && *value <= 100;
}

// The part of a scan's image that an area (layout pixels; empty for all of it) covers.
PagePart partOfScan(const ScanImage &scan, const QRect &area)
{
    PagePart part;
    part.dpi = scan.dpi;
    QRect pixels = scan.image.rect();
    if (!area.isEmpty()) {
        const double scale = scan.dpi / imageDpi;
        // Rounds outward so that partly covered pixels are kept. QRect's right and bottom are
        // inclusive, hence the + 1 and - 1: at a scale of 2, an area from x 10 to 14 covers pixels
        // 20 to 29.
        pixels &= QRect(QPoint(qFloor(area.left() * scale), qFloor(area.top() * scale)),
            QPoint(qCeil((area.right() + 1) * scale) - 1, qCeil((area.bottom() + 1) * scale) - 1));
        if (pixels.isEmpty()) {
            // A resolution of 0 marks an area off the page; scanPage tells it by this from a
            // rendering that failed.
            part.dpi = 0;
            return part;
        }
    }
    part.origin = pixels.topLeft();
    part.image = pixels == scan.image.rect() ? scan.image : scan.image.copy(pixels);
    return part;
}

// The image made smaller by a whole factor, each pixel the mean of its square of pixels.
QImage shrunk(const QImage &image, int factor)
{
    if (factor <= 1)
        return image;
    // Whole division leaves out the pixels that do not fill a square: a width of 1003 at factor 4
    // gives 250 columns, and the last three pixels are not used.
    const int width = image.width() / factor;
    const int height = image.height() / factor;
    QImage result(width, height, QImage::Format_Grayscale8);
    std::vector<int> sums(static_cast<size_t>(width));
    const int area = factor * factor;
    for (int y = 0; y < height; ++y) {
        // The sums serve one output row and must start again from zero for the next.
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uchar *line = image.constScanLine(y * factor + dy);
            for (int x = 0; x < width; ++x) {
                const uchar *p = line + x * factor;
                for (int dx = 0; dx < factor; ++dx)
                    sums[size_t(x)] += p[dx];
            }
        }
        uchar *out = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = uchar(sums[size_t(x)] / area);
    }
    return result;
}

} // namespace

PagePart renderPagePart(
    Drawing &drawing, int pageIndex, const QRect &area, double dpi, qint64 deadlineMs, bool largeImage)
{
    PagePart part;
    QSizeF pagePoints;
    if (drawing.layer.read(pageIndex + 1, deadlineMs, &pagePoints, nullptr) != TextLayer::Read::Done) {
        part.dpi = dpi;
        return part;
    }
    const double layoutToPoints = 72.0 / imageDpi;
    QRectF points(QPointF(0, 0), pagePoints);
    if (!area.isEmpty()) {
        points &= QRectF(area.x() * layoutToPoints, area.y() * layoutToPoints, area.width() * layoutToPoints,
            area.height() * layoutToPoints);
        if (points.isEmpty())
            return part;
    }
    // ocrResolution caps the image at 300 dpi; a lower resolution keeps under the same cap. Splash
    // scales a large scan's whole image before it clips it, so then the whole page must fit the cap.
    part.dpi = qMin(dpi, ocrResolution(largeImage ? pagePoints : points.size()) * dpi / ocrDpi);
    const double pointsToPixels = part.dpi / 72.0;
    const QRect pixels(QPoint(qFloor(points.left() * pointsToPixels), qFloor(points.top() * pointsToPixels)),
        QPoint(qCeil(points.right() * pointsToPixels) - 1, qCeil(points.bottom() * pointsToPixels) - 1));
    part.origin = pixels.topLeft();
    // Splash scales a scan's whole image to the resolution asked for before it clips it to the part asked
    // for; QPainter transforms only what it draws, but cannot draw text without a GUI application. A
    // whole page costs both the same, and is drawn by Splash as pages are everywhere else.
    QImage image;
    if (!largeImage && !area.isEmpty() && !drawing.layer.hasFonts(pageIndex + 1)) {
        const FrontendPage frontend = drawing.frontendPage();
        if (!frontend.page)
            return part;
        frontend.document->setRenderBackend(Poppler::Document::QPainterBackend);
        image = frontend.page->renderToImage(part.dpi, part.dpi, pixels.x(), pixels.y(), pixels.width(),
            pixels.height(), Poppler::Page::Rotate0, nullptr, nullptr, pastDeadline, QVariant(deadlineMs));
        frontend.document->setRenderBackend(Poppler::Document::SplashBackend);
    } else if (TextLayer *own = drawing.splashLayer()) {
        image = own->render(pageIndex + 1, part.dpi, pixels, pastDeadline, &deadlineMs);
    }
    if (image.isNull() || nowMs() > deadlineMs)
        return part;
    part.image = image.convertToFormat(QImage::Format_Grayscale8);
    return part;
}

PagePart scanPartForOcr(TextLayer &core, int pageNumber, const QRect &area, qint64 deadlineMs)
{
    PagePart part;
    const ScanImage scan = readScanImage(core, pageNumber, deadlineMs, ocrDpi, area);
    if (scan.image.isNull() || scan.dpi < minOcrScanDpi - 0.5)
        return part;
    // Past ocrResolution's cap the page is rendered smaller.
    const QSizeF points(scan.image.width() * 72.0 / scan.dpi, scan.image.height() * 72.0 / scan.dpi);
    if (ocrResolution(points) < ocrDpi - 0.5)
        return part;
    // A finer scan that libjpeg could not make smaller is read at about ocrDpi all the same, each pixel
    // the mean of its square of pixels.
    int factor = qMax(1, qRound(scan.dpi / ocrDpi));
    while (factor > 1 && scan.dpi / factor < minOcrScanDpi)
        --factor;
    part.image = shrunk(scan.image, factor);
    part.dpi = scan.dpi / factor;
    part.origin = scan.origin / factor;
    // A coarser one is scaled up to ocrDpi, as it was rendered before: Tesseract reads the small print of a
    // 200 dpi scan better so (a hundredth more words of the benchmark's invoices), for a fifth more time.
    if (part.dpi < ocrDpi - 0.5) {
        const double up = ocrDpi / part.dpi;
        const QPoint origin(qFloor(part.origin.x() * up), qFloor(part.origin.y() * up));
        const QPoint end(
            qCeil((part.origin.x() + part.image.width()) * up), qCeil((part.origin.y() + part.image.height()) * up));
        part.image
            = part.image
                  .scaled(end.x() - origin.x(), end.y() - origin.y(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_Grayscale8);
        part.origin = origin;
        part.dpi = ocrDpi;
    }
    return part;
}

PageScan scanPage(Drawing &drawing, int pageIndex, const Options &options, qint64 deadlineMs, bool ownImages)
{
    PageScan scan;
    const ScanImage scanned = ownImages && (options.barcodes.read || options.blank.detect)
        ? readScanImage(drawing.layer, pageIndex + 1, deadlineMs, options.barcodes.read ? 0 : blankDpi)
        : ScanImage();
    if (options.barcodes.read) {
        const PagePart part = !scanned.image.isNull()
            ? partOfScan(scanned, options.barcodes.area)
            : renderPagePart(drawing, pageIndex, options.barcodes.area, barcodeDpi, deadlineMs, scanned.largeImage);
        // An area off the page holds no code; a page that does not render in time is skipped.
        if (part.image.isNull() && part.dpi > 0) {
            scan.problem = QStringLiteral("cannot be rendered for barcodes");
            return scan;
        }
        scan.barcodesRead = true;
        const double toLayout = imageDpi / part.dpi;
        for (BarcodeItem item : decodeBarcodes(part.image, part.dpi)) {
            const QRectF box = QRectF(item.box.translated(part.origin));
            item.box = QRect(QPoint(qFloor(box.left() * toLayout), qFloor(box.top() * toLayout)),
                QPoint(qCeil((box.right() + 1) * toLayout) - 1, qCeil((box.bottom() + 1) * toLayout) - 1));
            scan.barcodes.append(item);
        }
    }
    if (options.blank.detect) {
        PagePart part;
        // A page of text holds content however it looks: it need not be rendered to tell. A few
        // letters alone, or a threshold that lets more through, are judged on the rendered page.
        if (ownImages && scanned.image.isNull() && options.blank.threshold < 0.05
            && visibleLettersInside(drawing.layer, pageIndex + 1, blankMarginMm * 72 / 25.4, 40, deadlineMs) >= 40) {
            scan.blankJudged = true;
            scan.blank = { false, 100 };
            return scan;
        }
        if (!scanned.image.isNull()) {
            const int factor = qMax(1, qRound(scanned.dpi / blankDpi));
            part.image = shrunk(scanned.image, factor);
            part.dpi = scanned.dpi / factor;
        } else {
            part = renderPagePart(drawing, pageIndex, QRect(), blankDpi, deadlineMs, scanned.largeImage);
        }
        if (part.image.isNull()) {
            scan.problem = QStringLiteral("cannot be rendered to tell whether it is blank");
            return scan;
        }
        scan.blankJudged = true;
        scan.blank = judgeBlank(part.image, part.dpi, options.blank.threshold);
    }
    return scan;
}

// Returns true when the argument is one of the scan options, even if it is wrong; the caller must
// look at *error as well. False leaves the argument to others.
bool takeScanOption(const QStringList &arguments, int *i, int pathsAt, Options *options, QString *error)
{
    const QString &argument = arguments.at(*i);
    if (argument == QLatin1String("-barcodes") || argument == QLatin1String("-blank")) {
        // A reference to the switch concerned, so that both options share the check for a repeat.
        bool &on = argument == QLatin1String("-barcodes") ? options->barcodes.read : options->blank.detect;
        if (on)
            *error = argument + QStringLiteral(" is given twice");
        on = true;
        return true;
    }
    if (argument != QLatin1String("-barcode-area") && argument != QLatin1String("-blank-threshold"))
        return false;
    const bool isArea = argument == QLatin1String("-barcode-area");
    const QString what = isArea ? QStringLiteral("an area X,Y,W,H") : QStringLiteral("a percentage like 0.004");
    // A given area is recognised by not being empty, but the threshold has a default and needs a
    // flag of its own.
    if (isArea ? !options->barcodes.area.isEmpty() : options->blank.thresholdGiven) {
        *error = argument + QStringLiteral(" is given twice");
        return true;
    }
    // Paths begin at pathsAt and must not be taken as a value: with pathsAt 3, an option at index
    // 2 has none.
    if (*i + 1 >= pathsAt) {
        *error = argument + QStringLiteral(" needs ") + what;
        return true;
    }
    // Leaves *i on the value, the last argument used.
    const QString value = arguments.at(++*i);
    bool valid = false;
    if (isArea) {
        options->barcodes.area = parseOcrArea(value);
        valid = !options->barcodes.area.isEmpty();
    } else {
        options->blank.thresholdGiven = true;
        valid = parsePercent(value, &options->blank.threshold);
    }
    if (!valid)
        *error = argument + QStringLiteral(" needs ") + what + QStringLiteral(", not ") + quotedForMessage(value);
    return true;
}

// Kept apart from takeScanOption because options may come in any order: "-barcode-area" can stand
// before "-barcodes". An empty string means no problem.
QString scanOptionsProblem(const Options &options)
{
    if (!options.barcodes.area.isEmpty() && !options.barcodes.read)
        return QStringLiteral("-barcode-area needs -barcodes");
    if (options.blank.thresholdGiven && !options.blank.detect)
        return QStringLiteral("-blank-threshold needs -blank");
    return {};
}

QString scanOptionsHelp()
{
    // The resolution and the default threshold are filled in from the constants, so the help
    // follows when they change.
    return QStringLiteral(
        "  -barcodes    read the barcodes of each page (QR Code, Data Matrix, Aztec, PDF417, Code 128,\n"
        "               Code 39, Code 93, Codabar, ITF, EAN-8/13, UPC-A/E) from a scan's own image, else\n"
        "               at %1 dpi; each is an item\n"
        "               <span class=\"barcode\" data-format=\"QRCode\" style=\"...\">VALUE</span>\n"
        "               after the text items, and the head holds <meta name=\"barcodes\" content=\"N\">\n"
        "  -barcode-area A  X,Y,W,H in layout pixels: read barcodes only in that part of each page\n"
        "  -blank       tell whether each page is blank once scanner noise (specks, light grey, marks\n"
        "               near the edges) is set aside: <meta name=\"blank\" content=\"1\"> (or \"0\") in\n"
        "               the head\n"
        "  -blank-threshold P  a page is blank while the dark ink inside its margins covers at most P\n"
        "               percent of it (default %2)\n")
        .arg(barcodeDpi)
        .arg(defaultBlankThreshold);
}

} // namespace pagescope

#include "scanimage.h"

#include "arguments.h"
#include "deadline.h"
#include "textlayer.h"

#include <GfxState.h>
#include <OutputDev.h>
#include <Stream.h>

#include <QtMath>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace pagescope {

namespace {

// Reads what a page draws without drawing it: its one image, decoded to grey, and whether anything
// else is shown.
class ScanImageDevice : public OutputDev
{
public:
    // Puts the device's origin at the top left with y growing downwards, which the corner
    // arithmetic in readScanImage relies on.
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    // Type 3 glyphs then arrive at drawChar, where the render mode is tested, instead of as the
    // fills and masks they are made of.
    bool interpretType3Chars() override { return false; }
    bool needCharCount() override { return false; }

    // Painted paths count whatever their colour, so even a white background rectangle rules the
    // page out.
    void stroke(GfxState *) override { other = true; }
    void fill(GfxState *) override { other = true; }
    void eoFill(GfxState *) override { other = true; }
    void drawChar(
        GfxState *state, double, double, double, double, double, double, CharCode, int, const Unicode *, int) override
    {
        // Render mode 3 is invisible text, as a scanner's OCR lays it over the image.
        if (state->getRender() != 3)
            other = true;
    }
    void drawImageMask(GfxState *, Object *, Stream *, int, int, bool, bool, bool) override { other = true; }
    void drawMaskedImage(
        GfxState *, Object *, Stream *, int, int, GfxImageColorMap *, bool, Stream *, int, int, bool, bool) override
    {
        other = true;
    }
    void drawSoftMaskedImage(GfxState *, Object *, Stream *, int, int, GfxImageColorMap *, bool, Stream *, int, int,
        GfxImageColorMap *, bool) override
    {
        other = true;
    }

    void drawImage(GfxState *state, Object *, Stream *str, int width, int height, GfxImageColorMap *colorMap, bool,
        const int *maskColors, bool) override
    {
        if (qint64(width) * height > maxScanImagePixels)
            large = true;
        if (images++ > 0 || maskColors || !colorMap || width < 1 || height < 1 || large) {
            other = true;
            return;
        }
        const int components = colorMap->getNumPixelComps();
        const GfxColorSpaceMode mode = colorMap->getColorSpace()->getMode();
        const bool grey = components == 1 && (mode == csDeviceGray || mode == csCalGray || mode == csICCBased);
        const bool rgb = components == 3 && (mode == csDeviceRGB || mode == csCalRGB || mode == csICCBased);
        if (!grey && !rgb) {
            other = true;
            return;
        }
        std::copy(state->getCTM(), state->getCTM() + 6, ctm);
        size = QSize(width, height);
        // A JPEG as it stands is decoded by libjpeg at a quarter of poppler's cost, and at a half or a
        // quarter of its size for less; its own colours are the image's unless a /Decode array turns them.
        bool plainDecode = true;
        for (int i = 0; i < components; ++i)
            plainDecode = plainDecode && colorMap->getDecodeLow(i) == 0 && colorMap->getDecodeHigh(i) == 1;
        if (str->getKind() == strDCT && plainDecode && str->getNextStream()) {
            std::string bytes;
            str->getNextStream()->fillString(bytes);
            jpeg = QByteArray(bytes.data(), qsizetype(bytes.size()));
            return;
        }
        // Only the rows down to the wanted part's bottom are decoded, and only its rows are kept.
        int firstRow = 0;
        int endRow = height;
        const double *m = state->getCTM();
        if (!wanted.isEmpty() && std::abs(m[1]) < 1e-6 && std::abs(m[2]) < 1e-6 && std::abs(m[3]) > 1e-6) {
            const double top = m[5] + std::min(0.0, m[3]);
            double from = (wanted.top() - top) / std::abs(m[3]);
            double to = (wanted.bottom() - top) / std::abs(m[3]);
            // A positive m[3] puts the first row at the bottom.
            if (m[3] > 0) {
                const double first = 1 - to;
                to = 1 - from;
                from = first;
            }
            // Two rows of margin cover the rounding of the part's edges in pixels.
            firstRow = qBound(0, int(std::floor(from * height)) - 2, height - 1);
            endRow = qBound(firstRow + 1, int(std::ceil(to * height)) + 2, height);
        }
        QImage decoded(width, endRow - firstRow, QImage::Format_Grayscale8);
        if (decoded.isNull()) {
            other = true;
            return;
        }
        bandTop = firstRow;
        ImageStream stream(str, width, components, colorMap->getBits());
        stream.reset();
        std::unique_ptr<unsigned char[]> colours(rgb ? new unsigned char[size_t(width) * 3] : nullptr);
        for (int y = 0; y < endRow; ++y) {
            unsigned char *line = stream.getLine();
            if (!line) {
                other = true;
                break;
            }
            if (y < firstRow)
                continue;
            uchar *out = decoded.scanLine(y - firstRow);
            if (grey) {
                colorMap->getGrayLine(line, out, width);
            } else {
                colorMap->getRGBLine(line, colours.get(), width);
                for (int x = 0; x < width; ++x) {
                    const unsigned char *c = colours.get() + 3 * x;
                    out[x] = uchar((c[0] * 77 + c[1] * 150 + c[2] * 29) >> 8);
                }
            }
        }
        stream.close();
        image = std::move(decoded);
    }

    /// The part of the shown page wanted, in points from its top-left corner; empty for all of it.
    QRectF wanted;
    bool other = false;
    bool large = false;
    int images = 0;
    /// The first of the image's rows that image holds (the rows of the wanted part).
    int bandTop = 0;
    double ctm[6] = {};
    QSize size;
    QImage image;
    // Filled in place of image when the JPEG is kept encoded; readScanImage tells the two cases
    // apart by whether this is empty.
    QByteArray jpeg;
};

struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes into *image the rows and columns of a JPEG that part covers (pixels of the JPEG made smaller
// by shrink; empty for all of it) in grey, and tells in *at where *image's top-left pixel lies. Only the
// brightness of a colour JPEG is transformed; rows above the part are skipped, rows below never read.
// libjpeg reports failures through a long jump, so nothing here has a destructor.
bool decodeJpegPart(const QByteArray &bytes, int shrink, const QRect &part, QImage *image, QPoint *at)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit
        = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegFailure *>(common->err)->jump, 1); };
    failure.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(
        &info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;
    info.scale_num = 1;
    info.scale_denom = unsigned(shrink);
    jpeg_start_decompress(&info);
    const QRect whole(0, 0, int(info.output_width), int(info.output_height));
    const QRect wanted = part.isEmpty() ? whole : part & whole;
    if (wanted.isEmpty() || info.output_components != 1) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The crop starts on a block's edge, so it may begin left of the part asked for.
    JDIMENSION left = JDIMENSION(wanted.left());
    JDIMENSION columns = JDIMENSION(wanted.width());
    if (wanted.width() < whole.width())
        jpeg_crop_scanline(&info, &left, &columns);
    if (wanted.top() > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(wanted.top()));
    *image = QImage(int(info.output_width), wanted.height(), QImage::Format_Grayscale8);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    for (int y = 0; y < wanted.height(); ++y) {
        JSAMPROW row = image->scanLine(y);
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    *at = QPoint(int(left), wanted.top());
    // The rows below the part are left unread.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Counts the letters a page shows inside its margins, drawing nothing.
class LetterCounter : public OutputDev
{
public:
    LetterCounter(double marginPoints, double pageWidth, double pageHeight)
        : margin(marginPoints)
        , width(pageWidth)
        , height(pageHeight)
    { }
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    // Lets poppler pass over images, which hold no letters to count.
    bool needNonText() override { return false; }

    void drawChar(GfxState *state, double x, double y, double, double, double, double, CharCode, int, const Unicode *u,
        int uLen) override
    {
        // A glyph without a Unicode value has uLen 0 and still counts as a letter.
        if (state->getRender() == 3 || (uLen > 0 && (u[0] == 0x20 || u[0] == 0xa0)))
            return;
        GfxRGB fill;
        state->getFillRGB(&fill);
        // White letters leave no ink on white paper.
        if (colToByte(fill.r) > 240 && colToByte(fill.g) > 240 && colToByte(fill.b) > 240)
            return;
        double deviceX = 0;
        double deviceY = 0;
        // Tests the glyph's origin, not its outline. With a margin of 36 on a 612 by 792 page, x
        // must lie between 36 and 576 and y between 36 and 756.
        state->transform(x, y, &deviceX, &deviceY);
        if (deviceX > margin && deviceX < width - margin && deviceY > margin && deviceY < height - margin)
            ++letters;
    }

    const double margin;
    const double width;
    const double height;
    int letters = 0;
};

} // namespace

int visibleLettersInside(TextLayer &document, int pageNumber, double marginPoints, int enough, qint64 deadlineMs)
{
    QSizeF shown;
    if (document.read(pageNumber, deadlineMs, &shown, nullptr) != TextLayer::Read::Done)
        return 0;
    LetterCounter counter(marginPoints, shown.width(), shown.height());
    struct Watch
    {
        LetterCounter *counter;
        int enough;
        qint64 deadlineMs;
    } watch { &counter, enough, deadlineMs };
    const auto stop = [](void *data) {
        const Watch *w = static_cast<const Watch *>(data);
        return w->counter->letters >= w->enough || nowMs() > w->deadlineMs;
    };
    document.display(&counter, pageNumber, stop, &watch);
    return counter.letters;
}

ScanImage readScanImage(TextLayer &document, int pageNumber, qint64 deadlineMs, double leastDpi, const QRect &area)
{
    ScanImage scan;
    QSizeF shownSize;
    if (document.read(pageNumber, deadlineMs, &shownSize, nullptr) != TextLayer::Read::Done)
        return scan;
    ScanImageDevice device;
    const double layoutToPoints = 72.0 / imageDpi;
    if (!area.isEmpty())
        device.wanted = QRectF(area.x() * layoutToPoints, area.y() * layoutToPoints, area.width() * layoutToPoints,
            area.height() * layoutToPoints);
    struct Watch
    {
        ScanImageDevice *device;
        qint64 deadlineMs;
    } watch { &device, deadlineMs };
    // A page of text is left at its first visible letter.
    const auto enough = [](void *data) {
        const Watch *w = static_cast<const Watch *>(data);
        return w->device->other || nowMs() > w->deadlineMs;
    };
    document.display(&device, pageNumber, enough, &watch);
    scan.largeImage = device.large;
    if (device.other || (device.image.isNull() && device.jpeg.isEmpty()) || nowMs() > deadlineMs)
        return scan;
    // The image's unit square on the shown page, in points from its top-left corner: its first row
    // is the square's top.
    const double *m = device.ctm;
    if (std::abs(m[1]) > 1e-6 || std::abs(m[2]) > 1e-6)
        return scan;
    const double width = shownSize.width();
    const double height = shownSize.height();
    const double left = m[4] + std::min(0.0, m[0]);
    const double top = m[5] + std::min(0.0, m[3]);
    const double tolerance = 1.5;
    if (std::abs(left) > tolerance || std::abs(top) > tolerance || std::abs(std::abs(m[0]) - width) > tolerance
        || std::abs(std::abs(m[3]) - height) > tolerance)
        return scan;
    const double dpi = device.size.width() * 72.0 / width;
    // Pixels that are not square are not a scanner's.
    if (std::abs(device.size.height() * 72.0 / height - dpi) > dpi * 0.02)
        return scan;
    int shrink = 1;
    while (!device.jpeg.isEmpty() && leastDpi > 0 && shrink < 8 && dpi / (shrink * 2) >= leastDpi)
        shrink *= 2;
    const QSize whole(device.size.width() / shrink, device.size.height() / shrink);
    const double partDpi = whole.width() * 72.0 / width;
    // The part in pixels of the image as shown, then as the image stores it: upside-down output puts a
    // plain image's first row at the top, so m[3] is negative.
    const bool mirroredAcross = m[0] < 0;
    const bool mirroredDown = m[3] > 0;
    QRect shown(QPoint(0, 0), whole);
    if (!area.isEmpty()) {
        const double scale = partDpi / imageDpi;
        shown &= QRect(QPoint(qFloor(area.left() * scale), qFloor(area.top() * scale)),
            QPoint(qCeil((area.right() + 1) * scale) - 1, qCeil((area.bottom() + 1) * scale) - 1));
        if (shown.isEmpty()) {
            scan.dpi = partDpi;
            return scan;
        }
    }
    QRect stored = shown;
    if (mirroredAcross)
        stored.moveLeft(whole.width() - 1 - shown.right());
    if (mirroredDown)
        stored.moveTop(whole.height() - 1 - shown.bottom());
    QImage decoded;
    QPoint at(0, device.bandTop);
    if (device.jpeg.isEmpty())
        decoded = device.image;
    else if (!decodeJpegPart(device.jpeg, shrink, area.isEmpty() ? QRect() : stored, &decoded, &at))
        return scan;
    const QRect inDecoded = stored.translated(-at);
    if (!decoded.rect().contains(inDecoded))
        return scan;
    const QImage part = inDecoded == decoded.rect() ? decoded : decoded.copy(inDecoded);
    scan.image = part.mirrored(mirroredAcross, mirroredDown);
    scan.dpi = partDpi;
    scan.origin = shown.topLeft();
    return scan;
}

} // namespace pagescope

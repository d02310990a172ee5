#include "scanimage.h"

#include "textlayer.h"

#include <GfxState.h>
#include <OutputDev.h>
#include <Stream.h>

#include <QBuffer>
#include <QImageReader>

#include <chrono>
#include <cmath>
#include <memory>

namespace pagescope {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads what a page draws without drawing it: its one image, decoded to grey, and whether anything
// else is shown.
class ScanImageDevice : public OutputDev
{
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needCharCount() override { return false; }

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
        QImage decoded(width, height, QImage::Format_Grayscale8);
        if (decoded.isNull()) {
            other = true;
            return;
        }
        ImageStream stream(str, width, components, colorMap->getBits());
        stream.reset();
        std::unique_ptr<unsigned char[]> colours(rgb ? new unsigned char[size_t(width) * 3] : nullptr);
        for (int y = 0; y < height; ++y) {
            unsigned char *line = stream.getLine();
            if (!line) {
                other = true;
                break;
            }
            uchar *out = decoded.scanLine(y);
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

    bool other = false;
    bool large = false;
    int images = 0;
    double ctm[6] = {};
    QSize size;
    QImage image;
    QByteArray jpeg;
};

// A JPEG's pixels in grey, made smaller by shrink (1, 2, 4 or 8) as it is decoded.
QImage decodeJpeg(const QByteArray &bytes, const QSize &size, int shrink)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    if (shrink > 1)
        reader.setScaledSize(QSize(size.width() / shrink, size.height() / shrink));
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_Grayscale8);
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
    bool needNonText() override { return false; }

    void drawChar(GfxState *state, double x, double y, double, double, double, double, CharCode, int, const Unicode *u,
        int uLen) override
    {
        if (state->getRender() == 3 || (uLen > 0 && (u[0] == 0x20 || u[0] == 0xa0)))
            return;
        GfxRGB fill;
        state->getFillRGB(&fill);
        // White letters leave no ink on white paper.
        if (colToByte(fill.r) > 240 && colToByte(fill.g) > 240 && colToByte(fill.b) > 240)
            return;
        double deviceX = 0;
        double deviceY = 0;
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

ScanImage readScanImage(TextLayer &document, int pageNumber, qint64 deadlineMs, double leastDpi)
{
    ScanImage scan;
    QSizeF shown;
    if (document.read(pageNumber, deadlineMs, &shown, nullptr) != TextLayer::Read::Done)
        return scan;
    ScanImageDevice device;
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
    const double width = shown.width();
    const double height = shown.height();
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
    const QImage image = device.jpeg.isEmpty() ? device.image : decodeJpeg(device.jpeg, device.size, shrink);
    if (image.isNull())
        return scan;
    // Upside-down output: a plain image has its first row at the top, so m[3] is negative.
    scan.image = image.mirrored(m[0]<0, m[3]> 0);
    scan.dpi = scan.image.width() * 72.0 / width;
    return scan;
}

} // namespace pagescope

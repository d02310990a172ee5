#include "barcodes.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <vector>

namespace pagescope {

namespace {

using ZXing::BarcodeFormat;

// zxing-cpp 1.4 finds a Data Matrix or Aztec code only where it covers the middle of the image it is
// given; these are read again from images cut around each place that may hold one.
constexpr ZXing::BarcodeFormats centredFormats = BarcodeFormat::DataMatrix | BarcodeFormat::Aztec;
constexpr ZXing::BarcodeFormats otherFormats = BarcodeFormat::QRCode | BarcodeFormat::PDF417 | BarcodeFormat::Code128
    | BarcodeFormat::Code39 | BarcodeFormat::Code93 | BarcodeFormat::Codabar | BarcodeFormat::ITF | BarcodeFormat::EAN8
    | BarcodeFormat::EAN13 | BarcodeFormat::UPCA | BarcodeFormat::UPCE;

ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats)
{
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    // zxing-cpp 1.4 aborts the process (an assertion in Result::operator==) when it merges what it read
    // from a downscaled copy of a page with several codes; pages are rendered at a resolution that
    // needs no downscaling anyway.
    hints.setTryDownscale(false);
    hints.setTryHarder(true);
    // Matrix codes read in any turn as they are; only linear ones need the image turned.
    hints.setTryRotate(formats.testFlags(BarcodeFormat::LinearCodes));
    return hints;
}

ZXing::Results read(const QImage &image, const QRect &part, ZXing::BarcodeFormats formats)
{
    const ZXing::ImageView view(image.constScanLine(part.y()) + part.x(), part.width(), part.height(),
        ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    ZXing::Results results = ZXing::ReadBarcodes(view, hintsFor(formats));
    for (ZXing::Result &result : results) {
        ZXing::Position corners = result.position();
        for (ZXing::PointI &corner : corners)
            corner += ZXing::PointI(part.x(), part.y());
        result.setPosition(corners);
    }
    return results;
}

// Places that may hold a matrix code: clusters of cells of the image (some 0.7 mm across at 300 dpi)
// that hold dark pixels, square enough and filled enough to be a code rather than a line of text, each
// grown by a quiet zone half its size.
QList<QRect> matrixCodePlaces(const QImage &image, double dpi)
{
    const int cell = std::max(2, int(dpi / 300 * 8 + 0.5));
    const int columns = image.width() / cell;
    const int rows = image.height() / cell;
    std::vector<quint16> dark(size_t(columns) * size_t(rows), 0);
    for (int row = 0; row < rows; ++row) {
        for (int y = row * cell; y < (row + 1) * cell; ++y) {
            const uchar *line = image.constScanLine(y);
            for (int column = 0; column < columns; ++column) {
                quint16 &count = dark[size_t(row) * size_t(columns) + size_t(column)];
                for (int x = column * cell; x < (column + 1) * cell; ++x)
                    count += quint16(line[x] < 128);
            }
        }
    }
    // A cell of a code's modules is a quarter dark or more.
    const int minDark = cell * cell / 4;
    std::vector<int> label(dark.size(), -1);
    QList<QRect> places;
    std::vector<int> stack;
    const int minCells = int(2.5 / 25.4 * dpi / cell);
    const int maxCells = int(60 / 25.4 * dpi / cell);
    for (int start = 0; start < int(dark.size()); ++start) {
        if (dark[size_t(start)] < minDark || label[size_t(start)] >= 0)
            continue;
        int left = columns, top = rows, right = -1, bottom = -1;
        int count = 0;
        stack.assign(1, start);
        label[size_t(start)] = start;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % columns;
            const int y = at / columns;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                        continue;
                    const int next = ny * columns + nx;
                    if (label[size_t(next)] < 0 && dark[size_t(next)] >= minDark) {
                        label[size_t(next)] = start;
                        stack.push_back(next);
                    }
                }
            }
        }
        const int width = right - left + 1;
        const int height = bottom - top + 1;
        if (std::min(width, height) < minCells || std::max(width, height) > maxCells
            || std::max(width, height) > 5 * std::min(width, height) || count * 2 < width * height)
            continue;
        const QRect box(left * cell, top * cell, width * cell, height * cell);
        const int margin = std::max(box.width(), box.height()) / 2 + 2 * cell;
        places.append(box.adjusted(-margin, -margin, margin, margin) & image.rect());
    }
    return places;
}

QRect boundsOf(const ZXing::Position &corners)
{
    int left = corners[0].x;
    int right = left;
    int top = corners[0].y;
    int bottom = top;
    for (const ZXing::PointI &corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QList<BarcodeItem> decodeBarcodes(const QImage &image, double dpi)
{
    QList<BarcodeItem> items;
    // An area off the page comes as a null image: it holds no code.
    if (image.width() < 8 || image.height() < 8)
        return items;
    Q_ASSERT(image.format() == QImage::Format_Grayscale8);
    ZXing::Results results = read(image, image.rect(), otherFormats | centredFormats);
    for (const QRect &place : matrixCodePlaces(image, dpi)) {
        for (ZXing::Result &result : read(image, place, centredFormats)) {
            const QRect box = boundsOf(result.position());
            const bool known = std::any_of(results.cbegin(), results.cend(), [&](const ZXing::Result &other) {
                return other.format() == result.format() && boundsOf(other.position()).intersects(box);
            });
            if (!known)
                results.push_back(std::move(result));
        }
    }
    for (const ZXing::Result &result : results) {
        if (!result.isValid())
            continue;
        // With ZX_USE_UTF8 (see CMakeLists.txt), text() is utf8(): the content in the character set the code declares.
        const std::string text = result.text();
        items.append({ boundsOf(result.position()).intersected(image.rect()),
            QString::fromLatin1(ZXing::ToString(result.format())),
            QString::fromUtf8(text.data(), qsizetype(text.size())) });
    }
    std::stable_sort(items.begin(), items.end(), [](const BarcodeItem &a, const BarcodeItem &b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    return items;
}

} // namespace pagescope

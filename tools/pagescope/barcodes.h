#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace pagescope {

/// What -barcodes and -barcode-area ask for.
struct BarcodeOptions
{
    bool read = false;
    /// The part of each page to read, in layout pixels; empty means the whole page.
    QRect area;
};

/// Codes are read from pages rendered at this resolution (less where a page is too large for it), three
/// pixels to a 0.25 mm module.
constexpr double barcodeDpi = 300;

/// One code found in an image: its box in pixels of that image, its format as zxing-cpp names it
/// ("QRCode", "Code128", "EAN-13") and its value as text.
struct BarcodeItem
{
    QRect box;
    QString format;
    QString text;
};

/// The codes of every supported format (QR Code, Data Matrix, Aztec, PDF417, Code 128, Code 39, Code 93,
/// Codabar, ITF, EAN-8/13, UPC-A/E) in a greyscale image (Format_Grayscale8) at dpi, in any of the four
/// turns, top to bottom. Codes that read with errors are left out.
QList<BarcodeItem> decodeBarcodes(const QImage &image, double dpi);

} // namespace pagescope

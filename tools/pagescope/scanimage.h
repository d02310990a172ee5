#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace pagescope {

class TextLayer;

/// The image a scanned page is made of, at its own resolution.
struct ScanImage
{
    /// Format_Grayscale8, upright as the page is shown; null when the page is not one image alone.
    QImage image;
    /// Pixels to the inch across and down the shown page.
    double dpi = 0;
    /// Where image's top-left pixel lies in the whole page's image at dpi: (0, 0) unless an area was asked for.
    QPoint origin;
    /// The page draws an image of more than maxScanImagePixels.
    bool largeImage = false;
};

/// Scans larger than this many pixels are rendered (at a resolution that caps them) instead.
constexpr qint64 maxScanImagePixels = 40'000'000;

/// The page's image when the page (pageNumber, from 1) shows one grey or RGB image that covers it,
/// upright or mirrored, and nothing else but invisible text (a scanner's OCR layer); decoding it is
/// much cheaper than rendering the page. A null image for any other page, an image over
/// maxScanImagePixels, or when deadlineMs (steady clock) passed first.
/// A JPEG is decoded at a half, a quarter or an eighth of its size where that still gives leastDpi.
/// With an area (layout pixels), only the part of the image that it covers is decoded and given: a
/// JPEG's rows past the area's bottom are never read, the rows above it are skipped without being
/// transformed, and only its columns are turned into pixels. An area off the page gives a null image
/// with dpi set.
ScanImage readScanImage(
    TextLayer &document, int pageNumber, qint64 deadlineMs, double leastDpi = 0, const QRect &area = QRect());

/// Counts the visible letters (not blanks, not invisible or white text) the page (pageNumber, from 1)
/// shows farther than marginPoints from its edges, up to enough: the reading stops there. Cheap next
/// to rendering the page, since nothing is drawn.
int visibleLettersInside(TextLayer &document, int pageNumber, double marginPoints, int enough, qint64 deadlineMs);

} // namespace pagescope

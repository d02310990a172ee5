#pragma once

#include <QImage>

namespace pagescope {

class TextLayer;

/// The image a scanned page is made of, at its own resolution.
struct ScanImage
{
    /// Format_Grayscale8, upright as the page is shown; null when the page is not one image alone.
    QImage image;
    /// Pixels to the inch across and down the shown page.
    double dpi = 0;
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
ScanImage readScanImage(TextLayer &document, int pageNumber, qint64 deadlineMs, double leastDpi = 0);

/// Counts the visible letters (not blanks, not invisible or white text) the page (pageNumber, from 1)
/// shows farther than marginPoints from its edges, up to enough: the reading stops there. Cheap next
/// to rendering the page, since nothing is drawn.
int visibleLettersInside(TextLayer &document, int pageNumber, double marginPoints, int enough, qint64 deadlineMs);

} // namespace pagescope

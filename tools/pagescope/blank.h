#pragma once

#include <QImage>

namespace pagescope {

/// A page is blank when the ink that counts as content covers at most this percentage of it.
constexpr double defaultBlankThreshold = 0.004;

/// Marks this close to an edge (filing holes 12 mm from it and 6 mm across, staples) are noise.
constexpr double blankMarginMm = 16;

/// Pages are judged on an image rendered at this resolution (less where a page is too large for it).
constexpr double blankDpi = 100;

/// What -blank and -blank-threshold ask for.
struct BlankOptions
{
    bool detect = false;
    /// Percentage of the page, 0-100.
    double threshold = defaultBlankThreshold;
    bool thresholdGiven = false;
};

struct BlankJudgement
{
    bool blank = true;
    /// Dark ink that counts as content, as a percentage of the page.
    double contentPercent = 0;
};

/// Whether a page, as a greyscale image (Format_Grayscale8) at dpi, is blank once scanner noise is set
/// aside: light grey (paper texture, show-through of the back side's print) is no ink; dark marks that
/// lie within 16 mm of an edge (punched-hole shadows, staples) or run along it (the sheet's edge, a
/// streak), and specks under 1 mm, are noise. The dark ink left, text-like strokes inside the margins,
/// is content; a page is blank when it covers at most thresholdPercent of the page.
/// Example: a sheet with two hole shadows at its left edge is blank; one that holds "Notes:" is not.
BlankJudgement judgeBlank(const QImage &image, double dpi, double thresholdPercent);

} // namespace pagescope

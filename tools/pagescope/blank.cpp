/*
 * Estimates the paper's shade from a histogram, has darkComponents find the marks well below it,
 * then sums the area of those that are neither specks nor edge noise. That sum, as a share of all
 * pixels, is compared with the threshold. An image without pixels keeps the default result, blank.
 */
#include "blank.h"

#include "darkcomponents.h"

#include <algorithm>
#include <vector>

namespace pagescope {

namespace {

constexpr double mmPerInch = 25.4;
constexpr double speckMm = 1;

} // namespace

BlankJudgement judgeBlank(const QImage &image, double dpi, double thresholdPercent)
{
    Q_ASSERT(image.format() == QImage::Format_Grayscale8);
    BlankJudgement judgement;
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1)
        return judgement;

    // The paper's own shade is what most of a page shows; print is dark against it, show-through and
    // paper texture only a little darker.
    std::vector<qint64> histogram(256, 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[line[x]];
    }
    const qint64 total = qint64(width) * height;
    int paper = 0;
    // Stops at the median grey: with 10 pixels at 30 and 90 at 240, the count reaches half at 240.
    for (qint64 seen = 0; paper < 255 && (seen += histogram[size_t(paper)]) < total / 2;)
        ++paper;
    // A dark sheet (a photo, a coloured separator) is content whatever it shows.
    if (paper < 96) {
        judgement.blank = false;
        judgement.contentPercent = 100;
        return judgement;
    }
    // The cutoff follows the paper: shade 240 gives 132.
    const DarkComponents dark = darkComponents(image, paper * 55 / 100);

    const double pixelsPerMm = dpi / mmPerInch;
    // At 100 dpi the band is 62 pixels and a speck at most 3.
    const int band = int(blankMarginMm * pixelsPerMm);
    const int speck = std::max(1, int(speckMm * pixelsPerMm));
    qint64 content = 0;
    for (const DarkComponent &c : dark.components) {
        const int boxWidth = c.right - c.left + 1;
        const int boxHeight = c.bottom - c.top + 1;
        if (boxWidth <= speck && boxHeight <= speck)
            continue;
        // The whole box must lie in one band; a mark reaching further in still counts.
        const bool inBand = c.right < band || c.left >= width - band || c.bottom < band || c.top >= height - band;
        const bool alongEdge = (c.left == 0 || c.top == 0 || c.right == width - 1 || c.bottom == height - 1)
            && std::min(boxWidth, boxHeight) <= band;
        if (inBand || alongEdge)
            continue;
        content += c.area;
    }
    judgement.contentPercent = 100.0 * double(content) / double(total);
    // On 827 x 1169 pixels, 0.004 percent allows 38 content pixels.
    judgement.blank = judgement.contentPercent <= thresholdPercent;
    return judgement;
}

} // namespace pagescope

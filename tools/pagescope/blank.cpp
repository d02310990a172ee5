#include "blank.h"

#include <algorithm>
#include <vector>

namespace pagescope {

namespace {

struct Component
{
    int left, top, right, bottom;
    qint64 area;
};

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
    for (qint64 seen = 0; paper < 255 && (seen += histogram[size_t(paper)]) < total / 2;)
        ++paper;
    // A dark sheet (a photo, a coloured separator) is content whatever it shows.
    if (paper < 96) {
        judgement.blank = false;
        judgement.contentPercent = 100;
        return judgement;
    }
    const int dark = paper * 55 / 100;

    // Dark runs of each row joined into 8-connected components, each with its box and area.
    std::vector<int> parent;
    std::vector<Component> components;
    const auto root = [&parent](int label) {
        while (parent[size_t(label)] != label) {
            parent[size_t(label)] = parent[size_t(parent[size_t(label)])];
            label = parent[size_t(label)];
        }
        return label;
    };
    struct Run
    {
        int from, to, label;
    };
    std::vector<Run> previous;
    std::vector<Run> current;
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        current.clear();
        for (int x = 0; x < width;) {
            while (x < width && line[x] >= dark)
                ++x;
            if (x == width)
                break;
            const int from = x;
            while (x < width && line[x] < dark)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            components.push_back({ from, y, x - 1, y, x - from });
            current.push_back({ from, x - 1, label });
        }
        size_t above = 0;
        for (const Run &run : current) {
            while (above < previous.size() && previous[above].to < run.from - 1)
                ++above;
            for (size_t k = above; k < previous.size() && previous[k].from <= run.to + 1; ++k) {
                const int a = root(run.label);
                const int b = root(previous[k].label);
                if (a == b)
                    continue;
                parent[size_t(a)] = b;
                Component &into = components[size_t(b)];
                const Component &from = components[size_t(a)];
                into.left = std::min(into.left, from.left);
                into.top = std::min(into.top, from.top);
                into.right = std::max(into.right, from.right);
                into.bottom = std::max(into.bottom, from.bottom);
                into.area += from.area;
            }
        }
        // Labels of this row may have been merged into each other; later rows find them by root.
        for (Run &run : current)
            run.label = root(run.label);
        std::swap(previous, current);
    }

    const double pixelsPerMm = dpi / mmPerInch;
    const int band = int(blankMarginMm * pixelsPerMm);
    const int speck = std::max(1, int(speckMm * pixelsPerMm));
    qint64 content = 0;
    for (size_t i = 0; i < parent.size(); ++i) {
        if (parent[i] != int(i))
            continue;
        const Component &c = components[i];
        const int boxWidth = c.right - c.left + 1;
        const int boxHeight = c.bottom - c.top + 1;
        if (boxWidth <= speck && boxHeight <= speck)
            continue;
        const bool inBand = c.right < band || c.left >= width - band || c.bottom < band || c.top >= height - band;
        const bool alongEdge = (c.left == 0 || c.top == 0 || c.right == width - 1 || c.bottom == height - 1)
            && std::min(boxWidth, boxHeight) <= band;
        if (inBand || alongEdge)
            continue;
        content += c.area;
    }
    judgement.contentPercent = 100.0 * double(content) / double(total);
    judgement.blank = judgement.contentPercent <= thresholdPercent;
    return judgement;
}

} // namespace pagescope

/*
 * Finds connected dark areas in a single pass over the rows. Each row is cut into runs, every run
 * starts as a component of its own, and runs touching one in the row above are merged by
 * union-find. Only after the last row are the surviving roots numbered and the runs relabelled.
 */
#include "darkcomponents.h"

#include <algorithm>

namespace pagescope {

DarkComponents darkComponents(const QImage &image, int threshold)
{
    Q_ASSERT(image.format() == QImage::Format_Grayscale8);
    const int width = image.width();
    const int height = image.height();
    DarkComponents found;
    std::vector<DarkRun> &runs = found.runs;
    // Union-find over the runs' labels; a label's box and area are kept at its root.
    std::vector<int> parent;
    // Runs parallel to parent. An entry whose label has been merged away goes stale, so read boxes
    // only at a root.
    std::vector<DarkComponent> boxes;
    const auto root = [&parent](int label) {
        while (parent[size_t(label)] != label) {
            // Halves the path while climbing, which keeps later lookups short.
            parent[size_t(label)] = parent[size_t(parent[size_t(label)])];
            label = parent[size_t(label)];
        }
        return label;
    };
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        const size_t begin = runs.size();
        for (int x = 0; x < width;) {
            while (x < width && line[x] >= threshold)
                ++x;
            if (x == width)
                break;
            const int from = x;
            while (x < width && line[x] < threshold)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            boxes.push_back({ from, y, x - 1, y, x - from });
            runs.push_back({ y, from, x - 1, label });
        }
        // Both rows are sorted left to right, so a run above that ends too far left for this run
        // does so for later ones too, and above need not go back. The margin of one lets corners
        // touch: a run ending at x 4 joins one starting at 5 below.
        size_t above = previousBegin;
        for (size_t i = begin; i < runs.size(); ++i) {
            const DarkRun &run = runs[i];
            while (above < previousEnd && runs[above].to < run.from - 1)
                ++above;
            for (size_t k = above; k < previousEnd && runs[k].from <= run.to + 1; ++k) {
                const int a = root(run.component);
                const int b = root(runs[k].component);
                // Already joined through another run; merging again would count the area twice.
                if (a == b)
                    continue;
                parent[size_t(a)] = b;
                DarkComponent &into = boxes[size_t(b)];
                const DarkComponent &from = boxes[size_t(a)];
                into.left = std::min(into.left, from.left);
                into.top = std::min(into.top, from.top);
                into.right = std::max(into.right, from.right);
                into.bottom = std::max(into.bottom, from.bottom);
                into.area += from.area;
            }
        }
        previousBegin = begin;
        previousEnd = runs.size();
    }
    // Roots numbered in order; each run points at its component's number.
    std::vector<int> number(parent.size(), -1);
    // Numbering needs a loop of its own, as a root can have a higher label than its runs.
    for (size_t i = 0; i < parent.size(); ++i) {
        if (parent[i] == int(i)) {
            number[i] = int(found.components.size());
            found.components.push_back(boxes[i]);
        }
    }
    for (DarkRun &run : runs)
        run.component = number[size_t(root(run.component))];
    return found;
}

} // namespace pagescope

#pragma once

#include <QImage>

#include <vector>

namespace pagescope {

/// One row's stretch of dark pixels, x from `from` to `to` inclusive, and the component it belongs to.
struct DarkRun
{
    int y, from, to, component;
};

/// A set of 8-connected dark pixels: its box (inclusive) and its number of pixels.
struct DarkComponent
{
    int left, top, right, bottom;
    qint64 area;
};

struct DarkComponents
{
    /// Every dark run, row by row, left to right.
    std::vector<DarkRun> runs;
    std::vector<DarkComponent> components;
};

/// The pixels of `image` (Format_Grayscale8) darker than `threshold`, as runs joined into 8-connected
/// components. A run's `component` indexes `components`.
DarkComponents darkComponents(const QImage &image, int threshold);

} // namespace pagescope

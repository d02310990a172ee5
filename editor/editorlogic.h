#pragma once

#include "layout/subtext.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The rule editor's arithmetic, free of widgets: zoom steps, fit width, the opening size, frame
// geometry and the place of "Make it be the rule", paging, wheel steps and how an item reads.

namespace editorlogic {

/// Largest side a zoomed page image may have: one step further a 16384 × 16384 image already takes
/// 1 GiB, and each step allocates a larger one.
constexpr int maxScaledSide = 16384;

/// One step larger: zoom × 1.25 in single precision (1.0 gives 1.25, twice 1.5625).
float enlarged(float zoom);
/// One step smaller: zoom × 0.8 in double precision, stored back as float (1.0 gives 0.8f).
float shrunk(float zoom);

/// The size a page image is scaled to: each side times zoom in single precision, truncated toward
/// zero. 600 × 800 at 0.8 gives 480 × 640.
QSize scaledSize(QSize image, float zoom);
/// True when a scaled image of this size can be shown: not empty and no side past maxScaledSide.
bool showable(QSize scaled);

/// The factor after an enlarge step, or `zoom` unchanged when the scaled image would pass the bound.
float zoomAfterEnlarge(QSize image, float zoom);
/// The factor after a shrink step, or `zoom` unchanged when the scaled image would be empty.
float zoomAfterShrink(QSize image, float zoom);
/// `zoom` when `image` is showable at it; otherwise the factor reached by shrink or enlarge steps at
/// which it is (a larger page after a page change), or 0 when no factor is.
float fittedZoom(QSize image, float zoom);

/// The zoom at which a page `imageWidth` pixels wide fills `viewWidth` pixels: the largest factor at
/// which scaledSize() gives at most viewWidth. 0 when either is not positive.
float fitWidthZoom(int imageWidth, int viewWidth);
/// Fit width for a page view of `view` pixels (its size without scroll bars): where the page is then
/// taller than the view, a vertical scroll bar of breadth `scrollBar` takes its share of the width.
float fitWidthZoom(QSize image, QSize view, int scrollBar);

struct OpeningSize
{
    QSize window;
    /// The page's width at zoom 1.0 does not fit, so the editor opens at Fit width.
    bool fitWidth = false;
};
/// The editor's opening size for a page image of `image` pixels at zoom 1.0: wide enough for the
/// whole page width, and tall enough for the page, within 90 % of `screen` each way; past 90 % of the
/// screen's width the window takes that width and the zoom goes to Fit width. `chrome` is what the
/// window adds around the page view, `scrollBar` the breadth of a scroll bar.
OpeningSize openingSize(QSize image, QSize chrome, int scrollBar, QSize screen);

/// A text item's frame in the page label: each number times zoom in single precision, truncated.
/// Left 3, width 5 at 1.25 gives x 3, width 6.
QRect frameGeometry(const Subtext &item, float zoom);

/// Top-left corner of "Make it be the rule" (size `button`) for the clicked `frame`, so that the button
/// lies wholly inside a page of size `page` where it can: right of the frame when it fits there,
/// else left of it, else below it (above when below is past the page's foot), level with the
/// frame's top or left edge as far as the page allows. A page smaller than the button gives (0, 0).
QPoint ruleButtonPosition(const QRect &frame, QSize button, QSize page);

struct PagingButtons
{
    bool previous = false;
    bool next = false;
};
/// Which of the two paging buttons are enabled at `value` of `pageCount` pages.
PagingButtons pagingButtons(int pageCount, int value);

/// Adds a wheel's vertical angle delta to `remainder` and returns the whole zoom steps it makes, one
/// per 120 (positive: enlarge). A turn against the pending direction starts afresh; 0 does nothing.
int takeWheelSteps(int &remainder, int angleDeltaY);

/// Where an item lies: 453, 138, 220, 20 gives "at 453, 138 (220 × 20)".
QString itemPosition(const Subtext &item);
/// How "Rule Content" shows an item: its text, then itemPosition(), the text never rescanned:
/// "Invoice No: INV-2026-0101 at 453, 138 (220 × 20)". An item without text shows its position alone.
QString ruleContent(const Subtext &item);
/// A frame's tooltip, as rich text: the item's text (escaped) on one line, itemPosition() on the next.
QString itemToolTip(const Subtext &item);

} // namespace editorlogic

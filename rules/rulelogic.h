#pragma once

#include "layout/subtext.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>

// The rule editor's arithmetic and checks, free of widgets: zoom steps, frame geometry, paging,
// wheel steps, the rule content and the entries a saved rule writes.
namespace rulelogic {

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

/// A text item's frame in the page label: each number times zoom in single precision, truncated.
/// Left 3, width 5 at 1.25 gives x 3, width 6.
QRect frameGeometry(const Subtext &item, float zoom);

/// The page count that the paging reads from label_pagenumber's text: "/12" gives 12, "" gives 0.
int pageCountFromLabel(const QString &text);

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

/// "(left top width height)=text", the text inserted last and never rescanned:
/// 120, 340, 56, 12, "Total" gives "(120 340 56 12)=Total".
QString ruleContent(const Subtext &item);

enum class NameCheck { Usable, Empty, Invalid };
/// Empty names and names the settings file cannot keep as a rule: a "/" or "\" nests groups, and
/// "tamsel" would write the rule's fields among the rule names.
NameCheck checkRuleName(const QString &name);

/// The settings a saved rule writes, keys with their values, in the order they are written:
/// the marker, currule/rule, then xpos, ypos, wid, hei and text.
QList<QPair<QString, QString>> ruleEntries(const QString &name, const Subtext &item);

} // namespace rulelogic

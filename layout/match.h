#pragma once

#include "layout/subtext.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

// How a page's text at a rule's position is found: the rule names the left and top of one text item
// of a sample page, and a page has text there when one of its items starts at exactly that point, or,
// by the rule's match mode, overlaps its box, stays near its anchored edge, or reads anywhere on the
// page as the rule's pattern.
namespace layout {

/// Index of the first item, in layout order, whose left and top equal `position`; -1 when none does.
/// Width, height and text play no part; lines that are no items (Subtext::isItem) never match, so
/// the position (0, 0) does not find the layout's head.
qsizetype itemAt(const QList<Subtext> &items, QPoint position);

/// The text of itemAt()'s item, unchanged, or noTextMarker when no item starts at `position`.
/// An item whose text is one blank therefore reads as no text.
QString textAt(const QList<Subtext> &items, QPoint position);

/// Index of the item whose box overlaps `box` grown by `tolerance` on every side, among the items
/// `accept` takes (all, without it): the largest overlap wins, then the earlier item. An item that
/// only touches the grown box does not overlap it. -1 when none does.
///     rule box (400, 100, 80, 16), tolerance 6: a right-aligned longer value at (380, 100, 100, 16)
///     overlaps it; one three pixels lower still does.
qsizetype itemInArea(const QList<Subtext> &items, const QRect &box, int tolerance,
    const std::function<bool(const QString &)> &accept = {});

/// How a rule finds the item that holds a page's text.
enum class MatchMode {
    /// An item whose left and top are the rule's.
    Exact,
    /// The item that overlaps the rule's box grown by the tolerance most.
    Area,
    /// The item whose anchored edge and top are nearest the rule's, within the tolerance.
    Near,
    /// The first line of the page, in reading order, that the pattern matches; the position plays no part.
    Anywhere,
};

/// Which edge of a key stays put from document to document: left-aligned text grows to the right,
/// right-aligned text to the left, centred text both ways.
enum class Align { Left, Right, Center };

/// The names a rule keeps: "exact", "area", "near", "anywhere"; "left", "right", "center".
QString matchModeName(MatchMode mode);
QString alignName(Align align);
/// The mode or alignment a name stands for; false for any other word (case matters: "Near" is none).
bool parseMatchMode(const QString &name, MatchMode *mode);
bool parseAlign(const QString &name, Align *align);

/// A region as a rule keeps it: "X,Y,W,H", four integers, X and Y 0 or more, W and H 1 or more
/// ("40,100,300,200"); false for anything else, blanks included.
bool parseRegion(const QString &text, QRect *region);
QString regionText(const QRect &region);

/// How a rule finds a page's text.
struct TextRule
{
    QPoint position;
    QSize box;
    MatchMode match = MatchMode::Exact;
    /// For near matching: which edge of the box is the anchor.
    Align align = Align::Left;
    int tolerance = 6;
    /// For anywhere matching: only items whose centre lies in it make the lines; empty for the whole page.
    QRect within;
    /// Empty: every item's whole text. Otherwise only an item whose text it matches has text, and the
    /// text is the first capture group, or the whole match without one.
    QRegularExpression pattern;
};

/// Index of the item nearest the rule's anchor among those `accept` takes (all, without it): its
/// anchored edge (left, right or centre) within `tolerance` of the box's and its top within
/// `tolerance` of the box's top. Nearest by the sum of the squared distances, then the earlier. -1
/// when none counts.
///     box (400, 100, 80, 16), Align::Right, tolerance 4: "INV-10042" at (440, 102, 40, 16) counts
///     (its right edge is 480, as the box's); at (400, 102, 40, 16) it does not.
qsizetype itemNear(const QList<Subtext> &items, const QRect &box, Align align, int tolerance,
    const std::function<bool(const QString &)> &accept = {});

/// One line of a page: the items on one baseline, left to right, joined by one blank.
struct Line
{
    QString text;
    /// The items' bounding box.
    QRect box;
};

/// True when two items sit on one baseline: their bottoms differ by at most a third of the lower
/// item's height (at least one pixel), so a label and a value in a larger or bolder font still do.
bool onOneBaseline(const Subtext &a, const Subtext &b);

/// The page's lines in reading order, top to bottom, each left to right. Only items whose centre lies
/// in `within` take part, unless it is empty; lines that are no items and blank items never do.
///     "Invoice No:" at (400, 100, 70, 14) and "INV-0042" at (476, 99, 60, 15) give "Invoice No: INV-0042".
QList<Line> readingLines(const QList<Subtext> &items, const QRect &within = QRect());

/// The alignment the editor proposes for `items[index]`: right when another item of another line
/// shares its right edge but not its left, centre when one shares its centre but neither edge, or
/// when it sits in the middle of `pageWidth` (0: unknown); left otherwise.
Align inferAlign(const QList<Subtext> &items, qsizetype index, int pageWidth = 0);

/// A page's text by a rule: the item it found, unchanged, and the text the split uses; both
/// noTextMarker when no item counts.
struct PageText
{
    QString item;
    QString text;
};

/// Longest item text or line a pattern is run on: a longer one is cut first, so no pattern can take long.
inline constexpr qsizetype maxPatternInput = 4096;

/// The text of a page by `rule`. With an exact rule and no pattern this is textAt(). For anywhere
/// matching the item is the line the pattern matched; a rule without a pattern matches no line.
PageText pageText(const QList<Subtext> &items, const TextRule &rule);

/// What `pattern` makes of `text`: the first capture group, or the whole match without one; a null
/// string when it does not match.
QString patternText(const QRegularExpression &pattern, const QString &text);

/// Which items of a page a rule reads: the page's text, or the barcodes pagescope decoded on it.
enum class ItemSource { Text, Barcode };

/// `items` with those of the other source made no items (Subtext::isItem false), in their places, so
/// that every way of matching reads one source only.
QList<Subtext> itemsOfSource(QList<Subtext> items, ItemSource source);

/// The same as textAt(itemsOfSource(parseLayout(bytes), ItemSource::Text), position), without building the page's
/// items: the lines are searched as bytes, and only the matching line's text is decoded. The split reads thousands of
/// pages this way.
QString textAtInLayout(const QByteArray &bytes, QPoint position);

/// textAtInLayout() for several positions in one pass over the page's lines, in their order.
QStringList textsAtInLayout(const QByteArray &bytes, const QList<QPoint> &positions);

} // namespace layout

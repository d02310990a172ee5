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
// of a sample page, and a page has text there when one of its items starts at exactly that point.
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

/// How a rule finds a page's text.
struct TextRule
{
    QPoint position;
    QSize box;
    /// Anywhere in the item's area instead of at exactly its left and top.
    bool area = false;
    int tolerance = 6;
    /// Empty: every item's whole text. Otherwise only an item whose text it matches has text, and the
    /// text is the first capture group, or the whole match without one.
    QRegularExpression pattern;
};

/// A page's text by a rule: the item it found, unchanged, and the text the split uses; both
/// noTextMarker when no item counts.
struct PageText
{
    QString item;
    QString text;
};

/// Longest item text a pattern is run on: a longer one is cut first, so no pattern can take long.
inline constexpr qsizetype maxPatternInput = 4096;

/// The text of a page by `rule`. With an exact rule and no pattern this is textAt().
PageText pageText(const QList<Subtext> &items, const TextRule &rule);

/// What `pattern` makes of `text`: the first capture group, or the whole match without one; a null
/// string when it does not match.
QString patternText(const QRegularExpression &pattern, const QString &text);

/// The same as textAt(parseLayout(bytes), position), without building the page's items: the lines
/// are searched as bytes, and only the matching line's text is decoded. The split reads thousands of
/// pages this way.
QString textAtInLayout(const QByteArray &bytes, QPoint position);

/// textAtInLayout() for several positions in one pass over the page's lines, in their order.
QStringList textsAtInLayout(const QByteArray &bytes, const QList<QPoint> &positions);

} // namespace layout

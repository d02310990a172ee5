#pragma once

#include "layout/subtext.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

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

/// The same as textAt(parseLayout(bytes), position), without building the page's items: the lines
/// are searched as bytes, and only the matching line's text is decoded. The split reads thousands of
/// pages this way.
QString textAtInLayout(const QByteArray &bytes, QPoint position);

} // namespace layout

/*
 * Finds the text that belongs to a position on a page, by exact corner, by overlap with a box, by
 * nearness of an aligned edge, or by a pattern over whole lines. pageText() picks the way from the
 * rule and uses patternText() both to filter candidates and to cut out the result.
 * textsAtInLayout() answers exact positions straight from the layout's bytes, without building the
 * item list. The finders return an index into the caller's list, or -1, and skip entries whose
 * isItem is false.
 */
#include "layout/match.h"

#include "layout/layoutparser.h"

#include <QStringList>

#include <algorithm>

namespace layout {

qsizetype itemAt(const QList<Subtext> &items, QPoint position)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
        // The first of several items at the same corner wins; textsAtInLayout() keeps the same
        // order.
        if (item.isItem && item.left == position.x() && item.top == position.y())
            return i;
    }
    return -1;
}

QString textAt(const QList<Subtext> &items, QPoint position)
{
    const qsizetype index = itemAt(items, position);
    return index < 0 ? noTextMarker : items.at(index).text;
}

qsizetype itemInArea(
    const QList<Subtext> &items, const QRect &box, int tolerance, const std::function<bool(const QString &)> &accept)
{
    // Negative sizes count as 0, so a box without a size still catches items through the
    // tolerance. A box at 100,200 of size 0 with tolerance 5 becomes 10 by 10 from 95,195.
    const QRect grown = QRect(box.topLeft(), QSize(qMax(0, box.width()), qMax(0, box.height())))
                            .adjusted(-tolerance, -tolerance, tolerance, tolerance);
    qsizetype best = -1;
    qint64 bestOverlap = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
        if (!item.isItem)
            continue;
        // QRect::intersected of rectangles that only share an edge is empty, as it should be here.
        const QRect overlap = grown.intersected(QRect(item.left, item.top, item.width, item.height));
        const qint64 area = qint64(overlap.width()) * overlap.height();
        // An equal overlap does not replace the best one, so the earlier item wins a tie.
        if (overlap.isEmpty() || area <= bestOverlap)
            continue;
        // Asked last, so that the pattern runs only on items that would become the new best.
        if (accept && !accept(item.text))
            continue;
        best = i;
        bestOverlap = area;
    }
    return best;
}

QString patternText(const QRegularExpression &pattern, const QString &text)
{
    // Only the first maxPatternInput characters are searched, which bounds the work on a very long
    // text; a match beyond them is not found.
    const QRegularExpressionMatch match = pattern.match(text.left(maxPatternInput));
    if (!match.hasMatch())
        return QString();
    // The first group is the result when the pattern has one: "Invoice ([0-9]+)" on "Invoice 0042"
    // gives "0042". Null is kept for "no match", and callers test for it with isNull(), not
    // isEmpty().
    const QString found = pattern.captureCount() > 0 ? match.captured(1) : match.captured(0);
    // A group that took part in no match still means the pattern matched.
    return found.isNull() ? QStringLiteral("") : found;
}

QString matchModeName(MatchMode mode)
{
    switch (mode) {
    case MatchMode::Exact:
        return QStringLiteral("exact");
    case MatchMode::Area:
        return QStringLiteral("area");
    case MatchMode::Near:
        return QStringLiteral("near");
    case MatchMode::Anywhere:
        return QStringLiteral("anywhere");
    }
    return QString();
}

QString alignName(Align align)
{
    switch (align) {
    case Align::Left:
        return QStringLiteral("left");
    case Align::Right:
        return QStringLiteral("right");
    case Align::Center:
        return QStringLiteral("center");
    }
    return QString();
}

bool parseMatchMode(const QString &name, MatchMode *mode)
{
    for (const MatchMode candidate : { MatchMode::Exact, MatchMode::Area, MatchMode::Near, MatchMode::Anywhere }) {
        // Comparing with matchModeName() keeps reading and writing of the names in step. The
        // comparison is case-sensitive, and *mode is left alone when no name fits.
        if (name == matchModeName(candidate)) {
            *mode = candidate;
            return true;
        }
    }
    return false;
}

bool parseAlign(const QString &name, Align *align)
{
    for (const Align candidate : { Align::Left, Align::Right, Align::Center }) {
        if (name == alignName(candidate)) {
            *align = candidate;
            return true;
        }
    }
    return false;
}

bool parseRegion(const QString &text, QRect *region)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts.at(i);
        // isDigit() also accepts digits of other scripts, hence the limit to ASCII. Signs and
        // blanks are refused here, before toInt(), which then only has to catch numbers too large
        // for an int.
        bool ok = !part.isEmpty()
            && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        values[i] = ok ? part.toInt(&ok) : 0;
        // Left and top may be 0, but width and height must be at least 1. *region is written only
        // after all four parts have passed.
        if (!ok || (i >= 2 && values[i] < 1))
            return false;
    }
    *region = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

QString regionText(const QRect &region)
{
    // Writes width and height, not right and bottom, in the order parseRegion() reads.
    return QStringLiteral("%1,%2,%3,%4").arg(region.left()).arg(region.top()).arg(region.width()).arg(region.height());
}

namespace {

// Twice an edge's x, so that a centre of an odd width stays exact.
qint64 doubledEdge(int left, int width, Align align)
{
    switch (align) {
    case Align::Left:
        return 2 * qint64(left);
    case Align::Right:
        return 2 * (qint64(left) + width);
    case Align::Center:
        // For left 10 and width 5 this gives 25, standing for a centre at 12.5.
        return 2 * qint64(left) + width;
    }
    return 2 * qint64(left);
}

bool isBlank(const QString &text)
{
    // True for an empty text as well.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

int bottomOf(const Subtext &item)
{
    return item.top + item.height;
}

} // namespace

qsizetype itemNear(const QList<Subtext> &items, const QRect &box, Align align, int tolerance,
    const std::function<bool(const QString &)> &accept)
{
    const qint64 anchor = doubledEdge(box.left(), qMax(0, box.width()), align);
    // Doubled like the edges, so a tolerance of 3 allows a difference of 6 in these units.
    const qint64 reach = 2 * qint64(qMax(0, tolerance));
    qsizetype best = -1;
    qint64 bestDistance = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
        if (!item.isItem)
            continue;
        const qint64 dx = doubledEdge(item.left, item.width, align) - anchor;
        const qint64 dy = 2 * (qint64(item.top) - box.top());
        // Each axis is held to the tolerance on its own, so the allowed area is a square around
        // the anchor. The box's height plays no part.
        if (qAbs(dx) > reach || qAbs(dy) > reach)
            continue;
        // The square of the doubled distance is enough, since it is only compared with others of
        // its kind. On a tie the earlier item stays.
        const qint64 distance = dx * dx + dy * dy;
        if (best >= 0 && distance >= bestDistance)
            continue;
        if (accept && !accept(item.text))
            continue;
        best = i;
        bestDistance = distance;
    }
    return best;
}

bool onOneBaseline(const Subtext &a, const Subtext &b)
{
    // A third of the smaller height, and at least one pixel: heights 14 and 20 allow bottoms 4
    // apart.
    const int slack = qMax(1, qMin(a.height, b.height) / 3);
    return qAbs(bottomOf(a) - bottomOf(b)) <= slack;
}

QList<Line> readingLines(const QList<Subtext> &items, const QRect &within)
{
    // The pointers lead into items, which must stay unchanged while the lines are built.
    QList<const Subtext *> taken;
    taken.reserve(items.size());
    for (const Subtext &item : items) {
        if (!item.isItem || isBlank(item.text))
            continue;
        // An item belongs to the region when its middle lies in it, even if its edges stick out.
        // An empty region takes the whole page.
        if (!within.isEmpty() && !within.contains(item.left + item.width / 2, item.top + item.height / 2))
            continue;
        taken.append(&item);
    }
    // By bottom, then left: the items of one line come together, and a line is gathered from its
    // first item's bottom, so that a slope of small steps does not join the lines below it.
    std::stable_sort(taken.begin(), taken.end(), [](const Subtext *a, const Subtext *b) {
        return bottomOf(*a) != bottomOf(*b) ? bottomOf(*a) < bottomOf(*b) : a->left < b->left;
    });
    QList<Line> lines;
    qsizetype i = 0;
    while (i < taken.size()) {
        qsizetype end = i + 1;
        // Compared with the line's first item, not with the one before: at height 14, bottoms 110,
        // 112 and 115 give one line of the first two, and 115 starts the next.
        while (end < taken.size() && onOneBaseline(*taken.at(i), *taken.at(end)))
            ++end;
        QList<const Subtext *> line = taken.mid(i, end - i);
        // Within a line the bottoms can still differ a little, so the order so far may put a
        // right-hand item first; the text has to run from left to right.
        std::stable_sort(
            line.begin(), line.end(), [](const Subtext *a, const Subtext *b) { return a->left < b->left; });
        Line joined;
        for (const Subtext *item : std::as_const(line)) {
            if (!joined.text.isEmpty())
                joined.text += QLatin1Char(' ');
            joined.text += item->text;
            // Sizes of 0 are raised to 1 so that such an item still widens the box.
            joined.box |= QRect(item->left, item->top, qMax(1, item->width), qMax(1, item->height));
        }
        lines.append(std::move(joined));
        i = end;
    }
    return lines;
}

Align inferAlign(const QList<Subtext> &items, qsizetype index, int pageWidth)
{
    if (index < 0 || index >= items.size())
        return Align::Left;
    const Subtext &key = items.at(index);
    // The values are doubled, so 2 means one pixel.
    const auto near = [](qint64 a, qint64 b) { return qAbs(a - b) <= 2; };
    bool sharesLeft = false;
    bool sharesRight = false;
    bool sharesCentre = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &other = items.at(i);
        // Items on the key's own line are its neighbours in a row and say nothing about how its
        // column is aligned.
        if (i == index || !other.isItem || isBlank(other.text) || onOneBaseline(key, other))
            continue;
        const bool left
            = near(doubledEdge(other.left, other.width, Align::Left), doubledEdge(key.left, key.width, Align::Left));
        const bool right
            = near(doubledEdge(other.left, other.width, Align::Right), doubledEdge(key.left, key.width, Align::Right));
        const bool centre = near(
            doubledEdge(other.left, other.width, Align::Center), doubledEdge(key.left, key.width, Align::Center));
        sharesLeft = sharesLeft || left;
        // An item of the same width and left shares all three edges, so it counts for the left
        // only. A shared right or centre is evidence only where the stronger edges differ.
        sharesRight = sharesRight || (right && !left);
        sharesCentre = sharesCentre || (centre && !left && !right);
    }
    if (sharesLeft)
        return Align::Left;
    if (sharesRight)
        return Align::Right;
    const qint64 middle = doubledEdge(key.left, key.width, Align::Center);
    // The doubled middle is compared with the full page width, which is twice the page's centre.
    // At width 816 the limit is 16, or 8 pixels: an item at left 360 with width 100 gives 820, 4
    // away, and counts as centred.
    if (sharesCentre || (pageWidth > 0 && qAbs(middle - pageWidth) <= qMax(6, pageWidth / 50)))
        return Align::Center;
    return Align::Left;
}

PageText pageText(const QList<Subtext> &items, const TextRule &rule)
{
    const bool usePattern = !rule.pattern.pattern().isEmpty();
    if (rule.match == MatchMode::Anywhere) {
        // Without a pattern nothing tells one line from another, so there is no answer.
        if (!usePattern)
            return { noTextMarker, noTextMarker };
        // The pattern sees whole joined lines, so it can match across neighbouring items; the
        // first matching line from the top wins.
        for (const Line &line : readingLines(items, rule.within)) {
            const QString text = patternText(rule.pattern, line.text);
            if (!text.isNull())
                return { line.text, text };
        }
        return { noTextMarker, noTextMarker };
    }
    const auto accept = [&rule](const QString &text) { return !patternText(rule.pattern, text).isNull(); };
    // Without a pattern the function stays empty, which the finders take as "accept anything".
    const std::function<bool(const QString &)> filter
        = usePattern ? std::function<bool(const QString &)>(accept) : std::function<bool(const QString &)>();
    qsizetype index = -1;
    switch (rule.match) {
    case MatchMode::Area:
        index = itemInArea(items, QRect(rule.position, rule.box), rule.tolerance, filter);
        break;
    case MatchMode::Near:
        index = itemNear(items, QRect(rule.position, rule.box), rule.align, rule.tolerance, filter);
        break;
    case MatchMode::Exact:
    case MatchMode::Anywhere:
        index = itemAt(items, rule.position);
        break;
    }
    if (index < 0)
        return { noTextMarker, noTextMarker };
    const QString &item = items.at(index).text;
    if (!usePattern)
        return { item, item };
    // Area and Near have already filtered by the pattern, but an exact position has not, so here
    // the item can be found while its text does not match.
    const QString text = patternText(rule.pattern, item);
    if (text.isNull())
        return { item, noTextMarker };
    return { item, text };
}

QList<Subtext> itemsOfSource(QList<Subtext> items, ItemSource source)
{
    const bool barcodes = source == ItemSource::Barcode;
    for (Subtext &item : items) {
        // Items of the other kind are switched off, not removed, so indexes into the list stay
        // valid.
        if (item.barcode != barcodes)
            item.isItem = false;
    }
    return items;
}

namespace {

// getpos() on the bytes of a line. The names and the digits are ASCII, so searching the UTF-8 bytes
// finds what searching the decoded text finds; a value that is not a plain number fails in both.
int bytePos(QByteArrayView name, QByteArrayView line)
{
    const qsizetype p = line.indexOf(name);
    if (p < 0)
        return 0;
    qsizetype i = p + name.size() + 1;
    const qsizetype begin = qMin(i, line.size());
    while (i < line.size() && line.at(i) != ';' && line.at(i) != '"')
        ++i;
    // sliced() needs a range inside the line, unlike QString's mid(), so both ends are clamped.
    const QByteArrayView digits = line.sliced(begin, qMax<qsizetype>(0, qMin(i, line.size()) - begin));
    // Only what QString::toInt takes the same way: optional blanks around an optional sign and digits.
    // Anything else is decoded and read as the parser reads it.
    for (const char c : digits) {
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != ' ')
            return getpos(QString::fromLatin1(name), QString::fromUtf8(line));
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

QString textAtInLayout(const QByteArray &bytes, QPoint position)
{
    // There is one text per position, so the list is not empty here.
    return textsAtInLayout(bytes, { position }).constFirst();
}

QStringList textsAtInLayout(const QByteArray &bytes, const QList<QPoint> &positions)
{
    QStringList texts(positions.size(), noTextMarker);
    QList<bool> found(positions.size(), false);
    // Counts the positions still without a line; at 0 the rest of the layout is not read.
    qsizetype left = positions.size();
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView layout = QByteArrayView(bytes).first(nul < 0 ? bytes.size() : nul);
    qsizetype start = 0;
    while (start < layout.size() && left > 0) {
        qsizetype end = layout.indexOf('\n', start);
        if (end < 0)
            end = layout.size();
        const QByteArrayView line = layout.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        // Most lines fail on their left already, so that is looked at first, once for every position.
        const int lineLeft = bytePos("left", line);
        // -1 means the top has not been read yet; bytePos() does not return negative values.
        int lineTop = -1;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            if (found.at(i) || lineLeft != positions.at(i).x())
                continue;
            if (lineTop < 0)
                lineTop = bytePos("top", line);
            if (lineTop != positions.at(i).y())
                continue;
            // A missing name reads as 0, so a position with a 0 can agree with a line that holds
            // no item; these tests keep such a line from being taken. The barcode test comes last
            // because it needs the line decoded.
            if (line.contains("</span>") && line.contains("left") && line.contains("top")
                && !isBarcodeLine(QString::fromUtf8(line))) {
                texts[i] = textAt({ getSubtextInfo(QString::fromUtf8(line)) }, positions.at(i));
                found[i] = true;
                --left;
            }
        }
    }
    return texts;
}

} // namespace layout

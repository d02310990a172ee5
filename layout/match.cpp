#include "layout/match.h"

#include "layout/layoutparser.h"

namespace layout {

qsizetype itemAt(const QList<Subtext> &items, QPoint position)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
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
        if (overlap.isEmpty() || area <= bestOverlap)
            continue;
        if (accept && !accept(item.text))
            continue;
        best = i;
        bestOverlap = area;
    }
    return best;
}

QString patternText(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text.left(maxPatternInput));
    if (!match.hasMatch())
        return QString();
    const QString found = pattern.captureCount() > 0 ? match.captured(1) : match.captured(0);
    // A group that took part in no match still means the pattern matched.
    return found.isNull() ? QStringLiteral("") : found;
}

PageText pageText(const QList<Subtext> &items, const TextRule &rule)
{
    const bool usePattern = !rule.pattern.pattern().isEmpty();
    qsizetype index = -1;
    if (rule.area) {
        const auto accept = [&rule](const QString &text) { return !patternText(rule.pattern, text).isNull(); };
        index = itemInArea(items, QRect(rule.position, rule.box), rule.tolerance,
            usePattern ? std::function<bool(const QString &)>(accept) : std::function<bool(const QString &)>());
    } else {
        index = itemAt(items, rule.position);
    }
    if (index < 0)
        return { noTextMarker, noTextMarker };
    const QString &item = items.at(index).text;
    if (!usePattern)
        return { item, item };
    const QString text = patternText(rule.pattern, item);
    if (text.isNull())
        return { item, noTextMarker };
    return { item, text };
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
    return textsAtInLayout(bytes, { position }).constFirst();
}

QStringList textsAtInLayout(const QByteArray &bytes, const QList<QPoint> &positions)
{
    QStringList texts(positions.size(), noTextMarker);
    QList<bool> found(positions.size(), false);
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
        int lineTop = -1;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            if (found.at(i) || lineLeft != positions.at(i).x())
                continue;
            if (lineTop < 0)
                lineTop = bytePos("top", line);
            if (lineTop != positions.at(i).y())
                continue;
            if (line.contains("</span>") && line.contains("left") && line.contains("top")) {
                texts[i] = textAt({ getSubtextInfo(QString::fromUtf8(line)) }, positions.at(i));
                found[i] = true;
                --left;
            }
        }
    }
    return texts;
}

} // namespace layout

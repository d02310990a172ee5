/*
 * Turns the bytes of a page layout into a list of Subtext items and answers a few questions about
 * its head. parseLayout() is the main path: the bytes are cut at the first NUL and decoded, split
 * into lines, and each line goes through getSubtextInfo(), which gathers numbers with getpos() and
 * text with gettext(). The head readers work on the raw bytes and look only before "<body>", so
 * text on the page cannot answer for the head. No state is kept between calls.
 */
#include "layout/layoutparser.h"

namespace layout {

QString decodeLayout(const QByteArray &bytes)
{
    // QString::fromUtf8 keeps NULs, so the text is cut at the first one by hand.
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

QStringList layoutLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int getpos(const QString &name, const QString &line)
{
    const qsizetype p = line.indexOf(name);
    if (p < 0 || name.isEmpty())
        return 0;
    qsizetype i = p + name.size() + 1;
    // The one skipped character is the ':' of "left:72;". When the line ends right after the name,
    // i lies past the end, so begin is clamped and the number comes out empty, which gives 0.
    const qsizetype begin = qMin(i, line.size());
    while (i < line.size() && line.at(i) != QLatin1Char(';') && line.at(i) != QLatin1Char('"'))
        ++i;
    bool ok = false;
    const int value = QStringView(line).mid(begin, qMax<qsizetype>(0, i - begin)).toInt(&ok);
    // A layout that claims more than any page can hold is damaged; its numbers must not overflow the matching.
    return ok && value > 0 ? qMin(value, maxLayoutPixels) : 0;
}

QString gettext(const QString &line)
{
    static const QString closing = QStringLiteral("</span>");
    const qsizetype e = line.indexOf(closing);
    if (e < 0)
        return QString();
    // Without a '>' before the closing tag the line is not a well-formed item; it then reads from
    // the start of the line.
    const qsizetype s = e > 0 ? line.lastIndexOf(QLatin1Char('>'), e - 1) : -1;
    // With no '>' found, s is -1 and the cut runs from 0 up to the closing tag. For
    // "<b>Total</span>", s is 2 and e is 8, so mid(3, 5) gives "Total".
    return decodeReferences(line.mid(s + 1, e - s - 1));
}

Subtext getSubtextInfo(const QString &line)
{
    Subtext item;
    item.left = getpos(QStringLiteral("left"), line);
    item.top = getpos(QStringLiteral("top"), line);
    item.width = getpos(QStringLiteral("width"), line);
    item.height = getpos(QStringLiteral("height"), line);
    item.text = gettext(line);
    // getpos() gives 0 both for a missing name and for a real 0, so the names are looked for again
    // here to tell an item at the page's edge from a line without a position.
    item.isItem = line.contains(QLatin1String("</span>")) && line.contains(QLatin1String("left"))
        && line.contains(QLatin1String("top"));
    item.barcode = isBarcodeLine(line);
    return item;
}

bool isBarcodeLine(QStringView line)
{
    const qsizetype tagEnd = line.indexOf(QLatin1Char('>'));
    // Only the first tag is searched, so a text item whose words include class="barcode" is not
    // taken for a barcode.
    return line.startsWith(QLatin1String("<span "))
        && line.first(tagEnd < 0 ? line.size() : tagEnd).contains(QLatin1String("class=\"barcode\""));
}

namespace {

// The content of the head's <meta name="NAME" content="..."> as text, null without one.
QByteArray headMeta(const QByteArray &bytes, QByteArrayView name)
{
    const qsizetype body = bytes.indexOf("<body>");
    const QByteArrayView head = QByteArrayView(bytes).first(body < 0 ? bytes.size() : body);
    const QByteArray tag = "<meta name=\"" + name.toByteArray() + "\" content=\"";
    const qsizetype at = head.indexOf(tag);
    if (at < 0)
        return QByteArray();
    const qsizetype start = at + tag.size();
    const qsizetype end = head.indexOf('"', start);
    // A value without its closing quote counts as missing. The result is a copy, so it does not
    // depend on the view into bytes.
    return end < 0 ? QByteArray() : head.sliced(start, end - start).toByteArray();
}

} // namespace

BlankVerdict blankVerdict(const QByteArray &bytes)
{
    const QByteArray value = headMeta(bytes, "blank");
    if (value == "1")
        return BlankVerdict::Blank;
    if (value == "0")
        return BlankVerdict::NotBlank;
    return BlankVerdict::Unknown;
}

bool readByOcr(const QByteArray &bytes)
{
    // In the head, before the first item.
    const qsizetype body = bytes.indexOf("<body>");
    return QByteArrayView(bytes).first(body < 0 ? bytes.size() : body).contains("<meta name=\"ocr\"");
}

QSize pageSizeOf(const QByteArray &bytes)
{
    const qsizetype body = bytes.indexOf("<body>");
    const QByteArrayView head = QByteArrayView(bytes).first(body < 0 ? bytes.size() : body);
    static const QByteArray marker = "<meta name=\"page\" content=\"";
    const qsizetype at = head.indexOf(marker);
    if (at < 0)
        return QSize();
    const qsizetype from = at + marker.size();
    const qsizetype end = head.indexOf('"', from);
    // Without a closing quote the length becomes 0 and the split gives a single empty part, which
    // fails the test for two sides. "816x1056" gives 816 and 1056.
    const QList<QByteArray> sides = head.sliced(from, qMax<qsizetype>(0, end - from)).toByteArray().split('x');
    bool okWidth = false;
    bool okHeight = false;
    const QSize size = sides.size() == 2 ? QSize(sides.at(0).toInt(&okWidth), sides.at(1).toInt(&okHeight)) : QSize();
    return okWidth && okHeight && size.width() > 0 && size.height() > 0 ? size : QSize();
}

QList<Subtext> parseLayout(const QByteArray &bytes)
{
    const QStringList lines = layoutLines(decodeLayout(bytes));
    QList<Subtext> items;
    items.reserve(lines.size());
    for (const QString &line : lines)
        items.append(getSubtextInfo(line));
    return items;
}

namespace {

QString referencedText(QStringView name)
{
    if (name == u"amp")
        return QStringLiteral("&");
    if (name == u"lt")
        return QStringLiteral("<");
    if (name == u"gt")
        return QStringLiteral(">");
    if (name == u"quot")
        return QStringLiteral("\"");
    if (name == u"apos")
        return QStringLiteral("'");
    if (name.size() > 1 && name.at(0) == QLatin1Char('#')) {
        // A bare "#x" is not treated as hex; it fails as a decimal number and stays as it is.
        // "#xE4" is read from its third character in base 16 and gives 228.
        const bool hex = name.size() > 2 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        bool ok = false;
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Surrogates, NUL and values past Unicode are no characters: leave such a reference alone.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
    }
    return QString();
}

} // namespace

QString decodeReferences(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i + 1);
            // References are short; a far-away ';' belongs to other text.
            if (semicolon > i + 1 && semicolon - i <= 10) {
                const QString replacement = referencedText(QStringView(text).mid(i + 1, semicolon - i - 1));
                // An empty replacement means an unknown reference: its '&' is then copied like
                // other text, and the scan goes on with the next character.
                if (!replacement.isEmpty()) {
                    out += replacement;
                    // Resuming after the ';' keeps decoded text from being decoded again:
                    // "&amp;lt;" becomes "&lt;" and stays so.
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace layout

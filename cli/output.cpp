/*
 * Prints messages in the local encoding and makes text fit to show on one line. The byte version
 * of escaped writes invalid UTF-8 bytes itself and passes the valid runs to the QString version,
 * which escapes control characters and line separators. printTo and complain do not escape, so
 * text that may hold such characters has to go through escaped first.
 */
#include "cli/output.h"

#include <QStringDecoder>

namespace cli {

void printTo(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void complain(const QString &message)
{
    printTo(stderr, QStringLiteral("scindex: ") + message + QLatin1Char('\n'));
}

} // namespace cli

namespace cli {

namespace {

QString hex(uint value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Bytes of the UTF-8 sequence that starts at `at`, or 0 when none does.
qsizetype utf8Length(const QByteArray &bytes, qsizetype at)
{
    const auto lead = uchar(bytes.at(at));
    const qsizetype length = lead < 0x80 ? 1
        : (lead & 0xe0) == 0xc0          ? 2
        : (lead & 0xf0) == 0xe0          ? 3
        : (lead & 0xf8) == 0xf0          ? 4
                                         : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    // The lead byte gives only the length; the decoder rejects bad continuation bytes, overlong
    // forms and surrogates. C3 28 has a lead byte for two bytes but yields 0.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes.constData() + at, length));
    return decoder.hasError() ? 0 : length;
}

} // namespace

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line
            && category != QChar::Separator_Paragraph)
            out += c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x80)
            out += QStringLiteral("\\x") + hex(c.unicode(), 2);
        else
            out += QStringLiteral("\\u") + hex(c.unicode(), 4);
    }
    return out;
}

QString escaped(const QByteArray &bytes)
{
    QString out;
    qsizetype start = 0;
    qsizetype at = 0;
    // The bytes from start up to at are valid but not yet written. A bad byte flushes them, is
    // written as \xHH, and scanning resumes one byte on: 61 FF 62 gives a\xFFb.
    while (at < bytes.size()) {
        const qsizetype length = utf8Length(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        out += escaped(QString::fromUtf8(bytes.mid(start, at - start)));
        out += QStringLiteral("\\x") + hex(uchar(bytes.at(at)), 2);
        start = ++at;
    }
    return out + escaped(QString::fromUtf8(bytes.mid(start)));
}

} // namespace cli

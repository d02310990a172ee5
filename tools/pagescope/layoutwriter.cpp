/*
 * Writes a page's layout as a small HTML document with one absolutely positioned span per line.
 * layoutHtml builds the head from what is known of the page, then appends spanLine for the text
 * items and barcodeSpanLine for the barcodes. Both pass their strings through escapeText, so
 * content cannot open or close a tag.
 */
#include "layoutwriter.h"

namespace pagescope {

QString escapeText(const QString &text)
{
    QString result;
    // Leaves room for a couple of entities before the string has to grow.
    result.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// The text goes in escaped but otherwise as it is; unlike in barcodeSpanLine, control characters
// are not turned into references.
QByteArray spanLine(const PixelItem &item)
{
    QByteArray line = "<span style=\"position:absolute;left:";
    line += QByteArray::number(item.left);
    line += ";top:";
    line += QByteArray::number(item.top);
    line += ";width:";
    line += QByteArray::number(item.width);
    line += ";height:";
    line += QByteArray::number(item.height);
    line += "\">";
    line += escapeText(item.text).toUtf8();
    line += "</span>";
    return line;
}

QByteArray barcodeSpanLine(const BarcodeItem &item)
{
    // Escaping must come before the control characters are replaced: the other way round, the & of
    // "&#10;" would itself be escaped and the reader would see the reference as text.
    QString text = escapeText(item.text);
    QString written;
    written.reserve(text.size());
    for (QChar c : text) {
        // A zero stays out: the reader stops at one.
        if (c.unicode() == 0)
            written += QChar(QChar::ReplacementCharacter);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            written += QStringLiteral("&#%1;").arg(c.unicode());
        else
            written += c;
    }
    QByteArray line = "<span class=\"barcode\" data-format=\"";
    // This goes into a quoted attribute, which is why escapeText covers the double quote too.
    line += escapeText(item.format).toUtf8();
    line += "\" style=\"position:absolute;left:";
    line += QByteArray::number(item.box.x());
    line += ";top:";
    line += QByteArray::number(item.box.y());
    line += ";width:";
    line += QByteArray::number(item.box.width());
    line += ";height:";
    line += QByteArray::number(item.box.height());
    line += "\">";
    line += written.toUtf8();
    line += "</span>";
    return line;
}

QByteArray layoutHtml(
    int pageNumber, const QList<PixelItem> &items, bool readByOcr, const PageScan &scan, QSize pageSize)
{
    QByteArray html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    // The page's size in the items' pixels, for a rule's region to be checked against.
    if (pageSize.isValid()) {
        html += "<meta name=\"page\" content=\"";
        html += QByteArray::number(pageSize.width()) + 'x' + QByteArray::number(pageSize.height());
        html += "\">\n";
    }
    // Tells the rule editor that a rule taken here must OCR too; a page of text is written as it always was.
    if (readByOcr)
        html += "<meta name=\"ocr\" content=\"1\">\n";
    // Written for a count of 0 too, so that a page without barcodes differs from one where they
    // were not looked for.
    if (scan.barcodesRead)
        html += "<meta name=\"barcodes\" content=\"" + QByteArray::number(scan.barcodes.size()) + "\">\n";
    // Likewise three cases: "1", "0", or no line when blankness was not judged.
    if (scan.blankJudged)
        html += scan.blank.blank ? "<meta name=\"blank\" content=\"1\">\n" : "<meta name=\"blank\" content=\"0\">\n";
    html += "<title>Page ";
    html += QByteArray::number(pageNumber);
    html += "</title>\n</head>\n<body>\n";
    for (const PixelItem &item : items) {
        html += spanLine(item);
        html += '\n';
    }
    for (const BarcodeItem &item : scan.barcodes) {
        html += barcodeSpanLine(item);
        html += '\n';
    }
    html += "</body>\n</html>\n";
    return html;
}

} // namespace pagescope

#pragma once

#include "layout/subtext.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// The page text layout that pagescope writes is read line by line with plain substring searches:
// one text item per line, e.g.
//   <span style="position:absolute;left:72;top:96;width:120;height:14">Invoice 0042</span>
namespace layout {

/// Decodes a layout file's bytes as UTF-8, ending at the first zero byte.
QString decodeLayout(const QByteArray &bytes);

/// Cuts a layout into its lines at every line feed and drops empty lines. A carriage return
/// before a line feed stays part of its line.
QStringList layoutLines(const QString &text);

/// The number after the first occurrence of `name` in `line`, skipping one character after the
/// name and reading up to ';', '"' or the end of the line: "left:72;" gives 72. Missing names,
/// values that are not plain integers ("72px"), zero and negative values give 0.
int getpos(const QString &name, const QString &line);

/// The text of a line's item: from just after the nearest '>' before the first "</span>" up to it,
/// with character references decoded once ("A &amp;lt; B" gives "A &lt; B"). Empty without "</span>".
QString gettext(const QString &line);

/// All five fields of a line's item; a line without an item gives zeros and an empty text. A line is
/// an item when it holds a "</span>" and both a left and a top.
Subtext getSubtextInfo(const QString &line);

/// The items of a whole layout, one per non-empty line, in line order.
QList<Subtext> parseLayout(const QByteArray &bytes);

/// True for the line of a barcode's item, which pagescope -barcodes writes as
///   <span class="barcode" data-format="QRCode" style="position:absolute;left:..">VALUE</span>
bool isBarcodeLine(QStringView line);

/// What pagescope -blank said of a page in the layout's head; Unknown when it was not asked.
enum class BlankVerdict { Unknown, Blank, NotBlank };
BlankVerdict blankVerdict(const QByteArray &bytes);

/// True when pagescope read the page's text by OCR (the layout's head says so).
bool readByOcr(const QByteArray &bytes);

/// The page's size in layout pixels as the layout's head gives it (<meta name="page"
/// content="816x1056">); an invalid size for a layout without one.
QSize pageSizeOf(const QByteArray &bytes);

/// Replaces &amp; &lt; &gt; &quot; &apos; &#39; and numeric references (&#228; &#xE4;) by their
/// characters in one pass; anything else stays as it is.
QString decodeReferences(const QString &text);

} // namespace layout

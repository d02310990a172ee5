#pragma once

#include "pagescan.h"
#include "textruns.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace pagescope {

/// Text with &, <, > and " written as entity references: "A & <B>" gives "A &amp; &lt;B&gt;".
QString escapeText(const QString &text);

/// One item's line, without its line feed:
/// <span style="position:absolute;left:72;top:96;width:40;height:12">Total</span>
QByteArray spanLine(const PixelItem &item);

/// A barcode's item, without its line feed; its value's line breaks and other control characters are
/// written as numeric references, so that it stays on one line:
/// <span class="barcode" data-format="QRCode"
/// style="position:absolute;left:72;top:96;width:40;height:40">A&#10;B</span>
QByteArray barcodeSpanLine(const BarcodeItem &item);

/// The layout file of one page, UTF-8: a small HTML document with one item per line, the text items,
/// then the page's barcodes; the head tells whether the text was read by OCR, how many barcodes were
/// read and whether the page is blank, where they were looked for, and the page's size in the items'
/// pixels when it is given. No line but the items' own holds "left", "top", "width" or "height", since
/// the reader looks for them in every line.
QByteArray layoutHtml(int pageNumber, const QList<PixelItem> &items, bool readByOcr = false, const PageScan &scan = {},
    QSize pageSize = QSize());

} // namespace pagescope

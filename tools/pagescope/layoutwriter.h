#pragma once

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

/// The layout file of one page, UTF-8: a small HTML document with one item per line. No line but the
/// items' own holds "left", "top", "width" or "height", since the reader looks for them in every line.
QByteArray layoutHtml(int pageNumber, const QList<PixelItem> &items, bool readByOcr = false, QSize pageSize = QSize());

} // namespace pagescope

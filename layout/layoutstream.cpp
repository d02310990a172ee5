#include "layout/layoutstream.h"

namespace layout {

namespace {

// No header is longer; a stream that holds no line feed within this many bytes is not one.
constexpr qsizetype maxHeaderLength = 64;
// A layout of this size would be a page of some million text items.
constexpr qint64 maxLayoutBytes = qint64(1) << 30;

// A decimal number of at most ten digits, no sign or blank: "+1" and "1x" are not the stream's own.
bool parseCount(const QByteArray &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return true;
}

} // namespace

bool LayoutStreamReader::fail(const QString &reason)
{
    m_error = reason;
    m_buffer.clear();
    m_at = 0;
    return false;
}

QList<LayoutStreamReader::Page> LayoutStreamReader::feed(const QByteArray &bytes)
{
    QList<Page> pages;
    if (!m_error.isEmpty())
        return pages;
    if (m_complete) {
        if (!bytes.isEmpty())
            fail(QStringLiteral("the layout stream goes on after its end"));
        return pages;
    }
    m_buffer += bytes;
    while (m_error.isEmpty() && !m_complete) {
        if (m_pending >= 0) {
            if (m_buffer.size() - m_at < m_pending)
                break;
            m_page.layout = m_buffer.mid(m_at, m_pending);
            m_at += m_pending;
            m_pending = -1;
            pages.append(std::move(m_page));
            m_page = Page();
            continue;
        }
        const qsizetype end = m_buffer.indexOf('\n', m_at);
        if (end < 0) {
            if (m_buffer.size() - m_at > maxHeaderLength)
                fail(QStringLiteral("the layout stream holds a line that is no header"));
            break;
        }
        const QByteArray line = m_buffer.mid(m_at, end - m_at);
        m_at = end + 1;
        if (!m_started) {
            if (line != "pagescope-layouts 1") {
                fail(QStringLiteral("not a layout stream of this version"));
                break;
            }
            m_started = true;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        qint64 k = 0, pageNumber = 0, size = 0;
        if (fields.size() == 2 && fields.at(0) == "end") {
            if (!parseCount(fields.at(1), &size) || size != m_count) {
                fail(QStringLiteral("the layout stream ends with a wrong page count"));
                break;
            }
            m_complete = true;
            if (m_at != m_buffer.size())
                fail(QStringLiteral("the layout stream goes on after its end"));
            break;
        }
        const bool skipped = fields.size() == 3 && fields.at(0) == "skipped";
        const bool page
            = fields.size() == 4 && fields.at(0) == "page" && parseCount(fields.at(3), &size) && size <= maxLayoutBytes;
        if ((!skipped && !page) || !parseCount(fields.at(1), &k) || !parseCount(fields.at(2), &pageNumber)
            || k != m_count + 1 || pageNumber < 1) {
            fail(QStringLiteral("the layout stream holds a broken header"));
            break;
        }
        ++m_count;
        m_page.k = int(k);
        m_page.pageNumber = int(pageNumber);
        m_page.skipped = skipped;
        if (skipped) {
            pages.append(std::move(m_page));
            m_page = Page();
        } else {
            m_pending = size;
        }
    }
    // What has been read goes, so the buffer holds at most one record and the start of the next.
    if (m_at > 0 && m_error.isEmpty()) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    return pages;
}

} // namespace layout

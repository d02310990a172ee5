#include "layout/layoutstore.h"

#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace layout {

LayoutStore::LayoutStore(const QString &path)
    : m_file(path)
{ }

bool LayoutStore::open(QString *error)
{
    // Unbuffered, so that what is written is there for the reads from other threads.
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    *error = m_file.errorString();
    return false;
}

bool LayoutStore::append(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return false;
    const QList<LayoutStreamReader::Page> pages = m_reader.feed(bytes);
    // The pages of these bytes go into the file with one write, and stay at hand until the next
    // bytes come: the job reads each page as soon as it has come, so it reads no file for them.
    m_recentFirst = int(m_pages.size()) + 1;
    m_recent.clear();
    QByteArray batch;
    for (const LayoutStreamReader::Page &page : pages) {
        if (page.skipped) {
            m_pages.push_back({ m_end, -1 });
            m_recent.push_back(QByteArray());
            continue;
        }
        batch += page.layout;
        m_pages.push_back({ m_end, page.layout.size() });
        m_recent.push_back(page.layout);
        m_end += page.layout.size();
    }
    if (!batch.isEmpty() && m_file.write(batch) != batch.size()) {
        m_error = m_file.errorString();
        m_recent.clear();
        return false;
    }
    if (!m_reader.error().isEmpty()) {
        m_error = m_reader.error();
        return false;
    }
    return true;
}

bool LayoutStore::hasLayout(int k) const
{
    return k >= 1 && k <= pageCount() && m_pages[size_t(k - 1)].size >= 0;
}

bool LayoutStore::isOnDisk() const
{
    const QFileInfo file(m_file.fileName());
    return file.isFile() && file.size() >= m_end;
}

QByteArray LayoutStore::layout(int k) const
{
    if (!hasLayout(k))
        return QByteArray();
    if (k >= m_recentFirst && k - m_recentFirst < qsizetype(m_recent.size()))
        return m_recent[size_t(k - m_recentFirst)];
    const Entry &entry = m_pages[size_t(k - 1)];
    QByteArray bytes(entry.size, Qt::Uninitialized);
    qint64 done = 0;
    // pread, not the file's own position, so that threads can read pages at once.
    while (done < entry.size) {
        const ssize_t got
            = ::pread(m_file.handle(), bytes.data() + done, size_t(entry.size - done), entry.offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return QByteArray();
        done += got;
    }
    return bytes;
}

} // namespace layout

/*
 * Builds the pieces of the stream and writes them in the order of k, whichever thread finishes
 * first. A thread passes waitForTurn() before it makes a record, then hands it to put(); finish()
 * closes the stream. Records wait in a map under the mutex until their k is due. The first write
 * error is kept: it fails later calls and releases waiting threads.
 */
#include "layoutstream.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pagescope {

QByteArray layoutStreamStart()
{
    return QByteArrayLiteral("pagescope-layouts 1\n");
}

QByteArray layoutRecord(int k, int pageNumber, const QByteArray &layout)
{
    return "page " + QByteArray::number(k) + ' ' + QByteArray::number(pageNumber) + ' '
        + QByteArray::number(layout.size()) + '\n' + layout;
}

QByteArray skippedRecord(int k, int pageNumber)
{
    return "skipped " + QByteArray::number(k) + ' ' + QByteArray::number(pageNumber) + '\n';
}

QByteArray layoutStreamEnd(int count)
{
    return "end " + QByteArray::number(count) + '\n';
}

// A start line that cannot be written shows in error() and makes the next put() or finish() return
// false.
LayoutStreamWriter::LayoutStreamWriter(FILE *out, int window)
    : m_out(out)
    , m_window(window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    writeLocked(layoutStreamStart());
}

// With m_next at 3 and a window of 4, k 6 goes on and k 7 waits until record 3 is written.
void LayoutStreamWriter::waitForTurn(int k, const std::atomic<bool> &stop)
{
    // Most pages are inside the window when their thread takes them: no lock is needed to tell.
    if (k - m_next.load(std::memory_order_acquire) < m_window)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_held;
    // A failure elsewhere sets stop without a word to this writer, hence the periodic look.
    while (k - m_next.load(std::memory_order_relaxed) >= m_window && m_error.isEmpty() && !stop)
        m_advanced.wait_for(lock, std::chrono::milliseconds(100));
    --m_held;
}

// Every k must come exactly once, skipped pages included, since a gap holds back all later
// records. True may mean only queued, so a failed write can surface in another thread's call.
bool LayoutStreamWriter::put(int k, QByteArray record)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_error.isEmpty())
        return false;
    m_waiting.emplace(k, std::move(record));
    if (m_writing)
        return true;
    m_writing = true;
    std::vector<QByteArray> due;
    for (;;) {
        for (auto first = m_waiting.begin(); first != m_waiting.end() && first->first == m_taken;
             first = m_waiting.erase(first)) {
            due.push_back(std::move(first->second));
            ++m_taken;
        }
        // Checked under the lock, which is held until m_writing is cleared, so no record can be
        // left behind without a writer.
        if (due.empty())
            break;
        lock.unlock();
        bool ok = true;
        for (const QByteArray &bytes : due)
            ok = ok && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) == size_t(bytes.size());
        // Flushed at once, so that a reader on a pipe sees each page when it is done.
        ok = ok && std::fflush(m_out) == 0;
        // Saved before freeing and locking, which may change errno.
        const int error = errno;
        const int written = int(due.size());
        due.clear();
        lock.lock();
        if (!ok) {
            m_error = QString::fromLocal8Bit(std::strerror(error));
            m_writing = false;
            m_advanced.notify_all();
            return false;
        }
        // Moved only after the flush, unlike m_taken, so records being written still count against
        // the window.
        m_next.fetch_add(written, std::memory_order_release);
        if (m_held > 0)
            m_advanced.notify_all();
    }
    m_writing = false;
    return true;
}

// Call once every put() has returned: records being written are no longer in m_waiting.
bool LayoutStreamWriter::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_error.isEmpty())
        return false;
    if (!m_waiting.empty()) {
        m_error = QStringLiteral("pages are missing from the stream");
        return false;
    }
    if (!writeLocked(layoutStreamEnd(m_next.load() - 1)))
        return false;
    if (std::fflush(m_out) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QString LayoutStreamWriter::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool LayoutStreamWriter::writeLocked(const QByteArray &bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) == size_t(bytes.size()))
        return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace pagescope

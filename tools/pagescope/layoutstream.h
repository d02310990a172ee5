#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace pagescope {

/// The layouts of a run in one stream, for a reader that takes the pages as they come. A first line
/// "pagescope-layouts 1", then one record per converted page in the order of k (the k of the per-page
/// file names), then "end COUNT" with the number of records:
///   "page K N BYTES\n" and exactly BYTES bytes after it: page N's layout, byte for byte the
///   _pg_K.htm file the per-page output holds;
///   "skipped K N\n": page N has no layout (stderr says why).
/// A reader finds each header by counting bytes, never by looking into a layout, so no text on a
/// page can pass for one. A stream without its end line was cut short.
/// Example: "pagescope-layouts 1\npage 1 7 5\nHELLOskipped 2 8\nend 2\n".
QByteArray layoutStreamStart();
QByteArray layoutRecord(int k, int pageNumber, const QByteArray &layout);
QByteArray skippedRecord(int k, int pageNumber);
QByteArray layoutStreamEnd(int count);

/// Writes the records that several threads hand over in the order of k, and holds back a thread that
/// runs more than window pages ahead of the oldest page still in work, so that memory stays bounded
/// whatever the length of the run. One thread at a time writes, outside the lock, every record that
/// is due, those handed over while it writes included: the others only leave theirs and go on.
class LayoutStreamWriter
{
public:
    /// out stays the caller's; the start line is written at once.
    LayoutStreamWriter(FILE *out, int window);

    /// Returns once the record of k (1, 2, ...) may be made inside the window, or when stop is set.
    void waitForTurn(int k, const std::atomic<bool> &stop);
    /// Hands over the record of k; it is written, and flushed, as soon as all before it are. False
    /// once a write has failed.
    bool put(int k, QByteArray record);
    /// Writes the end line after the records handed over, all of which must have been written.
    bool finish();
    /// Why a write failed.
    QString error() const;

private:
    bool writeLocked(const QByteArray &bytes);

    FILE *m_out;
    const int m_window;
    mutable std::mutex m_mutex;
    std::condition_variable m_advanced;
    std::map<int, QByteArray> m_waiting;
    /// The k of the first record not yet written; read without the lock by waitForTurn().
    std::atomic<int> m_next { 1 };
    /// The k of the first record not yet taken by the writing thread.
    int m_taken = 1;
    /// A thread is writing records; the ones handed over meanwhile are its to write.
    bool m_writing = false;
    /// Threads waiting in waitForTurn(), to be woken when the window moves.
    int m_held = 0;
    QString m_error;
};

} // namespace pagescope

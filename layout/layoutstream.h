#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace layout {

/// Reads the layouts of a whole run from the one stream pagescope writes with -stream, as its bytes
/// arrive (from a pipe or a file): a first line "pagescope-layouts 1"; per page "page K N BYTES\n"
/// followed by exactly BYTES bytes, the page's layout as its per-page file holds it, or "skipped K N\n"
/// for a page without one; last "end COUNT\n". Headers are found by counting bytes, so no text on a
/// page can pass for one. Example: "pagescope-layouts 1\npage 1 7 5\nHELLOskipped 2 8\nend 2\n" gives
/// page 7's layout "HELLO", page 8 skipped, and the end.
class LayoutStreamReader
{
public:
    struct Page
    {
        /// The k of the per-page file names: 1 for the first page converted.
        int k = 0;
        int pageNumber = 0;
        bool skipped = false;
        QByteArray layout;
    };

    /// Takes the next bytes and returns the pages they complete, in order. Once the stream breaks
    /// its grammar, or goes on after its end, nothing more is read and error() says why.
    QList<Page> feed(const QByteArray &bytes);
    /// The end line has come, and its count matches the pages read.
    bool isComplete() const { return m_complete; }
    /// Why the stream cannot be read, or empty.
    QString error() const { return m_error; }

private:
    bool fail(const QString &reason);

    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_started = false;
    bool m_complete = false;
    /// The size of the layout whose header has been read, -1 between records.
    qint64 m_pending = -1;
    Page m_page;
    int m_count = 0;
    QString m_error;
};

} // namespace layout

#pragma once

#include "layout/layoutstream.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace layout {

/// The layouts of one input's pages, kept in one file as pagescope's stream brings them (see
/// LayoutStreamReader), with where each lies in it: a page is read back with one read, and no file is
/// made per page.
///
///     LayoutStore store(folder + "/layouts");
///     store.open(&error);
///     store.append(run.readOutput());   // as often as the tool writes
///     if (store.isComplete()) text = textAtInLayout(store.layout(1), position);
class LayoutStore
{
public:
    explicit LayoutStore(const QString &path);
    LayoutStore(const LayoutStore &) = delete;
    LayoutStore &operator=(const LayoutStore &) = delete;

    /// Creates the file, replacing one that stands there. False with *error set when it cannot.
    bool open(QString *error);
    /// Takes the next bytes of the stream: the layouts they complete go into the file. False once the
    /// stream is broken or the file cannot be written; error() says why, and nothing more is taken.
    bool append(const QByteArray &bytes);
    /// The stream's end has come and every page before it.
    bool isComplete() const { return m_reader.isComplete() && m_error.isEmpty(); }
    QString error() const { return m_error; }
    /// The pages the stream has brought so far, with a layout or without.
    int pageCount() const { return int(m_pages.size()); }
    /// Whether the k-th page (from 1) has come with a layout.
    bool hasLayout(int k) const;
    /// The layout of the k-th page, read back from the file; empty for a page without one. Safe to
    /// call from several threads at once, once no append() runs.
    QByteArray layout(int k) const;
    /// The file still stands under its name and holds every layout taken: one removed or cut since
    /// (a cleaner of temporary files) is not to be taken over by a later job.
    bool isOnDisk() const;

private:
    struct Entry
    {
        qint64 offset;
        /// -1 for a page without a layout.
        qint64 size;
    };

    QFile m_file;
    LayoutStreamReader m_reader;
    std::vector<Entry> m_pages;
    /// The layouts of the pages the last append() brought, from page m_recentFirst on.
    std::vector<QByteArray> m_recent;
    int m_recentFirst = 1;
    qint64 m_end = 0;
    QString m_error;
};

} // namespace layout

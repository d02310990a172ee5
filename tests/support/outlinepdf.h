#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Outlines (bookmarks) put into PDFs made at test time, and read back from outputs.
namespace fixtures {

/// One entry: its depth from 1, the page it points to (0: no page, a destination without one) and its title.
struct Bookmark
{
    int level = 1;
    int page = 0;
    QString title;
};

/// Gives the PDF at `path` an outline of `bookmarks` in reading order, each below the last entry of the
/// level above it. With `loop`, the last top-level entry's /Next points back to the first. Rewrites
/// the file; false on failure.
bool addOutline(const QString &path, const QList<Bookmark> &bookmarks, bool loop = false);

/// The outline of the PDF at `path` as qpdf reads it: "LEVEL PAGE TITLE" each, PAGE 0 for no page of
/// the file.
QStringList outlineOf(const QString &path);

} // namespace fixtures

#pragma once

#include "layout/subtext.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// Reading back what a split wrote: the layouts pagescope gives its pages, the labels they carry,
// and the files below an output folder.
namespace fixtures {

/// Runs the built pagescope on `pdf` (layouts only) and returns the items of every page, or of the
/// first page alone.
QList<QList<Subtext>> layoutOf(const QString &pdf, bool firstPageOnly = false);

/// Where pagescope puts `text` on page 1 of `pdf`: the rule a user would take in the rule editor.
/// (-1, -1) when no item of page 1 holds exactly that text.
QPoint positionOf(const QString &pdf, const QString &text);

/// The numbers of the labels "<prefix> k" on the pages of `pdf`, in page order: "1 2 5". A page
/// without such a label gives "?".
QString labelsOf(const QString &pdf, const QString &prefix = QStringLiteral("Page"));

/// The page count qpdf reads from `pdf`; -1 when it cannot be read.
int pageCountOf(const QString &pdf);

/// The files below `folder`, hidden ones included, as paths relative to it, sorted.
QStringList filesBelow(const QString &folder);

} // namespace fixtures

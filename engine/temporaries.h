#pragma once

#include <QSet>
#include <QString>

/// The temporaries docsmith makes beside its outputs until it renames them into place: ".docsmith-"
/// and six letters or digits. docsmith removes them itself unless it is killed.
QSet<QString> toolTemporariesIn(const QString &folder);

/// Removes the temporaries in `folder` that are not in `before` and that no process holds open: the
/// ones a docsmith run left when it was killed, and not those another run is writing right now.
/// Returns how many went.
int removeLeftTemporaries(const QString &folder, const QSet<QString> &before);

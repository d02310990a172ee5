#pragma once

#include <QByteArray>
#include <QString>

namespace pagescope {

/// Writes bytes to path through a temporary file in the same folder that is renamed into place, so
/// the path holds either its old content or the complete new one. On failure, *error says why.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

/// Removes the temporary files of writes still in progress; for an exit that cannot wait for them.
/// Safe to call from any thread; writes that start afterwards fail.
void abandonPendingWrites();

} // namespace pagescope

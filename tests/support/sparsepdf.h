#pragma once

#include <QString>

namespace fixtures {

/// Writes a one-page PDF of at least `size` bytes whose middle is a hole: on a file system with
/// sparse files it takes no space, and a reader that follows the cross-reference table never
/// scans the hole. For files beyond 4 GiB. Returns false on failure.
bool writeSparsePdf(const QString &path, qint64 size);

} // namespace fixtures

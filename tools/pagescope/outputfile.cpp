/*
 * Adapts the shared atomic file helpers to Qt's strings and byte arrays.
 */
#include "outputfile.h"

#include "atomicfile.h"

#include <QFile>

namespace pagescope {

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    std::string reason;
    // The view borrows the bytes without copying them; *error is touched only on failure.
    if (toolcommon::writeFileAtomically(QFile::encodeName(path).toStdString(),
            std::string_view(bytes.constData(), size_t(bytes.size())), { ".pagescope-", toolcommon::Existing::Replace },
            &reason))
        return true;
    *error = QString::fromLocal8Bit(reason.c_str());
    return false;
}

void abandonPendingWrites()
{
    toolcommon::abandonPendingTemporaries();
}

} // namespace pagescope

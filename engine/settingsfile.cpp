#include "engine/settingsfile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a file");
}

} // namespace

QString settingsFileProblem(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    return QStringLiteral("%1 is %2, not a regular file").arg(path, kindOf(info.st_mode));
}

QString settingsPathFor(const QString &path)
{
    // Below a device no file can be made, not even by root: QSettings reads nothing there, and its
    // writes fail as on a read-only disk, which the callers already report.
    return settingsFileProblem(path).isEmpty() ? path : QStringLiteral("/dev/null/unreadable.ini");
}

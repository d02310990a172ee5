/*
 * Takes snapshots of a file's state and compares them, hashes contents, makes folders and words
 * system errors. A caller takes identityOf() before and after some work and hands both to
 * sameFile() or writtenSince(), which touch no disk themselves.
 */
#include "engine/fileidentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

FileIdentity identityOf(const QString &path)
{
    FileIdentity identity;
    struct stat info
    {
    };
    // stat() follows symbolic links, so the identity is that of the target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        identity.error = errno;
        return identity;
    }
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.size = info.st_size;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}

bool writtenSince(const FileIdentity &before, const FileIdentity &after)
{
    if (!after.regular || after.size == 0)
        return false;
    // The change time is left out on purpose of this test: a mere change of permissions moves it,
    // but writes nothing.
    return !before.exists || before.device != after.device || before.inode != after.inode
        || before.modified.tv_sec != after.modified.tv_sec || before.modified.tv_nsec != after.modified.tv_nsec;
}

bool sameFile(const FileIdentity &a, const FileIdentity &b)
{
    // A file missing on one side only is a difference.
    if (!a.exists || !b.exists)
        return a.exists == b.exists;
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec
        && a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec
        && a.changed.tv_nsec == b.changed.tv_nsec;
}

QByteArray contentHash(const QString &path)
{
    // Not blocking: a FIFO or a device put in the file's place is no file to hash.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat info
    {
    };
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    // Asked of the open descriptor, not the path, so the file checked is the one read even if the
    // path is replaced meanwhile.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the file, a negative count an error, which discards the partial hash. An
        // empty file still gets a hash.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A read may fill only part of the buffer; the rest is uninitialized and must stay out.
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    ::close(fd);
    return ok ? hash.result() : QByteArray();
}

bool makeFolders(const QString &path, QString *problem)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    // Parents come first: for /a/b/c with only /a there, b is made, then c. The root is its own
    // parent, which ends the recursion.
    if (parent != path && !makeFolders(parent, problem))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST)
        return true;
    *problem = errorText(errno);
    return false;
}

QString errorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("the file does not exist");
    default:
        break;
    }
    QString text = QString::fromLocal8Bit(std::strerror(error));
    // Lower case lets the reason follow other words; indexing an empty text would be out of range.
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

/// What tells one file at a path from another that replaced it: docsmith writes a new file and
/// renames it into place, which gives it a new inode; a tool writing in place changes the time.
struct FileIdentity
{
    bool exists = false;
    bool regular = false;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified {};
    /// The change time, which follows every write and which no user tool can set back.
    timespec changed {};
    /// errno of the failed look-up when `exists` is false (ENOENT, EACCES, ...).
    int error = 0;
};

/// The identity of the file at `path` now; `exists` is false when there is none.
FileIdentity identityOf(const QString &path);

/// A hash of the bytes of the file at `path` (BLAKE2b-256), or an empty array when it cannot be read or
/// is no regular file (a FIFO is never waited on).
/// It tells a file rewritten in place with its size and times set back from the one that was there.
QByteArray contentHash(const QString &path);

/// `error` (an errno) as a reason a user can act on: "permission denied" for EACCES, "the file does
/// not exist" for ENOENT and ENOTDIR, the system's own words otherwise.
QString errorText(int error);

/// Makes `path` and its missing parents, as mkpath() does; the reason of the first mkdir that fails
/// (errorText(): "permission denied") goes to `problem`.
bool makeFolders(const QString &path, QString *problem);

/// True when both name the same file unchanged: both missing, or the same device, inode, size,
/// modification time and change time.
bool sameFile(const FileIdentity &a, const FileIdentity &b);

/// True when `after` is a non-empty regular file that was not there, as it is, at `before`.
bool writtenSince(const FileIdentity &before, const FileIdentity &after);

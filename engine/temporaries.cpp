#include "engine/temporaries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Whether any process has the file open: a temporary that another run's docsmith (or a worker of
// this one that is still ending) writes must stay. /proc shows the processes this user may see,
// which are the ones that may write into this user's folders.
bool isOpenSomewhere(const struct stat &file)
{
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString process = processes.next();
        QDirIterator descriptors(process + QStringLiteral("/fd"), QDir::AllEntries | QDir::System);
        while (descriptors.hasNext()) {
            struct stat open
            {
            };
            if (::stat(QFile::encodeName(descriptors.next()).constData(), &open) == 0 && open.st_dev == file.st_dev
                && open.st_ino == file.st_ino)
                return true;
        }
    }
    return false;
}

} // namespace

QSet<QString> toolTemporariesIn(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^\\.docsmith-[A-Za-z0-9]{6}$"));
    QSet<QString> found;
    const QStringList entries = QDir(folder).entryList({ QStringLiteral(".docsmith-*") }, QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (name.match(entry).hasMatch())
            found.insert(entry);
    }
    return found;
}

int removeLeftTemporaries(const QString &folder, const QSet<QString> &before)
{
    int removed = 0;
    const QSet<QString> now = toolTemporariesIn(folder);
    for (const QString &entry : now) {
        if (before.contains(entry))
            continue;
        const QString path = folder + QLatin1Char('/') + entry;
        struct stat file
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode) || isOpenSomewhere(file))
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

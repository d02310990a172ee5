/*
 * Splits the PDFs that appear in an inbox one at a time, keeping enough on disk for another
 * watcher to finish or undo what a dead one left. Each scan() adopts claims whose lock is free,
 * refreshes what is known of the inbox, begins at most one input and arms a timer for the next
 * file to settle; the poll timer and inotify lead to it, and so does the end of an input unless
 * the watch is stopping. A SplitJob's signals lead through splitEnded() and conclude() to file()
 * or giveBack(). `current`, `working` and the journal beside the claimed file describe the one
 * input in work, and the first entry of `locks` is this watcher's own. scan() does nothing before
 * start() has succeeded, and a stop ends in finishUp().
 */
#include "engine/watchfolder.h"

#include "engine/outputname.h"
#include "engine/splitjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appended to the whole input name, so "a.pdf" has the journal "a.pdf.outputs". journalPath() in
// the header spells the same suffix out: the two must stay equal.
const QLatin1String journalSuffix(".outputs");

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A write lock on the whole file. Open file description locks, where there are, belong to the open file
// rather than the process, so no other open of the same file can drop them.
bool lockFile(int fd)
{
    // Zeroed because a start and length of 0 cover the file however long it is, and because open
    // file description locks demand an l_pid of 0.
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    // EINVAL means the command itself is unknown here, so the older lock is tried. Other errors,
    // such as EAGAIN for a lock held elsewhere, are the answer.
    if (errno != EINVAL)
        return false;
    // This lock belongs to the process: closing any descriptor of the file drops it, which is one
    // reason adoptOrphans() must not open a lock file already held.
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// `name` in `folder` if free, else "name (2).pdf", "name (3).pdf" and so on.
QString freeName(const QString &folder, const QString &name, const QString &suffix = QString())
{
    // "report.pdf" splits into "report" and ".pdf". With a suffix given the whole name is the
    // stem, so "a.b" becomes "a.b.manifest.json", then "a.b (2).manifest.json". A name whose only
    // dot comes first has no ending.
    const qsizetype dot = suffix.isEmpty() ? name.lastIndexOf(QLatin1Char('.')) : name.size();
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString end = suffix.isEmpty() ? (dot > 0 ? name.mid(dot) : QString()) : suffix;
    QString candidate = folder + QLatin1Char('/') + stem + end;
    // exists() follows links and reports a dangling one as missing, hence the second test. The
    // name is free only at this moment, so callers must still create or move without replacing and
    // try again.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder + QLatin1Char('/') + QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(end);
    return candidate;
}

// Moves `from` to `to` unless `to` exists: a hard link cannot replace a file, so two watchers filing
// inputs of one name never overwrite each other. Returns 0 or the errno; EEXIST when `to` was taken.
int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    // Between the two calls the file has both names, so an interruption cannot leave it without
    // one.
    if (::link(source.constData(), target.constData()) == 0)
        return ::unlink(source.constData()) == 0 ? 0 : errno;
    const int linkError = errno;
    if (linkError == EEXIST)
        return EEXIST;
    // Another file system takes no hard link to this file. QFile::copy() refuses an existing
    // target, which keeps the rule, and the source goes only once the copy has succeeded.
    if (linkError == EXDEV) {
        if (!QFile::copy(from, to))
            return QFileInfo::exists(to) ? EEXIST : EIO;
        return ::unlink(source.constData()) == 0 ? 0 : errno;
    }
    // Folders that take no hard links (SMB, FAT): a rename after a look, which can only lose a race
    // with a file that appears in between.
    if (QFileInfo::exists(to))
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// Whatever is left of a host name that a file name can hold.
QString safeHostName()
{
    // The result becomes part of a file name and a folder name, where a slash would split the
    // path: "pc 1/a" becomes "pc_1_a".
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    }
    return host.isEmpty() ? QStringLiteral("host") : host;
}

} // namespace

bool isCompletePdfTail(const QByteArray &tail)
{
    static const QRegularExpression end(QStringLiteral("startxref\\s+\\d+\\s+%%EOF\\s*$"));
    // Latin-1 turns each byte into one character, so binary data ahead of the trailer cannot upset
    // the match. The pattern is tied to the end of the text, so an earlier %%EOF with more data
    // after it does not count.
    return end.match(QString::fromLatin1(tail)).hasMatch();
}

bool isCompletePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file of 3000 bytes is read from 1976 on, one of 1024 or fewer from its start. An empty
    // file gives an empty tail and so counts as incomplete.
    if (size > 1024 && !file.seek(size - 1024))
        return false;
    return isCompletePdfTail(file.read(1024));
}

// The id names the lock file and the claim folder, so it must be unique across machines and runs.
// A process number can come round again on one host; the eight random hex digits keep such runs
// apart.
WatchFolder::WatchFolder(WatchRequest request, QObject *parent)
    : QObject(parent)
    , watch(std::move(request))
    , watcherId(QStringLiteral("%1-%2-%3")
                    .arg(safeHostName())
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')))
{
    // Made absolute once, so that later paths do not shift with the working directory, and cleaned
    // so that start() can compare it: "/data/x/../in/" becomes "/data/in".
    watch.inbox = QDir::cleanPath(QFileInfo(watch.inbox).absoluteFilePath());
    lookTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &WatchFolder::scan);
    connect(&lookTimer, &QTimer::timeout, this, &WatchFolder::scan);
}

// The job goes before the locks, since a free lock invites another watcher to split the same
// input. Lock files and claim folders stay on disk for that takeover; after finishUp() there is
// nothing left here to close.
WatchFolder::~WatchFolder()
{
    job.reset();
    if (inotifyFd >= 0)
        ::close(inotifyFd);
    for (const HeldLock &lock : std::as_const(locks))
        ::close(lock.fd);
}

// Kept under the inbox so that a claim is a plain rename. listInbox() does not descend into
// folders, so claimed files are not seen as new arrivals.
QString WatchFolder::claimedFolder() const
{
    return watch.inbox + QStringLiteral("/.scindex/claimed");
}

bool WatchFolder::start(QString *problem)
{
    const QFileInfo inbox(watch.inbox);
    if (!inbox.exists()) {
        *problem = tr("inbox %1 does not exist").arg(quoted(watch.inbox));
        return false;
    }
    if (!inbox.isDir()) {
        *problem = tr("inbox %1 is not a folder").arg(quoted(watch.inbox));
        return false;
    }
    // Filed back into the inbox, an input would be taken again and again.
    for (const QString &folder : { watch.doneFolder, watch.failedFolder }) {
        if (QDir::cleanPath(folder) == watch.inbox) {
            *problem = tr("the done and failed folders cannot be the inbox %1 itself").arg(quoted(watch.inbox));
            return false;
        }
    }
    // Inputs are claimed and filed by renames in the inbox: without write access nothing can be taken.
    QString reason;
    // Adding and renaming entries in a folder needs both write and search permission. An empty
    // `reason` afterwards means that access() failed, because makeFolders() was then not reached.
    if (::access(encoded(watch.inbox).constData(), W_OK | X_OK) != 0 || !makeFolders(claimedFolder(), &reason)) {
        *problem
            = tr("cannot write in inbox %1: %2").arg(quoted(watch.inbox), reason.isEmpty() ? errorText(errno) : reason);
        return false;
    }
    // Must come before the first scan: claim() and releaseEmptyFolders() rely on this watcher's
    // lock being the first in the list, ahead of adopted ones.
    if (!makeLock(problem))
        return false;
    for (const QString &folder : { watch.doneFolder, watch.failedFolder, watch.manifestFolder }) {
        if (!folder.isEmpty() && !makeFolders(folder, &reason)) {
            *problem = tr("cannot make folder %1: %2").arg(quoted(folder), reason);
            // The lock is already held here, so its file and the empty claim folder have to go
            // again. This also emits finished().
            finishUp();
            return false;
        }
    }

    // Non-blocking because readInotify() reads until nothing is left, and close-on-exec so that
    // started tools do not inherit it. The events cover files closed after writing or moved in; a
    // claim's own rename out of the inbox raises neither.
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0
        && ::inotify_add_watch(inotifyFd, encoded(watch.inbox).constData(), IN_CLOSE_WRITE | IN_MOVED_TO) >= 0) {
        inotifyNotifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, this);
        connect(inotifyNotifier, &QSocketNotifier::activated, this, &WatchFolder::readInotify);
    } else {
        emit warning(tr("inotify is not available (%1): the inbox is only looked at every %2 ms")
                         .arg(errorText(errno))
                         .arg(watch.pollMs));
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        inotifyFd = -1;
    }
    // Has to run before the first scan, which stamps candidates with its elapsed time.
    clock.start();
    started = true;
    pollTimer.start(watch.pollMs);
    // Queued, so the caller has the result of start() before the first input's signals arrive.
    QMetaObject::invokeMethod(this, &WatchFolder::scan, Qt::QueuedConnection);
    return true;
}

bool WatchFolder::makeLock(QString *problem)
{
    // Made and locked under a hidden name first: a lock file that is seen is always locked, or its
    // watcher is gone.
    const QString lockPath = claimedFolder() + QLatin1Char('/') + watcherId + QStringLiteral(".lock");
    // adoptOrphans() lists "*.lock" without hidden files, so the leading dot keeps this file out
    // of its sight until it is locked.
    const QString madePath = claimedFolder() + QStringLiteral("/.") + watcherId + QStringLiteral(".lock");
    const int fd = ::open(encoded(madePath).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *problem = tr("cannot write in inbox %1: %2").arg(quoted(watch.inbox), errorText(errno));
        return false;
    }
    if (!lockFile(fd)) {
        *problem = tr("cannot lock %1 (the inbox's file system takes no locks?): %2")
                       .arg(quoted(madePath), errorText(errno));
        ::close(fd);
        ::unlink(encoded(madePath).constData());
        return false;
    }
    const QString folder = claimedFolder() + QLatin1Char('/') + watcherId;
    // The lock belongs to the open file and survives the rename. On failure both names are
    // unlinked, since either may be the present one.
    if (::rename(encoded(madePath).constData(), encoded(lockPath).constData()) != 0
        || ::mkdir(encoded(folder).constData(), 0777) != 0) {
        *problem = tr("cannot write in inbox %1: %2").arg(quoted(watch.inbox), errorText(errno));
        ::unlink(encoded(madePath).constData());
        ::unlink(encoded(lockPath).constData());
        ::close(fd);
        return false;
    }
    locks.append({ fd, lockPath, folder });
    return true;
}

void WatchFolder::stop()
{
    if (stopping)
        return;
    stopping = true;
    pollTimer.stop();
    lookTimer.stop();
    // With a job, the end comes through its signals. Working without one happens, for instance,
    // while splitEnded() files an input: the code under way then sees `stopping` and calls
    // finishUp() itself.
    if (job)
        job->stop();
    else if (!working)
        QMetaObject::invokeMethod(this, &WatchFolder::finishUp, Qt::QueuedConnection);
}

void WatchFolder::readInotify()
{
    // The names do not matter: the inbox is listed again, which also sees what inotify missed.
    char buffer[4096];
    // Emptied completely, or the notifier would fire again for the events left over. The loop ends
    // when the non-blocking read fails with nothing to read.
    while (::read(inotifyFd, buffer, sizeof buffer) > 0) { }
    scan();
}

void WatchFolder::scan()
{
    // A queued call can still arrive after stop() or finishUp().
    if (stopping || !started)
        return;
    // Adoption comes first so that takeNext() finds leftover claims ahead of new files. This and
    // the listing also run while an input is in work, so other files settle meanwhile.
    adoptOrphans();
    listInbox();
    takeNext();
    scheduleNextLook();
}

void WatchFolder::adoptOrphans()
{
    const QDir folder(claimedFolder());
    const QStringList lockNames = folder.entryList({ QStringLiteral("*.lock") }, QDir::Files, QDir::Name);
    for (const QString &name : lockNames) {
        const QString lockPath = folder.filePath(name);
        if (std::any_of(locks.cbegin(), locks.cend(), [&](const HeldLock &held) { return held.lockPath == lockPath; }))
            continue;
        const int fd = ::open(encoded(lockPath).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its watcher is alive. Gone from its place since it was opened: its watcher finished.
        struct stat opened
        {
        };
        struct stat there
        {
        };
        // The comparison has to follow the locking: made earlier, the owner could still unlink the
        // file between the two, and the lock would be on a file nobody else can find.
        if (!lockFile(fd) || ::fstat(fd, &opened) != 0 || ::stat(encoded(lockPath).constData(), &there) != 0
            || opened.st_ino != there.st_ino || opened.st_dev != there.st_dev) {
            ::close(fd);
            continue;
        }
        // Drops ".lock", leaving the claim folder of the same id. The descriptor stays open from
        // here on, which keeps other watchers off that folder.
        const QString claimFolder = lockPath.chopped(5);
        locks.append({ fd, lockPath, claimFolder });
        const QStringList files = QDir(claimFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &file : files) {
            // With "a.pdf", "a.pdf.outputs" and "b.pdf.outputs" in the folder, "a.pdf" becomes a
            // claim, its journal is left for begin(), and the journal of "b.pdf" is deleted.
            if (!file.endsWith(journalSuffix))
                claims.append({ claimFolder, file, true });
            else if (!files.contains(file.chopped(journalSuffix.size())))
                // The input was filed; only the journal's removal was missed.
                QFile::remove(claimFolder + QLatin1Char('/') + file);
        }
    }
    // A folder that yielded no claims is given up at once if it is empty.
    releaseEmptyFolders();
}

void WatchFolder::listInbox()
{
    const qint64 now = clock.elapsed();
    const QStringList names = QDir(watch.inbox).entryList(QDir::Files, QDir::Name);
    QSet<QString> present;
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            continue;
        struct stat status
        {
        };
        // lstat() looks at the entry itself, so symbolic links are not taken.
        if (::lstat(encoded(watch.inbox + QLatin1Char('/') + name).constData(), &status) != 0
            || !S_ISREG(status.st_mode))
            continue;
        present.insert(name);
        const qint64 mtimeNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        auto found = candidates.find(name);
        if (found == candidates.end()) {
            // Settling counts from when this watcher first saw the file, not from its modification
            // time. That time may come from another machine's clock, so it is only compared for
            // equality.
            candidates.insert(name, { qint64(status.st_size), mtimeNs, quint64(status.st_ino), now, false });
            continue;
        }
        Candidate &candidate = found.value();
        // The inode also catches a replacement of equal size and time. A new record restarts the
        // settling and lets inputWaiting() be sent again.
        if (candidate.size != status.st_size || candidate.mtimeNs != mtimeNs || candidate.inode != status.st_ino)
            candidate = { qint64(status.st_size), mtimeNs, quint64(status.st_ino), now, false };
    }
    // Names that have gone are forgotten, so a later file of the same name starts afresh.
    for (auto it = candidates.begin(); it != candidates.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = candidates.erase(it);
    }
}

void WatchFolder::takeNext()
{
    if (working || stopping)
        return;
    // Adopted inputs skip the settling and completeness checks: they were passed before the claim.
    if (!claims.isEmpty()) {
        begin(claims.takeFirst());
        return;
    }
    const qint64 now = clock.elapsed();
    QList<QString> settled;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        // With settleMs at 2000, a file last seen to change at 5000 is eligible from 7000 on.
        if (now - it.value().changedAt >= watch.settleMs)
            settled.append(it.key());
    }
    // The longest settled first: the order files came in.
    std::sort(settled.begin(), settled.end(), [this](const QString &a, const QString &b) {
        // Equal times fall back to the name, because the hash's own order is not defined.
        const qint64 left = candidates.value(a).changedAt;
        const qint64 right = candidates.value(b).changedAt;
        return left != right ? left < right : a < b;
    });
    for (const QString &name : std::as_const(settled)) {
        const qint64 unchangedMs = now - candidates.value(name).changedAt;
        const bool complete = isCompletePdf(watch.inbox + QLatin1Char('/') + name);
        // An incomplete file is passed over rather than waited for, so it does not hold up those
        // behind it. From incompleteMs on it is taken anyway.
        if (!complete && unchangedMs < watch.incompleteMs) {
            Candidate &candidate = candidates[name];
            if (!candidate.waitReported)
                emit inputWaiting(name);
            candidate.waitReported = true;
            continue;
        }
        // Forgotten even if the claim then fails: a file still in the inbox is entered anew by the
        // next listing and has to settle again.
        candidates.remove(name);
        // One that never came to end as a PDF does is split as it is: the tools read what they can, or
        // say why they cannot, and it goes to the failed folder with their reason.
        if (claim(name)) {
            begin({ locks.first().folder, name, false });
            return;
        }
    }
}

bool WatchFolder::claim(const QString &name)
{
    const QString target = locks.first().folder + QLatin1Char('/') + name;
    // rename() would replace an input of the same name that is still claimed here, and a leftover
    // journal would be read as the new input's.
    if (QFileInfo::exists(target) || QFileInfo::exists(target + journalSuffix))
        return false;
    if (::rename(encoded(watch.inbox + QLatin1Char('/') + name).constData(), encoded(target).constData()) == 0)
        return true;
    // Gone: another watcher was first.
    if (errno != ENOENT)
        emit warning(tr("cannot claim %1: %2").arg(quoted(name), errorText(errno)));
    return false;
}

void WatchFolder::begin(const Claim &next)
{
    // Set first, because journalPath() and currentPath() are built from it.
    current = next;
    working = true;
    outputGone = false;
    journalProblem.clear();
    if (QFileInfo::exists(journalPath())) {
        // The outputs go before the journal, so an interruption in between leaves the list for the
        // next attempt.
        const int removed = removeRecorded(journalPath());
        QFile::remove(journalPath());
        emit inputResumed(next.name, removed);
    } else if (next.resumed) {
        emit inputResumed(next.name, 0);
    }
    emit inputTaken(next.name);

    SplitRequest split = watch.split;
    split.inputs = { { currentPath(), -1 } };
    split.claimed = {};
    job = std::make_unique<SplitJob>(std::move(split));
    // A journal that cannot be written stops the split. splitEnded() then turns the stop into a
    // failure, so the input goes to the failed folder instead of back to the inbox, where it would
    // be taken again.
    connect(job.get(), &SplitJob::outputsPlanned, this, [this](int, const QStringList &paths) {
        if (!record(paths))
            job->stop();
    });
    connect(job.get(), &SplitJob::finished, this, &WatchFolder::splitEnded);
    connect(job.get(), &SplitJob::halted, this, [this](int) {
        outputGone = true;
        splitEnded();
    });
    // Started after the connections are made, so that no signal is missed.
    job->start();
}

bool WatchFolder::record(const QStringList &paths)
{
    // Opened for appending, as one input adds its planned outputs, then its manifest, then its
    // reason. flush() hands the bytes to the system and fsync() forces them to disk; both are
    // needed.
    QFile journal(journalPath());
    QByteArray lines;
    for (const QString &path : paths)
        lines += path.toUtf8() + '\n';
    // On disk before the files it names exist, so that a power cut cannot leave an output unrecorded.
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append) || journal.write(lines) != lines.size()
        || !journal.flush() || ::fsync(journal.handle()) != 0) {
        journalProblem = tr("cannot record the outputs in %1: %2").arg(quoted(journalPath()), journal.errorString());
        return false;
    }
    return true;
}

void WatchFolder::splitEnded()
{
    FileOutcome outcome;
    if (!job->outcomes().isEmpty())
        outcome = job->outcomes().first();
    else
        outcome.path = currentPath();
    // This runs inside one of the job's own signals, so it must not be destroyed yet. Releasing it
    // also empties `job`, which stop() tests.
    job.release()->deleteLater();
    if (!journalProblem.isEmpty()) {
        outcome.ok = false;
        outcome.stopped = false;
        outcome.reason = journalProblem;
    } else if (outputGone) {
        outcome.ok = false;
        // Marked as stopped so that conclude() gives the input back: the missing folder is not the
        // input's failure.
        outcome.stopped = true;
        outcome.reason = tr("output folder %1 is gone").arg(quoted(watch.split.outputFolder));
        emit warning(outcome.reason);
    }
    conclude(outcome);
}

void WatchFolder::conclude(FileOutcome outcome)
{
    if (outcome.stopped) {
        giveBack(outcome);
        return;
    }
    QString manifestPath;
    const QString movedTo = file(outcome.ok ? watch.doneFolder : watch.failedFolder, outcome, manifestPath);
    if (movedTo.isEmpty()) {
        // Left claimed with its journal: the watcher that takes over this folder splits it again.
        working = false;
        emit inputFinished(current.name, currentPath(), outcome, manifestPath);
        if (stopping)
            finishUp();
        else
            QMetaObject::invokeMethod(this, &WatchFolder::scan, Qt::QueuedConnection);
        return;
    }
    finishCurrent(movedTo, outcome, manifestPath);
}

QString WatchFolder::file(const QString &folder, FileOutcome &outcome, QString &manifestPath)
{
    // Each round picks a new name, since one that looked free may be taken before the move.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = freeName(folder, current.name);
        // The manifest must name the final place, but the caller's outcome gets that path only
        // once the move has succeeded.
        FileOutcome filed = outcome;
        filed.path = target;
        // The manifest and the reason are written and recorded before the input moves: a crash in
        // between splits the input again, and the journal removes them first.
        if (watch.manifest && manifestPath.isEmpty()) {
            // Creating the file exclusively reserves the name against other watchers. Later rounds
            // keep the reservation and only rewrite its content for the new target.
            const QString reserved
                = freeName(watch.manifestFolder, outputBaseName(current.name), QStringLiteral(".manifest.json"));
            const int fd = ::open(encoded(reserved).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                manifestPath = reserved;
                if (!record({ manifestPath })) {
                    emit warning(journalProblem);
                    journalProblem.clear();
                }
            } else if (errno != EEXIST) {
                emit warning(tr("cannot write the manifest of %1 in %2: %3")
                                 .arg(quoted(current.name), quoted(watch.manifestFolder), errorText(errno)));
            } else {
                continue;
            }
        }
        if (!manifestPath.isEmpty()) {
            SplitRequest split = watch.split;
            split.inputs = { { target, outcome.pageCount } };
            const QByteArray json = watch.manifest(split, { filed });
            QSaveFile manifest(manifestPath);
            if (!manifest.open(QIODevice::WriteOnly) || manifest.write(json) != json.size() || !manifest.commit())
                emit warning(tr("cannot write manifest %1: %2").arg(quoted(manifestPath), manifest.errorString()));
        }
        // Named after the target, as in "a (2).pdf.reason.txt", so a failed move removes it and
        // the next round writes another.
        const QString reasonPath = target + QStringLiteral(".reason.txt");
        if (!outcome.ok) {
            record({ reasonPath });
            QSaveFile reason(reasonPath);
            const QByteArray text = outcome.reason.toUtf8() + '\n';
            if (!reason.open(QIODevice::WriteOnly) || reason.write(text) != text.size() || !reason.commit())
                emit warning(tr("cannot write %1: %2").arg(quoted(reasonPath), reason.errorString()));
        }
        const int error = moveWithoutReplacing(currentPath(), target);
        if (error == 0) {
            outcome.path = target;
            return target;
        }
        if (!outcome.ok)
            QFile::remove(reasonPath);
        // Only a taken name is worth another round.
        if (error != EEXIST) {
            emit warning(tr("cannot move %1 to %2: %3").arg(quoted(currentPath()), quoted(folder), errorText(error)));
            return QString();
        }
    }
    emit warning(tr("cannot move %1 to %2: no free name").arg(quoted(currentPath()), quoted(folder)));
    return QString();
}

void WatchFolder::giveBack(const FileOutcome &outcome)
{
    FileOutcome back = outcome;
    // The outputs go before the input reappears in the inbox: another watcher could take it at
    // once, and a later removal might hit that watcher's new outputs.
    if (QFileInfo::exists(journalPath()))
        removeRecorded(journalPath());
    QFile::remove(journalPath());
    const QString target = watch.inbox + QLatin1Char('/') + current.name;
    QString movedTo = target;
    if (moveWithoutReplacing(currentPath(), target) != 0) {
        // A new file of that name came in: this one stays claimed, for the next watcher to take.
        movedTo = currentPath();
        emit warning(tr("%1 stays in %2: the inbox holds a new file of that name")
                         .arg(quoted(current.name), quoted(current.folder)));
    }
    back.path = movedTo;
    finishCurrent(movedTo, back, QString());
}

void WatchFolder::finishCurrent(const QString &movedTo, const FileOutcome &outcome, const QString &manifestPath)
{
    // Follows the input's move. A crash in between leaves a journal without its input, which
    // adoptOrphans() deletes.
    QFile::remove(journalPath());
    // Cleared before releaseEmptyFolders(), which counts the folder of an input in work as needed.
    working = false;
    emit inputFinished(current.name, movedTo, outcome, manifestPath);
    releaseEmptyFolders();
    // stop() leaves the ending to this point when an input was in work. Otherwise the next scan is
    // queued, so inputs do not nest in each other's calls.
    if (stopping)
        finishUp();
    else
        QMetaObject::invokeMethod(this, &WatchFolder::scan, Qt::QueuedConnection);
}

int WatchFolder::removeRecorded(const QString &journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int removed = 0;
    QSet<QString> parents;
    // Each path ends in a newline, so the split yields an empty last piece, skipped below.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QString path = QString::fromUtf8(line);
        struct stat status
        {
        };
        // Planned outputs that were never written are not counted, and links or folders at a
        // recorded path stay.
        if (::lstat(encoded(path).constData(), &status) == 0 && S_ISREG(status.st_mode) && QFile::remove(path))
            ++removed;
        // Noted even when no file was there, as the subfolder may have been made before its
        // outputs.
        parents.insert(QFileInfo(path).absolutePath());
    }
    // The input's output subfolder goes with its last output; the folders the request names stay.
    const QString outputFolder = QDir::cleanPath(watch.split.outputFolder);
    // With the output folder "/out", "/out/report/1.pdf" makes "/out/report" a candidate, while
    // "/out/2.pdf" leaves "/out" alone. rmdir() refuses a folder that still holds anything.
    for (const QString &parent : std::as_const(parents)) {
        if (QDir::cleanPath(QFileInfo(parent).absolutePath()) == outputFolder)
            QDir().rmdir(parent);
    }
    return removed;
}

void WatchFolder::releaseEmptyFolders()
{
    // This watcher's own folder (the first lock) stays until it ends; a folder taken over goes once its
    // claims are through.
    for (qsizetype i = locks.size() - 1; i >= 1; --i) {
        // Walked from the end so that removeAt() does not shift entries still to be visited.
        const HeldLock &held = locks.at(i);
        const bool pending = std::any_of(claims.cbegin(), claims.cend(), [&](const Claim &claim) {
            return claim.folder == held.folder;
        }) || (working && current.folder == held.folder);
        if (pending || !QDir(held.folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            continue;
        // The lock is released last, so nobody finds the lock file free while the folder is being
        // cleared away.
        QDir().rmdir(held.folder);
        ::unlink(encoded(held.lockPath).constData());
        ::close(held.fd);
        locks.removeAt(i);
    }
}

void WatchFolder::scheduleNextLook()
{
    if (working || stopping)
        return;
    const qint64 now = clock.elapsed();
    qint64 wait = -1;
    for (const Candidate &candidate : std::as_const(candidates)) {
        // At 5600 with settleMs 2000, files changed at 5000 and 5200 have 1400 and 1600 left, so
        // the timer is set to 1400. Files already settled but incomplete are left to the poll
        // timer.
        const qint64 left = candidate.changedAt + watch.settleMs - now;
        if (left > 0 && (wait < 0 || left < wait))
            wait = left;
    }
    if (wait >= 0)
        lookTimer.start(int(wait));
}

void WatchFolder::finishUp()
{
    pollTimer.stop();
    lookTimer.stop();
    // Deleted before its descriptor is closed, so it does not watch a number the system may hand
    // out again.
    delete inotifyNotifier;
    inotifyNotifier = nullptr;
    if (inotifyFd >= 0)
        ::close(inotifyFd);
    inotifyFd = -1;
    // A folder that still holds a claim keeps its lock file, unlocked now, for another watcher to take over.
    for (const HeldLock &held : std::as_const(locks)) {
        if (QDir(held.folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QDir().rmdir(held.folder);
            ::unlink(encoded(held.lockPath).constData());
        }
        ::close(held.fd);
    }
    // Emptied so that the destructor does not close the same descriptors again.
    locks.clear();
    claims.clear();
    started = false;
    // Emitted last, when the locks and the inotify descriptor have been released.
    emit finished();
}

#pragma once

#include "engine/splitrequest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
class SplitJob;

/// True when `tail`, the last bytes of a file, ends as a whole PDF does: "startxref", then the
/// offset, then "%%EOF" and at most blanks. "...startxref\n1234\n%%EOF\n" is complete; a file still
/// being copied, or written in several parts, ends elsewhere.
bool isCompletePdfTail(const QByteArray &tail);

/// True when the file at `path` ends as a whole PDF does (its last kilobyte, by isCompletePdfTail()).
bool isCompletePdf(const QString &path);

/// A watched inbox and what is done with each PDF that arrives in it.
struct WatchRequest
{
    QString inbox;
    /// Where an input goes once split, and where it goes when it failed (with NAME.reason.txt beside it).
    QString doneFolder;
    QString failedFolder;
    /// Where each input's manifest goes, as BASE.manifest.json.
    QString manifestFolder;
    /// The bytes of one input's manifest, from the split's request and outcome; no manifest when unset.
    std::function<QByteArray(const SplitRequest &, const QList<FileOutcome> &)> manifest;
    /// A file is taken once its size and time have stayed the same this long.
    int settleMs = 2000;
    /// How often the inbox is listed: inotify does not see files other machines write to a network folder.
    int pollMs = 1000;
    /// A file unchanged this long that still does not end as a PDF does is taken as it is.
    int incompleteMs = 60000;
    /// The split of each input: rule, method, output folder, existing outputs, tools. Its inputs are ignored.
    SplitRequest split;
};

/// Watches an inbox and splits every PDF that arrives in it, one at a time, with a SplitJob each.
///
/// A file is taken once complete (settled, and ending as a PDF does), claimed by an atomic rename into
/// INBOX/.scindex/claimed/ID/, where ID names this watcher, so that several watchers, on one machine
/// or several sharing the folder, never take the same file. The watcher holds a lock on
/// INBOX/.scindex/claimed/ID.lock while it runs; the lock goes with the watcher (the kernel releases it,
/// or an NFS server once its lease expires), and another watcher that finds it free takes over the
/// claims left there. The outputs are recorded before docsmith writes them, so the outputs of an
/// unfinished claim are removed before it is split again. A split input goes to the done folder, a
/// failed one to the failed folder. Reports by signals; knows no widget.
class WatchFolder : public QObject
{
    Q_OBJECT

public:
    explicit WatchFolder(WatchRequest request, QObject *parent = nullptr);
    /// A split still in work is stopped.
    ~WatchFolder() override;

    const WatchRequest &request() const { return watch; }
    /// This watcher's name among the watchers of the inbox: host, process and a random part.
    QString id() const { return watcherId; }

    /// Makes the inbox's private folders and the done and failed folders, takes the watcher's lock and
    /// starts watching. False, with the reason in `problem`, when the inbox cannot be used (missing,
    /// no folder, not writable); nothing is watched then.
    bool start(QString *problem);
    /// Ends the watch: the input in work is stopped, its outputs removed and the input given back to
    /// the inbox; then finished() follows.
    void stop();

signals:
    /// `name` has settled but does not end as a PDF does: it is left where it is, for now. Once per
    /// state of the file.
    void inputWaiting(const QString &name);
    /// An input has been claimed and its split starts.
    void inputTaken(const QString &name);
    /// `name` was left claimed by a watcher that is gone; `removedOutputs` of its outputs were removed
    /// before it is split again.
    void inputResumed(const QString &name, int removedOutputs);
    /// An input is through: `movedTo` is where it is now (the done or failed folder, or back in the
    /// inbox when stopped), `manifestPath` its manifest (empty for none).
    void inputFinished(
        const QString &name, const QString &movedTo, const FileOutcome &outcome, const QString &manifestPath);
    /// Something went wrong that is not one input's outcome (a file that cannot be moved).
    void warning(const QString &message);
    void finished();

private:
    struct Candidate
    {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        qint64 changedAt = 0;
        /// inputWaiting() has been sent for this state of the file.
        bool waitReported = false;
    };
    struct Claim
    {
        /// The claimed folder holding it (this watcher's, or one taken over).
        QString folder;
        QString name;
        bool resumed = false;
    };
    struct HeldLock
    {
        int fd = -1;
        QString lockPath;
        QString folder;
    };

    bool makeLock(QString *problem);
    void readInotify();
    void scan();
    /// Takes over the claims of watchers whose locks are free.
    void adoptOrphans();
    void listInbox();
    void takeNext();
    /// Claims the inbox's file `name` by renaming it into this watcher's folder; false when another
    /// watcher was first, or it cannot be moved.
    bool claim(const QString &name);
    void begin(const Claim &next);
    /// Adds `paths` to the current input's journal, on disk before they are written.
    bool record(const QStringList &paths);
    void splitEnded();
    /// Files the current input by its outcome: done, failed, or given back when stopped.
    void conclude(FileOutcome outcome);
    /// Moves the current input to `folder` under a free name, the manifest and, for a failed input, the
    /// reason written first. Returns where it went; empty when it could not be moved.
    QString file(const QString &folder, FileOutcome &outcome, QString &manifestPath);
    void finishCurrent(const QString &movedTo, const FileOutcome &outcome, const QString &manifestPath);
    void giveBack(const FileOutcome &outcome);
    /// Removes every file the journal `journal` names; returns how many there were.
    int removeRecorded(const QString &journal);
    void releaseEmptyFolders();
    void scheduleNextLook();
    void finishUp();

    QString claimedFolder() const;
    QString currentPath() const { return current.folder + QLatin1Char('/') + current.name; }
    QString journalPath() const { return currentPath() + QStringLiteral(".outputs"); }

    WatchRequest watch;
    QString watcherId;
    QList<HeldLock> locks;
    QList<Claim> claims;
    QHash<QString, Candidate> candidates;
    QElapsedTimer clock;
    QTimer pollTimer;
    QTimer lookTimer;
    int inotifyFd = -1;
    QSocketNotifier *inotifyNotifier = nullptr;
    std::unique_ptr<SplitJob> job;
    Claim current;
    bool working = false;
    /// The split halted: the output folder is gone.
    bool outputGone = false;
    bool stopping = false;
    bool started = false;
    /// Why the recording of the outputs failed; the input fails with it.
    QString journalProblem;
};

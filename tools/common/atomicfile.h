#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace toolcommon {

/// What an AtomicFile does about a file that already stands at its destination.
enum class Existing {
    /// Replaced by the complete new file, when it is a regular file; anything else is refused.
    Replace,
    /// Never replaced, even when it appears while the output is written ("exists").
    Keep,
};

struct AtomicFileOptions
{
    /// Start of the temporary's name in the destination's folder: ".docsmith-" gives
    /// ".docsmith-k3Xz9Q". Short, so that a destination name near the length limit still fits.
    std::string temporaryPrefix = ".tmp-";
    Existing existing = Existing::Replace;
    /// Writes to a file without a name (O_TMPFILE) where the folder's file system has them, which
    /// gets its name in one step when nothing stands at the destination: half the work in the
    /// folder, and nothing left behind by a process that is killed. Replacing a file still takes
    /// a named temporary for a moment.
    bool unnamed = false;
    /// Refuse a destination folder that is a symbolic link ("the folder is a symbolic link"); by default
    /// the link is followed. Either way the folder is opened once, and the temporary, the checks and
    /// the rename all go through that descriptor without following links: a folder swapped for a link
    /// after the open cannot redirect the file.
    bool refuseLinkedFolder = false;
};

/// An output file that appears under its name only when complete. The data goes to a temporary
/// file in the destination's own folder (so the final rename stays on one file system and is
/// atomic), which commit() renames (or, unnamed, links) into place. Until then the destination is left as it was, and
/// a temporary that is not committed is removed: by discard() or the destructor, and by
/// abandonPendingTemporaries() (the signal handlers of removeTemporariesOnSignals() call it).
/// Reasons are short texts for after "cannot write 'path': ": "exists", "not a regular file",
/// "is a directory", or the system's own ("No such file or directory").
class AtomicFile
{
public:
    AtomicFile(std::string path, AtomicFileOptions options);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /// Checks the destination and creates the temporary, with the usual permissions (0666 less the
    /// umask). False with *reason set when the destination may not be written: with Keep, when
    /// anything stands there ("exists"); with Replace, when what stands there is not a regular file.
    bool open(std::string *reason);

    /// The open temporary, for writing; null before open() and after commit() or discard().
    FILE *stream() const { return file; }
    const std::string &path() const { return target; }
    /// The temporary's path, for messages: for an unnamed one, its descriptor's under /proc/self/fd.
    const std::string &temporaryPath() const { return temporary; }

    /// Flushes and closes the temporary and renames it to the destination. With Keep the rename
    /// never replaces a file, whenever it appeared (no check-then-rename); with Replace it replaces
    /// only a regular file. On false the temporary is gone and the destination untouched.
    bool commit(std::string *reason);

    /// Closes and removes the temporary, if any.
    void discard();

    /// Has commit() call told with the complete temporary's device and inode just before it puts
    /// it in place: a process that may be ended in that moment tells another one which file is its own.
    void setBeforePlacing(std::function<void(unsigned long long device, unsigned long long inode)> told)
    {
        beforePlacing = std::move(told);
    }

private:
    /// Makes a temporary name in the destination's folder, registered for removal, and calls create
    /// with it until it does not fail with EEXIST. Returns what create returned, -1 on failure.
    int createTemporary(const std::function<int(const char *)> &create, std::string *reason);
    bool place(std::string *reason);
    bool placeUnnamed(int fd, std::string *reason);
    void closeFolder();

    std::string target;
    std::function<void(unsigned long long, unsigned long long)> beforePlacing;
    /// The destination's folder, opened by open(); its name and the temporary's inside it.
    int folder = -1;
    std::string leaf;
    std::string temporaryLeaf;
    AtomicFileOptions options;
    std::string temporary;
    bool unnamedFile = false;
    FILE *file = nullptr;
    int slot = -1;
};

/// Writes data to path through an AtomicFile. On false, *reason says why.
bool writeFileAtomically(
    const std::string &path, std::string_view data, const AtomicFileOptions &options, std::string *reason);

/// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporaries of the AtomicFiles still open
/// before the process ends by that signal as it would have.
void removeTemporariesOnSignals();

/// Removes the temporaries of every AtomicFile not yet committed, from any thread, and makes later
/// opens fail: for an exit that cannot wait for them (a signal, a time limit). Ends the workers of
/// startWorker() first (SIGKILL) and waits for them, so that theirs go too. Async-signal-safe.
void abandonPendingTemporaries();

/// Forks a worker process, as fork() does: 0 in the worker, its id here, -1 with errno set. The
/// worker shares the table of temporaries with this process, is sent SIGTERM when this process
/// ends, and must end by _exit(). Call reapWorker() once it has ended.
pid_t startWorker();

/// Waits for a worker of startWorker() to end, removes the temporaries it left (a crash, SIGKILL)
/// and forgets it. Returns its wait status (as waitpid() gives it), or -1 when it was not its parent's to wait for.
int reapWorker(pid_t worker);

} // namespace toolcommon

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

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
    /// Refuse a destination folder that is a symbolic link ("the folder is a symbolic link"); by default
    /// the link is followed. Either way the folder is opened once, and the temporary, the checks and
    /// the rename all go through that descriptor without following links: a folder swapped for a link
    /// after the open cannot redirect the file.
    bool refuseLinkedFolder = false;
};

/// An output file that appears under its name only when complete. The data goes to a temporary
/// file in the destination's own folder (so the final rename stays on one file system and is
/// atomic), which commit() renames into place. Until then the destination is left as it was, and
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
    const std::string &temporaryPath() const { return temporary; }

    /// Flushes and closes the temporary and renames it to the destination. With Keep the rename
    /// never replaces a file, whenever it appeared (no check-then-rename); with Replace it replaces
    /// only a regular file. On false the temporary is gone and the destination untouched.
    bool commit(std::string *reason);

    /// Closes and removes the temporary, if any.
    void discard();

private:
    bool place(std::string *reason);
    void closeFolder();

    std::string target;
    /// The destination's folder, opened by open(); its name and the temporary's inside it.
    int folder = -1;
    std::string leaf;
    std::string temporaryLeaf;
    AtomicFileOptions options;
    std::string temporary;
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
/// opens fail: for an exit that cannot wait for them (a signal, a time limit). Async-signal-safe.
void abandonPendingTemporaries();

} // namespace toolcommon

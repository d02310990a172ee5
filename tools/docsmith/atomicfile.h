#pragma once

#include <cstdio>
#include <string>

namespace docsmith {

/// An output file that appears under its name only when complete. The data goes to a temporary
/// file in the destination's own folder (so the final rename stays on one file system and is
/// atomic); commit() renames it over the destination. Until then an existing destination is left
/// as it was, and a temporary that is not committed is removed: by the destructor, or by the
/// handler for SIGINT, SIGTERM and SIGHUP while one is open.
class AtomicFile
{
public:
    /// Creates the temporary beside path. Throws Failure ("cannot write 'path': reason").
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    FILE *stream() { return file; }
    const std::string &path() const { return target; }
    const std::string &temporaryPath() const { return temporary; }

    /// Flushes, closes and renames the temporary into place. Throws Failure on any error, after
    /// which the temporary is gone and the destination untouched.
    void commit();

private:
    void discard();

    std::string target;
    std::string temporary;
    FILE *file = nullptr;
};

/// Removes the temporary of the AtomicFile that is open, if any. Safe to call from a signal handler.
void removePendingTemporary();

} // namespace docsmith

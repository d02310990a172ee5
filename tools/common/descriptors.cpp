/*
 * Repeats write() and read() until the whole count has moved, since one call may transfer only
 * part of it.
 */
#include "descriptors.h"

#include <cerrno>
#include <unistd.h>

namespace toolcommon {

bool writeAll(int fd, const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

bool readAll(int fd, char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the input ended early: a failure, though the bytes already read stay in the
        // buffer.
        if (got <= 0)
            return false;
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

} // namespace toolcommon

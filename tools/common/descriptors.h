#pragma once

#include <cstddef>

namespace toolcommon {

/// Writes all size bytes to fd, again after an interrupted call; false when it cannot (the reader is
/// gone, an error).
bool writeAll(int fd, const char *bytes, std::size_t size);

/// Reads exactly size bytes from fd, again after an interrupted call; false at its end or on an error.
bool readAll(int fd, char *bytes, std::size_t size);

} // namespace toolcommon

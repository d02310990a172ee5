/*
 * Gives qpdf random access to a regular file through a small cache of fixed-size blocks, so that
 * the file is never held in memory whole by this class. open() checks the path and takes the
 * file's size once, and every later bound relies on that size. seek(), rewind() and unreadCh()
 * only move the position, while read() and findAndSkipNextEOL() fetch bytes at it through
 * blockAt(), which calls readFully() on a miss. The position, the blocks and their use counter
 * change without locking, so calls on one object must not overlap.
 */
#include "blockinputsource.h"

#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace docsmith {

// Returns null with reason set on failure; on success reason is left as the caller passed it.
std::shared_ptr<BlockInputSource> BlockInputSource::open(
    const std::string &path, std::string &reason, size_t blockSize, size_t blockCount)
{
    // Looked at before it is opened: opening a FIFO waits for a writer, a device may do anything.
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "is a directory";
        return nullptr;
    }
    // Pipes and devices have no size to seek in, and qpdf reads a PDF from its end.
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return nullptr;
    }
    // Non-blocking, in case a FIFO took the file's place in the meantime; fstat() tells.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
        ::close(fd);
        return nullptr;
    }
    // From here the source owns fd and closes it in its destructor. Sizes of 0 become 1, because
    // blockAt() divides by the block size and needs at least one block.
    std::shared_ptr<BlockInputSource> source(new BlockInputSource(
        path, fd, qpdf_offset_t(info.st_size), std::max<size_t>(blockSize, 1), std::max<size_t>(blockCount, 1)));
    // info was refilled by fstat(), so this identity belongs to the file actually opened, even if
    // the path was replaced after stat().
    source->deviceId = info.st_dev;
    source->inodeId = info.st_ino;
    return source;
}

BlockInputSource::BlockInputSource(
    std::string path, int fileDescriptor, qpdf_offset_t size, size_t blockBytes, size_t blockCount)
    : name(std::move(path))
    , fd(fileDescriptor)
    , fileSize(size)
    , blockSize(blockBytes)
    , blocks(blockCount)
{ }

BlockInputSource::~BlockInputSource()
{
    ::close(fd);
}

// pread() leaves the descriptor's own offset alone, so forked processes sharing it cannot disturb
// each other's reads.
void BlockInputSource::readFully(char *out, size_t length, qpdf_offset_t offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, out, length, off_t(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw QPDFSystemError("read " + name, errno);
        }
        // Callers never ask for bytes beyond fileSize, so an early end means the file shrank.
        if (got == 0)
            throw std::runtime_error(name + ": the file became shorter while it was read");
        out += got;
        length -= size_t(got);
        offset += got;
    }
}

// Needs 0 <= offset < fileSize. With 4096-byte blocks and a 10500-byte file, offset 10000 gives
// start 8192 and length 2308. The reference holds only until the next call, which may refill that
// block.
const BlockInputSource::Block &BlockInputSource::blockAt(qpdf_offset_t offset)
{
    const qpdf_offset_t start = offset - offset % qpdf_offset_t(blockSize);
    Block *victim = &blocks.front();
    for (Block &block : blocks) {
        if (block.start == start) {
            block.lastUse = ++useCounter;
            return block;
        }
        if (block.lastUse < victim->lastUse)
            victim = &block;
    }
    const size_t length = size_t(std::min<qpdf_offset_t>(qpdf_offset_t(blockSize), fileSize - start));
    // Unmarked before the read: if readFully() throws, the half-overwritten buffer must not match
    // a later lookup.
    victim->start = -1;
    if (!victim->data)
        victim->data.reset(new char[blockSize]);
    victim->length = length;
    readFully(victim->data.get(), length, start);
    victim->start = start;
    victim->lastUse = ++useCounter;
    return *victim;
}

// Returns the offset of the first CR or LF and leaves the position after the whole run of them, or
// returns fileSize when none follows. In "ab\r\n\ncd" from 0 it returns 2 and stops at 5.
qpdf_offset_t BlockInputSource::findAndSkipNextEOL()
{
    if (position >= fileSize) {
        last_offset = fileSize;
        position = fileSize;
        return fileSize;
    }
    auto isEol = [](char c) { return c == '\r' || c == '\n'; };
    while (position < fileSize) {
        const Block &block = blockAt(position);
        const char *begin = block.data.get() + (position - block.start);
        const char *end = block.data.get() + block.length;
        const char *found = std::find_if(begin, end, isEol);
        position += found - begin;
        if (found != end)
            break;
    }
    if (position >= fileSize) {
        position = fileSize;
        return fileSize;
    }
    const qpdf_offset_t result = position;
    ++position;
    while (position < fileSize) {
        // Looked up again for each character, since the run may cross into the next block.
        const Block &block = blockAt(position);
        if (!isEol(block.data[size_t(position - block.start)]))
            break;
        ++position;
    }
    return result;
}

std::string const &BlockInputSource::getName() const
{
    return name;
}

qpdf_offset_t BlockInputSource::tell()
{
    return position;
}

// A target past the end is accepted, and read() then returns 0. A rejected seek leaves the
// position unchanged.
void BlockInputSource::seek(qpdf_offset_t offset, int whence)
{
    qpdf_offset_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_END:
        base = fileSize;
        break;
    case SEEK_CUR:
        base = position;
        break;
    default:
        throw std::logic_error("BlockInputSource::seek: invalid whence");
    }
    qpdf_offset_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        throw std::range_error(name + ": seek offset out of range");
    if (target < 0)
        throw std::runtime_error(name + ": seek before beginning of file");
    position = target;
}

void BlockInputSource::rewind()
{
    position = 0;
}

// Returns fewer bytes than asked only at the end of the file; last_offset records where the read
// began.
size_t BlockInputSource::read(char *out, size_t length)
{
    if (position >= fileSize) {
        last_offset = fileSize;
        return 0;
    }
    last_offset = position;
    const size_t total = size_t(std::min<qpdf_offset_t>(qpdf_offset_t(length), fileSize - position));
    // Stream data is often larger than a block: read it straight into the caller's buffer
    // instead of through the cache, which would only evict the blocks the parser needs next.
    if (total >= 2 * blockSize) {
        readFully(out, total, position);
        position += qpdf_offset_t(total);
        return total;
    }
    size_t done = 0;
    while (done < total) {
        const Block &block = blockAt(position);
        const size_t from = size_t(position - block.start);
        // At position 4000 with 4096-byte blocks, 200 bytes come as 96 from the first block and
        // 104 from the second.
        const size_t count = std::min(total - done, block.length - from);
        std::memcpy(out + done, block.data.get() + from, count);
        done += count;
        position += qpdf_offset_t(count);
    }
    return total;
}

// The character is ignored, as the file still holds it.
void BlockInputSource::unreadCh(char)
{
    if (position > 0)
        --position;
}

} // namespace docsmith

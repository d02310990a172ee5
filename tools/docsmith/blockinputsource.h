#pragma once

#include <qpdf/InputSource.hh>

#include <memory>
#include <string>
#include <vector>

namespace docsmith {

/// A read-only file for QPDF that reads through a small cache of aligned blocks with pread().
/// qpdf's own file source seeks and refills a stdio buffer for every cross-reference entry and
/// object it reads: thousands of system calls for a file of a few thousand pages, the larger part
/// of the cost of opening it. Memory stays bounded (blockCount * blockSize) whatever the file size,
/// and a file that shrinks while it is read gives an error, never a signal as a mapping would.
/// The size is taken once at open; behaves like qpdf's BufferInputSource over the same bytes.
class BlockInputSource : public InputSource
{
public:
    /// Opens path. On failure returns null and sets reason to a short text ("No such file or
    /// directory", "is a directory").
    static std::shared_ptr<BlockInputSource> open(
        const std::string &path, std::string &reason, size_t blockSize = 16 * 1024, size_t blockCount = 32);
    ~BlockInputSource() override;

    qpdf_offset_t size() const { return fileSize; }
    /// Identity of the open file, to tell whether another path names it.
    unsigned long long device() const { return deviceId; }
    unsigned long long inode() const { return inodeId; }

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const &getName() const override;
    qpdf_offset_t tell() override;
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override;
    size_t read(char *out, size_t length) override;
    void unreadCh(char ch) override;

private:
    BlockInputSource(std::string path, int fd, qpdf_offset_t size, size_t blockSize, size_t blockCount);
    struct Block
    {
        qpdf_offset_t start = -1;
        size_t length = 0;
        std::unique_ptr<char[]> data; // not zero-filled: pread() fills it
        unsigned long long lastUse = 0;
    };
    /// The cached block holding offset (which must be inside the file), reading it if needed.
    const Block &blockAt(qpdf_offset_t offset);
    void readFully(char *out, size_t length, qpdf_offset_t offset);

    std::string name;
    int fd = -1;
    qpdf_offset_t fileSize = 0;
    unsigned long long deviceId = 0;
    unsigned long long inodeId = 0;
    qpdf_offset_t position = 0;
    size_t blockSize;
    std::vector<Block> blocks;
    unsigned long long useCounter = 0;
};

} // namespace docsmith

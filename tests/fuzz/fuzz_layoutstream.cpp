// Feeds arbitrary bytes to the layout stream reader, cut into pieces at positions the input itself
// chooses: it must never crash or hang, and it must read the same pages whatever the pieces.
#include "layout/layoutstream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 17;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    layout::LayoutStreamReader whole;
    layout::LayoutStreamReader pieces;
    const QList<layout::LayoutStreamReader::Page> all = whole.feed(bytes);
    QList<layout::LayoutStreamReader::Page> read;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        read += pieces.feed(bytes.mid(at, step));
    if (read.size() != all.size() || whole.isComplete() != pieces.isComplete()
        || whole.error().isEmpty() != pieces.error().isEmpty())
        std::abort();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).k != int(i) + 1 || read.at(i).layout != all.at(i).layout || read.at(i).k != all.at(i).k)
            std::abort();
    }
    return 0;
}

// Feeds arbitrary bytes to the page text-layout parser: it must never crash, hang or read out of
// bounds, and its numbers are never negative.
#include "layout/layoutparser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const Subtext &item : layout::parseLayout(bytes)) {
        if (item.left < 0 || item.top < 0 || item.width < 0 || item.height < 0)
            std::abort();
    }
    layout::decodeReferences(QString::fromUtf8(bytes));
    return 0;
}

// Feeds arbitrary bytes to the page text-layout parser: it must never crash, hang or read out of
// bounds, its numbers are never negative, and the split's byte search finds what the parser finds.
#include "layout/layoutparser.h"
#include "layout/match.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<Subtext> items = layout::parseLayout(bytes);
    for (const Subtext &item : items) {
        if (item.left < 0 || item.top < 0 || item.width < 0 || item.height < 0)
            std::abort();
        const QPoint position(item.left, item.top);
        if (layout::textAtInLayout(bytes, position) != layout::textAt(items, position))
            std::abort();
    }
    layout::decodeReferences(QString::fromUtf8(bytes));
    return 0;
}

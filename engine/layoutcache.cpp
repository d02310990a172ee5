/*
 * Serves stored layouts again only after checking, on each lookup, that the folder, the input file
 * and the layout of every page are still there.
 */
#include "engine/layoutcache.h"

#include "layout/layoutstore.h"

#include <QTemporaryDir>

std::optional<LayoutCache::Entry> LayoutCache::find(const QString &path) const
{
    const auto it = entries.constFind(path);
    if (it == entries.constEnd() || !it->folder || !it->folder->isValid())
        return std::nullopt;
    const FileIdentity now = identityOf(path);
    if (!now.exists || !sameFile(now, it->identity))
        return std::nullopt;
    if (!it->layouts || !it->layouts->isOnDisk())
        return std::nullopt;
    // Pages count from 1, and one gap makes the whole entry a miss.
    for (int k = 1; k <= it->pageCount; ++k) {
        if (!it->layouts->hasLayout(k))
            return std::nullopt;
    }
    return *it;
}

void LayoutCache::store(const QString &path, const Entry &entry)
{
    entries.insert(path, entry);
}

#pragma once

#include "engine/fileidentity.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace layout {
class LayoutStore;
} // namespace layout

/// Page layouts extracted by one job, kept for the next job on the same files: a split after a
/// preview reads the layouts the preview made instead of extracting them again. An entry counts only
/// while its file is unchanged (device, inode, size, modification and change time) and the layout of
/// every page is still there, as after a fresh extraction.
class LayoutCache
{
public:
    struct Entry
    {
        FileIdentity identity;
        int pageCount = 0;
        /// The folder that holds the layouts' file; it goes when the last holder lets go of it.
        std::shared_ptr<QTemporaryDir> folder;
        std::shared_ptr<const layout::LayoutStore> layouts;
        /// The options the layouts were extracted with (OCR, barcodes, blank pages): layouts made with
        /// others do not serve.
        QStringList options;
    };

    /// The entry for `path` when the file there is still the one its layouts were made from.
    std::optional<Entry> find(const QString &path) const;
    void store(const QString &path, const Entry &entry);
    void clear() { entries.clear(); }

private:
    QHash<QString, Entry> entries;
};

#pragma once

#include <QString>

/// The "File Size" text of a file of `bytes` bytes: bytes / 1000 as "%14.3f KB" up to and including
/// 1048576 bytes, bytes / 1000000 as "%14.3f MB" above. 1048576 gives "      1048.576 KB", 1048577
/// gives "         1.049 MB". Empty for 0 or less: such a file gets no size cell.
QString sizeText(qint64 bytes);

#include "window/sizetext.h"

QString sizeText(qint64 bytes)
{
    if (bytes <= 0)
        return QString();
    // The threshold is 2^20 while the divisors are powers of ten; the table has always shown it so.
    if (bytes <= 1048576)
        return QString::asprintf("%14.3f KB", double(bytes) / 1000.0);
    return QString::asprintf("%14.3f MB", double(bytes) / 1000000.0);
}

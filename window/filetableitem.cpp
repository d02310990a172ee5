/*
 * Orders table cells by a number kept beside their text.
 */
#include "window/filetableitem.h"

FileTableItem::FileTableItem(const QString &text)
    : QTableWidgetItem(text, QTableWidgetItem::UserType)
{ }

FileTableItem::FileTableItem(const QString &text, qlonglong sortKey)
    : FileTableItem(text)
{
    setData(sortKeyRole, sortKey);
}

bool FileTableItem::operator<(const QTableWidgetItem &other) const
{
    const QVariant key = data(sortKeyRole);
    const QVariant otherKey = other.data(sortKeyRole);
    // A key of 0 is valid too; a cell built without a key makes the comparison fall back to text.
    if (key.isValid() && otherKey.isValid())
        return key.toLongLong() < otherKey.toLongLong();
    return QTableWidgetItem::operator<(other);
}

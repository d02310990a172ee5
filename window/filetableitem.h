#pragma once

#include <QTableWidgetItem>

/// A cell of the file table. A header click sorts the "Page" and "File Size" columns by value
/// (9 pages before 10, 900 KB before 2 MB), which their texts alone would not: a cell holding a
/// number in `sortKeyRole` compares by it against another such cell, and by text otherwise.
class FileTableItem : public QTableWidgetItem
{
public:
    static constexpr int sortKeyRole = Qt::UserRole + 1;
    /// Identifies a row through its column-0 cell, whatever sorting did to the row's number.
    static constexpr int rowIdRole = Qt::UserRole + 2;

    explicit FileTableItem(const QString &text);
    FileTableItem(const QString &text, qlonglong sortKey);

    bool operator<(const QTableWidgetItem &other) const override;
};

#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

/// What the file column shows of `path` in `width` pixels: the file name whole, then its folder elided
/// in the middle, "invoices.pdf — /home/…/2026". A name that does not fit alone is elided in the middle.
QString fileCellText(const QString &path, const QFontMetrics &metrics, int width);

/// Paints a file cell as fileCellText() gives it; the cell's text, and so its sort key and tooltip, stay
/// the whole path.
class FilePathDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

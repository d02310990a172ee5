/*
 * Fits a file path into one table cell, measured in the cell's own font. The delegate lets the
 * base class fill the style option from the model, then swaps only the option's text for the
 * shortened one.
 */
#include "window/filepathdelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStyle>

QString fileCellText(const QString &path, const QFontMetrics &metrics, int width)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.path());
    const QString separator = QStringLiteral(" \u2014 ");
    const int nameWidth = metrics.horizontalAdvance(name);
    // A path that ends in a slash has no file name, so the path itself is elided.
    if (name.isEmpty() || nameWidth >= width)
        return metrics.elidedText(name.isEmpty() ? path : name, Qt::ElideMiddle, width);
    const int room = width - nameWidth - metrics.horizontalAdvance(separator);
    // A bare "a.pdf" has the folder ".", one character long, so it shows as the name alone.
    const QString shortFolder = metrics.elidedText(folder, Qt::ElideMiddle, room);
    // Less than a few letters of the folder says nothing; the tooltip has it.
    if (room <= 0 || shortFolder.size() < 4)
        return name;
    return name + separator + shortFolder;
}

void FilePathDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    // The margin the style leaves each side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    option->text = fileCellText(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
}

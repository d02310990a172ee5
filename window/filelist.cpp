#include "window/mainwindow.h"

#include "editor/rules.h"
#include "engine/settings.h"
#include "ui_mainwindow.h"
#include "window/filetableitem.h"
#include "window/sizetext.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <set>
#include <vector>

namespace {

/// The rows that hold a selected cell, each once, in ascending order.
std::set<int> selectedRows(const QTableWidget *table)
{
    std::set<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return rows;
}

/// Trades the cells of two rows, empty cells included.
void swapRows(QTableWidget *table, int a, int b)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem *first = table->takeItem(a, column);
        QTableWidgetItem *second = table->takeItem(b, column);
        table->setItem(a, column, second);
        table->setItem(b, column, first);
    }
}

/// Selects the rows that now hold `items` (column-0 cells), so a moved block stays selected and
/// the next press moves it again.
void selectRowsOf(QTableWidget *table, const QList<QTableWidgetItem *> &items, int currentRow)
{
    QItemSelection selection;
    const int lastColumn = table->columnCount() - 1;
    for (QTableWidgetItem *item : items) {
        const int row = item ? table->row(item) : -1;
        if (row >= 0)
            selection.select(table->model()->index(row, 0), table->model()->index(row, lastColumn));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (currentRow >= 0)
        table->selectionModel()->setCurrentIndex(table->model()->index(currentRow, 0), QItemSelectionModel::NoUpdate);
}

/// Up and Down move rows in the order shown; a header sort left on would put them straight back.
void dropHeaderSort(QTableWidget *table)
{
    if (table->horizontalHeader()->sortIndicatorSection() != -1)
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

// Moves every selected row one place up (step -1) or down (+1). Rows are taken from the edge they
// move toward; a row at that edge stays, and the next selected row moves past it.
void moveSelectedRows(QTableWidget *table, int step)
{
    const std::set<int> rows = selectedRows(table);
    if (rows.empty())
        return;
    dropHeaderSort(table);
    QList<QTableWidgetItem *> moved;
    for (int row : rows)
        moved.append(table->item(row, 0));
    std::vector<int> order(rows.begin(), rows.end());
    if (step > 0)
        std::reverse(order.begin(), order.end());
    const int edge = step < 0 ? 0 : table->rowCount() - 1;
    int current = -1;
    for (int row : order) {
        if (row == edge)
            continue;
        swapRows(table, row, row + step);
        current = row + step;
    }
    selectRowsOf(table, moved, current);
}

} // namespace

void MainWindow::setControlsLocked(bool locked, bool splitJob)
{
    for (QWidget *control : { static_cast<QWidget *>(ui->openfileButton), static_cast<QWidget *>(ui->removeButton),
             static_cast<QWidget *>(ui->removeallButton), static_cast<QWidget *>(ui->pushButton_up),
             static_cast<QWidget *>(ui->pushButton_down), static_cast<QWidget *>(ui->pushButton_option),
             static_cast<QWidget *>(ui->runButton), static_cast<QWidget *>(ui->previewButton) })
        control->setEnabled(!locked);
    if (splitJob || !locked) {
        for (QWidget *control :
            QList<QWidget *> { ui->comboBox_rule, ui->comboBox_method, ui->outputfolderEdit, ui->outputButton }
                + methodOptionWidgets())
            control->setEnabled(!locked);
        // Rename and Delete act on the rule on show, when there is one.
        const bool anyRule = ui->comboBox_rule->currentIndex() >= 0;
        ui->renameRuleButton->setEnabled(!locked && anyRule);
        ui->deleteRuleButton->setEnabled(!locked && anyRule);
    }
    QTableWidget *table = ui->inputfiletableWidget;
    table->setContextMenuPolicy(locked ? Qt::NoContextMenu : Qt::ActionsContextMenu);
    // QTableWidget re-sorts a row whenever a cell of the sorted column is set, so a page count or a
    // result arriving under a header sort would move rows while a job walks them. Sorting waits
    // until the controls are unlocked, and then sorts the table once, new rows included.
    table->horizontalHeader()->setSectionsClickable(!locked);
    table->setSortingEnabled(!locked);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (ui->openfileButton->isEnabled() && event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // A drop delivered without a drag-enter (or while a queue runs) must not restart the queue.
    if (!ui->openfileButton->isEnabled()) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            break;
        paths.append(path);
    }
    addFiles(paths);
}

void MainWindow::addFiles(const QStringList &paths)
{
    if (!ui->openfileButton->isEnabled())
        return;
    addedFiles.clear();
    addedRows.clear();
    addedRowIds.clear();
    addedIndex = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // A folder is skipped like any other non-PDF: the files taken before it still get counted.
        if (info.isDir() || info.suffix().toLower() != QLatin1String("pdf"))
            continue;
        addFileRow(path);
    }
    handOverToPageCount();
}

void MainWindow::setopenfile()
{
    if (!ui->openfileButton->isEnabled())
        return;
    addedFiles.clear();
    addedRows.clear();
    addedRowIds.clear();
    addedIndex = 0;

    const QString startFolder
        = openSettings().value(QLatin1String(settingkeys::dirInput), QStringLiteral(".")).toString();
    const QStringList files
        = QFileDialog::getOpenFileNames(this, tr("Add File"), startFolder, tr("PDF File(*.pdf);;ALL files(*.*)"));
    if (files.isEmpty())
        return;
    openSettings().setValue(QLatin1String(settingkeys::dirInput), QFileInfo(files.first()).absolutePath());
    for (const QString &path : files)
        addFileRow(path);
    handOverToPageCount();
}

void MainWindow::addFileRow(const QString &path)
{
    QTableWidget *table = ui->inputfiletableWidget;
    // Rows go in at the end in the order added; the hand-over's lock keeps it so until the queue ends.
    table->setSortingEnabled(false);
    const int row = table->rowCount();
    table->insertRow(row);
    auto *pathItem = new FileTableItem(path);
    // The cell elides in the middle, so the file name stays in view; the tooltip has the whole path.
    pathItem->setToolTip(path);
    const qulonglong id = nextRowId++;
    pathItem->setData(FileTableItem::rowIdRole, id);
    table->setItem(row, 0, pathItem);
    fileRows.insert(id, { path, -1 });
    addedFiles.append(path);
    addedRows.append(QString::number(row));
    addedRowIds.append(id);

    const qint64 size = QFileInfo(path).size();
    const QString text = sizeText(size);
    if (!text.isEmpty()) {
        auto *sizeItem = new FileTableItem(text, size);
        sizeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 2, sizeItem);
    }
}

MainWindow::FileRow MainWindow::fileRowAt(int row) const
{
    const QTableWidgetItem *item = ui->inputfiletableWidget->item(row, 0);
    return item ? fileRows.value(item->data(FileTableItem::rowIdRole).toULongLong()) : FileRow();
}

void MainWindow::forgetRow(int row)
{
    if (const QTableWidgetItem *item = ui->inputfiletableWidget->item(row, 0))
        fileRows.remove(item->data(FileTableItem::rowIdRole).toULongLong());
}

void MainWindow::showPageCount(int row, const QString &count)
{
    bool ok = false;
    const int pages = count.toInt(&ok);
    ui->inputfiletableWidget->setItem(row, 1, ok ? new FileTableItem(count, pages) : new FileTableItem(count));
    if (const QTableWidgetItem *item = ui->inputfiletableWidget->item(row, 0)) {
        const auto file = fileRows.find(item->data(FileTableItem::rowIdRole).toULongLong());
        if (file != fileRows.end())
            file->pageCount = ok ? pages : -1;
    }
}

void MainWindow::handOverToPageCount()
{
    QTableWidget *table = ui->inputfiletableWidget;
    if (table->rowCount() > 0)
        table->selectionModel()->setCurrentIndex(
            table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    setControlsLocked(true, false);
    countToolFailureReported = false;
    getpdfpage();
}

void MainWindow::setremove()
{
    const std::set<int> rows = selectedRows(ui->inputfiletableWidget);
    // From the highest row down, so the numbers still to remove stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        forgetRow(*it);
        ui->inputfiletableWidget->removeRow(*it);
    }
}

void MainWindow::setremoveall()
{
    for (int row = ui->inputfiletableWidget->rowCount() - 1; row >= 0; --row) {
        forgetRow(row);
        ui->inputfiletableWidget->removeRow(row);
    }
}

void MainWindow::setrowup()
{
    moveSelectedRows(ui->inputfiletableWidget, -1);
}

void MainWindow::setrowdown()
{
    moveSelectedRows(ui->inputfiletableWidget, +1);
}

void MainWindow::setopenselected()
{
    QTableWidget *table = ui->inputfiletableWidget;
    const int row = table->currentRow();
    if (table->rowCount() == 0 || row < 0)
        return;
    const QTableWidgetItem *item = table->item(row, 0);
    QDesktopServices::openUrl(QUrl::fromLocalFile(item ? item->text() : QString()));
}

void MainWindow::setoutputfile()
{
    // Opens where the output goes now, or where it went last.
    QString startFolder = ui->outputfolderEdit->text();
    if (startFolder.isEmpty() || !QFileInfo(startFolder).isDir())
        startFolder = openSettings().value(QLatin1String(settingkeys::dirOutput), QStringLiteral(".")).toString();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose the output folder"), startFolder,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog keeps the folder chosen before.
    if (folder.isEmpty())
        return;
    ui->outputfolderEdit->setText(folder);
    openSettings().setValue(QLatin1String(settingkeys::dirOutput), folder);
}

void MainWindow::openRuleEditor()
{
    const QTableWidget *table = ui->inputfiletableWidget;
    // The editor shows a page of a listed file; without one it would open on nothing.
    if (table->rowCount() == 0) {
        QMessageBox::information(this, tr("No file"), tr("Please add a PDF file first."));
        return;
    }
    const std::set<int> rows = selectedRows(table);
    const FileRow file = fileRowAt(rows.empty() ? 0 : *rows.begin());
    ruleEditor->openFile(file.path, file.pageCount);
    if (ruleEditor->exec() == QDialog::Accepted && !ruleEditor->savedRuleName().isEmpty())
        fillRuleChooser(ruleEditor->savedRuleName());
    else
        ui->comboBox_rule->setCurrentIndex(0);
}

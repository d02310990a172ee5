/*
 * Counts the pages of newly added files one at a time. getpdfpage starts the tool for the file at
 * addedIndex; the run's finished signal leads to pageCountDone, which fills the table row, moves
 * addedIndex on and calls getpdfpage again. The chain ends when addedIndex reaches the end of
 * addedFiles, and there the controls are unlocked. The count arrives through an info file at one
 * fixed path, so two runs must not overlap.
 */
#include "window/mainwindow.h"

#include "engine/infofile.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"
#include "ui_mainwindow.h"
#include "window/filetableitem.h"

#include <QDebug>
#include <QFile>

void MainWindow::getpdfpage()
{
    if (addedIndex < addedFiles.size()) {
        // The info file of an earlier run that could not be read or deleted must not pass for
        // this file's count when docsmith writes none.
        QFile::remove(pdftools::infoFilePath());
        // One ToolRun serves the whole queue. It is set up and connected on first use only, since
        // a second connection would handle every result twice.
        if (!countRun) {
            countRun = std::make_unique<pdftools::ToolRun>();
            countRun->setProgram(pdftools::docsmithPath());
            countRun->setTimeLimit(ToolPaths().countTimeoutMs);
            countRun->discardOutput();
            connect(countRun.get(), &pdftools::ToolRun::finished, this, &MainWindow::pageCountDone);
        }
        countRun->setArguments(pdftools::pageCountArguments(addedFiles.at(addedIndex), pdftools::infoFilePath()));
        countRun->start();
        return;
    }
    appendProgress(tr("Finished."));
    setControlsLocked(false);
}

void MainWindow::pageCountDone(const pdftools::ToolResult &result)
{
    // Without a file left in the queue there is nothing to credit the result to, and the at()
    // calls below would be out of range.
    if (addedIndex >= addedFiles.size())
        return;

    const QString infoFile = pdftools::infoFilePath();
    qDebug().noquote() << "Information file is:" << infoFile;
    QString count;
    QString reason;
    if (!result.started) {
        // Without the tool every file of the queue would fail alike: one line tells where it was looked for.
        if (!countToolFailureReported) {
            appendProgress(tr("Could not start %1: the files get no page count.").arg(pdftools::docsmithPath()));
            countToolFailureReported = true;
        }
        reason = result.startFailureText();
    } else if (QFile::exists(infoFile)) {
        QFile file(infoFile);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            count = pageCountText(file.readAll());
            qDebug("Page number is:%d.\n", count.toInt());
            file.close();
            file.remove();
        } else {
            // The row gets an empty count and the queue goes on, so the controls come back.
            qDebug("No information file.");
            reason = tr("the page count could not be read: %1").arg(file.errorString());
        }
    }
    // Also reached when the info file was read but gave no count. A reason set above stays;
    // otherwise a timeout goes before the tool's own error line.
    if (count.isEmpty() && reason.isEmpty()) {
        if (result.timedOut)
            reason = result.timeoutText();
        else if (!result.errorLine.isEmpty())
            reason = result.errorLine;
        else
            reason = tr("the pages could not be counted");
    }

    if (count.isEmpty())
        qWarning().noquote() << "No page count for" << addedFiles.at(addedIndex) + QLatin1Char(':') << reason;
    // The row is looked up by id because rows can move or go while the tool runs; -1 drops the
    // count, and the queue still goes on.
    const int row = rowOfId(addedRowIds.value(addedIndex), addedRows.value(addedIndex).toInt());
    if (row >= 0) {
        showPageCount(row, count);
        if (count.isEmpty())
            ui->inputfiletableWidget->item(row, 1)->setToolTip(reason);
    }
    appendProgress(tr("Loading ") + addedFiles.at(addedIndex));
    // Must come before the call below, or the same file would be counted again.
    ++addedIndex;
    getpdfpage();
}

// Tries the remembered row first, then searches from the top. With ids 7, 8, 9 and the first row
// removed, id 9 is expected at row 2, which is past the end, and is found at row 1.
int MainWindow::rowOfId(qulonglong id, int expectedRow) const
{
    const QTableWidget *table = ui->inputfiletableWidget;
    const auto carries = [table, id](int row) {
        const QTableWidgetItem *item = table->item(row, 0);
        return item && item->data(FileTableItem::rowIdRole).toULongLong() == id;
    };
    if (expectedRow >= 0 && expectedRow < table->rowCount() && carries(expectedRow))
        return expectedRow;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (carries(row))
            return row;
    }
    return -1;
}

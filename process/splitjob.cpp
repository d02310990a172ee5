#include "process/process.h"

#include "app/settings.h"
#include "pdftools/pdftools.h"
#include "ui_process.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

namespace {

void removeSplitLayouts()
{
    QDir temporary(pdftools::temporaryFolder());
    const QStringList earlier = temporary.entryList(
        { QStringLiteral("split_pg_*.htm"), QStringLiteral("split_pg_*.png") }, QDir::Files | QDir::Hidden);
    for (const QString &name : earlier)
        temporary.remove(name);
}

} // namespace

void Process::convertbegin()
{
    const int rows = ui->inputfiletableWidget->rowCount();
    if (rows == 0) {
        leaveJob();
        QMessageBox::warning(this, tr("Empty input"), tr("Please choose files to split."), QMessageBox::Ok);
        return;
    }
    const QString outputFolder = ui->outputfolderEdit->text();
    if (outputFolder.isEmpty() || !QDir(outputFolder).exists()) {
        leaveJob();
        QMessageBox::information(this, tr("Invalid order"), tr("Please specify an output folder."), QMessageBox::Ok);
        ui->outputfolderEdit->setText(QString());
        return;
    }
    if (fileIndex > 0)
        ui->inputfiletableWidget->setItem(
            fileIndex - 1, 3, new QTableWidgetItem(lastFileSucceeded ? tr("Succeed") : tr("Failed")));
    if (fileIndex < rows) {
        if (!jobRunning) {
            jobRunning = true;
            // Choosers, folder and rows stay as they were when the job started, so every file of it is
            // split and named alike and rows can be addressed by their index.
            setControlsLocked(true, true);
            holdPaneRepaints(true);
            if (fileIndex == 0)
                outputPaths.clear();
        }
        if (fileIndex == 0)
            appendProgress(tr("Conversion Start:"));
        appendProgress(jobCellText(fileIndex, 0));
        splitPage();
        return;
    }
    fileIndex = 0;
    removeSplitLayouts();
    appendProgress(tr("Conversion Finished."));
    leaveJob();
}

QStringList Process::splitPage()
{
    pageTexts.clear();
    lastOutputFile.clear();
    fileFailed = false;

    const QString rule = ui->comboBox_rule->currentText();
    {
        QSettings settings = openSettings();
        // An empty name would read the keys "xpos" and "ypos" outside any rule.
        ruleXpos = rule.isEmpty() ? 0 : intSetting(settings, ruleFieldKey(rule, "xpos"));
        ruleYpos = rule.isEmpty() ? 0 : intSetting(settings, ruleFieldKey(rule, "ypos"));
    }

    // A page the new extraction does not write must not be read from an earlier file's layouts.
    removeSplitLayouts();

    jobProcess = pdftools::startLayout(jobCellText(fileIndex, 0), this, [this](QProcess *process) {
        if (pdftools::failedToStart(process)) {
            appendProgress(tr("Cannot start %1: %2").arg(pdftools::pagescopePath(), process->errorString()));
            fileFailed = true;
            // No ranges are built: the writer finishes the file at once.
            splitpdffile();
            return;
        }
        setlink();
    });
    return {};
}

void Process::setlink()
{
    QDir(ui->outputfolderEdit->text()).mkdir(QFileInfo(jobCellText(fileIndex, 0)).baseName());
    getAlltheText();
}

QString Process::jobCellText(int row, int column) const
{
    const QTableWidgetItem *item = ui->inputfiletableWidget->item(row, column);
    return item ? item->text() : QString();
}

void Process::leaveJob()
{
    if (!jobRunning)
        return;
    jobRunning = false;
    holdPaneRepaints(false);
    setControlsLocked(false);
}

void Process::holdPaneRepaints(bool hold)
{
    // Repainting the pane after each "Analyzing page" line took several times as long as reading
    // and matching the page; at 20 repaints a second the lines still show as they come.
    QWidget *pane = ui->textEdit_process;
    if (!paneRefresh) {
        paneRefresh = new QTimer(this);
        paneRefresh->setInterval(50);
        connect(paneRefresh, &QTimer::timeout, pane, [pane] {
            pane->setUpdatesEnabled(true);
            pane->repaint();
            pane->setUpdatesEnabled(false);
        });
    }
    if (hold) {
        pane->setUpdatesEnabled(false);
        paneRefresh->start();
    } else {
        paneRefresh->stop();
        pane->setUpdatesEnabled(true);
    }
}

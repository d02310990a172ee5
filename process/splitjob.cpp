#include "process/process.h"

#include "app/settings.h"
#include "engine/splitjob.h"
#include "process/filetableitem.h"
#include "ui_process.h"

#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

void Process::convertbegin()
{
    const int rows = ui->inputfiletableWidget->rowCount();
    if (rows == 0) {
        QMessageBox::warning(this, tr("Empty input"), tr("Please choose files to split."), QMessageBox::Ok);
        return;
    }
    const QString outputFolder = ui->outputfolderEdit->text();
    if (outputFolder.isEmpty() || !QDir(outputFolder).exists()) {
        QMessageBox::information(this, tr("Invalid order"), tr("Please specify an output folder."), QMessageBox::Ok);
        ui->outputfolderEdit->setText(QString());
        return;
    }
    const QString ruleName = ui->comboBox_rule->currentText();
    if (!ruleName.isEmpty()) {
        QString problem;
        const QSettings settings = openSettings();
        ruleFromSettings(settings, ruleName, &problem);
        // A position that cannot be read would be taken as (0, 0) and match nothing: every input would
        // come out as one file, reported as a success.
        if (!problem.isEmpty()) {
            qInfo().noquote() << "Rule" << ruleName << "cannot be used:" << problem;
            QMessageBox::warning(
                this, tr("Damaged rule"), tr("The rule %1 cannot be used.").arg(ruleName), QMessageBox::Ok);
            return;
        }
    }
    // Shown at once, before the job's lines start to wait for the repaint ticks.
    appendProgress(tr("Conversion Start:"));
    jobRunning = true;
    // Choosers, folder and rows stay as they were when the job started, so every file of it is split
    // and named alike and rows can be addressed by their index.
    setControlsLocked(true, true);
    holdPaneRepaints(true);
    fileIndex = 0;
    splitPage();
}

QStringList Process::splitPage()
{
    SplitRequest request;
    const int rows = ui->inputfiletableWidget->rowCount();
    for (int row = 0; row < rows; ++row) {
        bool counted = false;
        const int pages = jobCellText(row, 1).toInt(&counted);
        request.inputs.append({ jobCellText(row, 0), counted ? pages : -1 });
    }
    {
        const QSettings settings = openSettings();
        request.rule = ruleFromSettings(settings, ui->comboBox_rule->currentText());
    }
    request.method = methodOfIndex(ui->comboBox_method->currentIndex());
    request.outputFolder = ui->outputfolderEdit->text();

    resultPending = false;
    job = new SplitJob(std::move(request), this);
    connect(job, &SplitJob::fileStarted, this, [this](int, const QString &path) {
        writePendingResult();
        appendProgress(path);
    });
    connect(job, &SplitJob::pageAnalyzed, this,
        [this](int, int page, const QString &) { appendProgress(tr("Analyzing page ") + QString::number(page)); });
    connect(job, &SplitJob::rangeStarted, this,
        [this](int, const QString &path) { appendProgress(tr("Generating ") + path); });
    connect(job, &SplitJob::fileFinished, this, &Process::showFileFinished);
    connect(job, &SplitJob::finished, this, [this] { endJob(tr("Conversion Finished.")); });
    // The output folder went away: the file in work has failed, and the rest waits for a new job.
    connect(job, &SplitJob::halted, this, [this] { endJob(tr("Conversion Stopped.")); });
    job->start();
    return {};
}

void Process::showFileFinished(int input, const FileOutcome &outcome)
{
    fileIndex = input + 1;
    lastOutcome = outcome;
    resultPending = true;
    const int row = input;
    // The job counts the pages when it starts a file, which may have changed since it was listed.
    if (outcome.pageCount >= 0 && jobCellText(row, 1) != QString::number(outcome.pageCount))
        ui->inputfiletableWidget->setItem(
            row, 1, new FileTableItem(QString::number(outcome.pageCount), outcome.pageCount));
    if (!outcome.ok && !outcome.reason.isEmpty()) {
        appendProgress(outcome.reason);
        qInfo().noquote() << "Split of" << outcome.path << "failed:" << outcome.reason;
    }
}

void Process::endJob(const QString &lastLine)
{
    writePendingResult();
    fileIndex = 0;
    if (job)
        job->deleteLater();
    appendProgress(lastLine);
    leaveJob();
}

void Process::writePendingResult()
{
    if (!resultPending)
        return;
    resultPending = false;
    auto *item = new QTableWidgetItem(lastOutcome.ok ? tr("Succeed") : tr("Failed"));
    if (!lastOutcome.ok)
        item->setToolTip(lastOutcome.reason);
    ui->inputfiletableWidget->setItem(fileIndex - 1, 3, item);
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
    flushProgress();
    holdPaneRepaints(false);
    setControlsLocked(false);
}

void Process::holdPaneRepaints(bool hold)
{
    // Repainting the pane after each "Analyzing page" line took several times as long as reading
    // and matching the page; at 20 repaints a second, with the lines of each tick added at once,
    // they still show as they come.
    QWidget *pane = ui->textEdit_process;
    if (!paneRefresh) {
        paneRefresh = new QTimer(this);
        paneRefresh->setInterval(50);
        connect(paneRefresh, &QTimer::timeout, pane, [this, pane] {
            flushProgress();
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

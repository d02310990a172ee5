#include "window/mainwindow.h"

#include "engine/fileidentity.h"
#include "engine/rulestore.h"
#include "engine/separators.h"
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "ui_mainwindow.h"
#include "window/filetableitem.h"
#include "window/preview.h"
#include "window/previewrows.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

void MainWindow::convertbegin()
{
    // During a job the Split button reads "Stop".
    if (job) {
        job->stop();
        return;
    }
    std::optional<SplitRequest> request = jobRequest(false);
    if (!request)
        return;
    startJob(std::move(*request));
}

void MainWindow::setpreview()
{
    if (job) {
        job->stop();
        return;
    }
    std::optional<SplitRequest> request = jobRequest(true);
    if (!request)
        return;
    request->dryRun = true;
    startJob(std::move(*request));
}

std::optional<SplitRequest> MainWindow::jobRequest(bool dryRun)
{
    const int rows = ui->inputfiletableWidget->rowCount();
    if (rows == 0) {
        QMessageBox::warning(this, tr("Empty input"), tr("Please choose files to split."), QMessageBox::Ok);
        return std::nullopt;
    }
    const SplitMethod method = methodOfIndex(ui->comboBox_method->currentIndex());
    const bool textMethod = method == SplitMethod::TextChanges || method == SplitMethod::TextStarts
        || method == SplitMethod::GroupedTextChanges;
    // Without a rule a text method would match nothing and write a copy of every file; the other
    // methods find their documents themselves, and a rule only names them.
    const QString ruleName = ui->comboBox_rule->currentText();
    const RuleStore store;
    const bool hasRule = !ruleName.isEmpty() && store.names().contains(ruleName);
    if (!hasRule && textMethod) {
        QMessageBox::warning(this, tr("No rule"), tr("Please choose a rule."), QMessageBox::Ok);
        return std::nullopt;
    }
    const DocumentBreaks breaks = chosenBreaks();
    const QString breaksProblem = documentBreaksProblem(method, breaks);
    if (!breaksProblem.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid order"), tr("The split cannot start: %1.").arg(breaksProblem));
        return std::nullopt;
    }
    QString problem;
    const Rule rule = hasRule ? store.read(ruleName, &problem) : Rule();
    // A position that cannot be read would be taken as (0, 0) and match nothing: every input would
    // come out as one file, reported as a success.
    if (!problem.isEmpty()) {
        qInfo().noquote() << "Rule" << ruleName << "cannot be used:" << problem;
        QMessageBox::warning(
            this, tr("Damaged rule"), tr("The rule %1 cannot be used: %2.").arg(ruleName, problem), QMessageBox::Ok);
        return std::nullopt;
    }
    if (!usableOutputFolder(dryRun))
        return std::nullopt;

    SplitRequest request;
    for (int row = 0; row < rows; ++row) {
        const FileRow file = fileRowAt(row);
        request.inputs.append({ file.path, file.pageCount });
    }
    request.rule = rule;
    request.hasRule = hasRule;
    request.method = method;
    request.breaks = breaks;
    request.outputFolder = ui->outputfolderEdit->text();
    request.existing = ExistingOutputs::Ask;
    if (!layouts)
        layouts = std::make_shared<LayoutCache>();
    request.layouts = layouts;
    return request;
}

bool MainWindow::usableOutputFolder(bool dryRun)
{
    const QString outputFolder = ui->outputfolderEdit->text();
    if (outputFolder.isEmpty()) {
        QMessageBox::information(this, tr("Invalid order"), tr("Please specify an output folder."), QMessageBox::Ok);
        return false;
    }
    if (!QFileInfo(outputFolder).isDir()) {
        if (QFileInfo::exists(outputFolder)) {
            QMessageBox::warning(this, tr("Invalid order"), tr("%1 is a file, not a folder.").arg(outputFolder));
            return false;
        }
        // A preview writes nothing: the folder is asked for when its Split would write.
        if (dryRun)
            return true;
        if (QMessageBox::question(this, tr("Create folder?"),
                tr("The output folder %1 does not exist. Create it?").arg(outputFolder),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return false;
        if (!QDir().mkpath(outputFolder)) {
            QMessageBox::warning(this, tr("Folder not created"), tr("%1 could not be created.").arg(outputFolder));
            return false;
        }
    }
    // Found out before any file is read, not after every output has failed; a preview leaves that
    // to the Split it may lead to.
    if (dryRun)
        return true;
    QTemporaryFile probe(outputFolder + QStringLiteral("/.scindex-XXXXXX"));
    if (!probe.open()) {
        QMessageBox::warning(this, tr("Output folder not writable"),
            tr("Files cannot be written into %1: %2").arg(outputFolder, probe.errorString()));
        return false;
    }
    // The folder in use is kept like a chosen one.
    openSettings().setValue(QLatin1String(settingkeys::dirOutput), outputFolder);
    return true;
}

void MainWindow::startJob(SplitRequest request)
{
    jobIsPreview = request.dryRun;
    if (!jobIsPreview) {
        // The results of an earlier split would read as this one's while it runs.
        for (int row = 0; row < ui->inputfiletableWidget->rowCount(); ++row)
            delete ui->inputfiletableWidget->takeItem(row, 3);
        appendProgress(tr("Conversion Start:"));
    }
    jobRunning = true;
    // Choosers, folder and rows stay as they were when the job started, so every file of it is split
    // and named alike and rows can be addressed by their index.
    setControlsLocked(true, true);
    QPushButton *stopButton = jobIsPreview ? ui->previewButton : ui->runButton;
    stopButton->setEnabled(true);
    stopButton->setText(tr("Stop"));
    holdPaneRepaints(true);
    fileIndex = 0;
    resultPending = false;
    writtenOutputs = 0;
    failedInputs = 0;
    finishedInputs = 0;
    // A page counts once when it is read and, in a split, once more for the output it goes to; the
    // page counts of the list give each file its share of the bar.
    int steps = 0;
    for (const SplitInput &input : std::as_const(request.inputs))
        steps += qMax(1, input.pageCount) * (jobIsPreview ? 1 : 2);
    progressBase = 0;
    fileProgress = 0;
    fileShare = 0;
    inputCount = int(request.inputs.size());
    ui->progressBar_job->setRange(0, qMax(1, steps));
    ui->progressBar_job->setValue(0);
    ui->progressBar_job->setFormat(tr("file %1 of %2 — %p%").arg(1).arg(inputCount));
    ui->progressBar_job->show();

    job = new SplitJob(std::move(request), this);
    connect(job, &SplitJob::fileStarted, this, [this](int input, const QString &path) {
        writePendingResult();
        fileProgress = 0;
        fileShare = qMax(1, job->request().inputs.at(input).pageCount) * (jobIsPreview ? 1 : 2);
        ui->progressBar_job->setFormat(tr("file %1 of %2 — %p%").arg(input + 1).arg(inputCount));
        if (!jobIsPreview)
            appendProgress(path);
    });
    connect(job, &SplitJob::pageAnalyzed, this, [this](int, int page, const QString &) {
        advanceProgress(1);
        if (!jobIsPreview)
            appendProgress(tr("Analyzing page ") + QString::number(page));
    });
    connect(job, &SplitJob::rangeStarted, this,
        [this](int, const QString &path) { appendProgress(tr("Generating ") + path); });
    connect(job, &SplitJob::rangeWritten, this, [this](int, const QString &, bool ok, const QString &) {
        if (!ok)
            return;
        ++writtenOutputs;
        advanceProgress(1);
    });
    connect(job, &SplitJob::fileFinished, this, &MainWindow::showFileFinished);
    connect(job, &SplitJob::outputsExist, this, &MainWindow::askAboutEarlierOutputs);
    connect(job, &SplitJob::finished, this, [this] {
        if (jobIsPreview)
            showPreview();
        else
            endJob(lastOutcome.stopped);
    });
    // The output folder went away: the file in work has failed, and the rest waits for a new job.
    connect(job, &SplitJob::halted, this, [this] { endJob(true); });
    job->start();
}

void MainWindow::advanceProgress(int steps)
{
    fileProgress += steps;
    // While the pane's repaints are held, the bar moves with them: it repaints itself at once for
    // every value that moves it by a pixel or a percent, hundreds of paintings in a job of a few
    // thousand pages, which made the window's job a tenth slower than the command line's.
    if (!paneRefresh || !paneRefresh->isActive())
        showProgress();
}

void MainWindow::showProgress()
{
    ui->progressBar_job->setValue(qMin(progressBase + qMin(fileProgress, fileShare), ui->progressBar_job->maximum()));
}

void MainWindow::askAboutEarlierOutputs(int, const QStringList &paths)
{
    QMessageBox box(QMessageBox::Question, tr("Earlier outputs"),
        paths.size() == 1
            ? tr("A file of an earlier split is where this split writes:\n%1\n\nReplace it, or keep both?")
                  .arg(paths.first())
            : tr("%1 files of an earlier split are where this split writes, the first:\n%2\n\nReplace them, or keep "
                 "both?")
                  .arg(paths.size())
                  .arg(paths.first()),
        QMessageBox::NoButton, this);
    QPushButton *replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(tr("Keep both"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.exec();
    if (!job)
        return;
    if (box.clickedButton() == replace)
        job->decideExisting(ExistingOutputs::Replace);
    else if (box.clickedButton() == keep)
        job->decideExisting(ExistingOutputs::Keep);
    else
        job->stop();
}

void MainWindow::showFileFinished(int input, const FileOutcome &outcome)
{
    fileIndex = input + 1;
    const int row = input;
    // The job counts the pages when it starts a file, which may have changed since it was listed.
    if (outcome.pageCount >= 0 && fileRowAt(row).pageCount != outcome.pageCount)
        showPageCount(row, QString::number(outcome.pageCount));
    progressBase += fileShare;
    fileProgress = 0;
    fileShare = 0;
    advanceProgress(0);
    if (jobIsPreview) {
        previewOutcomes.append(outcome);
        return;
    }
    lastOutcome = outcome;
    resultPending = true;
    if (!outcome.stopped)
        ++finishedInputs;
    if (!outcome.ok && !outcome.stopped) {
        ++failedInputs;
        if (!outcome.reason.isEmpty()) {
            appendProgress(outcome.reason);
            qInfo().noquote() << "Split of" << outcome.path << "failed:" << outcome.reason;
        }
    }
}

void MainWindow::showPreview()
{
    const QList<FileOutcome> outcomes = previewOutcomes;
    previewOutcomes.clear();
    const bool stopped = std::any_of(outcomes.begin(), outcomes.end(), [](const FileOutcome &o) { return o.stopped; });
    SplitRequest request = job ? job->request() : SplitRequest();
    if (job)
        job->deleteLater();
    leaveJob();
    // A preview stopped before its end has nothing whole to show.
    if (stopped || outcomes.isEmpty())
        return;
    Preview preview(outcomes, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    // The split would find other pages than the preview showed, and write them without a word.
    QStringList changed;
    for (const FileOutcome &outcome : outcomes) {
        if (!sameFile(identityOf(outcome.path), outcome.identity))
            changed.append(outcome.path);
    }
    if (!changed.isEmpty()) {
        if (QMessageBox::question(this, tr("Input changed"),
                tr("%1 changed since the preview, so the preview no longer shows what the split would write. "
                   "Preview again?")
                    .arg(changed.join(QStringLiteral(", "))))
            == QMessageBox::Yes)
            QTimer::singleShot(0, this, &MainWindow::setpreview);
        return;
    }
    // The split takes the choices the preview was made with, and the layouts it extracted; the names
    // the preview handed out are free again.
    request.dryRun = false;
    request.claimed = JobOutputPaths();
    if (usableOutputFolder(false))
        startJob(std::move(request));
}

void MainWindow::endJob(bool stopped)
{
    writePendingResult();
    fileIndex = 0;
    if (job)
        job->deleteLater();
    appendProgress(stopped ? stoppedJobSummary(writtenOutputs, finishedInputs, inputCount, failedInputs)
                           : jobSummary(writtenOutputs, inputCount, failedInputs));
    appendProgress(stopped ? tr("Conversion Stopped.") : tr("Conversion Finished."));
    // Layouts are kept for the split that follows a preview, not beyond it.
    if (layouts)
        layouts->clear();
    leaveJob();
}

void MainWindow::writePendingResult()
{
    if (!resultPending)
        return;
    resultPending = false;
    QString text = lastOutcome.ok ? tr("Succeed") : tr("Failed");
    if (lastOutcome.stopped)
        text = tr("Stopped");
    auto *item = new QTableWidgetItem(text);
    if (!lastOutcome.ok)
        item->setToolTip(lastOutcome.reason);
    ui->inputfiletableWidget->setItem(fileIndex - 1, 3, item);
}

void MainWindow::setopenoutput()
{
    const QString folder = ui->outputfolderEdit->text();
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        QMessageBox::information(this, tr("No output folder yet"),
            tr("The folder %1 does not exist yet. A split creates it.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QString shown = QDir::toNativeSeparators(folder);
    auto notOpened = [this, shown](const QString &why) {
        QMessageBox::warning(this, tr("Folder not opened"),
            tr("No file manager could open the folder %1 (%2). Please open it in a file manager of your choice.")
                .arg(shown, why));
    };
    // The desktop's opener reports by its exit status that no program takes folders; the toolkit's own
    // call only says whether it could start the opener.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            notOpened(tr("the desktop has no program for folders"));
        return;
    }
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, notOpened](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        const QString line
            = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0);
        notOpened(line.isEmpty() ? tr("xdg-open ended with status %1").arg(code) : line);
    });
    connect(process, &QProcess::errorOccurred, this, [process, notOpened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        notOpened(process->errorString());
    });
    process->start(opener, { folder });
}

void MainWindow::leaveJob()
{
    if (!jobRunning)
        return;
    jobRunning = false;
    job = nullptr;
    flushProgress();
    holdPaneRepaints(false);
    showProgress();
    ui->runButton->setText(tr("Split"));
    ui->previewButton->setText(tr("Preview"));
    ui->progressBar_job->hide();
    setControlsLocked(false);
}

void MainWindow::holdPaneRepaints(bool hold)
{
    // Repainting the pane after each "Analyzing page" line took several times as long as reading
    // and matching the page; at 20 repaints a second, with the lines of each tick added at once,
    // they still show as they come. The progress bar moves at the same ticks. The lines go in every
    // 10 ms, between the repaints: laying them out costs some microseconds each, and lines held for a
    // whole repaint tick were laid out after the job's end, a thousand "Generating" lines late.
    QWidget *pane = ui->textEdit_process;
    if (!paneRefresh) {
        paneRefresh = new QTimer(this);
        paneRefresh->setInterval(10);
        connect(paneRefresh, &QTimer::timeout, pane, [this, pane] {
            flushProgress();
            if (++paneTicks % 5 != 0)
                return;
            showProgress();
            pane->setUpdatesEnabled(true);
            pane->repaint();
            pane->setUpdatesEnabled(false);
        });
    }
    if (hold) {
        pane->setUpdatesEnabled(false);
        paneTicks = 0;
        paneRefresh->start();
    } else {
        paneRefresh->stop();
        pane->setUpdatesEnabled(true);
    }
}

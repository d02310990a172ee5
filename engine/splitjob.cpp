#include "engine/splitjob.h"

#include "engine/fileidentity.h"
#include "engine/infofile.h"
#include "layout/layoutparser.h"
#include "layout/match.h"
#include "pdftools/pdftools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <climits>

namespace {

// Pages are read in slices of about this long, so that a thread with a window stays responsive.
constexpr qint64 analysisSliceMs = 8;

QString programName(const QString &program)
{
    return QFileInfo(program).fileName();
}

} // namespace

SplitJob::SplitJob(SplitRequest request, QObject *parent)
    : QObject(parent)
    , job(std::move(request))
{
    qRegisterMetaType<FileOutcome>();
}

SplitJob::~SplitJob()
{
    if (tool) {
        QProcess *process = tool.data();
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
}

void SplitJob::start()
{
    if (state != State::Idle)
        return;
    state = State::Counting;
    current = -1;
    QMetaObject::invokeMethod(this, &SplitJob::nextInput, Qt::QueuedConnection);
}

void SplitJob::stop()
{
    if (state == State::Idle || stopRequested)
        return;
    stopRequested = true;
    // Without a tool running, the step queued next (the next slice of pages, or the next input) sees
    // the request and ends the input and the job.
    stopTool();
}

QString SplitJob::pagescope() const
{
    return job.tools.pagescope.isEmpty() ? pdftools::pagescopePath() : job.tools.pagescope;
}

QString SplitJob::docsmith() const
{
    return job.tools.docsmith.isEmpty() ? pdftools::docsmithPath() : job.tools.docsmith;
}

QString SplitJob::layoutName() const
{
    return work->filePath(QStringLiteral("split.xml"));
}

void SplitJob::nextInput()
{
    if (stopRequested) {
        endJob();
        return;
    }
    ++current;
    // The folder may have been removed or unmounted since the previous input: stop before reading
    // anything more, so that the job can go on once it is back.
    if (!job.dryRun && !QFileInfo(job.outputFolder).isDir()) {
        state = State::Idle;
        work.reset();
        emit halted(current);
        return;
    }
    if (current >= job.inputs.size()) {
        endJob();
        return;
    }
    // Each input gets a fresh folder for its layouts: a page the extraction does not write can never
    // be read from an earlier input's files.
    work = std::make_unique<QTemporaryDir>(pdftools::temporaryFolder() + QStringLiteral("/job-XXXXXX"));
    const SplitInput &input = job.inputs.at(current);
    outcome = FileOutcome();
    outcome.path = input.path;
    nextPage = 1;
    nextOutput = 0;
    emit fileStarted(current, input.path);

    inputIdentity = identityOf(input.path);
    if (!inputIdentity.exists) {
        failInput(tr("the file does not exist"));
        return;
    }
    if (QFileInfo(input.path).isDir()) {
        failInput(tr("it is a folder, not a PDF file"));
        return;
    }
    // A FIFO or a device would block the tools that open it.
    if (!inputIdentity.regular) {
        failInput(tr("it is not a regular file"));
        return;
    }
    if (!work->isValid()) {
        failInput(tr("no temporary folder for the page layouts: %1").arg(work->errorString()));
        return;
    }
    startCount();
}

void SplitJob::startCount()
{
    state = State::Counting;
    const QString infoFile = work->filePath(QStringLiteral("fileinfo.txt"));
    runTool(docsmith(), pdftools::pageCountArguments(outcome.path, infoFile), job.tools.countTimeoutMs,
        [this](QProcess *process) { countDone(process); });
}

void SplitJob::countDone(QProcess *process)
{
    const pdftools::ToolResult result = pdftools::resultOf(process);
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    QString count;
    QFile info(work->filePath(QStringLiteral("fileinfo.txt")));
    if (result.succeeded() && info.open(QIODevice::ReadOnly))
        count = pageCountText(info.readAll());
    bool ok = false;
    const int pages = count.toInt(&ok);
    if (!ok) {
        if (toolTimedOut)
            failInput(timeoutReason(docsmith(), job.tools.countTimeoutMs));
        else if (!result.errorLine.isEmpty())
            failInput(result.errorLine);
        else
            failInput(tr("the pages could not be counted"));
        return;
    }
    outcome.pageCount = pages;
    if (pages == 0) {
        failInput(tr("the file has no pages"));
        return;
    }
    startLayout();
}

void SplitJob::startLayout()
{
    if (inputChanged()) {
        failChangedInput();
        return;
    }
    state = State::Extracting;
    runTool(
        pagescope(), pdftools::layoutArguments(outcome.path, layoutName()), layoutTimeoutMs(),
        [this](QProcess *process) { layoutDone(process); }, true);
}

int SplitJob::layoutTimeoutMs() const
{
    if (job.tools.layoutTimeoutMs <= 0)
        return 0;
    return int(qMin<qint64>(INT_MAX,
        qint64(job.tools.layoutTimeoutMs) + qint64(job.tools.layoutTimeoutPerPageMs) * qMax(0, outcome.pageCount)));
}

void SplitJob::layoutDone(QProcess *process)
{
    const pdftools::ToolResult result = pdftools::resultOf(process);
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    if (!result.started) {
        failInput(result.errorLine);
        return;
    }
    if (toolTimedOut) {
        failInput(timeoutReason(pagescope(), layoutTimeoutMs()));
        return;
    }
    if (result.crashed) {
        failInput(tr("%1 stopped unexpectedly while reading the pages").arg(programName(pagescope())));
        return;
    }
    // 3: done, but some pages could not be read; which ones, the files tell.
    if (result.exitCode != 0 && result.exitCode != 3) {
        failInput(result.errorLine.isEmpty()
                ? tr("%1 could not read the file (exit code %2)").arg(programName(pagescope())).arg(result.exitCode)
                : result.errorLine);
        return;
    }
    // A page without a layout is not a page without text: taken as one, it would join the document
    // before it, and a whole document would be lost inside another.
    QList<int> missing;
    for (int k = 1; k <= outcome.pageCount; ++k) {
        if (!QFileInfo::exists(pdftools::pageFile(layoutName(), k, QStringLiteral("htm"))))
            missing.append(k);
    }
    if (!missing.isEmpty()) {
        failInput((missing.size() == 1 ? tr("page %1 could not be read") : tr("pages %1 could not be read"))
                      .arg(pageListText(missing)));
        return;
    }
    if (!job.dryRun)
        QDir(job.outputFolder).mkdir(outputBaseName(outcome.path));
    state = State::Analyzing;
    outcome.pageTexts.reserve(outcome.pageCount);
    analyzeSomePages();
}

void SplitJob::analyzeSomePages()
{
    if (state != State::Analyzing)
        return;
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const QPoint position = job.rule.position;
    while (nextPage <= outcome.pageCount) {
        // A missing or unreadable page file reads as a page without items.
        QFile page(pdftools::pageFile(layoutName(), nextPage, QStringLiteral("htm")));
        QByteArray bytes;
        if (page.open(QIODevice::ReadOnly))
            bytes = page.readAll();
        const QString text = layout::textAtInLayout(bytes, position);
        outcome.pageTexts.append(text);
        emit pageAnalyzed(current, nextPage, text);
        ++nextPage;
        if (stopRequested || slice.elapsed() >= analysisSliceMs) {
            QMetaObject::invokeMethod(this, &SplitJob::analyzeSomePages, Qt::QueuedConnection);
            return;
        }
    }
    planOutputs();
}

void SplitJob::planOutputs()
{
    const RangeSet ranges = buildRanges(outcome.pageTexts, job.method);
    if (ranges.ranges.isEmpty()) {
        failInput(tr("the file has no pages"));
        return;
    }
    const QString baseName = outputBaseName(outcome.path);
    const auto kept = [this](const QString &path) {
        if (job.existing != ExistingOutputs::Keep)
            return false;
        const QFileInfo file(path);
        return file.exists() || file.isSymLink();
    };
    for (qsizetype i = 0; i < ranges.ranges.size(); ++i) {
        OutputOutcome output;
        output.range = ranges.ranges.at(i);
        output.pages = rangePageCount(output.range);
        output.text = ranges.texts.at(i);
        output.path
            = job.claimed.claim(job.outputFolder, baseName, int(i + 1), output.text, output.range, job.method, kept);
        outcome.outputs.append(output);
    }
    if (job.dryRun) {
        outcome.ok = true;
        finishInput();
        return;
    }
    state = State::Writing;
    writeNextOutput();
}

void SplitJob::writeNextOutput()
{
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    if (nextOutput >= outcome.outputs.size()) {
        finishInput();
        return;
    }
    // Pages of a replaced file must not go out under the names found in the old one.
    if (inputChanged()) {
        failChangedInput();
        return;
    }
    const OutputOutcome &output = outcome.outputs.at(nextOutput);
    emit rangeStarted(current, output.path);
    // A file of an earlier job at this path is replaced by the tool; it must not pass for this run's
    // output when the run writes nothing.
    const FileIdentity before = identityOf(output.path);
    runTool(docsmith(), pdftools::mergeArguments(outcome.path, output.range, output.path), job.tools.mergeTimeoutMs,
        [this, before](QProcess *process) { writeDone(process, before); });
}

void SplitJob::writeDone(QProcess *process, const FileIdentity &before)
{
    const pdftools::ToolResult result = pdftools::resultOf(process);
    OutputOutcome &output = outcome.outputs[nextOutput];
    ++nextOutput;
    output.written = result.succeeded() && writtenSince(before, identityOf(output.path));
    if (!output.written) {
        if (!result.started)
            output.reason = result.errorLine;
        else if (toolTimedOut)
            output.reason = timeoutReason(docsmith(), job.tools.mergeTimeoutMs);
        else if (stopRequested)
            output.reason = tr("stopped");
        else if (result.crashed)
            output.reason = tr("%1 stopped unexpectedly").arg(programName(docsmith()));
        else if (result.exitCode != 0)
            output.reason = result.errorLine.isEmpty()
                ? tr("%1 failed (exit code %2)").arg(programName(docsmith())).arg(result.exitCode)
                : result.errorLine;
        else
            output.reason = tr("no new file was written");
        // Whatever a failed run left under the output's name (a tool that wrote garbage) goes: no file
        // named like an output may stay that the job did not report as written.
        const FileIdentity after = identityOf(output.path);
        if (after.exists && after.regular && !sameFile(before, after))
            QFile::remove(output.path);
    }
    emit rangeWritten(current, output.path, output.written, output.reason);
    QString rest;
    if (!result.started)
        // Every other output of the input needs the same tool.
        rest = output.reason;
    else if (!output.written && !QFileInfo(job.outputFolder).isDir())
        rest = tr("output folder is gone");
    if (!rest.isEmpty()) {
        for (qsizetype i = nextOutput; i < outcome.outputs.size(); ++i)
            outcome.outputs[i].reason = rest;
        nextOutput = int(outcome.outputs.size());
        outcome.reason = rest;
    }
    writeNextOutput();
}

bool SplitJob::inputChanged() const
{
    const FileIdentity now = identityOf(outcome.path);
    return !now.exists || !sameFile(now, inputIdentity);
}

void SplitJob::failChangedInput()
{
    for (OutputOutcome &output : outcome.outputs) {
        if (output.written && QFile::remove(output.path)) {
            output.written = false;
            output.reason = tr("removed: the input changed");
        } else if (!output.written && output.reason.isEmpty()) {
            output.reason = tr("not written: the input changed");
        }
    }
    failInput(tr("the file changed while it was being split"));
}

void SplitJob::finishInput()
{
    if (outcome.stopped) {
        outcome.ok = false;
        outcome.reason = tr("stopped");
    } else if (outcome.reason.isEmpty() && state == State::Writing && inputChanged()) {
        // Checked once more at the end: a file replaced during the last write.
        failChangedInput();
        return;
    } else if (outcome.reason.isEmpty()) {
        outcome.ok = !outcome.outputs.isEmpty();
        if (!job.dryRun) {
            for (const OutputOutcome &output : std::as_const(outcome.outputs)) {
                if (!output.written) {
                    outcome.ok = false;
                    outcome.reason = output.reason;
                    break;
                }
            }
        }
    }
    state = State::Counting;
    work.reset();
    finishedInputs.append(outcome);
    emit fileFinished(current, outcome);
    QMetaObject::invokeMethod(this, &SplitJob::nextInput, Qt::QueuedConnection);
}

void SplitJob::failInput(const QString &reason)
{
    outcome.ok = false;
    outcome.reason = reason;
    finishInput();
}

void SplitJob::endJob()
{
    state = State::Idle;
    work.reset();
    emit finished();
}

void SplitJob::runTool(const QString &program, const QStringList &arguments, int timeoutMs,
    std::function<void(QProcess *)> done, bool layoutsOnly)
{
    QProcessEnvironment environment;
    if (layoutsOnly) {
        // The split never reads the page images, and writing them is most of the tool's time.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
    }
    toolTimedOut = false;
    if (!toolTimer) {
        toolTimer = new QTimer(this);
        toolTimer->setSingleShot(true);
        connect(toolTimer, &QTimer::timeout, this, [this] {
            toolTimedOut = true;
            stopTool();
        });
    }
    tool = pdftools::startTool(
        program, arguments, this,
        [this, done = std::move(done)](QProcess *process) {
            toolTimer->stop();
            tool = nullptr;
            done(process);
        },
        environment);
    if (timeoutMs > 0)
        toolTimer->start(timeoutMs);
}

void SplitJob::stopTool()
{
    if (!tool)
        return;
    QProcess *process = tool.data();
    process->terminate();
    QTimer::singleShot(2000, process, [process] { process->kill(); });
}

QString SplitJob::timeoutReason(const QString &program, int timeoutMs) const
{
    return tr("%1 did not finish within %2 s and was stopped").arg(programName(program)).arg(timeoutMs / 1000.0);
}

#include "engine/splitjob.h"

#include "engine/fileidentity.h"
#include "engine/infofile.h"
#include "layout/layoutparser.h"
#include "layout/match.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <climits>

#include <unistd.h>

namespace {

// Pages are read in slices of about this long, so that a thread with a window stays responsive.
constexpr qint64 analysisSliceMs = 8;

qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

} // namespace

int writerThreadCount(int cores, qint64 memoryBytes, qint64 inputBytes)
{
    // Each thread opens the input once more; together they may take a quarter of the memory.
    const qint64 byMemory = inputBytes > 0 && memoryBytes > 0 ? memoryBytes / 4 / inputBytes : cores;
    return int(qBound(qint64(1), qMin(qint64(cores), byMemory), qint64(256)));
}

SplitJob::SplitJob(SplitRequest request, QObject *parent)
    : QObject(parent)
    , job(std::move(request))
{
    qRegisterMetaType<FileOutcome>();
    connect(&preparation, &InputPreparation::finished, this, &SplitJob::preparationDone);
}

SplitJob::~SplitJob() = default;

void SplitJob::start()
{
    if (state != State::Idle)
        return;
    state = State::Preparing;
    current = -1;
    // What may be replaced is what was there when the job started; a file that appears later is
    // someone else's (another instance, another user) and is never replaced.
    existingAtStart.clear();
    if (!job.dryRun && job.existing != ExistingOutputs::Keep) {
        QSet<QString> folders;
        for (const SplitInput &input : std::as_const(job.inputs))
            folders.insert(job.outputFolder + QLatin1Char('/') + outputBaseName(input.path));
        for (const QString &folder : std::as_const(folders)) {
            const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &name : names)
                existingAtStart.insert(folder + QLatin1Char('/') + name);
        }
    }
    QMetaObject::invokeMethod(this, &SplitJob::nextInput, Qt::QueuedConnection);
}

void SplitJob::stop()
{
    if (state == State::Idle || stopRequested)
        return;
    stopRequested = true;
    if (awaitingDecision) {
        awaitingDecision = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                outcome.stopped = true;
                finishInput();
            },
            Qt::QueuedConnection);
        return;
    }
    // Without a tool running, the step queued next (the next slice of pages, or the next input) sees
    // the request and ends the input and the job.
    preparation.stop();
    if (writer)
        writer->stop();
}

QString SplitJob::docsmith() const
{
    return job.tools.docsmith.isEmpty() ? pdftools::docsmithPath() : job.tools.docsmith;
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
    madeSubfolder.clear();
    work.reset();
    layoutName.clear();
    const SplitInput &input = job.inputs.at(current);
    outcome = FileOutcome();
    outcome.path = input.path;
    nextPage = 1;
    state = State::Preparing;
    emit fileStarted(current, input.path);

    PreparationRequest request;
    request.path = input.path;
    request.tools = job.tools;
    request.layouts = job.layouts;
    request.folderTemplate = QStringLiteral("job-XXXXXX");
    if (job.rule.ocr != QLatin1String("never")) {
        // Only the rule's zone is read by OCR: a whole page takes a second, a zone a tenth of that.
        const int grow = qMax(0, job.rule.tolerance) + ocrMargin;
        const QRect area
            = QRect(job.rule.position, job.rule.box.expandedTo(QSize(1, 1))).adjusted(-grow, -grow, grow, grow);
        request.ocr = job.rule.ocr;
        request.ocrLanguages = job.rule.ocrLanguages;
        request.ocrArea = area.intersected(QRect(0, 0, INT_MAX / 2, INT_MAX / 2));
    }
    preparation.start(request);
}

void SplitJob::preparationDone()
{
    const PreparedInput prepared = preparation.takeResult();
    inputIdentity = prepared.identity;
    outcome.pageCount = prepared.pageCount;
    if (prepared.stopped) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    if (!prepared.ok) {
        failInput(prepared.reason);
        return;
    }
    work = prepared.folder;
    layoutName = prepared.layoutName;
    outcome.layoutsReused = prepared.reused;
    startAnalysis();
}

void SplitJob::startAnalysis()
{
    if (!job.dryRun) {
        const QString subfolder = outputBaseName(outcome.path);
        if (QDir(job.outputFolder).mkdir(subfolder))
            madeSubfolder = job.outputFolder + QLatin1Char('/') + subfolder;
    }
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
    const Rule &rule = job.rule;
    // A rule of today's kind is matched on the layout's bytes; area and pattern need the items.
    const bool plain = !rule.area && rule.pattern.isEmpty();
    layout::TextRule textRule;
    if (!plain) {
        textRule.position = rule.position;
        textRule.box = rule.box;
        textRule.area = rule.area;
        textRule.tolerance = rule.tolerance;
        textRule.pattern = QRegularExpression(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
    }
    while (nextPage <= outcome.pageCount) {
        // A missing or unreadable page file reads as a page without items.
        QFile page(pdftools::pageFile(layoutName, nextPage, QStringLiteral("htm")));
        QByteArray bytes;
        if (page.open(QIODevice::ReadOnly))
            bytes = page.readAll();
        QString text;
        if (plain) {
            text = layout::textAtInLayout(bytes, rule.position);
            outcome.pageItems.append(text);
        } else {
            const layout::PageText found = layout::pageText(layout::parseLayout(bytes), textRule);
            text = found.text;
            outcome.pageItems.append(found.item);
        }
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
    for (qsizetype i = 0; i < ranges.ranges.size(); ++i) {
        OutputOutcome output;
        output.range = ranges.ranges.at(i);
        output.pages = rangePageCount(output.range);
        output.text = ranges.texts.at(i);
        outcome.outputs.append(output);
        outcome.outputs.last().path = claimPath(int(i));
    }
    if (job.dryRun) {
        outcome.ok = true;
        finishInput();
        return;
    }
    if (job.existing == ExistingOutputs::Ask) {
        QStringList earlier;
        for (const OutputOutcome &output : std::as_const(outcome.outputs)) {
            if (existingAtStart.contains(output.path))
                earlier.append(output.path);
        }
        if (!earlier.isEmpty()) {
            awaitingDecision = true;
            emit outputsExist(current, earlier);
            return;
        }
    }
    startWriting();
}

void SplitJob::decideExisting(ExistingOutputs choice)
{
    if (!awaitingDecision || choice == ExistingOutputs::Ask)
        return;
    awaitingDecision = false;
    job.existing = choice;
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    if (choice == ExistingOutputs::Keep) {
        // Named again, now passing over the files that are there.
        for (const OutputOutcome &output : std::as_const(outcome.outputs))
            job.claimed.release(output.path);
        for (qsizetype i = 0; i < outcome.outputs.size(); ++i)
            outcome.outputs[i].path = claimPath(int(i));
    }
    startWriting();
}

void SplitJob::startWriting()
{
    state = State::Writing;
    outputsBefore.clear();
    replaceable.clear();
    pendingOutputs.clear();
    refusedOutputs.clear();
    reportedOutputs.clear();
    retryRounds = 0;
    for (qsizetype i = 0; i < outcome.outputs.size(); ++i) {
        // A file of an earlier run is replaced where the job may replace it; any other file docsmith
        // finds at a name is one that appeared since, and is never replaced.
        outputsBefore.append(identityOf(outcome.outputs.at(i).path));
        replaceable.append(outputsBefore.last().exists && existingAtStart.contains(outcome.outputs.at(i).path));
        pendingOutputs.append(int(i));
    }
    writeNextBatch();
}

void SplitJob::writeNextBatch()
{
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    if (pendingOutputs.isEmpty() && !refusedOutputs.isEmpty()) {
        // Outputs docsmith refused because a file appeared under their names since they were planned
        // (another instance, another user): they take the next free names and go again.
        if (++retryRounds > 20) {
            for (int index : std::as_const(refusedOutputs))
                outcome.outputs[index].reason = tr("a file of that name exists");
            refusedOutputs.clear();
        }
        for (int index : std::as_const(refusedOutputs)) {
            OutputOutcome &output = outcome.outputs[index];
            output.path = claimPath(index);
            outputsBefore[index] = identityOf(output.path);
            replaceable[index] = false;
        }
        pendingOutputs = refusedOutputs;
        refusedOutputs.clear();
    }
    if (pendingOutputs.isEmpty()) {
        finishInput();
        return;
    }
    // Pages of a replaced file must not go out under the names found in the old one.
    if (inputChanged()) {
        failChangedInput();
        return;
    }
    // One docsmith run writes a run of outputs that share whether an existing file may be replaced.
    batchOutputs.clear();
    const bool replacing = replaceable.at(pendingOutputs.first());
    while (!pendingOutputs.isEmpty() && replaceable.at(pendingOutputs.first()) == replacing)
        batchOutputs.append(pendingOutputs.takeFirst());
    batchReported = 0;
    batchLines.clear();

    QByteArray plan;
    for (int index : std::as_const(batchOutputs))
        plan += outcome.outputs.at(index).range.toUtf8() + '\t' + outcome.outputs.at(index).path.toUtf8() + '\n';
    const QString planPath = work->filePath(QStringLiteral("plan.txt"));
    QFile planFile(planPath);
    if (!planFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || planFile.write(plan) != plan.size()
        || !planFile.flush()) {
        failInput(tr("cannot write the plan of the outputs: %1").arg(planFile.errorString()));
        return;
    }
    planFile.close();

    QStringList planned;
    for (int index : std::as_const(batchOutputs))
        planned.append(outcome.outputs.at(index).path);
    emit outputsPlanned(current, planned);
    if (stopRequested) {
        outcome.stopped = true;
        finishInput();
        return;
    }
    QStringList arguments { outcome.path, QStringLiteral("-batch"), planPath };
    if (!replacing)
        arguments << QStringLiteral("-noreplace");
    const int threads = job.tools.writerThreads > 0
        ? job.tools.writerThreads
        : writerThreadCount(QThread::idealThreadCount(), physicalMemory(), inputIdentity.size);
    if (threads > 1)
        arguments << QStringLiteral("-j") << QString::number(threads);
    writer = std::make_unique<pdftools::ToolRun>(docsmith(), arguments);
    writer->setTimeLimit(job.tools.mergeTimeoutMs);
    connect(writer.get(), &pdftools::ToolRun::outputReady, this, &SplitJob::readBatchLines);
    connect(writer.get(), &pdftools::ToolRun::finished, this, &SplitJob::batchDone);
    writer->start();
}

void SplitJob::readBatchLines()
{
    if (!writer)
        return;
    batchLines += writer->readOutput();
    qsizetype end = 0;
    while ((end = batchLines.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(batchLines.left(end));
        batchLines.remove(0, end + 1);
        // ok<TAB>path, or failed<TAB>path<TAB>reason, in the plan's order; a reason holds no tab.
        const qsizetype first = line.indexOf(QLatin1Char('\t'));
        if (first < 0 || batchReported >= batchOutputs.size())
            continue;
        const bool ok = line.left(first) == QLatin1String("ok");
        const qsizetype last = line.lastIndexOf(QLatin1Char('\t'));
        const QString path = ok ? line.mid(first + 1) : line.mid(first + 1, last - first - 1);
        const QString reason = ok || last == first ? QString() : line.mid(last + 1);
        int index = batchOutputs.at(batchReported);
        if (outcome.outputs.at(index).path != path) {
            // Never expected; a line about another output must not be taken for this one.
            const qsizetype at = batchOutputs.indexOf(index);
            for (qsizetype i = at; i < batchOutputs.size(); ++i) {
                if (outcome.outputs.at(batchOutputs.at(i)).path == path) {
                    index = batchOutputs.at(i);
                    break;
                }
            }
            if (outcome.outputs.at(index).path != path)
                continue;
        }
        ++batchReported;
        reportOutput(index, ok, ok ? QString() : (reason.isEmpty() ? tr("docsmith failed") : reason));
    }
}

void SplitJob::reportOutput(int index, bool reportedOk, const QString &reason)
{
    OutputOutcome &output = outcome.outputs[index];
    reportedOutputs.insert(index);
    if (!reportedOk && reason == QLatin1String("exists") && !stopRequested) {
        refusedOutputs.append(index);
        return;
    }
    output.written = reportedOk && writtenSince(outputsBefore.at(index), identityOf(output.path));
    if (!output.written) {
        output.reason = reportedOk ? tr("no new file was written") : reason;
        // Whatever a failed run left under the output's name (a tool that wrote garbage) goes: no file
        // named like an output may stay that the job did not report as written.
        const FileIdentity after = identityOf(output.path);
        if (after.exists && after.regular && !sameFile(outputsBefore.at(index), after))
            QFile::remove(output.path);
    }
    emit rangeStarted(current, output.path);
    emit rangeWritten(current, output.path, output.written, output.reason);
}

void SplitJob::batchDone(const pdftools::ToolResult &result)
{
    // This run is over; the next batch makes a run of its own.
    writer.release()->deleteLater();
    QString reason;
    if (!result.started)
        reason = result.startFailureText();
    else if (result.timedOut)
        reason = result.timeoutText();
    else if (stopRequested)
        reason = tr("stopped");
    else if (result.crashed)
        reason = tr("%1 stopped unexpectedly").arg(result.programName());
    else if (!result.completed())
        reason = result.errorLine.isEmpty()
            ? tr("%1 failed (exit code %2)").arg(result.programName()).arg(result.exitCode)
            : result.errorLine;
    else
        reason = tr("no new file was written");
    for (int index : std::as_const(batchOutputs)) {
        if (reportedOutputs.contains(index))
            continue;
        if (stopRequested) {
            // Not reported, so not the job's: a file docsmith finished just before it stopped goes too.
            OutputOutcome &output = outcome.outputs[index];
            output.reason = reason;
            const FileIdentity after = identityOf(output.path);
            if (after.exists && after.regular && !sameFile(outputsBefore.at(index), after))
                QFile::remove(output.path);
        } else {
            reportOutput(index, false, reason);
        }
    }
    bool failed = false;
    for (const OutputOutcome &output : std::as_const(outcome.outputs))
        failed = failed || (!output.written && !output.reason.isEmpty());
    QString rest;
    if (!result.started)
        // Every other output of the input needs the same tool.
        rest = reason;
    else if (failed && !QFileInfo(job.outputFolder).isDir())
        rest = tr("output folder is gone");
    if (!rest.isEmpty()) {
        for (int index : std::as_const(pendingOutputs) + refusedOutputs)
            outcome.outputs[index].reason = rest;
        pendingOutputs.clear();
        refusedOutputs.clear();
        outcome.reason = rest;
    }
    writeNextBatch();
}

QString SplitJob::claimPath(int index)
{
    const OutputOutcome &output = outcome.outputs.at(index);
    const QString baseName = outputBaseName(outcome.path);
    const auto kept = [this](const QString &path) {
        if (job.existing != ExistingOutputs::Keep)
            return false;
        const QFileInfo file(path);
        return file.exists() || file.isSymLink();
    };
    // Rules without a template or safe names keep the names outputs have always had, to the byte.
    if (job.rule.nameTemplate.isEmpty() && !job.rule.safeNames)
        return job.claimed.claim(job.outputFolder, baseName, index + 1, output.text, output.range, job.method, kept);
    const QString nameTemplate
        = job.rule.nameTemplate.isEmpty() ? defaultNameTemplate(job.method) : job.rule.nameTemplate;
    const NameFields fields { index + 1, output.text, baseName, output.range };
    return job.claimed.claim(
        [&](int copy) { return templatedFilePath(job.outputFolder, nameTemplate, fields, job.rule.safeNames, copy); },
        kept);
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
    // A file that could not be split leaves no empty subfolder behind.
    if (!outcome.ok && !madeSubfolder.isEmpty())
        QDir().rmdir(madeSubfolder);
    state = State::Preparing;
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

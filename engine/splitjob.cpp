#include "engine/splitjob.h"

#include "engine/fields.h"
#include "engine/fileidentity.h"
#include "engine/infofile.h"
#include "engine/separators.h"
#include "engine/temporaries.h"
#include "layout/layoutparser.h"
#include "layout/layoutstore.h"
#include "layout/match.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"
#include "tools/common/toolenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <sys/stat.h>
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
    // docsmith takes relative paths from its own working folder, and one starting with "-" as an option.
    if (!job.outputFolder.isEmpty())
        job.outputFolder = QDir::cleanPath(QFileInfo(job.outputFolder).absoluteFilePath());
    for (SplitInput &input : job.inputs)
        input.path = QDir::cleanPath(QFileInfo(input.path).absoluteFilePath());
    connect(&preparation, &InputPreparation::finished, this, &SplitJob::preparationDone);
    connect(&preparation, &InputPreparation::layoutsRead, this, &SplitJob::analyzeArrivedPages);
}

SplitJob::~SplitJob()
{
    // A window closed during a write kills docsmith, which leaves its temporaries.
    if (writer) {
        writer.reset();
        removeBatchTemporaries();
    }
}

void SplitJob::start()
{
    if (state != State::Idle)
        return;
    state = State::Preparing;
    current = -1;
    // What may be replaced is what was there when the job started; a file that appears later is
    // someone else's (another instance, another user) and is never replaced.
    existingAtStart.clear();
    listedFolders.clear();
    if (!job.dryRun && job.existing != ExistingOutputs::Keep) {
        QSet<QString> folders;
        for (const SplitInput &input : std::as_const(job.inputs))
            folders.insert(job.outputFolder + QLatin1Char('/') + outputBaseName(input.path));
        for (const QString &folder : std::as_const(folders)) {
            const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString &name : names)
                existingAtStart.insert(folder + QLatin1Char('/') + name, identityOf(folder + QLatin1Char('/') + name));
            listedFolders.insert(folder);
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
    if (outliner)
        outliner->stop();
}

QStringList SplitJob::keyArguments() const
{
    // The key the count derived opens the input again without deriving it (a tenth of a short job).
    if (fileKey.isEmpty())
        return {};
    return { QStringLiteral("-key-in"), QString::number(pdftools::ToolRun::secretDescriptor) };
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
    madeFolders.clear();
    work.reset();
    layouts.reset();
    outline.clear();
    const SplitInput &input = job.inputs.at(current);
    outcome = FileOutcome();
    fieldPageTexts = QList<QStringList>(job.rule.fields.size());
    fieldFoundInRun = QList<bool>(job.rule.fields.size(), false);
    runStartText.clear();
    outcome.path = input.path;
    nextPage = 1;
    state = State::Preparing;
    emit fileStarted(current, input.path);

    // docsmith's plan is one output a line: a line break in a path would make two, one of them anywhere.
    if (!job.dryRun && job.outputFolder.contains(QLatin1Char('\n'))) {
        failInput(tr("the output folder's path holds a line break, which docsmith cannot be given"));
        return;
    }
    PreparationRequest request;
    request.path = input.path;
    request.tools = job.tools;
    request.layouts = job.layouts;
    request.folderTemplate = QStringLiteral("job-XXXXXX");
    request.extractLayouts = readsLayouts(job);
    request.scanOptions = pagescopeScanOptions(job);
    const bool textSeparators = job.method == SplitMethod::Separators && job.breaks.separators == SeparatorKind::Text;
    if ((readsRuleText(job) || textSeparators) && job.rule.ocr != QLatin1String("never")) {
        // Only the rule's zone is read by OCR: a whole page takes a second, a zone a tenth of that.
        // Anywhere matching reads its region, or the whole page, as does a separator's text, which
        // may stand anywhere on its sheet.
        request.ocr = job.rule.ocr;
        request.ocrLanguages = job.rule.ocrLanguages;
        request.ocrArea = textSeparators ? QRect() : ruleReadArea(job.rule);
        // The fields' zones are read too.
        for (const RuleField &field : std::as_const(job.rule.fields)) {
            if (request.ocrArea.isNull())
                break;
            Rule zone;
            zone.position = field.position;
            zone.box = field.box;
            zone.match = field.match;
            zone.within = field.within;
            zone.tolerance = field.tolerance;
            const QRect area = ruleReadArea(zone);
            request.ocrArea = area.isNull() ? QRect() : request.ocrArea.united(area);
        }
    }
    // Before the identity the preparation takes: a rewrite between the two then shows in the hash.
    inputHash = job.dryRun ? QByteArray() : contentHash(input.path);
    preparation.start(request);
}

void SplitJob::preparationDone()
{
    const PreparedInput prepared = preparation.takeResult();
    inputIdentity = prepared.identity;
    fileKey = prepared.fileKey;
    outcome.identity = prepared.identity;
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
    layouts = prepared.layouts;
    outcome.layoutsReused = prepared.reused;
    if (job.method == SplitMethod::Bookmarks)
        readOutline();
    else
        startAnalysis();
}

void SplitJob::readOutline()
{
    const QString list = work->filePath(QStringLiteral("outline.txt"));
    outliner = std::make_unique<pdftools::ToolRun>(docsmith(),
        QStringList { outcome.path, QStringLiteral("-outline"), QStringLiteral("-outfile"), list } + keyArguments());
    outliner->handSecret(fileKey);
    outliner->setTimeLimit(job.tools.countTimeoutMs);
    outliner->discardOutput();
    connect(outliner.get(), &pdftools::ToolRun::finished, this, [this, list](const pdftools::ToolResult &result) {
        outliner.release()->deleteLater();
        if (stopRequested) {
            outcome.stopped = true;
            finishInput();
            return;
        }
        QFile file(list);
        if (!result.completed() || !file.open(QIODevice::ReadOnly)) {
            QString reason;
            if (!result.started)
                reason = result.startFailureText();
            else if (result.timedOut)
                reason = result.timeoutText();
            else
                reason = result.errorLine.isEmpty() ? tr("the bookmarks could not be read") : result.errorLine;
            failInput(reason);
            return;
        }
        outline = parseOutlineList(file.readAll());
        startAnalysis();
    });
    outliner->start();
}

void SplitJob::startAnalysis()
{
    if (!job.dryRun && job.folderTemplate.isEmpty()) {
        const QString problem = makeFolders(outputBaseName(outcome.path));
        if (!problem.isEmpty()) {
            failInput(problem);
            return;
        }
    }
    state = State::Analyzing;
    outcome.pageTexts.reserve(outcome.pageCount);
    analyzeSomePages();
}

QString SplitJob::makeFolders(const QString &folder)
{
    QString path = job.outputFolder;
    for (const QString &name : folder.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + name;
        const QByteArray bytes = QFile::encodeName(path);
        struct stat info
        {
        };
        if (::mkdir(bytes.constData(), 0777) == 0) {
            madeFolders.append(path);
        } else if (errno != EEXIST) {
            // The pages are read as the tool brings them, so the folder may go before the outputs are planned.
            return QFileInfo(job.outputFolder).isDir()
                ? tr("cannot make the output subfolder: %1").arg(errorText(errno))
                : tr("output folder is gone");
        } else if (::lstat(bytes.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            // Followed, it would put the outputs wherever the link points.
            return tr("the output subfolder is a symbolic link");
        } else if (!QFileInfo(path).isDir()) {
            return tr("the output subfolder %1 is not a folder").arg(path);
        }
    }
    return QString();
}

void SplitJob::readFields(const QString &text, const QByteArray &bytes, std::optional<QList<Subtext>> &items)
{
    if (job.rule.fields.isEmpty())
        return;
    // The text methods start documents where the key's text says; the others wherever they find,
    // so there every page may start one.
    const bool textMethod = job.method == SplitMethod::TextChanges || job.method == SplitMethod::TextStarts
        || job.method == SplitMethod::GroupedTextChanges;
    const bool starts = !textMethod || nextPage == 1 || startsRange(text, runStartText, job.method);
    if (starts) {
        runStartText = text;
        fieldFoundInRun.fill(false);
    }
    // The fields found by position alone are read in one pass over the page.
    QList<QPoint> positions;
    for (qsizetype f = 0; f < job.rule.fields.size(); ++f) {
        const RuleField &field = job.rule.fields.at(f);
        if (isPlainField(field) && (starts || (field.page == FieldPage::Any && !fieldFoundInRun.at(f))))
            positions.append(field.position);
    }
    const QStringList plainTexts = positions.isEmpty() ? QStringList() : layout::textsAtInLayout(bytes, positions);
    qsizetype plainIndex = 0;
    for (qsizetype f = 0; f < job.rule.fields.size(); ++f) {
        const RuleField &field = job.rule.fields.at(f);
        if (!starts && (field.page == FieldPage::First || fieldFoundInRun.at(f)))
            continue;
        QString found;
        if (isPlainField(field)) {
            found = plainTexts.at(plainIndex++);
            if (found == noTextMarker)
                found = QString();
        } else {
            if (!items)
                items = layout::parseLayout(bytes);
            found = fieldText(*items, field);
        }
        // Pages come in order, each once: the list gains the pages before this one, then this one.
        QStringList &texts = fieldPageTexts[f];
        while (texts.size() < nextPage - 1)
            texts.append(QString());
        if (!found.isNull() && texts.size() == nextPage - 1) {
            texts.append(found);
            fieldFoundInRun[f] = true;
        }
    }
}

struct SplitJob::PageReading
{
    bool readsText = false;
    bool separators = false;
    bool barcodes = false;
    bool plain = false;
    layout::TextRule textRule;
    QRegularExpression separatorPattern;
};

SplitJob::PageReading SplitJob::pageReading() const
{
    PageReading reading;
    const Rule &rule = job.rule;
    reading.readsText = readsRuleText(job);
    reading.separators = job.method == SplitMethod::Separators;
    reading.barcodes = readsBarcodes(rule);
    // A rule of today's kind is matched on the layout's bytes, which passes over barcodes; the other
    // kinds need the items, those of the rule's source only.
    reading.plain = rule.match == layout::MatchMode::Exact && rule.pattern.isEmpty() && !reading.barcodes;
    if (!reading.plain)
        reading.textRule = textRuleOf(rule);
    reading.separatorPattern
        = QRegularExpression(job.breaks.separatorPattern, QRegularExpression::UseUnicodePropertiesOption);
    return reading;
}

void SplitJob::analyzeArrivedPages(int pages)
{
    // The pages are read as their layouts come, so that the job's progress moves during the
    // extraction; what the extraction leaves out fails the input once it is done.
    const layout::LayoutStore *arrived = preparation.runningLayouts();
    const int count = preparation.result().pageCount;
    if (state != State::Preparing || stopRequested || !arrived || count < 1 || job.method == SplitMethod::Bookmarks)
        return;
    const PageReading reading = pageReading();
    while (nextPage <= qMin(pages, count))
        analyzeNextPage(arrived, reading);
}

void SplitJob::analyzeNextPage(const layout::LayoutStore *pageLayouts, const PageReading &reading)
{
    const Rule &rule = job.rule;
    QByteArray bytes;
    // A missing or unreadable layout reads as a page without items.
    if ((reading.readsText || reading.separators) && pageLayouts)
        bytes = pageLayouts->layout(nextPage);
    QString text = noTextMarker;
    std::optional<QList<Subtext>> items;
    if (!reading.readsText) {
        outcome.pageItems.append(text);
    } else if (reading.plain) {
        text = layout::textAtInLayout(bytes, rule.position);
        outcome.pageItems.append(text);
    } else {
        const QList<Subtext> parsed = layout::parseLayout(bytes);
        const layout::PageText found = layout::pageText(
            layout::itemsOfSource(parsed, reading.barcodes ? layout::ItemSource::Barcode : layout::ItemSource::Text),
            reading.textRule);
        text = found.text;
        outcome.pageItems.append(found.item);
        if (!job.rule.fields.isEmpty())
            items = parsed;
    }
    if (reading.readsText)
        readFields(text, bytes, items);
    if (reading.separators && isSeparatorPage(bytes, job.breaks.separators, reading.separatorPattern))
        outcome.separatorPages.append(nextPage);
    outcome.pageTexts.append(text);
    emit pageAnalyzed(current, nextPage, text);
    ++nextPage;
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
    const PageReading reading = pageReading();
    while (nextPage <= outcome.pageCount) {
        analyzeNextPage(layouts.get(), reading);
        if (stopRequested || slice.elapsed() >= analysisSliceMs) {
            QMetaObject::invokeMethod(this, &SplitJob::analyzeSomePages, Qt::QueuedConnection);
            return;
        }
    }
    planOutputs();
}

void SplitJob::planOutputs()
{
    RangeSet ranges;
    Trigger trigger = readsBarcodes(job.rule) ? Trigger::Barcode : Trigger::Text;
    switch (job.method) {
    case SplitMethod::Separators: {
        QList<bool> isSeparator(outcome.pageCount, false);
        for (int page : std::as_const(outcome.separatorPages))
            isSeparator[page - 1] = true;
        ranges = separatorRanges(outcome.pageTexts, isSeparator, job.breaks.keepSeparators);
        trigger = Trigger::Separator;
        if (ranges.ranges.isEmpty() && outcome.pageCount > 0) {
            failInput(tr("every page is a separator sheet: no document is left"));
            return;
        }
        break;
    }
    case SplitMethod::Bookmarks: {
        ranges = bookmarkRanges(outcome.pageCount, outline, job.breaks.bookmarkLevel);
        trigger = Trigger::Bookmark;
        const int deepest = deepestOutlineLevel(outline, outcome.pageCount);
        if (ranges.ranges.isEmpty() && outcome.pageCount > 0) {
            failInput(deepest == 0
                    ? tr("the file has no bookmarks that point to its pages")
                    : tr("the bookmarks go %1 levels deep, not %2").arg(deepest).arg(job.breaks.bookmarkLevel));
            return;
        }
        break;
    }
    case SplitMethod::Every:
        ranges = everyRanges(outcome.pageCount, job.breaks.every, outcome.pageTexts);
        trigger = Trigger::Every;
        break;
    case SplitMethod::TextChanges:
    case SplitMethod::TextStarts:
    case SplitMethod::GroupedTextChanges:
        ranges = buildRanges(outcome.pageTexts, job.method);
        break;
    }
    if (ranges.ranges.isEmpty()) {
        failInput(tr("the file has no pages"));
        return;
    }
    // A rule that finds nothing would copy the whole input under a name that says nothing. The other
    // methods find their documents themselves; a rule only names them.
    const bool textMethod = job.method == SplitMethod::TextChanges || job.method == SplitMethod::TextStarts
        || job.method == SplitMethod::GroupedTextChanges;
    if (textMethod && job.unmatched == UnmatchedInputs::Fail
        && std::all_of(outcome.pageTexts.begin(), outcome.pageTexts.end(),
            [](const QString &text) { return text == noTextMarker; })) {
        failInput(tr("no page has text at the rule's position"));
        return;
    }
    for (qsizetype i = 0; i < ranges.ranges.size(); ++i) {
        OutputOutcome output;
        output.range = ranges.ranges.at(i);
        output.pages = rangePageCount(output.range);
        output.text = ranges.texts.at(i);
        for (qsizetype f = 0; f < job.rule.fields.size(); ++f) {
            const RuleField &field = job.rule.fields.at(f);
            QString value;
            for (const int page : rangePages(output.range)) {
                if (page >= 1 && page <= fieldPageTexts.at(f).size())
                    value = fieldPageTexts.at(f).at(page - 1);
                if (!value.isNull() || field.page == FieldPage::First)
                    break;
            }
            output.fields.insert(field.name, value);
        }
        output.trigger = trigger;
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
    // Folders named by the outputs' contents are made as they are needed; a folder that cannot be
    // made fails its outputs in docsmith with the file system's reason.
    if (!job.folderTemplate.isEmpty() || job.rule.nameTemplate.contains(QLatin1Char('/'))) {
        for (const OutputOutcome &output : std::as_const(outcome.outputs)) {
            const QString relative = output.path.mid(job.outputFolder.size() + 1);
            const QString problem = makeFolders(relative.section(QLatin1Char('/'), 0, -2));
            if (!problem.isEmpty()) {
                failInput(problem);
                return;
            }
        }
    }
    for (qsizetype i = 0; i < outcome.outputs.size(); ++i) {
        // A file of an earlier run is replaced where the job may replace it; any other file docsmith
        // finds at a name is one that appeared since, and is never replaced.
        outputsBefore.append(identityOf(outcome.outputs.at(i).path));
        // Only the very file that was there: one another run wrote since under the same name is kept.
        const auto atStart = existingAtStart.constFind(outcome.outputs.at(i).path);
        replaceable.append(outputsBefore.last().exists && atStart != existingAtStart.constEnd()
            && sameFile(*atStart, outputsBefore.last()));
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
    for (int index : std::as_const(batchOutputs)) {
        const OutputOutcome &output = outcome.outputs.at(index);
        // The output's title is its text, on one line without tabs.
        QString title = output.text == noTextMarker ? QString() : output.text;
        for (QChar &c : title) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        }
        plan += output.range.toUtf8() + '\t' + title.toUtf8() + '\t' + output.path.toUtf8() + '\n';
    }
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
    // Every output keeps the outline entries and labels of its pages (a document cut at its bookmarks
    // the entries that point into it) and is titled after its text.
    QStringList arguments { outcome.path, QStringLiteral("-batch"), planPath, QStringLiteral("-titles"),
        QStringLiteral("-keep-outline"), QStringLiteral("-keep-labels") };
    if (!job.decrypt)
        arguments << QStringLiteral("-keep-encryption");
    if (!replacing)
        arguments << QStringLiteral("-noreplace");
    const int threads = job.tools.writerThreads > 0
        ? job.tools.writerThreads
        : writerThreadCount(QThread::idealThreadCount(), physicalMemory(), inputIdentity.size);
    if (threads > 1)
        arguments << QStringLiteral("-j") << QString::number(threads);
    temporariesBefore.clear();
    for (int index : std::as_const(batchOutputs)) {
        const QString folder = QFileInfo(outcome.outputs.at(index).path).absolutePath();
        if (!temporariesBefore.contains(folder))
            temporariesBefore.insert(folder, toolTemporariesIn(folder));
    }
    writer = std::make_unique<pdftools::ToolRun>(docsmith(), arguments + keyArguments());
    writer->handSecret(fileKey);
    writer->setTimeLimit(job.tools.mergeTimeoutMs);
    // The subfolder was checked to be no link; docsmith refuses one planted since.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(toolcommon::noLinkedFoldersVariable), QStringLiteral("1"));
    writer->setEnvironment(environment);
    connect(writer.get(), &pdftools::ToolRun::outputReady, this, &SplitJob::readBatchLines);
    connect(writer.get(), &pdftools::ToolRun::finished, this, &SplitJob::batchDone);
    writer->start();
}

void SplitJob::removeBatchTemporaries()
{
    for (auto folder = temporariesBefore.cbegin(); folder != temporariesBefore.cend(); ++folder)
        removeLeftTemporaries(folder.key(), folder.value());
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
    // A docsmith killed in the middle (by the limit, a crash, SIGKILL) leaves its temporaries behind.
    removeBatchTemporaries();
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
    // Without a rule, nothing was read to name a document by: only bookmarks have their titles.
    const bool textless = !job.hasRule && job.method != SplitMethod::Bookmarks;
    // Rules without a template, safe names or folders keep the names outputs have always had, to the byte.
    if (job.rule.nameTemplate.isEmpty() && !job.rule.safeNames && job.folderTemplate.isEmpty() && !textless)
        return job.claimed.claim(job.outputFolder, baseName, index + 1, output.text, output.range, job.method, kept);
    NameFields fields;
    fields.number = index + 1;
    fields.text = output.text;
    fields.baseName = baseName;
    fields.range = output.range;
    setFieldValues(fields, job.rule.fields, output.fields);
    const bool folders = !job.folderTemplate.isEmpty() || job.rule.nameTemplate.contains(QLatin1Char('/'));
    const auto pathOfCopy = [&](int copy) {
        QString relative;
        if (job.rule.nameTemplate.isEmpty() && !job.rule.safeNames && !textless) {
            // Today's names in folders from the folder template.
            const QString name
                = outputFilePath(QString(), baseName, index + 1, output.text, output.range, job.method, copy)
                      .section(QLatin1Char('/'), -1);
            relative = templatedRelativePath(job.folderTemplate, QStringLiteral("{n}"), fields, false)
                           .section(QLatin1Char('/'), 0, -2)
                + QLatin1Char('/') + name;
        } else {
            const QString nameTemplate = !job.rule.nameTemplate.isEmpty() ? job.rule.nameTemplate
                : textless                                                ? QStringLiteral("{n} {base} {range}")
                                                                          : defaultNameTemplate(job.method);
            relative = templatedRelativePath(job.folderTemplate, nameTemplate, fields, job.rule.safeNames, copy);
        }
        if (folders) {
            // Folders that differ in case only are one on the file systems of memory sticks.
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            relative = job.claimed.folderSpelling(relative.left(slash)) + relative.mid(slash);
        }
        return job.outputFolder + QLatin1Char('/') + relative;
    };
    if (!job.dryRun && job.existing != ExistingOutputs::Keep) {
        const QString folder = pathOfCopy(1).section(QLatin1Char('/'), 0, -2);
        if (!listedFolders.contains(folder)) {
            listedFolders.insert(folder);
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                existingAtStart.insert(folder + QLatin1Char('/') + name, identityOf(folder + QLatin1Char('/') + name));
        }
    }
    return job.claimed.claim(pathOfCopy, kept);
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
    fileKey.clear();
    if (outcome.stopped) {
        outcome.ok = false;
        outcome.reason = tr("stopped");
    } else if (outcome.reason.isEmpty() && state == State::Writing
        && (inputChanged() || contentHash(outcome.path) != inputHash)) {
        // Checked once more at the end, its bytes too: a file replaced during the last write, or one
        // rewritten in place with its size and times set back.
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
    // A file that could not be split leaves no empty folder behind.
    if (!outcome.ok) {
        for (qsizetype i = madeFolders.size() - 1; i >= 0; --i)
            QDir().rmdir(madeFolders.at(i));
    }
    for (OutputOutcome &output : outcome.outputs)
        output.relativePath = output.path.mid(job.outputFolder.size() + 1);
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

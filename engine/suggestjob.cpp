#include "engine/suggestjob.h"

#include "engine/fileidentity.h"
#include "engine/infofile.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>
#include <vector>

namespace {

// Pages are added to the search and ranked in slices of about this long, as the split reads them.
constexpr qint64 sliceMs = 8;
// The pages done so far are counted for the progress this often.
constexpr int progressPollMs = 250;
// Pages a reading task takes at a time: enough that a task is worth starting, few enough that the
// threads share the work evenly.
constexpr int pagesPerTask = 16;

QString programName(const QString &program)
{
    return QFileInfo(program).fileName();
}

} // namespace

// The layouts of the pages to read, parsed by the reading tasks: every task its own pages.
struct SuggestJob::ReadPages
{
    std::vector<QList<Subtext>> pages;
    /// Why page k + 1 could not be read; empty when it was.
    std::vector<QString> errors;
    std::atomic<int> done { 0 };
    std::atomic<int> tasksLeft { 0 };
};

SuggestJob::SuggestJob(SuggestRequest request, QObject *parent)
    : QObject(parent)
    , job(std::move(request))
{
    qRegisterMetaType<SuggestOutcome>();
}

SuggestJob::~SuggestJob()
{
    killTool(Counter);
    killTool(Extractor);
    readers.waitForDone();
}

void SuggestJob::start()
{
    if (running)
        return;
    running = true;
    stopRequested = false;
    result = SuggestOutcome();
    result.path = job.path;
    state = Step::Counting;
    QMetaObject::invokeMethod(this, &SuggestJob::begin, Qt::QueuedConnection);
}

void SuggestJob::stop()
{
    if (!running || stopRequested)
        return;
    stopRequested = true;
    // A tool that ends reports it and the job ends; without one, the step queued next sees the request.
    stopTool(Counter);
    stopTool(Extractor);
}

QString SuggestJob::pagescope() const
{
    return job.tools.pagescope.isEmpty() ? pdftools::pagescopePath() : job.tools.pagescope;
}

QString SuggestJob::docsmith() const
{
    return job.tools.docsmith.isEmpty() ? pdftools::docsmithPath() : job.tools.docsmith;
}

QString SuggestJob::layoutName() const
{
    return work->filePath(QStringLiteral("suggest%1.xml").arg(extractionRun));
}

void SuggestJob::begin()
{
    if (stopRequested) {
        end();
        return;
    }
    emit progress(Step::Counting, 0, 0);
    // A receiver of the progress may have stopped the job.
    if (stopRequested) {
        end();
        return;
    }
    const FileIdentity identity = identityOf(job.path);
    if (!identity.exists) {
        fail(tr("the file does not exist"));
        return;
    }
    if (QFileInfo(job.path).isDir()) {
        fail(tr("it is a folder, not a PDF file"));
        return;
    }
    if (!identity.regular) {
        fail(tr("it is not a regular file"));
        return;
    }
    work = std::make_unique<QTemporaryDir>(pdftools::temporaryFolder() + QStringLiteral("/suggest-XXXXXX"));
    if (!work->isValid()) {
        fail(tr("no temporary folder for the page layouts: %1").arg(work->errorString()));
        return;
    }
    counted = false;
    pagesToRead = qMax(1, job.maxPages);
    runTool(Counter, docsmith(), pdftools::pageCountArguments(job.path, work->filePath(QStringLiteral("fileinfo.txt"))),
        job.tools.countTimeoutMs, [this](QProcess *process) { countDone(process); });
    // The count takes a while on a large file: the layouts are begun meanwhile, of the whole file. Only
    // a file longer than the pages to read has them begun again, of those pages.
    startExtraction(0);
}

void SuggestJob::startExtraction(int lastPage)
{
    ++extractionRun;
    extractionOver = false;
    extracted = 0;
    state = Step::Extracting;
    layoutTimeoutMs = job.tools.layoutTimeoutMs <= 0
        ? 0
        : int(qMin<qint64>(
            INT_MAX, qint64(job.tools.layoutTimeoutMs) + qint64(job.tools.layoutTimeoutPerPageMs) * pagesToRead));
    // Only the layouts: the images are never looked at.
    QStringList arguments { QStringLiteral("-htmlformat"), QStringLiteral("-f"), QStringLiteral("1") };
    if (lastPage > 0)
        arguments << QStringLiteral("-l") << QString::number(lastPage);
    arguments << job.path << layoutName();
    runTool(
        Extractor, pagescope(), arguments, layoutTimeoutMs, [this](QProcess *process) { extractionEnded(process); },
        true);
    if (!progressTimer) {
        progressTimer = new QTimer(this);
        connect(progressTimer, &QTimer::timeout, this, &SuggestJob::reportProgress);
    }
    progressTimer->start(progressPollMs);
}

void SuggestJob::extractionEnded(QProcess *process)
{
    extraction = pdftools::resultOf(process);
    extractionOver = true;
    // Without the count, what the tool did cannot be judged yet; the count's end goes on from here.
    if (counted || stopRequested)
        layoutDone();
}

void SuggestJob::countDone(QProcess *process)
{
    const pdftools::ToolResult run = pdftools::resultOf(process);
    if (stopRequested) {
        end();
        return;
    }
    QString count;
    QFile info(work->filePath(QStringLiteral("fileinfo.txt")));
    if (run.succeeded() && info.open(QIODevice::ReadOnly))
        count = pageCountText(info.readAll());
    bool ok = false;
    const int pages = count.toInt(&ok);
    if (!ok) {
        if (toolTimedOut[Counter])
            fail(timeoutReason(docsmith(), job.tools.countTimeoutMs));
        else
            fail(run.errorLine.isEmpty() ? tr("the pages could not be counted") : run.errorLine);
        return;
    }
    result.pageCount = pages;
    if (pages == 0) {
        fail(tr("the file has no pages"));
        return;
    }
    const bool longer = pages > pagesToRead;
    pagesToRead = qMin(pages, pagesToRead);
    counted = true;
    emit progress(Step::Extracting, 0, pagesToRead);
    if (stopRequested) {
        end();
        return;
    }
    if (longer) {
        // The pages past those to read are not worth their time.
        killTool(Extractor);
        startExtraction(pagesToRead);
        return;
    }
    if (extractionOver)
        layoutDone();
}

void SuggestJob::reportProgress()
{
    if (!work || !counted)
        return;
    int pages = 0;
    if (state == Step::Extracting) {
        pages = int(QDir(work->path())
                        .entryList({ QStringLiteral("suggest%1_pg_*.htm").arg(extractionRun) }, QDir::Files)
                        .size());
    } else if (state == Step::Reading && readPages) {
        pages = readPages->done;
    } else {
        return;
    }
    if (pages != extracted) {
        extracted = pages;
        emit progress(state, qMin(pages, pagesToRead), pagesToRead);
    }
}

void SuggestJob::layoutDone()
{
    progressTimer->stop();
    const pdftools::ToolResult &run = extraction;
    if (stopRequested) {
        end();
        return;
    }
    if (!run.started) {
        fail(run.errorLine);
        return;
    }
    if (toolTimedOut[Extractor]) {
        fail(timeoutReason(pagescope(), layoutTimeoutMs));
        return;
    }
    if (run.crashed) {
        fail(tr("%1 stopped unexpectedly while reading the pages").arg(programName(pagescope())));
        return;
    }
    // 3: done, but some pages could not be read; which ones, the files tell.
    if (run.exitCode != 0 && run.exitCode != 3) {
        fail(run.errorLine.isEmpty()
                ? tr("%1 could not read the file (exit code %2)").arg(programName(pagescope())).arg(run.exitCode)
                : run.errorLine);
        return;
    }
    // As in the split: a page without a layout would read as a page without text, and a candidate's
    // split would then differ from the split a user runs with it, which fails on that page.
    QList<int> missing;
    for (int k = 1; k <= pagesToRead; ++k) {
        if (!QFileInfo::exists(pdftools::pageFile(layoutName(), k, QStringLiteral("htm"))))
            missing.append(k);
    }
    if (!missing.isEmpty()) {
        QString reason = (missing.size() == 1 ? tr("page %1 could not be read") : tr("pages %1 could not be read"))
                             .arg(pageListText(missing));
        // The tool says why of the first one ("reading its text took too long").
        if (!run.errorLine.isEmpty())
            reason += QStringLiteral(" (%1)").arg(run.errorLine);
        fail(reason);
        return;
    }
    emit progress(Step::Extracting, pagesToRead, pagesToRead);
    startReading();
}

void SuggestJob::startReading()
{
    // The pages are parsed on the threads of the job's own pool once the tool is done: beside a tool
    // that uses every core, reading slows the tool down by more than it saves.
    state = Step::Reading;
    extracted = 0;
    emit progress(Step::Reading, 0, pagesToRead);
    auto pages = std::make_shared<ReadPages>();
    readPages = pages;
    pages->pages.resize(size_t(pagesToRead));
    pages->errors.resize(size_t(pagesToRead));
    const int tasks = (pagesToRead + pagesPerTask - 1) / pagesPerTask;
    pages->tasksLeft = tasks;
    readers.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    const QString name = layoutName();
    for (int t = 0; t < tasks; ++t) {
        const int first = t * pagesPerTask;
        const int last = qMin(pagesToRead, first + pagesPerTask);
        readers.start([this, pages, name, first, last] {
            for (int k = first; k < last; ++k) {
                QFile page(pdftools::pageFile(name, k + 1, QStringLiteral("htm")));
                if (page.open(QIODevice::ReadOnly))
                    pages->pages[size_t(k)] = layout::parseLayout(page.readAll());
                else
                    pages->errors[size_t(k)] = page.errorString();
                ++pages->done;
            }
            // The last task done hands the pages back to the job's thread; a job that ended meanwhile
            // (stopped, or started again) holds other pages, and lets these go.
            if (--pages->tasksLeft == 0)
                QMetaObject::invokeMethod(
                    this,
                    [this, pages] {
                        if (readPages == pages)
                            addSomePages();
                    },
                    Qt::QueuedConnection);
        });
    }
    progressTimer->start(progressPollMs);
}

void SuggestJob::addSomePages()
{
    if (stopRequested) {
        end();
        return;
    }
    if (nextPage == 1) {
        progressTimer->stop();
        // The layouts have been read; the ranking needs only the items. Their thousand files go on a
        // thread of the pool while the pages are ranked; the job's end waits for it.
        std::shared_ptr<QTemporaryDir> layouts(work.release());
        readers.start([layouts] { layouts->remove(); });
        emit progress(Step::Reading, pagesToRead, pagesToRead);
        const auto failed = std::find_if(
            readPages->errors.begin(), readPages->errors.end(), [](const QString &error) { return !error.isEmpty(); });
        if (failed != readPages->errors.end()) {
            fail(tr("page %1 could not be read: %2").arg(failed - readPages->errors.begin() + 1).arg(*failed));
            return;
        }
        search = std::make_unique<suggest::CandidateSearch>(job.limit);
        state = Step::Ranking;
        emit progress(Step::Ranking, 0, 0);
    }
    QElapsedTimer slice;
    slice.start();
    while (nextPage <= pagesToRead) {
        // Moved out, so that each page is held once: by the search.
        search->addPage(std::exchange(readPages->pages[size_t(nextPage - 1)], {}));
        ++nextPage;
        if (slice.elapsed() >= sliceMs && nextPage <= pagesToRead) {
            QMetaObject::invokeMethod(this, &SuggestJob::addSomePages, Qt::QueuedConnection);
            return;
        }
    }
    readPages.reset();
    rankSome();
}

void SuggestJob::rankSome()
{
    if (stopRequested) {
        end();
        return;
    }
    if (!search->rank(QDeadlineTimer(sliceMs))) {
        QMetaObject::invokeMethod(this, &SuggestJob::rankSome, Qt::QueuedConnection);
        return;
    }
    result.pagesRead = search->pageCount();
    result.candidates = search->candidates();
    result.read = true;
    if (result.candidates.isEmpty())
        result.reason
            = result.pageCount == 1 ? tr("the file has only one page: nothing to split") : search->noneReason();
    end();
}

void SuggestJob::fail(const QString &reason)
{
    result.reason = reason;
    end();
}

void SuggestJob::end()
{
    if (stopRequested) {
        result.stopped = true;
        result.read = false;
        result.candidates.clear();
        result.reason = tr("stopped");
    }
    if (progressTimer)
        progressTimer->stop();
    // The count failed while the layouts were still extracted, say: the other tool goes too.
    killTool(Counter);
    killTool(Extractor);
    // Reading tasks take milliseconds; their pages go once they are done.
    readers.waitForDone();
    readPages.reset();
    search.reset();
    work.reset();
    nextPage = 1;
    running = false;
    state = Step::Counting;
    emit finished(result);
}

void SuggestJob::runTool(Tool which, const QString &program, const QStringList &arguments, int timeoutMs,
    std::function<void(QProcess *)> done, bool layoutsOnly)
{
    QProcessEnvironment environment;
    if (layoutsOnly) {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
    }
    toolTimedOut[which] = false;
    if (!toolTimers[which]) {
        toolTimers[which] = new QTimer(this);
        toolTimers[which]->setSingleShot(true);
        connect(toolTimers[which], &QTimer::timeout, this, [this, which] {
            toolTimedOut[which] = true;
            stopTool(which);
        });
    }
    tools[which] = pdftools::startTool(
        program, arguments, this,
        [this, which, done = std::move(done)](QProcess *process) {
            toolTimers[which]->stop();
            tools[which] = nullptr;
            done(process);
        },
        environment);
    if (timeoutMs > 0)
        toolTimers[which]->start(timeoutMs);
}

void SuggestJob::stopTool(Tool which)
{
    if (!tools[which])
        return;
    QProcess *process = tools[which].data();
    process->terminate();
    QTimer::singleShot(2000, process, [process] { process->kill(); });
}

void SuggestJob::killTool(Tool which)
{
    if (toolTimers[which])
        toolTimers[which]->stop();
    if (!tools[which])
        return;
    QProcess *process = tools[which].data();
    tools[which] = nullptr;
    process->disconnect();
    process->kill();
    process->waitForFinished(5000);
    delete process;
}

QString SuggestJob::timeoutReason(const QString &program, int timeoutMs) const
{
    return tr("%1 did not finish within %2 s and was stopped").arg(programName(program)).arg(timeoutMs / 1000.0);
}

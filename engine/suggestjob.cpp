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
#include <QTimer>

#include <climits>

namespace {

// Pages are read and ranked in slices of about this long, as the split reads them.
constexpr qint64 sliceMs = 8;
// While the layouts are extracted, the pages written so far are read this often, and counted for
// the progress about four times a second.
constexpr int extractionPollMs = 40;
constexpr qint64 extractionCountMs = 250;

QString programName(const QString &program)
{
    return QFileInfo(program).fileName();
}

} // namespace

SuggestJob::SuggestJob(SuggestRequest request, QObject *parent)
    : QObject(parent)
    , job(std::move(request))
{
    qRegisterMetaType<SuggestOutcome>();
}

SuggestJob::~SuggestJob()
{
    if (tool) {
        QProcess *process = tool.data();
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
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
    // Without a tool running, the step queued next sees the request.
    stopTool();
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
    return work->filePath(QStringLiteral("suggest.xml"));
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
    runTool(docsmith(), pdftools::pageCountArguments(job.path, work->filePath(QStringLiteral("fileinfo.txt"))),
        job.tools.countTimeoutMs, [this](QProcess *process) { countDone(process); });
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
        if (toolTimedOut)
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
    pagesToRead = qMin(pages, qMax(1, job.maxPages));
    state = Step::Extracting;
    extracted = 0;
    emit progress(Step::Extracting, 0, pagesToRead);
    if (stopRequested) {
        end();
        return;
    }
    layoutTimeoutMs = job.tools.layoutTimeoutMs <= 0
        ? 0
        : int(qMin<qint64>(
            INT_MAX, qint64(job.tools.layoutTimeoutMs) + qint64(job.tools.layoutTimeoutPerPageMs) * pagesToRead));
    // Only the pages to read, and only their layouts: the images are never looked at.
    const QStringList arguments { QStringLiteral("-htmlformat"), QStringLiteral("-f"), QStringLiteral("1"),
        QStringLiteral("-l"), QString::number(pagesToRead), job.path, layoutName() };
    search = std::make_unique<suggest::CandidateSearch>(job.limit);
    nextPage = 1;
    runTool(
        pagescope(), arguments, layoutTimeoutMs, [this](QProcess *finished) { layoutDone(finished); }, true);
    if (!extractionTimer) {
        extractionTimer = new QTimer(this);
        connect(extractionTimer, &QTimer::timeout, this, &SuggestJob::extractionTick);
    }
    extractionTimer->start(extractionPollMs);
    sinceCount.start();
}

void SuggestJob::extractionTick()
{
    if (!work || state != Step::Extracting)
        return;
    readPagesWritten();
    if (sinceCount.elapsed() < extractionCountMs)
        return;
    sinceCount.restart();
    // Pages read so far are gone from the folder already.
    const int pages
        = nextPage - 1 + int(QDir(work->path()).entryList({ QStringLiteral("suggest_pg_*.htm") }, QDir::Files).size());
    if (pages != extracted) {
        extracted = pages;
        emit progress(Step::Extracting, extracted, pagesToRead);
    }
}

void SuggestJob::readPagesWritten()
{
    QElapsedTimer slice;
    slice.start();
    // pagescope renames each page into place once it is whole, and its threads finish pages out of
    // order: the pages are read in order up to the first one not there yet.
    while (nextPage <= pagesToRead) {
        if (!readPage(false))
            return;
        if (slice.elapsed() >= sliceMs) {
            // More may be there already: on at once, not at the next tick.
            QMetaObject::invokeMethod(this, &SuggestJob::readPagesWritten, Qt::QueuedConnection);
            return;
        }
    }
}

bool SuggestJob::readPage(bool mustExist)
{
    const QString path = pdftools::pageFile(layoutName(), nextPage, QStringLiteral("htm"));
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly)) {
        if (mustExist)
            fail(tr("page %1 could not be read: %2").arg(nextPage).arg(page.errorString()));
        return false;
    }
    search->addPage(layout::parseLayout(page.readAll()));
    page.close();
    // Removed as soon as read, while the tool still works, rather than all together at the end.
    QFile::remove(path);
    ++nextPage;
    return true;
}

void SuggestJob::layoutDone(QProcess *process)
{
    extractionTimer->stop();
    const pdftools::ToolResult run = pdftools::resultOf(process);
    if (stopRequested) {
        end();
        return;
    }
    if (!run.started) {
        fail(run.errorLine);
        return;
    }
    if (toolTimedOut) {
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
    for (int k = nextPage; k <= pagesToRead; ++k) {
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
    state = Step::Reading;
    readSomePages();
}

void SuggestJob::readSomePages()
{
    if (stopRequested) {
        end();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    while (nextPage <= pagesToRead) {
        if (!readPage(true))
            return;
        if (slice.elapsed() >= sliceMs && nextPage <= pagesToRead) {
            emit progress(Step::Reading, nextPage - 1, pagesToRead);
            QMetaObject::invokeMethod(this, &SuggestJob::readSomePages, Qt::QueuedConnection);
            return;
        }
    }
    emit progress(Step::Reading, pagesToRead, pagesToRead);
    // The layouts have been read; the ranking needs only the items.
    work.reset();
    state = Step::Ranking;
    emit progress(Step::Ranking, 0, 0);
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
    if (extractionTimer)
        extractionTimer->stop();
    search.reset();
    work.reset();
    running = false;
    state = Step::Counting;
    emit finished(result);
}

void SuggestJob::runTool(const QString &program, const QStringList &arguments, int timeoutMs,
    std::function<void(QProcess *)> done, bool layoutsOnly)
{
    QProcessEnvironment environment;
    if (layoutsOnly) {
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

void SuggestJob::stopTool()
{
    if (!tool)
        return;
    QProcess *process = tool.data();
    process->terminate();
    QTimer::singleShot(2000, process, [process] { process->kill(); });
}

QString SuggestJob::timeoutReason(const QString &program, int timeoutMs) const
{
    return tr("%1 did not finish within %2 s and was stopped").arg(programName(program)).arg(timeoutMs / 1000.0);
}

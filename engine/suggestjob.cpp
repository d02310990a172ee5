#include "engine/suggestjob.h"

#include "layout/layoutparser.h"
#include "layout/layoutstore.h"
#include "layout/match.h"
#include "pdftools/pdftools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

} // namespace

// The layouts of the pages to read, parsed by the reading tasks: every task its own pages.
struct SuggestJob::ReadPages
{
    std::vector<QList<Subtext>> pages;
    /// Page k + 1 was read by OCR.
    std::vector<char> byOcr;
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
    connect(&preparation, &InputPreparation::counted, this, [this](int, int pages) { counted(pages); });
    connect(&preparation, &InputPreparation::finished, this, &SuggestJob::prepared);
}

SuggestJob::~SuggestJob()
{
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
    preparation.stop();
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
    isCounted = false;
    pagesToRead = 0;
    state = Step::Extracting;
    PreparationRequest request;
    request.path = job.path;
    request.tools = job.tools;
    request.maxPages = qMax(1, job.maxPages);
    request.layoutsBesideCount = true;
    request.missingPagesSayWhy = true;
    request.folderTemplate = QStringLiteral("suggest-XXXXXX");
    if (job.barcodes)
        request.scanOptions = { QStringLiteral("-barcodes") };
    // A scan's pages have no text layer: OCR gives them one; pages with text are left alone.
    request.ocr = QStringLiteral("auto");
    request.ocrLanguages = job.ocrLanguages;
    if (!progressTimer) {
        progressTimer = new QTimer(this);
        connect(progressTimer, &QTimer::timeout, this, &SuggestJob::reportProgress);
    }
    progressTimer->start(progressPollMs);
    // A file that fails a check ends the job from inside this call.
    preparation.start(request);
}

void SuggestJob::counted(int pages)
{
    result.pageCount = preparation.result().pageCount;
    pagesToRead = pages;
    isCounted = true;
    extracted = 0;
    emit progress(Step::Extracting, 0, pagesToRead);
    // A receiver of the progress may have stopped the job; the preparation then ends as stopped.
}

void SuggestJob::reportProgress()
{
    if (!isCounted)
        return;
    int pages = 0;
    if (state == Step::Extracting) {
        pages = preparation.pagesExtracted();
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

void SuggestJob::prepared()
{
    if (progressTimer)
        progressTimer->stop();
    const PreparedInput input = preparation.takeResult();
    result.pageCount = input.pageCount;
    if (input.stopped || stopRequested) {
        end();
        return;
    }
    if (!input.ok) {
        fail(input.reason);
        return;
    }
    work = input.folder;
    layouts = input.layouts;
    pagesToRead = input.pages;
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
    pages->byOcr.resize(size_t(pagesToRead), 0);
    const int tasks = (pagesToRead + pagesPerTask - 1) / pagesPerTask;
    pages->tasksLeft = tasks;
    readers.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    const std::shared_ptr<const layout::LayoutStore> store = layouts;
    for (int t = 0; t < tasks; ++t) {
        const int first = t * pagesPerTask;
        const int last = qMin(pagesToRead, first + pagesPerTask);
        readers.start([this, pages, store, first, last] {
            for (int k = first; k < last; ++k) {
                // A layout is never empty: an empty one could not be read back.
                const QByteArray bytes = store->layout(k + 1);
                if (!bytes.isEmpty()) {
                    pages->pages[size_t(k)] = layout::parseLayout(bytes);
                    pages->byOcr[size_t(k)] = layout::readByOcr(bytes);
                } else {
                    pages->errors[size_t(k)] = tr("its layout could not be read back");
                }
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
        // The layouts have been read; the ranking needs only the items. Their folder goes on a thread
        // of the pool while the pages are ranked; the job's end waits for it.
        layouts.reset();
        std::shared_ptr<QTemporaryDir> folder = std::move(work);
        readers.start([folder] { folder->remove(); });
        emit progress(Step::Reading, pagesToRead, pagesToRead);
        const auto failed = std::find_if(
            readPages->errors.begin(), readPages->errors.end(), [](const QString &error) { return !error.isEmpty(); });
        if (failed != readPages->errors.end()) {
            fail(tr("page %1 could not be read: %2").arg(failed - readPages->errors.begin() + 1).arg(*failed));
            return;
        }
        search = std::make_unique<suggest::CandidateSearch>(job.limit);
        if (job.barcodes)
            codeSearch = std::make_unique<suggest::CandidateSearch>(job.limit);
        state = Step::Ranking;
        emit progress(Step::Ranking, 0, 0);
    }
    QElapsedTimer slice;
    slice.start();
    while (nextPage <= pagesToRead) {
        // Moved out, so that each page is held once: by the search.
        QList<Subtext> items = std::exchange(readPages->pages[size_t(nextPage - 1)], {});
        if (codeSearch) {
            QList<Subtext> codes;
            for (const Subtext &item : std::as_const(items)) {
                if (item.isItem && item.barcode)
                    codes.append(item);
            }
            if (!codes.isEmpty())
                items = layout::itemsOfSource(std::move(items), layout::ItemSource::Text);
            // A code is read from the page's image, not by OCR.
            codeSearch->addPage(codes, false);
        }
        search->addPage(items, readPages->byOcr[size_t(nextPage - 1)] != 0);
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
    const bool ranked
        = search->rank(QDeadlineTimer(sliceMs)) && (!codeSearch || codeSearch->rank(QDeadlineTimer(sliceMs)));
    if (!ranked) {
        QMetaObject::invokeMethod(this, &SuggestJob::rankSome, Qt::QueuedConnection);
        return;
    }
    result.pagesRead = search->pageCount();
    result.candidates = codeSearch
        ? suggest::mergedCandidates(search->candidates(), codeSearch->candidates(), job.limit)
        : search->candidates();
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
    // Reading tasks take milliseconds; their pages go once they are done.
    readers.waitForDone();
    readPages.reset();
    search.reset();
    codeSearch.reset();
    work.reset();
    nextPage = 1;
    running = false;
    state = Step::Counting;
    emit finished(result);
}

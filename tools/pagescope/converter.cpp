#include "converter.h"

#include "atomicfile.h"
#include "deadline.h"
#include "descriptors.h"
#include "layoutstream.h"
#include "layoutwriter.h"
#include "messages.h"
#include "ocr.h"
#include "outputfile.h"
#include "pagescan.h"
#include "pngwriter.h"
#include "textlayer.h"
#include "textruns.h"

#include <Error.h>
#include <GlobalParams.h>
#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pagescope {

namespace {

void report(const QString &message)
{
    toolcommon::printMessage(stderr, "pagescope", message.toLocal8Bit().toStdString());
}

void ignorePopplerMessage(const QString &, const QVariant &)
{ }

void ignoreCoreMessage(ErrorCategory, Goffset, const char *)
{ }

QString quoted(const QString &path)
{
    return quotedForMessage(path);
}

// Ends the run when poppler stays inside one call for too long: a document load or a page whose
// parser loops where no abort callback is asked. Each slot is one thread's current task.
class Watchdog
{
public:
    Watchdog(int slotCount, int limitSeconds, QString input)
        : m_busySince(size_t(slotCount))
        , m_page(size_t(slotCount))
        , m_limitMs(qint64(limitSeconds) * 1000)
        , m_input(std::move(input))
    {
        for (auto &since : m_busySince)
            since.store(0);
        m_thread = std::thread([this] { watch(); });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    /// page 0 stands for loading the document.
    void begin(int slot, int page)
    {
        m_page[size_t(slot)].store(page);
        m_busySince[size_t(slot)].store(nowMs());
    }
    void end(int slot) { m_busySince[size_t(slot)].store(0); }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            const qint64 now = nowMs();
            for (size_t i = 0; i < m_busySince.size(); ++i) {
                const qint64 since = m_busySince[i].load();
                if (since == 0 || now - since <= m_limitMs)
                    continue;
                const int page = m_page[i].load();
                const QString seconds = QString::number(m_limitMs / 1000);
                report(page == 0
                        ? QStringLiteral("cannot open %1: loading took longer than %2 s").arg(quoted(m_input), seconds)
                        : QStringLiteral("page %1 of %2 took longer than %3 s, giving up")
                              .arg(QString::number(page), quoted(m_input), seconds));
                abandonPendingWrites();
                ::_exit(ExitFailed);
            }
        }
    }

    std::vector<std::atomic<qint64>> m_busySince;
    std::vector<std::atomic<int>> m_page;
    const qint64 m_limitMs;
    const QString m_input;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// What every worker of a run reads and counts, in memory that worker processes share (see convert()).
struct Progress
{
    std::atomic<int> nextPage { 0 };
    std::atomic<int> skippedParts { 0 };
    std::atomic<bool> failed { false };
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
    "worker processes share the counters through plain memory");

struct Job
{
    explicit Job(Progress &shared)
        : nextPage(shared.nextPage)
        , skippedParts(shared.skippedParts)
        , failed(shared.failed)
    { }
    Watchdog *watchdog = nullptr;
    QString input;
    QString base;
    int from = 1;
    const RunSettings *settings = nullptr;
    const Options *options = nullptr;
    QString ocrDataFolder;
    /// The OCR module, loaded when a page first needs it (ocrEngineMaker()).
    std::once_flag ocrModuleLoaded;
    OcrEngineMaker makeOcrEngine = nullptr;
    QString ocrModuleError;
    /// One OCR engine per watchdog slot, made when that slot's thread first needs one.
    std::vector<std::unique_ptr<OcrEngine>> ocrEngines;
    /// The layouts go here when they go to one stream, in place of a file per page.
    LayoutStreamWriter *stream = nullptr;
    /// The stream as messages name it: quoted path or "standard output".
    QString streamName;
    /// A worker process hands its records for the stream to the run's process through this pipe.
    int recordPipe = -1;
    /// Held while a renderer is opened, and for the whole of the run's first drawing (see convert()).
    std::mutex drawing;
    std::atomic<bool> drawn { false };
    /// Pages are handed out one at a time, so only the pages in work are held in memory.
    std::atomic<int> &nextPage;
    std::atomic<int> &skippedParts;
    std::atomic<bool> &failed;
};

std::unique_ptr<Poppler::Document> loadDocument(const QString &path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (document && !document->isLocked()) {
        document->setRenderBackend(Poppler::Document::SplashBackend);
        // Anti-aliased text and graphics, unhinted like poppler's own renderers: hinting sharpens stems a
        // little at 96 dpi but costs a fifth of the render time.
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    return document;
}

// Why the input cannot be read as a file, or empty. Anything but a regular file is refused before it is
// opened, and it is opened without waiting, so a FIFO or a device named like a PDF never blocks.
QString inputFileProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return errno == ENOENT ? QStringLiteral("no such file") : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("is a folder");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // It may have been swapped for something else since the stat.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular ? QString() : QStringLiteral("not a regular file");
}

// Why poppler could not load a file that exists and can be read.
QString loadFailureReason(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // The header may follow some junk, and poppler looks for it in the first kilobyte.
    if (!file.read(1024).contains("%PDF-"))
        return QStringLiteral("not a PDF file");
    return QStringLiteral("damaged beyond repair");
}

bool writeOutput(Job &job, const QString &path, const QByteArray &bytes);

// The Qt frontend's copy of the input for one thread's renders (page images, OCR): poppler is not
// thread-safe on one document when it draws. Null when poppler cannot open it.
std::unique_ptr<Poppler::Document> openRenderer(Watchdog &watchdog, const QString &path, int slot = 0)
{
    watchdog.begin(slot, 0);
    std::unique_ptr<Poppler::Document> document = loadDocument(path);
    watchdog.end(slot);
    if (document && document->isLocked())
        document.reset();
    return document;
}

void writeLayout(Job &job, int k, int pageNumber, const QByteArray *layout)
{
    if (!job.stream && job.recordPipe < 0) {
        if (layout)
            writeOutput(job, pageFileName(job.base, k, "htm"), *layout);
        return;
    }
    const QByteArray record = layout ? layoutRecord(k, pageNumber, *layout) : skippedRecord(k, pageNumber);
    if (job.recordPipe >= 0) {
        // k and the record's size, then the record; the run's process puts it into the stream.
        const qint32 head[2] = { k, qint32(record.size()) };
        if (!toolcommon::writeAll(job.recordPipe, reinterpret_cast<const char *>(head), sizeof head)
            || !toolcommon::writeAll(job.recordPipe, record.constData(), size_t(record.size())))
            job.failed = true;
        return;
    }
    if (!job.stream->put(k, record) && !job.failed.exchange(true))
        report(QStringLiteral("cannot write %1: %2").arg(job.streamName, job.stream->error()));
}

bool writeOutput(Job &job, const QString &path, const QByteArray &bytes)
{
    QString error;
    if (writeFileAtomically(path, bytes, &error))
        return true;
    if (!job.failed.exchange(true))
        report(QStringLiteral("cannot write %1: %2").arg(quoted(path), error));
    return false;
}

// Whether any item overlaps area (the whole image when area is empty).
bool hasTextIn(const QList<PixelItem> &items, const QRect &area)
{
    if (area.isEmpty())
        return !items.isEmpty();
    for (const PixelItem &item : items) {
        if (QRect(item.left, item.top, item.width, item.height).intersects(area))
            return true;
    }
    return false;
}

enum class OcrResult { Read, Failed, Skipped };

// Loads the OCR module the first time a page needs it: loading it costs a run of text pages a
// fiftieth of a second, for nothing. Null when it cannot be loaded (ocrModuleError says why).
OcrEngineMaker ocrEngineMaker(Job &job)
{
    std::call_once(job.ocrModuleLoaded, [&job] { job.makeOcrEngine = loadOcrModule(&job.ocrModuleError); });
    return job.makeOcrEngine;
}

// Reads the OCR area of the page (all of it when there is none) into runs, boxes in points of the shown
// page. part is the area taken from a scan's own image; when it has none (dpi 0), the area is rendered in
// grey where drawing draws. Failed ends the run (no engine); Skipped has said why.
OcrResult readPageByOcr(
    Job &job, PagePart part, Drawing &drawing, int pageNumber, int slot, qint64 deadline, QList<TextRun> *runs)
{
    if (part.dpi == 0) {
        job.watchdog->begin(slot, pageNumber);
        part = renderPagePart(drawing, pageNumber - 1, job.options->ocrArea, ocrDpi, deadline);
        job.watchdog->end(slot);
        // An area off the page holds nothing to read.
        if (part.dpi == 0)
            return OcrResult::Read;
        if (part.image.isNull()) {
            report(QStringLiteral("page %1 of %2 cannot be rendered for OCR, layout skipped")
                       .arg(pageNumber)
                       .arg(quoted(job.input)));
            ++job.skippedParts;
            return OcrResult::Skipped;
        }
    }
    QImage &image = part.image;
    const double dpi = part.dpi;
    const double pointsToPixels = dpi / 72.0;
    if (prepareForOcr(image, dpi) != Ink::Print)
        return OcrResult::Read;

    std::unique_ptr<OcrEngine> &engine = job.ocrEngines[size_t(slot)];
    if (!engine) {
        const OcrEngineMaker make = ocrEngineMaker(job);
        if (!make) {
            if (!job.failed.exchange(true))
                report(QStringLiteral("cannot load OCR: %1").arg(job.ocrModuleError));
            return OcrResult::Failed;
        }
        engine.reset(make(job.options->ocrLanguages, job.ocrDataFolder));
    }
    if (!engine->isReady()) {
        if (!job.failed.exchange(true))
            report(QStringLiteral("cannot load the OCR data for language %1").arg(quoted(job.options->ocrLanguages)));
        return OcrResult::Failed;
    }
    QList<OcrLine> lines;
    job.watchdog->begin(slot, pageNumber);
    const bool read = readLines(*engine, image, dpi, deadline, &lines);
    job.watchdog->end(slot);
    if (!read) {
        report(
            QStringLiteral("page %1 of %2: OCR took too long, layout skipped").arg(pageNumber).arg(quoted(job.input)));
        ++job.skippedParts;
        return OcrResult::Skipped;
    }
    for (const OcrLine &line : lines) {
        const QRectF box = line.box.translated(part.origin);
        runs->append({ line.text,
            QRectF(box.x() / pointsToPixels, box.y() / pointsToPixels, box.width() / pointsToPixels,
                box.height() / pointsToPixels) });
    }
    return OcrResult::Read;
}

/// What one thread draws with, each opened when the thread first needs it: a run where no page is
/// rendered opens neither.
struct ThreadDrawing
{
    /// The Qt frontend's copy, for OCR and for what QPainter draws. Declared first, it goes last: it
    /// may hold poppler's global parameters, which the layer needs.
    std::unique_ptr<Poppler::Document> renderer;
    /// The file opened again for this thread alone, for Splash; null while the thread may render on
    /// the layer it reads (the first page, on the main thread).
    std::unique_ptr<TextLayer> layer;
};

// slot is the calling thread's watchdog slot; each poppler call is watched on its own. text is the
// layer the thread reads, which it may share with others; textIsOwn when no other thread uses it.
void convertPage(Job &job, TextLayer &text, bool textIsOwn, ThreadDrawing &own, int pageNumber, int slot)
{
    std::unique_ptr<Poppler::Document> &renderer = own.renderer;
    const RunSettings &settings = *job.settings;
    const int k = pageNumber - job.from + 1;
    const double scale = imageDpi / 72.0;
    const qint64 partLimitMs = qint64(settings.pagePartSeconds) * 1000;
    const OcrMode ocr = job.options->ocr;
    qint64 deadline = nowMs() + partLimitMs;
    QSizeF pagePoints;
    QList<Word> words;
    job.watchdog->begin(slot, pageNumber);
    // OCR in place of the text layer needs no text layer.
    const TextLayer::Read textRead
        = text.read(pageNumber, deadline, &pagePoints, ocr != OcrMode::Always ? &words : nullptr);
    job.watchdog->end(slot);
    if (textRead == TextLayer::Read::NoPage) {
        report(QStringLiteral("page %1 of %2 cannot be read, skipped").arg(pageNumber).arg(quoted(job.input)));
        job.skippedParts += 2;
        writeLayout(job, k, pageNumber, nullptr);
        return;
    }
    // Items are clipped to the page's size rather than to the image, so a layout is the same whether
    // or not its image was made.
    const QSize imageSize(qRound(pagePoints.width() * scale), qRound(pagePoints.height() * scale));

    bool layoutRead = true;
    QList<TextRun> runs;
    QList<PixelItem> items;
    if (textRead == TextLayer::Read::TooLong) {
        report(QStringLiteral("page %1 of %2: reading its text took too long, layout skipped")
                   .arg(pageNumber)
                   .arg(quoted(job.input)));
        ++job.skippedParts;
        layoutRead = false;
    } else {
        runs = buildTextRuns(words);
        items = toPixelItems(runs, scale, imageSize);
    }
    const bool wantOcr
        = layoutRead && (ocr == OcrMode::Always || (ocr == OcrMode::Auto && !hasTextIn(items, job.options->ocrArea)));
    // A stream holds layouts only, whether this process writes it or hands its records over.
    const bool wantImage = settings.images && !job.stream && job.recordPipe < 0;
    const bool wantScan = layoutRead && (job.options->barcodes.read || job.options->blank.detect);
    // A scan's own image gives what OCR reads without a renderer, in part where only an area is read.
    PagePart ocrPart;
    qint64 ocrDeadline = 0;
    bool ocrAreaOnPage = true;
    if (wantOcr) {
        ocrDeadline = nowMs() + partLimitMs;
        const QRect &area = job.options->ocrArea;
        const double layoutToPoints = 72.0 / imageDpi;
        ocrAreaOnPage = area.isEmpty()
            || QRectF(area.x() * layoutToPoints, area.y() * layoutToPoints, area.width() * layoutToPoints,
                area.height() * layoutToPoints)
                   .intersects(QRectF(QPointF(0, 0), pagePoints));
        if (ocrAreaOnPage) {
            job.watchdog->begin(slot, pageNumber);
            ocrPart = scanPartForOcr(text, pageNumber, area, ocrDeadline);
            job.watchdog->end(slot);
        }
    }
    const bool renderForOcr = wantOcr && ocrAreaOnPage && ocrPart.dpi == 0;
    // The renderer's catalog keeps each page it hands out and every page before it, so it is asked only
    // for pages QPainter draws.
    std::unique_ptr<Poppler::Page> page;
    std::unique_lock<std::mutex> alone;
    struct MarkDrawn
    {
        Job &job;
        bool first = false;
        ~MarkDrawn()
        {
            if (first)
                job.drawn = true;
        }
    } markDrawn { job };
    // Opens the renderer when the thread has none; renderers are opened one at a time.
    const auto ensureRenderer = [&] {
        if (renderer)
            return true;
        std::unique_lock<std::mutex> opening;
        if (!alone.owns_lock())
            opening = std::unique_lock<std::mutex>(job.drawing);
        renderer = openRenderer(*job.watchdog, job.input, slot);
        return bool(renderer);
    };
    // The layer this thread renders on with Splash, opened as renderers are.
    const auto splashLayer = [&]() -> TextLayer * {
        if (textIsOwn)
            return &text;
        if (!own.layer) {
            std::unique_lock<std::mutex> opening;
            if (!alone.owns_lock())
                opening = std::unique_lock<std::mutex>(job.drawing);
            auto layer = std::make_unique<TextLayer>(job.input, text);
            if (!layer->isOk())
                return nullptr;
            own.layer = std::move(layer);
        }
        return own.layer.get();
    };
    // Called under the watch of the part that draws.
    Drawing drawing { text, splashLayer, [&]() -> FrontendPage {
                         if (!page && ensureRenderer()) {
                             // Opening it ended the page's watch.
                             job.watchdog->begin(slot, pageNumber);
                             page = renderer->page(pageNumber - 1);
                         }
                         return page ? FrontendPage { renderer.get(), page.get() } : FrontendPage();
                     } };
    // The run's first drawing is made alone.
    if ((renderForOcr || wantImage || wantScan) && !job.drawn) {
        alone = std::unique_lock<std::mutex>(job.drawing);
        markDrawn.first = !job.drawn;
        if (!markDrawn.first)
            alone.unlock();
    }
    if (layoutRead) {
        bool readByOcr = false;
        if (wantOcr) {
            const OcrResult result = ocrAreaOnPage
                ? readPageByOcr(job, std::move(ocrPart), drawing, pageNumber, slot, ocrDeadline, &runs)
                : OcrResult::Read;
            if (result == OcrResult::Failed)
                return;
            layoutRead = result == OcrResult::Read;
            readByOcr = layoutRead;
            if (layoutRead)
                items = toPixelItems(runs, scale, imageSize);
        }
        PageScan scan;
        if (wantScan) {
            job.watchdog->begin(slot, pageNumber);
            scan = scanPage(drawing, pageNumber - 1, *job.options, nowMs() + partLimitMs);
            job.watchdog->end(slot);
            if (!scan.problem.isEmpty()) {
                report(QStringLiteral("page %1 of %2 %3, layout skipped")
                           .arg(pageNumber)
                           .arg(quoted(job.input), scan.problem));
                ++job.skippedParts;
                layoutRead = false;
            }
        }
        if (layoutRead) {
            const QByteArray html = layoutHtml(pageNumber, items, readByOcr, scan, imageSize);
            writeLayout(job, k, pageNumber, &html);
            if (job.failed)
                return;
        }
    }
    if (!layoutRead)
        writeLayout(job, k, pageNumber, nullptr);

    if (!wantImage)
        return;
    deadline = nowMs() + partLimitMs;
    job.watchdog->begin(slot, pageNumber);
    const double dpi = imageDpi * settings.imageScale;
    TextLayer *layer = splashLayer();
    const QImage image = layer ? layer->render(pageNumber, dpi, QRect(), pastDeadline, &deadline) : QImage();
    job.watchdog->end(slot);
    QByteArray png;
    if (!image.isNull() && nowMs() <= deadline)
        png = encodePng(image);
    if (png.isEmpty()) {
        report(
            QStringLiteral("page %1 of %2 cannot be rendered, image skipped").arg(pageNumber).arg(quoted(job.input)));
        ++job.skippedParts;
        return;
    }
    writeOutput(job, pageFileName(job.base, k, "png"), png);
}

// Converts the pages of range that are still to do, one at a time, until none is left or the run failed.
void convertPages(Job &job, TextLayer &text, bool textIsOwn, ThreadDrawing &own, int slot, const PageRange &range)
{
    while (!job.failed) {
        const int pageNumber = job.nextPage.fetch_add(1);
        if (pageNumber > range.to)
            break;
        if (job.stream)
            job.stream->waitForTurn(pageNumber - range.from + 1, job.failed);
        if (job.failed)
            break;
        convertPage(job, text, textIsOwn, own, pageNumber, slot);
    }
}

// Pages of an encrypted file per opening of it: threads sharing one opening queue at its lock (1.6
// times the CPU of a plain file at 12,000 pages), and each further opening derives the key again.
constexpr int encryptedPagesPerLayer = 400;
constexpr int threadsPerEncryptedLayer = 4;

// Converts the pages in count worker processes of one thread each, forked with the document, its text
// layer and the OCR module open, so that each starts at once and shares their memory while it only
// reads it. Each has an OCR engine of its own. The stream's records come back through a pipe per worker
// and are put in order here. False when no worker could be started.
bool convertInProcesses(Job &job, TextLayer &text, ThreadDrawing &drawing, const PageRange &range, int count)
{
    struct Worker
    {
        pid_t pid = -1;
        int records = -1;
    };
    std::vector<Worker> workers;
    // Nothing buffered here may be written again by a worker.
    std::fflush(nullptr);
    for (int i = 0; i < count; ++i) {
        int records[2] = { -1, -1 };
        if (job.stream && ::pipe2(records, O_CLOEXEC) != 0)
            break;
        const pid_t pid = toolcommon::startWorker();
        if (pid == 0) {
            for (const Worker &other : workers) {
                if (other.records >= 0)
                    ::close(other.records);
            }
            if (records[0] >= 0)
                ::close(records[0]);
            job.recordPipe = records[1];
            job.stream = nullptr;
            // The run's watchdog thread stayed behind in the run's process.
            Watchdog watchdog(2, job.settings->watchdogSeconds, job.input);
            job.watchdog = &watchdog;
            // The process's copy of the layer is its own.
            convertPages(job, text, true, drawing, 1, range);
            ::_exit(0);
        }
        if (records[1] >= 0)
            ::close(records[1]);
        if (pid < 0) {
            if (records[0] >= 0)
                ::close(records[0]);
            break;
        }
        workers.push_back({ pid, records[0] });
    }
    if (workers.empty())
        return false;
    // A worker waits on a full pipe until its records are read, so they are read to the end even once
    // the stream failed.
    std::vector<std::thread> readers;
    for (const Worker &worker : workers) {
        if (worker.records < 0)
            continue;
        readers.emplace_back([&job, fd = worker.records] {
            qint32 head[2];
            while (toolcommon::readAll(fd, reinterpret_cast<char *>(head), sizeof head) && head[1] >= 0) {
                QByteArray record(head[1], Qt::Uninitialized);
                if (!toolcommon::readAll(fd, record.data(), size_t(record.size())))
                    break;
                if (!job.failed && !job.stream->put(head[0], std::move(record)) && !job.failed.exchange(true))
                    report(QStringLiteral("cannot write %1: %2").arg(job.streamName, job.stream->error()));
            }
            ::close(fd);
        });
    }
    // The wait leaves the ended worker to reapWorker(), which holds the stopping signals back while it
    // waits: a stop must be heard while the workers run.
    for (size_t left = workers.size(); left > 0;) {
        siginfo_t ended {};
        if (::waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const auto worker
            = std::find_if(workers.begin(), workers.end(), [&ended](const Worker &w) { return w.pid == ended.si_pid; });
        const int status = toolcommon::reapWorker(ended.si_pid);
        if (worker == workers.end())
            continue;
        worker->pid = -1;
        --left;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            continue;
        // A worker whose page outlasted the time limit has said so; the run ends as it would have, at once.
        if (!job.failed.exchange(true) && !WIFEXITED(status))
            report(QStringLiteral("converting %1 stopped: a worker process ended by signal %2")
                       .arg(quoted(job.input))
                       .arg(WTERMSIG(status)));
        for (const Worker &other : workers) {
            if (other.pid > 0)
                ::kill(other.pid, SIGTERM);
        }
    }
    for (std::thread &reader : readers)
        reader.join();
    return true;
}

} // namespace

RunSettings runSettingsFromEnvironment()
{
    RunSettings settings;
    bool ok = false;
    const int threads = qEnvironmentVariableIntValue("PAGESCOPE_THREADS", &ok);
    if (ok && threads > 0)
        settings.threads = threads;
    if (qEnvironmentVariableIntValue("PAGESCOPE_NO_IMAGES") == 1)
        settings.images = false;
    const int scale = qEnvironmentVariableIntValue("PAGESCOPE_IMAGE_SCALE", &ok);
    if (ok && scale >= 1 && scale <= 4)
        settings.imageScale = scale;
    return settings;
}

int convert(const Options &options, const RunSettings &settings)
{
    Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant());
    // A run that is stopped leaves no half-written layout, image or stream behind.
    toolcommon::removeTemporariesOnSignals();

    const int threadCount = settings.threads > 0 ? settings.threads : qMax(1, QThread::idealThreadCount());
    // Slot 0 is the main thread, slots 1.. are the workers. The watch starts before the input is
    // touched: a file system that does not answer is caught too.
    Watchdog watchdog(threadCount + 1, settings.watchdogSeconds, options.input);

    watchdog.begin(0, 0);
    const QString inputProblem = inputFileProblem(options.input);
    watchdog.end(0);
    if (!inputProblem.isEmpty()) {
        report(QStringLiteral("cannot open %1: %2").arg(quoted(options.input), inputProblem));
        return ExitFailed;
    }
    const QString base = outputBase(options.output);
    const QFileInfo folder(QFileInfo(options.stream ? options.output : base).absolutePath());
    if ((!options.stream || options.output != QLatin1String("-")) && !folder.isDir()) {
        report(QStringLiteral("cannot write to %1: no such folder").arg(quoted(folder.filePath())));
        return ExitFailed;
    }
    QString ocrData;
    if (options.ocr != OcrMode::Never) {
        ocrData = ocrDataFolder();
        const QString missing = missingOcrLanguage(options.ocrLanguages, ocrData);
        if (!missing.isEmpty()) {
            report(QStringLiteral("no OCR data for language %1").arg(quoted(missing)));
            return ExitFailed;
        }
    }

    // The Qt frontend sets poppler's global parameters up with its first document and keeps them while
    // any lives; a run that draws nothing sets them up itself. Declared first, they go last.
    ThreadDrawing mainDrawing;
    const bool renders = (settings.images && !options.stream) || options.ocr != OcrMode::Never || options.barcodes.read
        || options.blank.detect;
    struct OwnGlobals
    {
        bool own = false;
        ~OwnGlobals()
        {
            if (own)
                globalParams.reset();
        }
    } ownGlobals;
    if (renders) {
        mainDrawing.renderer = openRenderer(watchdog, options.input);
    } else if (!globalParams) {
        globalParams = std::make_unique<GlobalParams>();
        ownGlobals.own = true;
    }
    setErrorCallback(ignoreCoreMessage);
    watchdog.begin(0, 0);
    // OCR takes so much longer than reading that the file's bytes would only add to each worker
    // process's memory.
    auto text
        = std::make_unique<TextLayer>(options.input, options.ocr != OcrMode::Never ? 0 : TextLayer::inMemoryLimit);
    watchdog.end(0);
    if (text->isLocked()) {
        report(QStringLiteral("cannot open %1: file is encrypted and needs a password").arg(quoted(options.input)));
        return ExitFailed;
    }
    if (!text->isOk() || (renders && !mainDrawing.renderer)) {
        report(QStringLiteral("cannot open %1: %2").arg(quoted(options.input), loadFailureReason(options.input)));
        return ExitFailed;
    }
    const PageRange range = resolvePageRange(options.first, options.last, text->pageCount());
    if (!range.error.isEmpty()) {
        report(QStringLiteral("cannot convert %1: %2").arg(quoted(options.input), range.error));
        return ExitFailed;
    }

    // poppler's first reading of a page sets up global state (fonts, caches) that is not safe to set up
    // on several threads at once: double frees were seen when workers started cold. So the first page's
    // text is read here, alone, before the workers start; the run's first drawing is made alone all the
    // same (see convertPage). The workers then start at once, and do every page.
    bool firstNeedsOcr = false;
    {
        QSizeF firstSize;
        QList<Word> firstWords;
        watchdog.begin(0, range.from);
        const TextLayer::Read firstRead
            = text->read(range.from, nowMs() + qint64(settings.pagePartSeconds) * 1000, &firstSize, &firstWords);
        watchdog.end(0);
        const double scale = imageDpi / 72.0;
        const QSize firstImage(qRound(firstSize.width() * scale), qRound(firstSize.height() * scale));
        firstNeedsOcr = firstRead == TextLayer::Read::Done
            && (options.ocr == OcrMode::Always
                || (options.ocr == OcrMode::Auto
                    && !hasTextIn(toPixelItems(buildTextRuns(firstWords), scale, firstImage), options.ocrArea)));
    }

    const int workerCount = qMin(threadCount, range.to - range.from + 1);
    // An OCR engine takes some 25 MB, and Tesseract as much again for the page it reads: one process with
    // an engine on every thread grew to many times the tesseract command's size. So a run whose first
    // page is read by OCR, which makes scans of the others likely, works in processes of one thread
    // each, which share the data of one engine loaded before they start; other runs in threads, which
    // share the file's tables and caches (a page of them that OCR reads loads an engine on its thread).
    bool inProcesses = firstNeedsOcr && workerCount > 1;
    Progress ownProgress;
    Progress *progress = &ownProgress;
    struct SharedProgress
    {
        void *memory = MAP_FAILED;
        ~SharedProgress()
        {
            if (memory != MAP_FAILED)
                ::munmap(memory, sizeof(Progress));
        }
    } shared;
    if (inProcesses) {
        shared.memory = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        inProcesses = shared.memory != MAP_FAILED;
        if (inProcesses)
            progress = new (shared.memory) Progress;
    }
    progress->nextPage = range.from;
    Job job(*progress);
    job.watchdog = &watchdog;
    job.input = options.input;
    job.base = base;
    job.from = range.from;
    job.settings = &settings;
    job.options = &options;
    job.ocrDataFolder = ocrData;
    job.ocrEngines.resize(size_t(threadCount) + 1);

    std::unique_ptr<toolcommon::AtomicFile> streamFile;
    std::unique_ptr<LayoutStreamWriter> stream;
    if (options.stream) {
        FILE *out = stdout;
        job.streamName = QStringLiteral("standard output");
        if (options.output != QLatin1String("-")) {
            job.streamName = quoted(options.output);
            streamFile = std::make_unique<toolcommon::AtomicFile>(QFile::encodeName(options.output).toStdString(),
                toolcommon::AtomicFileOptions { ".pagescope-", toolcommon::Existing::Replace });
            std::string reason;
            if (!streamFile->open(&reason)) {
                report(
                    QStringLiteral("cannot write %1: %2").arg(job.streamName, QString::fromLocal8Bit(reason.c_str())));
                return ExitFailed;
            }
            out = streamFile->stream();
        }
        // A page that takes long holds the pages after it back, up to sixteen per thread: with a few,
        // a thread the system left waiting a moment held all the others, which then slept and were
        // woken for each page.
        stream = std::make_unique<LayoutStreamWriter>(out, 16 * qMax(1, workerCount) + 16);
        job.stream = stream.get();
    }

    // The worker processes share the data of this engine, each reading through its pages.
    if (inProcesses) {
        if (const OcrEngineMaker make = ocrEngineMaker(job))
            job.ocrEngines[1].reset(make(options.ocrLanguages, ocrData));
    }
    if (!inProcesses || !convertInProcesses(job, *text, mainDrawing, range, workerCount)) {
        // Threads that share a text layer wait for each other at its lock, which a fetch of any object
        // takes: a tenth of the work. So the file is opened again for other threads while the copies'
        // tables stay small. A copy is opened by the first worker that reads through it, so that no
        // worker waits for all. A thread that draws with Splash opens a layer of its own for that.
        const qint64 tablesBudget = qint64(96) << 20;
        const qint64 byTables = tablesBudget / qMax(qint64(1), text->tableBytes());
        // An encrypted file's key is derived again by each opening (some 12 ms), so a copy is opened
        // only for enough pages to repay it, and only as many as the threads need.
        const bool encrypted = text->isEncrypted();
        const qint64 byKeys = encrypted ? qMin(qint64(range.to - range.from + 1) / encryptedPagesPerLayer,
                                  qint64(workerCount + threadsPerEncryptedLayer - 1) / threadsPerEncryptedLayer)
                                        : byTables;
        const int layerCount = int(qBound(qint64(1), qMin(byTables, byKeys), qint64(workerCount)));
        std::vector<std::unique_ptr<TextLayer>> layers(static_cast<size_t>(layerCount));
        std::vector<std::once_flag> layersOpened(static_cast<size_t>(layerCount));
        layers.front() = std::move(text);
        const auto layerOf = [&](int worker, int slot) -> TextLayer & {
            const size_t k = size_t(worker % layerCount);
            std::call_once(layersOpened[k], [&] {
                if (k == 0)
                    return;
                watchdog.begin(slot, 0);
                auto extra = std::make_unique<TextLayer>(options.input, *layers.front());
                watchdog.end(slot);
                if (extra->isOk())
                    layers[k] = std::move(extra);
            });
            return layers[k] ? *layers[k] : *layers.front();
        };
        // Drawing needs a document per thread; the first worker takes over the main one.
        // More threads than that on one opening of an encrypted file mostly wait for each other.
        const int threadsUsed = encrypted ? qMin(workerCount, layerCount * threadsPerEncryptedLayer) : workerCount;
        std::vector<ThreadDrawing> drawings(static_cast<size_t>(threadsUsed));
        drawings.front().renderer = std::move(mainDrawing.renderer);
        std::vector<std::thread> workers;
        for (size_t i = 0; i < drawings.size(); ++i) {
            workers.emplace_back([&, i] {
                const int slot = int(i) + 1;
                convertPages(job, layerOf(int(i), slot), false, drawings[i], slot, range);
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        // The layers go while the documents that hold poppler's global parameters still live.
        for (ThreadDrawing &drawing : drawings)
            drawing.layer.reset();
        layers.clear();
        drawings.clear();
    }

    if (stream && !job.failed) {
        std::string reason;
        if (!stream->finish()) {
            report(QStringLiteral("cannot write %1: %2").arg(job.streamName, stream->error()));
            return ExitFailed;
        }
        if (streamFile && !streamFile->commit(&reason)) {
            report(QStringLiteral("cannot write %1: %2").arg(job.streamName, QString::fromLocal8Bit(reason.c_str())));
            return ExitFailed;
        }
    }
    if (job.failed)
        return ExitFailed;
    return job.skippedParts > 0 ? ExitPagesSkipped : ExitDone;
}

} // namespace pagescope

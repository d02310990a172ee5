#pragma once

#include "engine/candidates.h"
#include "engine/splitrequest.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

/// Pages a suggestion reads unless told otherwise.
inline constexpr int defaultSuggestPages = 2000;

/// What a suggestion job reads and how many candidates it keeps.
struct SuggestRequest
{
    QString path;
    /// Only the first pages are read, up to this many.
    int maxPages = defaultSuggestPages;
    int limit = suggest::defaultLimit;
    /// The tools and their time limits, as for a split.
    ToolPaths tools;
};

/// How a suggestion job ended.
struct SuggestOutcome
{
    QString path;
    /// The file's page count; -1 when it could not be counted.
    int pageCount = -1;
    /// The pages the candidates were found on: the first ones, up to the request's maxPages.
    int pagesRead = 0;
    /// Best first; their splits cover the pages read.
    QList<suggest::Candidate> candidates;
    /// Every page was read and ranked, whether or not a candidate was found.
    bool read = false;
    /// Why there are no candidates: the tool's reason when the file could not be read, otherwise why
    /// no item of the pages can be a key. Empty with candidates.
    QString reason;
    bool stopped = false;
};

Q_DECLARE_METATYPE(SuggestOutcome)

/// Finds the rules that would split one file into its documents, without a window: the page count
/// (docsmith), the text layouts of the first pages (one pagescope run, no images), each page's items
/// read and grouped (while the tool still writes the later pages), then the groups ranked
/// (suggest::CandidateSearch). Reading and ranking go in short slices from the event loop, so the
/// thread that runs the job stays responsive.
///
///     SuggestJob job({ path });
///     QSignalSpy done(&job, &SuggestJob::finished);
///     job.start();
///     done.wait(30000);
class SuggestJob : public QObject
{
    Q_OBJECT

public:
    enum class Step { Counting, Extracting, Reading, Ranking };
    Q_ENUM(Step)

    explicit SuggestJob(SuggestRequest request, QObject *parent = nullptr);
    /// A tool still running is killed and waited for.
    ~SuggestJob() override;

    const SuggestRequest &request() const { return job; }

    /// Starts from the event loop; nothing happens inside this call. A finished job starts afresh.
    void start();
    /// Stops the running tool and ends the job as stopped; finished() follows from the event loop.
    void stop();
    bool isRunning() const { return running; }

    /// The outcome so far; final once finished() was sent.
    const SuggestOutcome &outcome() const { return result; }

signals:
    /// `done` of `total` pages for extracting and reading, 0 of 0 for counting and ranking.
    void progress(SuggestJob::Step step, int done, int total);
    void finished(const SuggestOutcome &outcome);

private:
    void begin();
    void countDone(QProcess *process);
    void layoutDone(QProcess *process);
    void readSomePages();
    void rankSome();
    /// While the layouts are extracted: reads the pages written so far and counts them for the progress.
    void extractionTick();
    void readPagesWritten();
    /// Reads page nextPage into the search and removes its file; false when it is not there (and with
    /// `mustExist` the job fails).
    bool readPage(bool mustExist);
    void fail(const QString &reason);
    void end();
    void runTool(const QString &program, const QStringList &arguments, int timeoutMs,
        std::function<void(QProcess *)> done, bool layoutsOnly = false);
    /// SIGTERM, then SIGKILL after 2 s.
    void stopTool();
    QString timeoutReason(const QString &program, int timeoutMs) const;
    QString layoutName() const;
    QString pagescope() const;
    QString docsmith() const;

    SuggestRequest job;
    SuggestOutcome result;
    Step state = Step::Counting;
    bool running = false;
    bool stopRequested = false;
    int pagesToRead = 0;
    int nextPage = 1;
    int extracted = 0;
    int layoutTimeoutMs = 0;
    std::unique_ptr<suggest::CandidateSearch> search;
    std::unique_ptr<QTemporaryDir> work;
    QPointer<QProcess> tool;
    QTimer *toolTimer = nullptr;
    QTimer *extractionTimer = nullptr;
    QElapsedTimer sinceCount;
    bool toolTimedOut = false;
};

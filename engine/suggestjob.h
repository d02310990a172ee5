#pragma once

#include "engine/candidates.h"
#include "engine/inputpreparation.h"
#include "engine/splitrequest.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>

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
    /// Also the pages' barcodes (pagescope -barcodes), proposed beside the texts: a whole page's codes
    /// take a tenth of a second.
    bool barcodes = false;
    /// Pages without a text layer are read by OCR, in these languages, as the editor reads them.
    QString ocrLanguages = QStringLiteral("eng");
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
/// and, beside it, the text layouts of the first pages (InputPreparation), the pages parsed on a pool of threads of the
/// job's own, then grouped and ranked (suggest::CandidateSearch) in short slices from the event loop, so that the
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
    /// The tools still running are killed and waited for.
    ~SuggestJob() override;

    const SuggestRequest &request() const { return job; }

    /// Starts from the event loop; nothing happens inside this call. A finished job starts afresh.
    void start();
    /// Stops the running tools and ends the job as stopped; finished() follows from the event loop.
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
    void counted(int pages);
    void prepared();
    /// Parses the pages on the job's pool of threads, then goes on with addSomePages().
    void startReading();
    /// Adds the parsed pages to the search in order, a slice at a time, then ranks.
    void addSomePages();
    void rankSome();
    /// The pages extracted or read so far, a few times a second.
    void reportProgress();
    void fail(const QString &reason);
    /// Ends the job; a tool still running is killed first.
    void end();

    SuggestRequest job;
    SuggestOutcome result;
    Step state = Step::Counting;
    bool running = false;
    bool stopRequested = false;
    /// The pages to read, known once they are counted.
    int pagesToRead = 0;
    bool isCounted = false;
    InputPreparation preparation;
    std::shared_ptr<const layout::LayoutStore> layouts;
    /// The next page to add to the search.
    int nextPage = 1;
    /// The pages reported in the last progress.
    int extracted = 0;
    std::unique_ptr<suggest::CandidateSearch> search;
    /// The search over the pages' barcodes, apart from their texts; null unless they are read.
    std::unique_ptr<suggest::CandidateSearch> codeSearch;
    std::shared_ptr<QTemporaryDir> work;
    struct ReadPages;
    std::shared_ptr<ReadPages> readPages;
    QThreadPool readers;
    QTimer *progressTimer = nullptr;
};

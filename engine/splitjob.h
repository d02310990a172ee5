#pragma once

#include "engine/fileidentity.h"
#include "engine/inputpreparation.h"
#include "engine/splitrequest.h"

#include <QMap>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace layout {
class LayoutStore;
} // namespace layout

namespace pdftools {
class ToolRun;
struct ToolResult;
} // namespace pdftools

/// Threads for docsmith -batch: one per core, but no more than open copies of the input fit in a
/// quarter of the memory; at least 1.
int writerThreadCount(int cores, qint64 memoryBytes, qint64 inputBytes);
class QTemporaryDir;

/// One split job over a list of inputs, without a window. For each input in turn: the page count and
/// the text layout of every page (InputPreparation), the text at the rule's position page by page, the
/// ranges by the method, and the outputs written by one docsmith -batch run (more only where outputs
/// differ in whether an existing file may be replaced, or a name was taken meanwhile). An input that
/// changes while it is split, or whose layout misses pages, fails; its outputs are removed. One tool runs
/// at a time, and every step returns to the event loop, so the thread that runs the job stays
/// responsive. Reports by signals; knows no widget.
///
///     SplitJob job(request);
///     QSignalSpy done(&job, &SplitJob::finished);
///     job.start();
///     done.wait(30000);
class SplitJob : public QObject
{
    Q_OBJECT

public:
    explicit SplitJob(SplitRequest request, QObject *parent = nullptr);
    /// A tool still running is killed and waited for.
    ~SplitJob() override;

    const SplitRequest &request() const { return job; }

    /// Starts the first input from the event loop; nothing happens inside this call.
    void start();
    /// The answer to outputsExist(): Replace or Keep; the job goes on with it, and asks no more.
    void decideExisting(ExistingOutputs choice);
    /// Ends the job: the running tool is stopped (its partial output removed by the tool), the files
    /// written so far are kept, the input in work ends as stopped, then finished() follows.
    void stop();
    bool isRunning() const { return state != State::Idle; }

    /// The outcomes of the inputs finished so far, in input order.
    const QList<FileOutcome> &outcomes() const { return finishedInputs; }
    /// Every output path the job handed out, for a job that goes on after halted().
    const JobOutputPaths &claimedOutputs() const { return job.claimed; }

signals:
    void fileStarted(int input, const QString &path);
    /// Page `page` (from 1) of the input has been read; `text` is noTextMarker without text there.
    void pageAnalyzed(int input, int page, const QString &text);
    void rangeStarted(int input, const QString &outputPath);
    /// Just before docsmith starts to write `paths`, outputs of `input`: a caller that must find them
    /// again after a crash (the watch folder) records them here, connected directly.
    void outputsPlanned(int input, const QStringList &paths);
    void rangeWritten(int input, const QString &outputPath, bool ok, const QString &reason);
    void fileFinished(int input, const FileOutcome &outcome);
    /// With ExistingOutputs::Ask: outputs of `input` would replace `paths`, files of an earlier run.
    /// The job waits for decideExisting() or stop().
    void outputsExist(int input, const QStringList &paths);
    /// The output folder is gone: the input in work (if any) has failed, and the job stops before
    /// input `nextInput` (equal to the input count after the last one). No finished() follows.
    void halted(int nextInput);
    void finished();

private:
    enum class State { Idle, Preparing, Analyzing, Writing };

    void nextInput();
    void preparationDone();
    /// Makes the output subfolder and reads the pages' layouts.
    void startAnalysis();
    /// The input's outline, by docsmith -outline, before the pages of a split at its bookmarks.
    void readOutline();
    void startWriting();
    /// Reads the pages whose layouts the running extraction has brought, up to its first `pages`.
    void analyzeArrivedPages(int pages);
    void analyzeSomePages();
    /// How the pages are read by the job's rule and method, made once for the pages read at a time.
    struct PageReading;
    PageReading pageReading() const;
    /// Reads page nextPage's layout from `layouts` and takes the rule's text from it.
    void analyzeNextPage(const layout::LayoutStore *layouts, const PageReading &reading);
    void planOutputs();
    /// One docsmith -batch run over the next outputs still to write.
    void writeNextBatch();
    void readBatchLines();
    /// Removes what a docsmith that did not finish left in the batch's folders.
    void removeBatchTemporaries();
    /// What docsmith said of output `index`, checked against the file system, then reported.
    void reportOutput(int index, bool reportedOk, const QString &reason);
    void batchDone(const pdftools::ToolResult &result);
    /// The next free path of output `index`, by the rule's names.
    QString claimPath(int index);
    /// Makes the folders of `folder` below the output folder that are missing; why one cannot be made
    /// or used (a symbolic link is not followed), or an empty string.
    QString makeFolders(const QString &folder);
    /// Reads the rule's fields on the page `nextPage`, if it needs them; `items` are the page's parsed
    /// items, parsed here when a field needs them and they are null.
    void readFields(const QString &text, const QByteArray &bytes, std::optional<QList<Subtext>> &items);
    /// Ends the current input: ok when every output was written.
    void finishInput();
    void failInput(const QString &reason);
    /// True when the input is no longer the file the job started on (device, inode, size, time).
    bool inputChanged() const;
    /// Fails the input as changed and removes the outputs already written from it.
    void failChangedInput();
    void endJob();

    QString docsmith() const;
    /// docsmith's arguments that take the input's file key on ToolRun::secretDescriptor; none without a key.
    QStringList keyArguments() const;

    SplitRequest job;
    State state = State::Idle;
    int current = -1;
    FileOutcome outcome;
    FileIdentity inputIdentity;
    /// The input's file key from its preparation, handed to docsmith's runs; empty for a plain input.
    QByteArray fileKey;
    int nextPage = 1;
    // The writing of the current input's outputs, by their indexes.
    QList<FileIdentity> outputsBefore;
    QList<bool> replaceable;
    QList<int> pendingOutputs;
    QList<int> batchOutputs;
    QList<int> refusedOutputs;
    QSet<int> reportedOutputs;
    int batchReported = 0;
    int retryRounds = 0;
    QByteArray batchLines;
    /// The files in the inputs' subfolders when the job started: those a replacing job may replace.
    QHash<QString, FileIdentity> existingAtStart;
    /// The hash of the input's bytes when it started, checked again once its outputs are written.
    QByteArray inputHash;
    /// docsmith's temporaries in each folder of the current batch's outputs before it ran.
    QMap<QString, QSet<QString>> temporariesBefore;
    /// The folders whose files are in existingAtStart.
    QSet<QString> listedFolders;
    QList<FileOutcome> finishedInputs;
    InputPreparation preparation;
    /// The docsmith -batch run in work; null between runs.
    std::unique_ptr<pdftools::ToolRun> writer;
    /// The docsmith -outline run in work; null otherwise.
    std::unique_ptr<pdftools::ToolRun> outliner;
    QList<OutlineMark> outline;
    bool stopRequested = false;
    /// The current input's layouts, from its preparation; also the folder of the plan of its outputs.
    std::shared_ptr<QTemporaryDir> work;
    std::shared_ptr<const layout::LayoutStore> layouts;
    /// The folders this job made for the current input, in the order made; removed again when the
    /// input fails and they stay empty.
    QStringList madeFolders;
    /// Entry f holds, for page k, the text of the rule's field f on it: null where it was not read or
    /// has none. Fields are read on the pages that may start a document (and for page=any on the
    /// following ones until found), while the page is in memory for the key.
    QList<QStringList> fieldPageTexts;
    QList<bool> fieldFoundInRun;
    QString runStartText;
    /// Planned outputs of the current input wait for decideExisting().
    bool awaitingDecision = false;
};

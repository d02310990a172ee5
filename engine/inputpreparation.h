#pragma once

#include "engine/fileidentity.h"
#include "engine/layoutcache.h"
#include "engine/splitrequest.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <utility>

class QTemporaryDir;

namespace layout {
class LayoutStore;
} // namespace layout

namespace pdftools {
class ToolRun;
struct ToolResult;
} // namespace pdftools

/// What an input preparation reads and how.
struct PreparationRequest
{
    QString path;
    ToolPaths tools;
    /// The first pages to extract, up to this many; 0 for every page.
    int maxPages = 0;
    /// The layouts are begun beside the count instead of after it: faster on a long file, but an
    /// input replaced in between is not noticed.
    bool layoutsBesideCount = false;
    /// OCR for the extraction: "never", "auto" or "always", with Tesseract's languages and the area to read.
    QString ocr = QStringLiteral("never");
    QString ocrLanguages;
    QRect ocrArea;
    /// More options for pagescope: "-barcodes", "-barcode-area X,Y,W,H", "-blank", "-blank-threshold P".
    QStringList scanOptions;
    /// False: the pages are counted only, no layout is extracted (a split that reads no page).
    bool extractLayouts = true;
    /// Pages without a layout are named with the tool's first error line: "page 2 could not be read (…)".
    bool missingPagesSayWhy = false;
    /// Layouts of earlier jobs to reuse, and to keep these in; none when null.
    std::shared_ptr<LayoutCache> layouts;
    /// The name of the temporary folder of the layouts, under pdftools::temporaryFolder(): "job-XXXXXX".
    QString folderTemplate = QStringLiteral("input-XXXXXX");
};

/// A prepared input, or why it could not be prepared.
struct PreparedInput
{
    bool ok = false;
    /// Why not, in words a user can act on; empty when ok or stopped.
    QString reason;
    bool stopped = false;
    /// The file's page count; -1 until it is counted.
    int pageCount = -1;
    /// The pages whose layouts were extracted: the first ones, up to the request's maxPages.
    int pages = 0;
    /// The file as it was when the preparation began.
    FileIdentity identity;
    /// The folder that holds the layouts' file, and the layouts: page k's is layouts->layout(k).
    std::shared_ptr<QTemporaryDir> folder;
    std::shared_ptr<const layout::LayoutStore> layouts;
    /// The layouts came from the request's cache.
    bool reused = false;
    /// An encrypted input's file key in hex, as the count derived it, for docsmith's later runs
    /// (pdftools::ToolRun::handSecret); empty for a plain input. Held in memory only.
    QByteArray fileKey;
};

/// Makes one input ready to be read page by page, without a window: checks that the path is a regular
/// file, counts its pages (docsmith), extracts the layouts of its pages (one pagescope run that streams
/// them into one file, no images) and checks that every page to read has one. Reports by signals;
/// knows no widget. An encrypted input's key is derived once, by the count, which hands it over
/// (PreparedInput::fileKey) and, for a short input, a copy without encryption in the private folder
/// for the extraction after it: poppler would derive the key again, at a cost above the copy's.
class InputPreparation : public QObject
{
    Q_OBJECT

public:
    explicit InputPreparation(QObject *parent = nullptr);
    /// Tools still running are killed and waited for.
    ~InputPreparation() override;

    /// Begins a preparation in place of one still running. A file that fails a check finishes from
    /// inside this call.
    void start(const PreparationRequest &request);
    /// The running tools are stopped; finished() follows with `stopped`.
    void stop();
    bool isRunning() const { return running; }

    const PreparedInput &result() const { return prepared; }
    /// The result, moved out: the preparation holds the layouts' folder no longer.
    PreparedInput takeResult() { return std::exchange(prepared, PreparedInput()); }
    /// The pages whose layouts the running extraction has written so far.
    int pagesExtracted() const;
    /// The layouts of the running extraction so far, in page order; null when none runs.
    const layout::LayoutStore *runningLayouts() const { return extractor ? store.get() : nullptr; }

signals:
    /// The pages are counted: `pageCount` in the file, `pages` of them to extract.
    void counted(int pageCount, int pages);
    /// The running extraction has brought its first `pages` pages; runningLayouts() has them.
    void layoutsRead(int pages);
    void finished();

private:
    void startCount();
    void countDone(const pdftools::ToolResult &run);
    /// The extraction's time limit for `pages` pages: a base plus a share per page.
    int extractionLimit(int pages) const;
    /// Pages 1 to `lastPage` (0: to the end) into a name of their own.
    void startExtraction(int lastPage);
    /// Takes what the tool has written into the layouts.
    void readLayouts();
    void extractionDone(const pdftools::ToolResult &run);
    /// Once the count and the extraction are over: what the tool did, and every page there.
    void judgeExtraction();
    void finish(const QString &reason);
    /// The options of the extraction besides its pages and paths.
    QStringList extractionOptions() const;
    /// Where the count writes a short encrypted input without its encryption.
    QString plainCopyPath() const;

    PreparationRequest job;
    PreparedInput prepared;
    bool running = false;
    bool stopRequested = false;
    bool isCounted = false;
    int extractionRun = 0;
    /// The running extraction reads the count's copy of the input (plainCopyPath()).
    bool extractsCopy = false;
    std::unique_ptr<pdftools::ToolRun> counter;
    std::unique_ptr<pdftools::ToolRun> extractor;
    std::unique_ptr<pdftools::ToolResult> extraction;
    /// The layouts of the running extraction.
    std::shared_ptr<layout::LayoutStore> store;
};

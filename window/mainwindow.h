#pragma once

#include "aboutdialog/aboutdialog.h"
#include "engine/outputname.h"
#include "engine/splitrequest.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class SplitJob;
class QTableWidgetItem;
class QTimer;
class Rules;
namespace pdftools {
class ToolRun;
struct ToolResult;
} // namespace pdftools
namespace Ui {
class process;
}

/// The main window: the batch of input PDFs, the rule and method choosers, the output folder, the
/// progress pane, and the state of the page-count queue and of the split job.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Lists `paths` and counts their pages, as a drop of those files would.
    void addFiles(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public slots:
    /// Split, or during a job, Stop.
    void convertbegin();
    /// Preview: a dry run over the listed files, shown in the Preview dialog; during one, Stop.
    void setpreview();
    /// Opens the output folder in the desktop's file manager.
    void setopenoutput();
    /// Opens the rule editor on the selected row's file (the first row's when none is selected) and
    /// puts the rule it saves on show.
    void openRuleEditor();
    void setopenfile();
    void setremove();
    void setopenselected();
    void setremoveall();
    void setoutputfile();
    void setabout();
    void setabout1();
    void getpdfpage();
    void setrowup();
    void setrowdown();
    /// The rule chooser's context menu (rulechooser.cpp): rename and delete the rule on show.
    void setrenamerule();
    void setdeleterule();

private:
    /// The section labels and the toolbar in colours of the palette; the window's picture only
    /// under a light one.
    void applyPanelColours();
    /// Widths of the toolbar buttons and the choosers' labels from their texts in the current font.
    void fitControlsToTheirTexts();
    void setupFileColumns();
    /// Open-folder is enabled exactly when the output folder field names a folder.
    void updateOpenFolderButton();
    void setupRuleChooser();
    /// The methods after the three of the form, and beside the chooser what the chosen one needs:
    /// the separator kind and its pattern, the bookmark level, the pages per document.
    void setupMethodChooser();
    /// Shows the options of the chosen method only.
    void showMethodOptions();
    /// The options the chosen method is split with.
    DocumentBreaks chosenBreaks() const;
    /// The widgets beside the method chooser, locked with it during a job.
    QList<QWidget *> methodOptionWidgets() const;
    /// Lists the saved rules in their kept order, `current` on show (else the first).
    void fillRuleChooser(const QString &current);
    /// Locks the seven list and job buttons and the table's context menu (drops are refused while
    /// openfileButton is disabled). A split job also locks the choosers and the output folder.
    void setControlsLocked(bool locked, bool splitJob = false);
    /// Appends one line to the progress pane as plain text; during a job at the next repaint tick.
    void appendProgress(const QString &line);
    /// Puts the lines held back during a job into the pane.
    void flushProgress();
    QStringList pendingLines;
    /// What the window knows of a listed file, kept by the id its row carries (FileTableItem::rowIdRole).
    struct FileRow
    {
        QString path;
        /// -1 while not counted, or when the count failed.
        int pageCount = -1;
    };
    QHash<qulonglong, FileRow> fileRows;
    /// The file of table row `row` as listed; an empty FileRow for a row without one.
    FileRow fileRowAt(int row) const;
    /// Shows `count` in the row's Page cell (sorted by value when it is a number) and keeps it as the
    /// row's page count; a count that is no number keeps none.
    void showPageCount(int row, const QString &count);
    /// Drops what the window keeps of row `row`, before the row is removed.
    void forgetRow(int row);
    /// Adds a row for `path` at the end of the table and queues it for the page count.
    void addFileRow(const QString &path);
    /// The common end of both adds: select row 0, lock, start the queue.
    void handOverToPageCount();

    std::unique_ptr<Ui::process> ui;
    QComboBox *separatorKind = nullptr;
    QLineEdit *separatorPattern = nullptr;
    QCheckBox *keepSeparators = nullptr;
    QSpinBox *bookmarkLevel = nullptr;
    QSpinBox *everyPages = nullptr;
    AboutDialog aboutDialog;
    Rules *ruleEditor = nullptr;
    QList<QAction *> tableActions;

    // Page-count queue.
    QStringList addedFiles;
    QStringList addedRows;
    int addedIndex = 0;
    std::unique_ptr<pdftools::ToolRun> countRun;
    /// Shows the page count docsmith wrote for the file at the head of the queue, or why there is none.
    void pageCountDone(const pdftools::ToolResult &result);
    /// For each entry of addedFiles, the id its row carries (FileTableItem::rowIdRole): a header
    /// sort may have moved the row away from the number in addedRows.
    QList<qulonglong> addedRowIds;
    qulonglong nextRowId = 1;
    /// docsmith could not be started; the progress pane says so once per queue.
    bool countToolFailureReported = false;
    /// The row that carries `id` now, trying `expectedRow` first; -1 when it is gone.
    int rowOfId(qulonglong id, int expectedRow) const;

    // Split job: the engine runs it; the window shows what it reports.
    /// The rows finished in the current job; the engine's input i is row i.
    int fileIndex = 0;
    QPointer<SplitJob> job;
    /// The job is a preview's dry run: no pane lines, its outcomes go to the preview dialog.
    bool jobIsPreview = false;
    /// Between "Conversion Start:" and "Conversion Finished." (or "Conversion Stopped."): the window is locked.
    bool jobRunning = false;
    /// The outcome of the row finished last, written to its row when the next one starts or the job ends.
    bool resultPending = false;
    FileOutcome lastOutcome;
    QList<FileOutcome> previewOutcomes;
    /// Layouts a preview extracted, for the split that follows it.
    std::shared_ptr<LayoutCache> layouts;
    int writtenOutputs = 0;
    int failedInputs = 0;
    /// Inputs of the job that came to their end, failed ones included; a stopped one is not.
    int finishedInputs = 0;
    int inputCount = 0;
    int progressBase = 0;
    int fileProgress = 0;
    int fileShare = 0;
    /// The request of a split or a preview from the window, after the checks a user must pass (files,
    /// a usable rule, an output folder that exists or is created, and can be written); none when one fails.
    std::optional<SplitRequest> jobRequest(bool dryRun);
    /// For a dry run (`dryRun`), a folder that does not exist yet is taken as it is: nothing is made or written.
    bool usableOutputFolder(bool dryRun);
    void startJob(SplitRequest request);
    void advanceProgress(int steps);
    /// Sets the bar to the steps done so far.
    void showProgress();
    void askAboutEarlierOutputs(int input, const QStringList &paths);
    void showPreview();
    /// Writes the pending result into its row's Result cell, with the reason as its tooltip.
    void writePendingResult();
    void showFileFinished(int input, const FileOutcome &outcome);
    /// Writes the last result and the summary, then "Conversion Finished." or, for a job that was
    /// `stopped` before its end, "Conversion Stopped.", and unlocks the window.
    void endJob(bool stopped);
    /// Ends a running job's lock.
    void leaveJob();
    /// While `hold`, the progress pane is repainted from paneRefresh instead of after every line.
    void holdPaneRepaints(bool hold);
    QTimer *paneRefresh = nullptr;
    /// paneRefresh's ticks in this job: every fifth repaints.
    int paneTicks = 0;
};

#pragma once

#include "aboutdialog/aboutdialog.h"
#include "engine/outputname.h"
#include "engine/splitrequest.h"
#include "layout/subtext.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QProcess;
class SplitJob;
class QTableWidgetItem;
class QTimer;
class Rules;
namespace Ui {
class process;
}

/// The main window: the batch of input PDFs, the rule and method choosers, the output folder, the
/// progress pane, and the state of the page-count queue and of the split job.
class Process : public QWidget
{
    Q_OBJECT

public:
    explicit Process(QWidget *parent = nullptr);
    ~Process() override;

    /// Lists `paths` and counts their pages, as a drop of those files would.
    void addFiles(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public slots:
    void convertbegin();
    void enteroption();
    void setopenfile();
    void setremove();
    void setopenselected();
    void setremoveall();
    void setoutputfile();
    void setabout();
    void setabout1();
    void getpdfpage();
    /// Builds the job's request from the window, every row, and starts the engine on it.
    QStringList splitPage();
    Subtext getSubtextInfo(const QString &sRow);
    int getpos(const QString &sPos, const QString &sRow);
    QString gettext(const QString &sRow);
    void setrowup();
    void setrowdown();
    void setpdfpage();

private:
    /// Locks the seven list and job buttons and the table's context menu (drops are refused while
    /// openfileButton is disabled). A split job also locks the choosers and the output folder.
    void setControlsLocked(bool locked, bool splitJob = false);
    /// Appends one line to the progress pane as plain text; during a job at the next repaint tick.
    void appendProgress(const QString &line);
    /// Puts the lines held back during a job into the pane.
    void flushProgress();
    QStringList pendingLines;
    /// Adds a row for `path` at the end of the table and queues it for the page count.
    void addFileRow(const QString &path);
    /// The common end of both adds: select row 0, lock, start the queue.
    void handOverToPageCount();

    std::unique_ptr<Ui::process> ui;
    AboutDialog aboutDialog;
    Rules *ruleEditor = nullptr;
    QList<QAction *> tableActions;

    // Page-count queue.
    QStringList addedFiles;
    QStringList addedRows;
    int addedIndex = 0;
    QPointer<QProcess> countProcess;
    /// For each entry of addedFiles, the id its row carries (FileTableItem::rowIdRole): a header
    /// sort may have moved the row away from the number in addedRows.
    QList<qulonglong> addedRowIds;
    qulonglong nextRowId = 1;
    /// The latest docsmith run could not be started; the progress pane says so once per queue.
    bool countToolFailed = false;
    bool countToolFailureReported = false;
    /// The row that carries `id` now, trying `expectedRow` first; -1 when it is gone.
    int rowOfId(qulonglong id, int expectedRow) const;

    // Split job: the engine runs it; the window shows what it reports.
    /// The rows finished in the current job; the engine's input i is row i.
    int fileIndex = 0;
    QPointer<SplitJob> job;
    /// Between "Conversion Start:" and "Conversion Finished." (or "Conversion Stopped."): the window is locked.
    bool jobRunning = false;
    /// The outcome of the row finished last, written to its row when the next one starts or the job ends.
    bool resultPending = false;
    FileOutcome lastOutcome;
    /// The text of a cell of the file table; empty for a cell without an item.
    QString jobCellText(int row, int column) const;
    /// Writes the pending result into its row's Result cell, with the reason as its tooltip.
    void writePendingResult();
    void showFileFinished(int input, const FileOutcome &outcome);
    /// Writes the last result, appends `lastLine` and unlocks the window.
    void endJob(const QString &lastLine);
    /// Ends a running job's lock.
    void leaveJob();
    /// While `hold`, the progress pane is repainted from paneRefresh instead of after every line.
    void holdPaneRepaints(bool hold);
    QTimer *paneRefresh = nullptr;
};

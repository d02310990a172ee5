#pragma once

#include "aboutdialog/aboutdialog.h"
#include "layout/subtext.h"
#include "process/outputname.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QAction;
class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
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
    QStringList splitPage();
    void getAlltheText();
    void gethtm();
    void getTextPosition(const QString &sxml);
    Subtext getSubtextInfo(const QString &sRow);
    int getpos(const QString &sPos, const QString &sRow);
    QString gettext(const QString &sRow);
    void splitpdffile();
    void setlink();
    void setrowup();
    void setrowdown();
    void setpdfpage();
    /// The rule chooser's context menu (rulechooser.cpp): rename and delete the rule on show.
    void setrenamerule();
    void setdeleterule();

private:
    void setupRuleChooser();
    /// Lists the saved rules in their kept order, `current` on show (else the first).
    void fillRuleChooser(const QString &current);
    /// Locks the seven list and job buttons and the table's context menu (drops are refused while
    /// openfileButton is disabled). A split job also locks the choosers and the output folder.
    void setControlsLocked(bool locked, bool splitJob = false);
    /// Appends one line to the progress pane as plain text.
    void appendProgress(const QString &line);
    /// Adds a row for `path` at the end of the table and queues it for the page count.
    void addFileRow(const QString &path);
    /// The common end of both adds: select row 0, lock, start the queue.
    void handOverToPageCount();

    std::unique_ptr<Ui::process> ui;
    AboutDialog aboutDialog;
    Rules *ruleEditor = nullptr;
    QNetworkAccessManager *layoutReader = nullptr;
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

    // Split job.
    int fileIndex = 0;
    int ruleXpos = 0;
    int ruleYpos = 0;
    int pageNo = 1;
    int pageCount = 1;
    QStringList pageTexts;
    QStringList rangeList;
    QStringList rangeTexts;
    int rangeIndex = 0;
    QString lastOutputFile;
    QPointer<QNetworkReply> layoutReply;
    QPointer<QProcess> jobProcess;
    /// Between the first row's start and "Conversion Finished." or a stop; the window is locked.
    bool jobRunning = false;
    /// A range of the current file was not written by this job, or a tool could not be started.
    bool fileFailed = false;
    /// The result of the file finished last, written to its row by the next convertbegin.
    bool lastFileSucceeded = false;
    JobOutputPaths outputPaths;
    /// The text of a cell of the file table; empty for a cell without an item.
    QString jobCellText(int row, int column) const;
    /// Ends a running job's lock; the job state stays, so a stopped job goes on at the next press.
    void leaveJob();
    /// While `hold`, the progress pane is repainted from paneRefresh instead of after every line.
    void holdPaneRepaints(bool hold);
    QTimer *paneRefresh = nullptr;
};

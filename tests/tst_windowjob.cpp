/*
 * Drives the PDF splitting window the way a user does, with dropped files, typed folders and
 * pressed buttons, and then reads the files left on disk to see what was written. A typical test
 * writes small PDFs whose pages carry numbered labels, saves a rule at the spot where a known text
 * sits, opens a window, drops the files and runs a split. It then compares the result column, the
 * lines of the text pane and the labels in the output files. The rule has to be saved before the
 * window is made, because the window's chooser is filled from the settings. Tests share a
 * temporary folder and an output folder below it, both made anew for each test and each data row.
 * Modal boxes block the click that raises them, so whatever answers a box is set up before that
 * click.
 */
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "fixtures.h"
#include "layout/layoutparser.h"
#include "outlinepdf.h"
#include "outputcheck.h"
#include "pdftools/pdftools.h"
#include "scanpdf.h"
#include "window/mainwindow.h"
#include "window/previewrows.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// How a rule sits in setting.ini, written out as a file of an earlier release would have it.
QString markerKey(const QString &name)
{
    return QStringLiteral("tamsel/") + name;
}

// A rule is spread over two places: a marker under "tamsel/" and its fields under the rule's own
// name. For a rule named Invoice, markerKey gives "tamsel/Invoice" and this gives "Invoice/xpos"
// for the field xpos.
QString fieldKey(const QString &name, const char *field)
{
    return name + QLatin1Char('/') + QLatin1String(field);
}

// Milliseconds, so two minutes. It is an upper bound and not a delay: the waiting macros go on as
// soon as their condition holds, and only a job that hangs uses up the whole time.
const int jobTimeout = 120000;

// Page k of a fixture shows "<prefix> k" at one place and its text at the rule's place, so an output
// file tells by its labels which pages of which input it holds.
bool writeQPdfWriterPdf(
    const QString &path, const QStringList &texts, const QString &prefix = QStringLiteral("Page"), qreal textSize = 12)
{
    QList<fixtures::Page> pages;
    for (int i = 0; i < texts.size(); ++i) {
        fixtures::Page page;
        // Labels count from 1 while the list counts from 0, so texts.at(0) lands on the page
        // labelled "Page 1". The label sits apart from the rule's place and so does not become
        // part of the text that a rule reads.
        page.items.append({ prefix + QStringLiteral(" %1").arg(i + 1), 72, 100 });
        // An empty text leaves the page with its label alone. Tests use such pages for the case in
        // which the rule finds nothing at its place.
        if (!texts.at(i).isEmpty())
            page.items.append({ texts.at(i), 30, 300, textSize });
        pages.append(page);
    }
    return fixtures::writePdf(path, pages);
}

using fixtures::filesBelow;
using fixtures::labelsOf;
using fixtures::pageCountOf;
using fixtures::positionOf;

// Writes a complete, valid rule, with the numbers stored as strings and a size of 10 by 10. Call
// it before openWindow, or the window's chooser will not list the rule. The QSettings object goes
// out of scope at the end, which writes out pending changes.
void saveRule(const QString &name, QPoint position)
{
    QSettings settings = openSettings();
    settings.setValue(markerKey(name), QStringLiteral("1"));
    settings.setValue(fieldKey(name, "xpos"), QString::number(position.x()));
    settings.setValue(fieldKey(name, "ypos"), QString::number(position.y()));
    settings.setValue(fieldKey(name, "wid"), QStringLiteral("10"));
    settings.setValue(fieldKey(name, "hei"), QStringLiteral("10"));
}

// The tools this process started and has not reaped yet.
QStringList childTools()
{
    // Reads /proc, so it works on Linux only. A child that has exited but has not been waited for
    // still has its entry there, so an empty list means that the tools have ended and have also
    // been reaped.
    QStringList tools;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Many entries of /proc are not processes, and a process may end between the listing and
        // this open. Both cases are skipped and do not count as errors.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // pid (comm) state ppid ...
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // The name in brackets may itself contain spaces or brackets, hence the search for the
        // last closing one. Skipping two characters passes ") ", so for "42 (pagescope) S 17 ..."
        // field 0 is "S" and field 1 is the parent's id, 17.
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        const QString comm = line.mid(line.indexOf(QLatin1Char('(')) + 1, close - line.indexOf(QLatin1Char('(')) - 1);
        // Only direct children count. A process started by one of the tools has that tool as its
        // parent and is left out.
        if (fields.value(1) == self && (comm == QLatin1String("pagescope") || comm == QLatin1String("docsmith")))
            tools.append(comm);
    }
    return tools;
}

// Closes the next modal box once it shows, and keeps its title and text.
struct ModalBoxCloser
{
    QString title;
    QString text;
    int seen = 0;
    /// The button to press, by its text; none accepts the box.
    QString answer;
    // Stops the polling when the closer goes.
    QObject guard;

    // Looks every 10 ms and sets itself up again until a message box is the active modal widget.
    // It handles one box and then rests, so each further box needs another call. Call it before
    // the click that raises the box: that click does not return while the box is open, and this
    // timer runs in the box's own event loop.
    void arm()
    {
        // The lambda uses this object's members. With guard as the context, a pending shot is
        // dropped when the closer goes out of scope and cannot touch a dead object.
        QTimer::singleShot(10, &guard, [this] {
            // Another kind of modal window, such as the preview dialog, fails this cast and is
            // left alone, so the closer can be armed while that dialog is still open and waits for
            // the box after it.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                arm();
                return;
            }
            // Title and text are copied before a button is pressed, since the box may not outlive
            // the press.
            title = box->windowTitle();
            text = box->text();
            ++seen;
            for (QAbstractButton *button : box->buttons()) {
                // The comparison is exact and includes the mnemonic sign, so an answer has to read
                // "&No" and not "No". If no button carries the text, the loop ends and the box is
                // accepted as if no answer had been set.
                if (!answer.isEmpty() && button->text() == answer) {
                    button->click();
                    return;
                }
            }
            box->accept();
        });
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration, and a slot ending in
// _data supplies the rows for the test of the same name. The check macros return only from the
// function they stand in. A failed check inside a helper such as drop therefore does not end the
// test, which is why tests ask currentTestFailed() after calling it.
class TstWindowJob : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, while init and cleanup run around each test and around each
    // row of a test with data.
    void initTestCase();
    void init();
    void cleanup();

    void splitsByEachMethod_data();
    void splitsByEachMethod();
    void splitsWithoutARuleByTheNewMethods_data();
    void splitsWithoutARuleByTheNewMethods();
    void refusesToStartWithoutInputOrFolder();
    void badInputEndsWithAnHonestResult();
    void awkwardTextsAndRepeatedJobs();
    void unwritableOutputFailsItsFiles();
    void vanishedOutputFolderStopsTheJob();
    void damagedRuleIsRefused_data();
    void damagedRuleIsRefused();
    void closingTheWindowEndsTheRunningTool();
    void aToolThatCannotStartFailsItsFile();
    void previewShowsWhatTheSplitWrites_data();
    void previewShowsWhatTheSplitWrites();
    void inputChangedSinceThePreviewIsNotSplitUnasked_data();
    void inputChangedSinceThePreviewIsNotSplitUnasked();
    void layoutsLostSinceThePreviewAreExtractedAgain();
    void stopEndsTheJobAndKeepsWhatWasWritten();
    void summaries_data();
    void summaries();
    void previewMakesNoFolder();
    void scannedDocumentsSplitByOcr();
    void commandLineWritesWhatTheWindowWrites_data();
    void commandLineWritesWhatTheWindowWrites();

private:
    // The window under test with the widgets that the tests use most, looked up once by
    // openWindow.
    struct Window
    {
        // Owns the window. The pointers below are children of it and die with it, so after
        // process.reset() none of them may be used.
        std::unique_ptr<MainWindow> process;
        QTableWidget *table = nullptr;
        QPushButton *run = nullptr;
        QComboBox *rule = nullptr;
        QComboBox *method = nullptr;
        QLineEdit *folder = nullptr;
        QTextEdit *pane = nullptr;
    };

    /// A window made after the settings file has been written, so its rule chooser lists the rules.
    void openWindow(Window &window);
    /// Drops `paths` on the window as a file manager would and waits for their page counts.
    void drop(Window &window, const QStringList &paths);
    void typeOutputFolder(Window &window, const QString &folder);
    /// Presses Split and waits for "Conversion Finished.".
    void split(Window &window);
    /// Calls `started` with the first job of the window other than `earlier`, from the event loop.
    void whenNextJobStarts(Window &window, SplitJob *earlier, std::function<void(SplitJob *)> started);
    QStringList paneLines(const Window &window) const;
    /// The pane's lines from the last "Conversion Start:" on.
    QStringList lastJobLines(const Window &window) const;
    // Column 1 holds an input's page count and column 3 its result. A cell without an item reads
    // as an empty string, which is how tests see that a row has had no result yet.
    QString cell(const Window &window, int row, int column) const;
    QString result(const Window &window, int row) const { return cell(window, row, 3); }

    // The folder of the current test. It is also the working directory while the test runs, and
    // its content is deleted when the pointer is reset.
    std::unique_ptr<QTemporaryDir> work;
    // The existing output folder below work. Tests for missing folders name another path instead.
    QString out;
};

void TstWindowJob::initTestCase()
{
    // Makes QStandardPaths answer with locations set aside for tests, so that paths taken from it
    // do not lead to the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // A failure here keeps Qt Test from running any test, so a missing tool shows up as one clear
    // failure and not as a row of jobs that fail for the same reason.
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("pagescope"))).isExecutable());
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("docsmith"))).isExecutable());
}

void TstWindowJob::init()
{
    // A new folder each time keeps outputs and inputs of one test or row out of the next. Tests
    // compare the full list of files below the output folder, so a single leftover would fail
    // them.
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    QVERIFY(QDir::setCurrent(work->path()));
    // The space in the name is deliberate: it sends a path with a space through each job that
    // writes here, and through the pane lines that name the files.
    out = work->filePath(QStringLiteral("out put"));
    QVERIFY(QDir().mkpath(out));
}

void TstWindowJob::cleanup()
{
    // Steps out of the test's folder first, so that the process does not keep a deleted directory
    // as its working directory.
    QDir::setCurrent(QDir::tempPath());
    work.reset();
}

// Makes and shows a window and fills in the widget pointers. The object names used here and in the
// tests tie the tests to the window's form: renaming a widget there makes a lookup return null.
void TstWindowJob::openWindow(Window &window)
{
    window.process = std::make_unique<MainWindow>();
    MainWindow *process = window.process.get();
    window.table = process->findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    window.run = process->findChild<QPushButton *>(QStringLiteral("runButton"));
    window.rule = process->findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    window.method = process->findChild<QComboBox *>(QStringLiteral("comboBox_method"));
    window.folder = process->findChild<QLineEdit *>(QStringLiteral("outputfolderEdit"));
    window.pane = process->findChild<QTextEdit *>(QStringLiteral("textEdit_process"));
    QVERIFY(window.table && window.run && window.rule && window.method && window.folder && window.pane);
    process->show();
    // Clicks, key presses and the visibility checks need a window that is really on screen, so the
    // tests go on only after it has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(process));
}

// Sends the two events of a drag and drop straight to the window, without a real drag. The enter
// event comes first and has to be accepted, as a window that refuses it would get no drop from a
// file manager.
void TstWindowJob::drop(Window &window, const QStringList &paths)
{
    const int rowsBefore = window.table->rowCount();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.process.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.process.get(), &dropped);
    // The rows have to be there as soon as the drop event returns. Their page counts come later,
    // and the wait below takes the Split button becoming enabled as the sign that counting is
    // over.
    QCOMPARE(window.table->rowCount(), rowsBefore + paths.size());
    QTRY_VERIFY_WITH_TIMEOUT(window.run->isEnabled(), jobTimeout);
}

// Types the path key by key, so the field reports edits as it does for a user, which setText would
// not do. An empty path types nothing and leaves the field cleared, and that is how a test gets an
// empty folder field.
void TstWindowJob::typeOutputFolder(Window &window, const QString &folder)
{
    window.folder->clear();
    QTest::keyClicks(window.folder, folder);
    QCOMPARE(window.folder->text(), folder);
}

// For jobs that are expected to run to their end. A job that is stopped closes with "Conversion
// Stopped." instead, so waiting here for such a job would use up the whole timeout.
void TstWindowJob::split(Window &window)
{
    QTest::mouseClick(window.run, Qt::LeftButton);
    // After an earlier job the pane already ends with this very line. The wait works for a second
    // job because the click has put the new job's first lines into the pane before it returns; if
    // those lines came later, the old ending would satisfy the wait at once.
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
}

void TstWindowJob::whenNextJobStarts(Window &window, SplitJob *earlier, std::function<void(SplitJob *)> started)
{
    // Every turn of the event loop: the job's first signal needs a tool run, many turns later.
    auto *poll = new QTimer(window.process.get());
    poll->setInterval(0);
    // The lambda runs after this function has returned, so it holds copies of what it needs. The
    // raw window pointer is valid whenever it runs, because the timer is a child of the window and
    // goes with it.
    connect(poll, &QTimer::timeout, poll, [poll, earlier, started, process = window.process.get()] {
        // Jobs are found as children of the window. The job passed as earlier is told apart by its
        // address, so a preview's job that has not been deleted yet is not taken for the split's.
        for (SplitJob *job : process->findChildren<SplitJob *>()) {
            if (job != earlier) {
                // The timer is stopped before the callback, so started runs once. deleteLater is
                // needed since this code is the timer's own slot: deleting it directly would
                // destroy the lambda while it runs.
                poll->stop();
                poll->deleteLater();
                started(job);
                return;
            }
        }
    });
    poll->start();
}

QStringList TstWindowJob::paneLines(const Window &window) const
{
    // Splitting an empty text still gives one empty string, so constLast() on the result is valid
    // even for a pane without any lines.
    return window.pane->toPlainText().split(QLatin1Char('\n'));
}

QStringList TstWindowJob::lastJobLines(const Window &window) const
{
    const QStringList lines = paneLines(window);
    // With no job in the pane the search gives -1, and mid then returns all lines. With several
    // jobs only the last one's lines are left, so checks on a second job do not see those of the
    // first.
    return lines.mid(lines.lastIndexOf(QStringLiteral("Conversion Start:")));
}

QString TstWindowJob::cell(const Window &window, int row, int column) const
{
    const QTableWidgetItem *item = window.table->item(row, column);
    return item ? item->text() : QString();
}

void TstWindowJob::splitsByEachMethod_data()
{
    QTest::addColumn<bool>("drawnByQt");
    // The index in the method chooser, which counts from 0 while the row names and the chooser's
    // texts count from 1. "method 1" is therefore index 0.
    QTest::addColumn<int>("method");
    // One entry per output file, in range order: "file name|labels of its pages".
    QTest::addColumn<QStringList>("outputs");

    // For the texts North, North, South, South, North, West, South a new document starts where the
    // text differs from the page before. North comes back on page 5 and gets a document of its
    // own, which makes five documents out of seven pages.
    const QStringList byChange = { "1 North invoices 1-2.pdf|1 2", "2 South invoices 3-4.pdf|3 4",
        "3 North invoices 5.pdf|5", "4 West invoices 6.pdf|6", "5 South invoices 7.pdf|7" };
    // Here each page with text starts a document, even when it repeats the text before it. Seven
    // pages with text give seven files.
    const QStringList byText = { "1 North invoices 1.pdf|1", "2 North invoices 2.pdf|2", "3 South invoices 3.pdf|3",
        "4 South invoices 4.pdf|4", "5 North invoices 5.pdf|5", "6 West invoices 6.pdf|6", "7 South invoices 7.pdf|7" };
    // Pages with the same text go into one file wherever they stand, ordered by first appearance:
    // North has pages 1, 2 and 5. Since such pages need not be neighbours, these names carry no
    // page range.
    const QStringList grouped = { "1 North invoices.pdf|1 2 5", "2 South invoices.pdf|3 4 7", "3 West invoices.pdf|6" };
    // The same expectations hold for PDFs from two producers, so the outputs may not depend on how
    // a file was written.
    for (const bool qt : { true, false }) {
        const char *producer = qt ? "QPdfWriter" : "qpdf";
        QTest::addRow("method 1 on a PDF from %s", producer) << qt << 0 << byChange;
        QTest::addRow("method 2 on a PDF from %s", producer) << qt << 1 << byText;
        QTest::addRow("method 3 on a PDF from %s", producer) << qt << 2 << grouped;
    }
}

void TstWindowJob::splitsByEachMethod()
{
    QFETCH(bool, drawnByQt);
    QFETCH(int, method);
    QFETCH(QStringList, outputs);

    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    const QStringList texts = { "North", "North", "South", "South", "North", "West", "South" };
    QVERIFY(drawnByQt ? writeQPdfWriterPdf(pdf, texts) : fixtures::writeTextPerPage(pdf, texts));
    // The place is looked up in the file just written and not given as a constant, because the two
    // ways of writing the PDF need not put the text at the same coordinates.
    const QPoint position = positionOf(pdf, QStringLiteral("North"));
    QVERIFY(position.x() > 0 && position.y() > 0);
    saveRule(QStringLiteral("Invoice"), position);

    Window window;
    openWindow(window);
    // Shows that the rule saved above reached the new window's chooser and is the current one
    // without being picked.
    QCOMPARE(window.rule->currentText(), QStringLiteral("Invoice"));
    drop(window, { pdf });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(cell(window, 0, 1), QStringLiteral("7"));
    typeOutputFolder(window, out);
    window.method->setCurrentIndex(method);

    // The button is pressed directly and not through split(), since the checks that follow are
    // about the window during the job. Nothing between here and the wait runs the event loop, so
    // the job cannot end while they are made.
    QTest::mouseClick(window.run, Qt::LeftButton);
    // The job holds the window: no second job, no other rule, method or folder, no new rows; Split
    // reads Stop, and a bar shows how far the job is.
    for (const char *name :
        { "previewButton", "openfileButton", "removeButton", "removeallButton", "pushButton_up", "pushButton_down",
            "pushButton_option", "outputButton", "comboBox_rule", "comboBox_method", "outputfolderEdit" }) {
        const QWidget *control = window.process->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(control && !control->isEnabled(), name);
    }
    QVERIFY(window.run->isEnabled());
    QCOMPARE(window.run->text(), QStringLiteral("Stop"));
    auto *bar = window.process->findChild<QProgressBar *>(QStringLiteral("progressBar_job"));
    QVERIFY(bar && bar->isVisible());
    // The table's menu is the other way to its actions, next to the buttons. It has to be closed
    // during the job and open again afterwards.
    QCOMPARE(window.table->contextMenuPolicy(), Qt::NoContextMenu);
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(pdf) });
    // The same event that drop() sends, with the opposite outcome: during a job the window must
    // refuse it, or rows would be added to a table that the job is working on.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.process.get(), &enter);
    QVERIFY(!enter.isAccepted());

    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
    QVERIFY(window.run->isEnabled());
    // With updates left off the pane would hold the right text but not paint it, and comparing the
    // text would not show that.
    QVERIFY(window.pane->updatesEnabled());
    QVERIFY(window.rule->isEnabled() && window.method->isEnabled() && window.folder->isEnabled());
    QCOMPARE(window.table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));

    // The complete log of the job, in order: start line, input path, one line per page, one per
    // output, summary, end line. For method 1 that is 1 + 1 + 7 + 5 + 1 + 1 = 16 lines. All pages
    // are read before the first file is generated.
    QStringList expectedLines { "Conversion Start:", pdf };
    for (int page = 1; page <= texts.size(); ++page)
        expectedLines.append(QStringLiteral("Analyzing page %1").arg(page));
    QStringList expectedFiles;
    for (const QString &output : outputs) {
        const QString name = output.section(QLatin1Char('|'), 0, 0);
        expectedLines.append(QStringLiteral("Generating ") + out + QStringLiteral("/invoices/") + name);
        expectedFiles.append(QStringLiteral("invoices/") + name);
    }
    // The line is made with jobSummary itself, so the comparison covers the numbers and the line's
    // place in the log, not the wording.
    expectedLines.append(jobSummary(int(outputs.size()), 1, 0));
    expectedLines.append(QStringLiteral("Conversion Finished."));
    QCOMPARE(lastJobLines(window), expectedLines);
    QCOMPARE(window.run->text(), QStringLiteral("Split"));
    QVERIFY(!bar->isVisible());
    // The bar is hidden by now, but it must have reached its end: a value below the maximum would
    // mean that some step of the job was not counted.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(window.process->findChild<QPushButton *>(QStringLiteral("openFolderButton"))->isEnabled());

    // Sorted only at this point. The pane lists files in the order they are generated, as compared
    // above, while filesBelow is compared in sorted order.
    expectedFiles.sort();
    QCOMPARE(filesBelow(out), expectedFiles);
    for (const QString &output : outputs) {
        const QString file = out + QStringLiteral("/invoices/") + output.section(QLatin1Char('|'), 0, 0);
        const QString labels = output.section(QLatin1Char('|'), 1);
        // Labels are separated by single spaces, so "1 2 5" has two spaces and stands for three
        // pages. The page count is checked as well as the labels because an extra page without a
        // label would not show among the labels.
        QCOMPARE(pageCountOf(file), int(labels.count(QLatin1Char(' ')) + 1));
        QCOMPARE(labelsOf(file), labels);
    }
}

void TstWindowJob::splitsWithoutARuleByTheNewMethods_data()
{
    QTest::addColumn<int>("method");
    // The separator kind (0 blank, 1 barcode, 2 text) and pattern, or the bookmark level, or N.
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("outputs");

    // Seven pages in threes leave a short last document with page 7 alone. No text is read in this
    // case, so the names hold only the number, the input's name and the page range.
    QTest::newRow("every 3 pages") << 5 << 3 << QString()
                                   << QStringList { "1 invoices 1-3.pdf|1 2 3", "2 invoices 4-6.pdf|4 5 6",
                                          "3 invoices 7.pdf|7" };
    // Page 6 is the sheet that reads West. It ends the first document and is itself left out of
    // both files, so page 6 appears in no output.
    QTest::newRow("after each sheet that reads West")
        << 3 << 2 << "^West$" << QStringList { "1 invoices 1-5.pdf|1 2 3 4 5", "2 invoices 7.pdf|7" };
    // The bookmarks stand at pages 1 and 3. Each document reaches to the page before the next
    // bookmark and the last one to the end of the file, which gives 1-2 and 3-7. The bookmark
    // titles take the place of the rule's text in the names.
    QTest::newRow("at bookmarks") << 4 << 1 << QString()
                                  << QStringList { "1 North invoices 1-2.pdf|1 2",
                                         "2 South invoices 3-7.pdf|3 4 5 6 7" };
}

void TstWindowJob::splitsWithoutARuleByTheNewMethods()
{
    QFETCH(int, method);
    QFETCH(int, option);
    QFETCH(QString, pattern);
    QFETCH(QStringList, outputs);

    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "North", "South", "South", "North", "West", "South" }));
    // Each entry is a level, a page and a title. The outline is there for all three rows, so the
    // other two methods have to split without being influenced by it.
    QVERIFY(fixtures::addOutline(pdf, { { 1, 1, "North" }, { 1, 3, "South" } }));
    Window window;
    openWindow(window);
    // These methods need no rule, and the test makes sure that there is none: the split below has
    // to start where the older methods would ask for a rule.
    QCOMPARE(window.rule->count(), 0);
    // The three methods of old keep their places; the new ones follow.
    QCOMPARE(window.method->count(), 6);
    QCOMPARE(window.method->itemText(2),
        QStringLiteral("3. Use Method 1 and group pages containing the same text together."));
    QVERIFY(window.method->itemText(3).contains(QStringLiteral("new document after each separator sheet")));
    QVERIFY(window.method->itemText(4).contains(QStringLiteral("at bookmarks")));
    drop(window, { pdf });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    window.method->setCurrentIndex(method);
    auto *kind = window.process->findChild<QComboBox *>(QStringLiteral("comboBox_separator"));
    auto *patternEdit = window.process->findChild<QLineEdit *>(QStringLiteral("lineEdit_separatorPattern"));
    auto *level = window.process->findChild<QSpinBox *>(QStringLiteral("spinBox_bookmarkLevel"));
    auto *every = window.process->findChild<QSpinBox *>(QStringLiteral("spinBox_every"));
    QVERIFY(kind && patternEdit && level && every);
    // Only what the chosen method needs is shown beside it.
    QCOMPARE(kind->isVisible(), method == 3);
    QCOMPARE(level->isVisible(), method == 4);
    QCOMPARE(every->isVisible(), method == 5);
    // Index 3 takes a separator kind and a pattern, index 4 a bookmark level and index 5 a number
    // of pages. The meaning of option therefore changes with the method.
    if (method == 3) {
        kind->setCurrentIndex(option);
        // The pattern field is checked after the kind has been chosen, as it has to be visible for
        // the text separator before anything can be typed into it.
        QVERIFY(patternEdit->isVisible());
        QTest::keyClicks(patternEdit, pattern);
    } else if (method == 4) {
        level->setValue(option);
    } else {
        every->setValue(option);
    }
    // The preview names what the split then writes, by its path below the output folder.
    QStringList previewed;
    // Set up before the preview button is pressed. The second function picks the dialog by its
    // object name; the first reads the file names from column 5 and then presses the dialog's own
    // Split button.
    windowdriver::answerNextModal(
        [&](QWidget *dialog) {
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("previewTable"));
            QVERIFY(table);
            for (int r = 0; r < table->rowCount(); ++r)
                previewed.append(table->item(r, 5) ? table->item(r, 5)->text() : QString());
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_previewsplit")), Qt::LeftButton);
        },
        [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
    QTest::mouseClick(window.process->findChild<QPushButton *>(QStringLiteral("previewButton")), Qt::LeftButton);
    // A preview writes nothing to the pane, so this ending can come only from the split started
    // out of the dialog.
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QStringList names;
    QStringList expectedFiles;
    for (const QString &output : outputs) {
        names.append(output.section(QLatin1Char('|'), 0, 0));
        expectedFiles.append(QStringLiteral("invoices/") + names.last());
    }
    // Compared before sorting: the preview has to list the files in the order of the documents.
    // The list is sorted afterwards for the comparison with the disk.
    QCOMPARE(previewed, expectedFiles);
    expectedFiles.sort();
    QCOMPARE(filesBelow(out), expectedFiles);
    for (const QString &output : outputs)
        QCOMPARE(labelsOf(out + QStringLiteral("/invoices/") + output.section(QLatin1Char('|'), 0, 0)),
            output.section(QLatin1Char('|'), 1));
}

void TstWindowJob::refusesToStartWithoutInputOrFolder()
{
    Window window;
    openWindow(window);
    ModalBoxCloser closer;

    // The box opens inside the click, and the click returns only after the box has been closed.
    // That is why the counter can be checked on the next line without waiting.
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    QCOMPARE(closer.seen, 1);
    QCOMPARE(closer.title, QStringLiteral("Empty input"));
    QCOMPARE(closer.text, QStringLiteral("Please choose files to split."));
    QCOMPARE(window.pane->toPlainText(), QString());

    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North" }));
    drop(window, { pdf });
    if (QTest::currentTestFailed())
        return;
    // The pane's text before the refused attempts. Comparing with it afterwards proves that no
    // start line and no other trace of a job was written.
    const QString before = window.pane->toPlainText();

    // No rule saved: nothing starts, for Split and Preview alike.
    typeOutputFolder(window, out);
    for (QPushButton *button :
        { window.run, window.process->findChild<QPushButton *>(QStringLiteral("previewButton")) }) {
        closer.arm();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(closer.title, QStringLiteral("No rule"));
        QCOMPARE(closer.text, QStringLiteral("Please choose a rule."));
    }
    QCOMPARE(window.pane->toPlainText(), before);

    saveRule(QStringLiteral("Invoice"), positionOf(pdf, QStringLiteral("North")));
    // The window was opened before this rule was saved, so its chooser does not list it. The name
    // is added by hand, while the rule's fields come from the settings.
    window.rule->addItem(QStringLiteral("Invoice"));
    window.rule->setCurrentIndex(window.rule->findText(QStringLiteral("Invoice")));
    typeOutputFolder(window, QString());
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    QCOMPARE(closer.title, QStringLiteral("Invalid order"));
    QCOMPARE(closer.text, QStringLiteral("Please specify an output folder."));

    // A typed folder that does not exist: asked, kept on No, made on Yes.
    const QString missing = work->filePath(QStringLiteral("missing/deeper"));
    typeOutputFolder(window, missing);
    // With the box declined, nothing may change: the typed path stays, no folder appears, the pane
    // is as before and the controls are usable again.
    closer.answer = QStringLiteral("&No");
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    QCOMPARE(closer.title, QStringLiteral("Create folder?"));
    QCOMPARE(closer.text, QStringLiteral("The output folder %1 does not exist. Create it?").arg(missing));
    QCOMPARE(window.folder->text(), missing);
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(window.pane->toPlainText(), before);
    QVERIFY(window.run->isEnabled() && window.folder->isEnabled());
    QCOMPARE(result(window, 0), QString());

    // Armed before split(), whose click does not return until the question about the folder has
    // been answered.
    closer.answer = QStringLiteral("&Yes");
    closer.arm();
    split(window);
    QCOMPARE(closer.title, QStringLiteral("Create folder?"));
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(filesBelow(missing), QStringList { QStringLiteral("a/1 North a 1.pdf") });
    // The folder in use is remembered like a chosen one.
    QCOMPARE(openSettings().value(QStringLiteral("dir/output")).toString(), missing);
}

void TstWindowJob::badInputEndsWithAnHonestResult()
{
    const QString good = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(good, { "North", "South" }));
    // Same base name as a.pdf: its parts must not replace a.pdf's.
    const QString sameBase = work->filePath(QStringLiteral("a.b.pdf"));
    // The name is cut at its first dot, so a.pdf and a.b.pdf both give "a" and share the subfolder
    // a. The label prefix "Other" lets the test tell later which input a file in it came from.
    QVERIFY(fixtures::writeTextPerPage(sameBase, { "North", "South" }, "Other"));
    // Counted with two pages, then cut to one: the job counts again and splits the one page it has.
    const QString shrunk = work->filePath(QStringLiteral("shrunk.pdf"));
    QVERIFY(fixtures::writeTextPerPage(shrunk, { "West", "West" }));
    const QString vanished = work->filePath(QStringLiteral("vanished.pdf"));
    QVERIFY(fixtures::writeTextPerPage(vanished, { "North" }));
    const QString notPdf = work->filePath(QStringLiteral("letter.pdf"));
    {
        QFile file(notPdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Dear reader,\nthis is no PDF.\n");
    }
    const QString noPages = work->filePath(QStringLiteral("nopages.pdf"));
    QVERIFY(fixtures::writeRawPdf(noPages, {}));
    const QString last = work->filePath(QStringLiteral("z.pdf"));
    QVERIFY(fixtures::writeTextPerPage(last, { "West" }));

    // The order is used below by index: rows 0 to 5 are these six files, then come three corpus
    // files if a corpus is present, and z.pdf is last. Placing a good file at the end shows that
    // failures before it do not end the job.
    QStringList files = { good, sameBase, shrunk, vanished, notPdf, noPages };
    // The corpus: encrypted with a user password, damaged beyond repair, and damaged but repairable.
    QStringList corpusFiles;
    if (!fixtures::corpusDir().isEmpty()) {
        for (const char *name : { "enc-XI-R6,V5,U=view,O=master.pdf", "bad7.pdf", "append-xref-loop.pdf" }) {
            const QString copy = work->filePath(QLatin1String(name));
            QVERIFY(QFile::copy(fixtures::corpusDir() + QLatin1Char('/') + QLatin1String(name), copy));
            corpusFiles.append(copy);
        }
    }
    files += corpusFiles;
    files.append(last);

    saveRule(QStringLiteral("Invoice"), positionOf(good, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, files);
    if (QTest::currentTestFailed())
        return;
    // Removed after drop() has waited for the page counts. The row still shows one page, and the
    // job finds out by itself that the file is gone.
    QVERIFY(QFile::remove(vanished));
    QCOMPARE(cell(window, 3, 1), QStringLiteral("1"));
    QVERIFY(fixtures::writeTextPerPage(shrunk, { "West" }));
    // A file of that name from an earlier job must not pass for this job's output.
    QVERIFY(QDir().mkpath(out + QStringLiteral("/shrunk")));
    const QString staleOfShrunk = out + QStringLiteral("/shrunk/1 West shrunk 1-2.pdf");
    // The file has the name that shrunk.pdf's output would have had with its old count of two
    // pages. Its content is a copy of a.pdf with two pages, so it can be told from anything this
    // job writes.
    QVERIFY(QFile::copy(good, staleOfShrunk));
    typeOutputFolder(window, out);
    split(window);
    if (QTest::currentTestFailed())
        return;

    QStringList expectedResults = { "Succeed", "Succeed", "Succeed", "Failed", "Failed", "Failed" };
    // The second input in subfolder a finds its names taken and gets " (2)" added to them. For
    // shrunk both files are expected: the stale one with range 1-2 and the new one for page 1.
    QStringList expectedFiles = { "a/1 North a 1.pdf", "a/1 North a 1 (2).pdf", "a/2 South a 2.pdf",
        "a/2 South a 2 (2).pdf", "shrunk/1 West shrunk 1-2.pdf", "shrunk/1 West shrunk 1.pdf", "z/1 West z 1.pdf" };
    if (!corpusFiles.isEmpty()) {
        // No page of the last has text at the rule's position: it is not split either.
        expectedResults << "Failed"
                        << "Failed"
                        << "Failed";
    }
    expectedResults.append(QStringLiteral("Succeed"));
    for (int row = 0; row < files.size(); ++row)
        QVERIFY2(result(window, row) == expectedResults.at(row), qPrintable(files.at(row)));
    expectedFiles.sort();
    QCOMPARE(filesBelow(out), expectedFiles);
    QCOMPARE(labelsOf(out + QStringLiteral("/a/1 North a 1.pdf")), QStringLiteral("1"));
    // The earlier job's file is kept as it was, since nothing replaced it.
    QCOMPARE(pageCountOf(staleOfShrunk), 2);
    QCOMPARE(labelsOf(staleOfShrunk), QStringLiteral("1 2"));
    // The prefix proves the origin: page 2 with the label "Other" exists only in a.b.pdf, so the
    // file with " (2)" holds that input's page and not a second copy of a.pdf's.
    QCOMPARE(labelsOf(out + QStringLiteral("/a/2 South a 2 (2).pdf"), QStringLiteral("Other")), QStringLiteral("2"));
    // The row before the last is append-xref-loop.pdf, the third corpus file. It can be opened and
    // read, and it fails only because the rule finds no text in it.
    if (!corpusFiles.isEmpty())
        QCOMPARE(window.table->item(int(files.size()) - 2, 3)->toolTip(),
            QStringLiteral("no page has text at the rule's position"));

    const QStringList lines = lastJobLines(window);
    const qsizetype shrunkAt = lines.indexOf(shrunk);
    QVERIFY(shrunkAt > 0);
    // The page count shown is the one the job used; a failed file's reason follows its lines.
    QCOMPARE(cell(window, 2, 1), QStringLiteral("1"));
    // One page line and one output line for the shrunk file, then at once the next input with its
    // reason. A second "Analyzing page" line here would mean that the old page count had been
    // used.
    QCOMPARE(lines.mid(shrunkAt + 1, 4),
        QStringList({ "Analyzing page 1", "Generating " + out + "/shrunk/1 West shrunk 1.pdf", vanished,
            "the file does not exist" }));
    QCOMPARE(cell(window, 3, 3), QStringLiteral("Failed"));
    QCOMPARE(window.table->item(3, 3)->toolTip(), QStringLiteral("the file does not exist"));
    // A file without a page count is neither read nor written: counting it again says why.
    const qsizetype letter = lines.indexOf(notPdf);
    QVERIFY(letter > 0);
    // The line begins with the tool's name, so only this beginning is compared and the rest of its
    // message is left open.
    QVERIFY2(lines.value(letter + 1).startsWith(QStringLiteral("docsmith: ")), qPrintable(lines.value(letter + 1)));
    QCOMPARE(lines.at(letter + 2), noPages);
    QCOMPARE(lines.at(letter + 3), QStringLiteral("the file has no pages"));
    // The next input follows directly on the reason, so no further line was written for the file
    // without pages. Index 6 is the first corpus file, or z.pdf when there is no corpus.
    QCOMPARE(lines.at(letter + 4), files.at(6));
}

void TstWindowJob::awkwardTextsAndRepeatedJobs()
{
    // 82 euro signs are 246 bytes: too long for a name beside "3 " and " odd 3-4.pdf".
    const QString euros(82, QChar(0x20AC));
    // The fourth page has no text and stays with the document before it, hence the range 3-4
    // below. "Nord" and "nord" differ only in case and have to become two documents.
    const QStringList texts = { "Bolt/Nut", "A&B <x> \"q\"", euros, QString(), "Nord", "nord" };
    const QString pdf = work->filePath(QStringLiteral("odd.pdf"));
    QVERIFY(writeQPdfWriterPdf(pdf, texts, QStringLiteral("Page"), 6));
    saveRule(QStringLiteral("Invoice"), positionOf(pdf, QStringLiteral("Bolt/Nut")));
    // A rule that is valid but points into the page's corner, where none of the pages has text.
    saveRule(QStringLiteral("Nowhere"), QPoint(1, 1));

    Window window;
    openWindow(window);
    drop(window, { pdf });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    window.rule->setCurrentIndex(window.rule->findText(QStringLiteral("Invoice")));
    // The slash cannot be part of a file name and becomes a dash, while quotes, angle brackets and
    // the ampersand are kept. The euro text is cut to 80 signs: 80 x 3 bytes, plus 2 for "3 " and
    // 12 for " odd 3-4.pdf", make 254, within the 255 bytes a file name may have. With 81 signs it
    // would be 257.
    QStringList expected = { "odd/1 Bolt-Nut odd 1.pdf", "odd/2 A&B <x> \"q\" odd 2.pdf",
        QStringLiteral("odd/3 ") + QString(80, QChar(0x20AC)) + QStringLiteral(" odd 3-4.pdf"), "odd/4 Nord odd 5.pdf",
        "odd/5 nord odd 6.pdf" };
    expected.sort();
    split(window);
    QCOMPARE(filesBelow(out), expected);
    QCOMPARE(labelsOf(out + QLatin1Char('/') + expected.at(2)), QStringLiteral("3 4"));

    // A second job asks before it writes over the files of the first; "Replace" replaces them.
    const QString first = out + QStringLiteral("/odd/1 Bolt-Nut odd 1.pdf");
    {
        // The first output is overwritten with text that is no PDF. Labels can be read from it
        // again only if the second job really replaced it, which equal file names alone would not
        // show.
        QFile stale(first);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("left by an earlier job");
    }
    // Clears the result of the first job, so that the "Succeed" checked below has to come from the
    // second. takeItem hands the item over to the caller, who has to delete it.
    delete window.table->takeItem(0, 3);
    ModalBoxCloser closer;
    closer.answer = QStringLiteral("Replace");
    closer.arm();
    split(window);
    QCOMPARE(closer.seen, 1);
    QCOMPARE(closer.title, QStringLiteral("Earlier outputs"));
    QCOMPARE(filesBelow(out), expected);
    QCOMPARE(labelsOf(first), QStringLiteral("1"));
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(paneLines(window).count(QStringLiteral("Conversion Start:")), 2);

    // A rule that matches nothing splits nothing: no copy of the whole file, and the row and the pane
    // say why.
    window.rule->setCurrentIndex(window.rule->findText(QStringLiteral("Nowhere")));
    // The closer is not armed again. This job has nothing to write, so it must not ask about the
    // earlier files, and they are still there when it has failed.
    split(window);
    QCOMPARE(filesBelow(out), expected);
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(window.table->item(0, 3)->toolTip(), QStringLiteral("no page has text at the rule's position"));
    QVERIFY(lastJobLines(window).contains(QStringLiteral("no page has text at the rule's position")));
}

void TstWindowJob::unwritableOutputFailsItsFiles()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "South" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    // A file where a.pdf's subfolder would go: the folder cannot be made, root or not.
    {
        // The file is named like the subfolder that a.pdf needs. This blocks the folder even for
        // root, for whom taking away write permission would have no effect.
        QFile blocker(out + QStringLiteral("/a"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // A folder where the first of c.pdf's parts would go: that part is never put in its place, and
    // takes the next free name instead.
    const QString c = work->filePath(QStringLiteral("c.pdf"));
    QVERIFY(fixtures::writeTextPerPage(c, { "North", "South" }));
    // A folder with the exact name of the first part. It must survive the job, and the part
    // becomes "1 North c 1 (2).pdf", while the second part keeps its plain name.
    QVERIFY(QDir().mkpath(out + QStringLiteral("/c/1 North c 1.pdf")));

    Window window;
    openWindow(window);
    drop(window, { a, b, c });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    split(window);
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 2), QStringLiteral("Succeed"));
    // The "a" in this list is the blocking file itself, still in place. a.pdf has written nothing,
    // while the two inputs after it were split as usual.
    QCOMPARE(filesBelow(out), QStringList({ "a", "b/1 North b 1.pdf", "c/1 North c 1 (2).pdf", "c/2 South c 2.pdf" }));
    QVERIFY(QFileInfo(out + QStringLiteral("/c/1 North c 1.pdf")).isDir());

    // /proc exists but takes no folder and no file, even from root: said before any file is read.
    const QString before = window.pane->toPlainText();
    typeOutputFolder(window, QStringLiteral("/proc"));
    ModalBoxCloser closer;
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    QCOMPARE(closer.seen, 1);
    QCOMPARE(closer.title, QStringLiteral("Output folder not writable"));
    QVERIFY2(closer.text.startsWith(QStringLiteral("Files cannot be written into /proc")), qPrintable(closer.text));
    QCOMPARE(window.pane->toPlainText(), before);
    // The results are still those of the job before. A refused start must not clear or change the
    // column.
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));
}

void TstWindowJob::vanishedOutputFolderStopsTheJob()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "South" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));

    Window window;
    openWindow(window);
    drop(window, { a, b });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);

    // The output folder vanishes while a.pdf is in work: once its last page is read, as the tool brings
    // it, before its parts are planned.
    const QString lastPageOfA = QStringLiteral("Analyzing page 2");
    const QString outputFolder = out;
    ModalBoxCloser closer;
    // No box is expected here. The closer is armed all the same, so that a box shown by mistake is
    // closed and counted, and does not hold up the test.
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    auto *job = window.process->findChild<SplitJob *>();
    QVERIFY(job);
    // Inputs count from 0 and pages from 1, so this is the last page of a.pdf, which has two. The
    // connection is made right after the click, before the event loop has run, so no page signal
    // can have been missed. The folder's path is copied into the lambda.
    connect(job, &SplitJob::pageAnalyzed, this, [=](int input, int page) {
        if (input == 0 && page == 2)
            QDir(outputFolder).removeRecursively();
    });
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Stopped."), jobTimeout);
    // No box: the pane and the row say what happened, and the typed folder stays for the next try.
    QCOMPARE(closer.seen, 0);
    QCOMPARE(window.folder->text(), out);
    QVERIFY(window.run->isEnabled() && window.folder->isEnabled() && window.pane->updatesEnabled());
    QStringList lines = paneLines(window);
    // The reason, the summary and the ending, with no "Generating" line between them. The numbers
    // stand for 0 files written after 1 of 2 inputs, with 1 failed.
    QCOMPARE(lines.mid(lines.lastIndexOf(lastPageOfA) + 1),
        QStringList({ "output folder is gone", stoppedJobSummary(0, 1, 2, 1), "Conversion Stopped." }));
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(window.table->item(0, 3)->toolTip(), QStringLiteral("output folder is gone"));
    // The second input has no result at all, neither failed nor stopped, because the job ended
    // before it got there.
    QCOMPARE(result(window, 1), QString());

    // The next Split is a new job over every row.
    QVERIFY(QDir().mkpath(out));
    split(window);
    QCOMPARE(paneLines(window).count(QStringLiteral("Conversion Start:")), 2);
    lines = lastJobLines(window);
    QCOMPARE(lines.at(1), a);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));
    QCOMPARE(filesBelow(out), QStringList({ "a/1 North a 1.pdf", "a/2 South a 2.pdf", "b/1 North b 1.pdf" }));
}

void TstWindowJob::damagedRuleIsRefused_data()
{
    // A null xpos leaves that key out of the settings. A null field means that no further key is
    // written, so a row changes one thing at a time and expects the one message about it.
    QTest::addColumn<QString>("xpos");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("not a number") << "abc" << QString() << QString() << "xpos is not a number";
    QTest::newRow("negative") << "-5" << QString() << QString() << "xpos is negative";
    QTest::newRow("missing") << QString() << QString() << QString() << "xpos is missing";
    QTest::newRow("beyond any page") << "2147483647" << QString() << QString()
                                     << "xpos is larger than any page (at most 100000)";
    // The position is valid in this row and in the next two, so the message has to come from the
    // extra field. The last row does the same with a field that does not exist.
    QTest::newRow("a negative width") << "10"
                                      << "wid"
                                      << "-100000"
                                      << "wid is negative";
    QTest::newRow("a height near INT_MAX") << "10"
                                           << "hei"
                                           << "2147483647"
                                           << "hei is larger than any page (at most 100000)";
    QTest::newRow("a field of a later release") << "10"
                                                << "colour"
                                                << "red"
                                                << "field 'colour' is not known to this release";
}

void TstWindowJob::damagedRuleIsRefused()
{
    QFETCH(QString, xpos);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North" }));
    {
        // The rule is written by hand because saveRule can only write valid ones. The block ends
        // the life of the settings object before the window is opened, so the window finds the
        // complete entry.
        QSettings settings = openSettings();
        settings.setValue(markerKey(QStringLiteral("Broken")), QStringLiteral("1"));
        // Null and empty are different here: null means that the key is missing, while an empty
        // string would be written as a value.
        if (!xpos.isNull())
            settings.setValue(fieldKey(QStringLiteral("Broken"), "xpos"), xpos);
        // ypos is good in each row. wid and hei are absent unless the row sets one of them, and as
        // the expected message names a single field, their absence must not be reported.
        settings.setValue(fieldKey(QStringLiteral("Broken"), "ypos"), QStringLiteral("10"));
        if (!field.isNull())
            settings.setValue(QStringLiteral("Broken/") + field, value);
    }
    Window window;
    openWindow(window);
    drop(window, { a });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    const QString before = window.pane->toPlainText();
    ModalBoxCloser closer;
    closer.arm();
    QTest::mouseClick(window.run, Qt::LeftButton);
    QCOMPARE(closer.seen, 1);
    QCOMPARE(closer.title, QStringLiteral("Damaged rule"));
    QCOMPARE(closer.text, QStringLiteral("The rule Broken cannot be used: %1.").arg(problem));
    QCOMPARE(window.pane->toPlainText(), before);
    QCOMPARE(filesBelow(out), QStringList());
    QVERIFY(window.run->isEnabled());
}

void TstWindowJob::closingTheWindowEndsTheRunningTool()
{
    // A copy of this test in a folder of its own, beside a pagescope that never ends: the layout
    // extraction is still running when the window goes, however fast the real one is.
    if (qEnvironmentVariableIsEmpty("SCINDEX_TEST_OWN_BIN")) {
        // This half runs in the normal test process, which only prepares the folder and starts the
        // copy. The variable set for the copy sends it past this block to the real test below, and
        // without it the copy would make copies of its own.
        const QString copy = work->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(copy));
        const QString app = fixtures::copyTestBinary(copy);
        QVERIFY(!app.isEmpty());
        // docsmith is the real tool, as the window needs it to count the pages of the dropped
        // file. Only pagescope is replaced.
        QVERIFY(QFile::copy(
            QCoreApplication::applicationDirPath() + QStringLiteral("/docsmith"), copy + QStringLiteral("/docsmith")));
        QFile standIn(copy + QStringLiteral("/pagescope"));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
        // Closed before it is used: the text has to be on disk, and Linux refuses to execute a
        // file that is still open for writing.
        standIn.close();
        QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QString output;
        // The copy's output has to contain the PASS line of this very test. A copy that ran no
        // test, or a different one, is thereby not taken for a success.
        QVERIFY2(
            fixtures::runTestCopy(app, { QStringLiteral("closingTheWindowEndsTheRunningTool") },
                QStringLiteral("SCINDEX_TEST_OWN_BIN"), QStringLiteral("1"),
                QStringLiteral("PASS   : TstWindowJob::closingTheWindowEndsTheRunningTool()"), jobTimeout, &output),
            qPrintable(output));
        return;
    }
    const QString pdf = work->filePath(QStringLiteral("long.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, QStringList(3, QStringLiteral("North"))));
    saveRule(QStringLiteral("Invoice"), QPoint(400, 224));
    Window window;
    openWindow(window);
    drop(window, { pdf });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    // The page count has ended and its tool has been reaped, so any child seen after the click
    // belongs to the job.
    QVERIFY(childTools().isEmpty());
    QTest::mouseClick(window.run, Qt::LeftButton);
    // A wait, because the tool starts only once the job gets to it. The script shows up under its
    // own file name, and the sleep processes it starts are its children and not this process's, so
    // exactly one entry is expected.
    QTRY_COMPARE(childTools(), QStringList { QStringLiteral("pagescope") });
    window.process.reset();
    // Checked without waiting. When the window's destructor returns, the tool must have been ended
    // and also waited for, as one that was merely killed would still be listed.
    QCOMPARE(childTools(), QStringList());
    QCOMPARE(filesBelow(out), QStringList());
}

void TstWindowJob::aToolThatCannotStartFailsItsFile()
{
    // The app looks for its tools beside its executable: a copy of this test in a folder of its own
    // can lose them while it runs.
    const QString bin = QCoreApplication::applicationDirPath();
    // As in the test before, the first process only sets up the folder and starts the copy, and
    // the variable sends the copy on to the real test. Here both tools are the real ones.
    if (qEnvironmentVariableIsEmpty("SCINDEX_TEST_OWN_BIN")) {
        const QString copy = work->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(copy));
        const QString app = fixtures::copyTestBinary(copy);
        QVERIFY(!app.isEmpty());
        for (const char *tool : { "pagescope", "docsmith" })
            QVERIFY(QFile::copy(
                bin + QLatin1Char('/') + QLatin1String(tool), copy + QLatin1Char('/') + QLatin1String(tool)));
        QString output;
        QVERIFY2(fixtures::runTestCopy(app, { QStringLiteral("aToolThatCannotStartFailsItsFile") },
                     QStringLiteral("SCINDEX_TEST_OWN_BIN"), QStringLiteral("1"),
                     QStringLiteral("PASS   : TstWindowJob::aToolThatCannotStartFailsItsFile()"), jobTimeout, &output),
            qPrintable(output));
        return;
    }

    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "South" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "North" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, { a, b });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);

    const QString pagescope = bin + QStringLiteral("/pagescope");
    const QString docsmith = bin + QStringLiteral("/docsmith");
    // Renamed after the drop, since counting pages needed the tools. The code gets here only in
    // the copy, so the folder is the copy's own and the tools that other tests use are not
    // touched.
    QVERIFY(QFile::rename(pagescope, pagescope + QStringLiteral(".away")));
    split(window);
    QStringList lines = lastJobLines(window);
    // One message for each of the two inputs: the first failure does not end the job. The message
    // names the full path, and no page is reported as read.
    QCOMPARE(lines.filter(QStringLiteral("Cannot start ") + pagescope + QLatin1Char(':')).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("Analyzing page")).size(), 0);
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(result(window, 1), QStringLiteral("Failed"));

    // Brought back before docsmith is taken away, so that the second job lacks one tool only and
    // its messages can be traced to it.
    QVERIFY(QFile::rename(pagescope + QStringLiteral(".away"), pagescope));
    QVERIFY(QFile::rename(docsmith, docsmith + QStringLiteral(".away")));
    split(window);
    lines = lastJobLines(window);
    // Each file's page count, taken when the file starts, finds the tool missing; nothing is written.
    QCOMPARE(lines.filter(QStringLiteral("Cannot start ") + docsmith + QLatin1Char(':')).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("Generating ")).size(), 0);
    QCOMPARE(result(window, 0), QStringLiteral("Failed"));
    QCOMPARE(result(window, 1), QStringLiteral("Failed"));
    QCOMPARE(filesBelow(out), QStringList());

    QVERIFY(QFile::rename(docsmith + QStringLiteral(".away"), docsmith));
    // With both tools back, the same window has to split the same rows. A failed start must leave
    // nothing behind that spoils the next job.
    split(window);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));
}

void TstWindowJob::previewShowsWhatTheSplitWrites_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1") << 0;
    QTest::newRow("method 2") << 1;
    QTest::newRow("method 3") << 2;
}

void TstWindowJob::previewShowsWhatTheSplitWrites()
{
    QFETCH(int, method);
    const QString a = work->filePath(QStringLiteral("invoices.pdf"));
    // The second page is empty, so the preview and the split both have to decide where it belongs,
    // and they must agree.
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "", "South", "North", "West" }));
    const QString letter = work->filePath(QStringLiteral("letter.pdf"));
    {
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no PDF\n");
    }
    // Pages without text: the rule finds none on any of them.
    const QString blank = work->filePath(QStringLiteral("blank.pdf"));
    QVERIFY(fixtures::writeTextPerPage(blank, { "", "" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, { a, letter, blank });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    window.method->setCurrentIndex(method);

    // The dialog's rows, read when it opens; then its Split is pressed.
    QList<QStringList> rows;
    QString summary;
    bool reused = true;
    windowdriver::answerNextModal(
        [&](QWidget *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Preview"));
            summary = dialog->findChild<QLabel *>(QStringLiteral("label_previewsummary"))->text();
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("previewTable"));
            QVERIFY(table);
            // Column 0 holds the input's name, 3 the number of pages, 4 the text or the reason for
            // a failure, and 5 the output's path. The rows are copied because the dialog will be
            // gone when they are compared.
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columnCount(); ++c)
                    cells.append(table->item(r, c) ? table->item(r, c)->text() : QString());
                rows.append(cells);
            }
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_previewsplit")), Qt::LeftButton);
            // The split that follows reads the layouts the preview made.
            // The preview's job is deleted only once the dialog has closed; the split's starts after it.
            whenNextJobStarts(window, window.process->findChild<SplitJob *>(), [&](SplitJob *job) {
                // Only the first input is watched, as the other two cannot be split. The variable
                // lives in the test function, which is still waiting for the job's end when this
                // signal arrives.
                connect(job, &SplitJob::fileFinished, this, [&reused](int input, const FileOutcome &outcome) {
                    if (input == 0)
                        reused = outcome.layoutsReused;
                });
            });
        },
        [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
    const QString before = window.pane->toPlainText();
    QTest::mouseClick(window.process->findChild<QPushButton *>(QStringLiteral("previewButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
    QVERIFY(reused);
    // The preview itself wrote nothing to the pane.
    QCOMPARE(window.pane->toPlainText().left(before.size()), before);
    // Index 0 is the start line, so index 1 is the first input's path: the split works through the
    // files from the top and leaves out none that the preview has already read.
    QCOMPARE(lastJobLines(window).value(1), a);

    // One row per file written, naming it by its path below the output folder, and one saying why
    // letter.pdf cannot be split.
    QStringList named;
    for (const QStringList &row : std::as_const(rows)) {
        // A row with a path stands for a file to be written, and a row without one for an input
        // that cannot be split. Only invoices.pdf may have rows of the first kind.
        if (!row.at(5).isEmpty()) {
            QCOMPARE(row.at(0), QStringLiteral("invoices.pdf"));
            QVERIFY2(row.at(5).startsWith(QStringLiteral("invoices/")), qPrintable(row.at(5)));
            named.append(row.at(5));
            // Compares the page count announced in the preview with that of the file on disk. The
            // message lists what was really written, in case the file is missing.
            QVERIFY2(QString::number(pageCountOf(out + QLatin1Char('/') + row.at(5))) == row.at(3),
                qPrintable(
                    row.join(QLatin1Char('|')) + QStringLiteral(" / ") + filesBelow(out).join(QLatin1Char('|'))));
        } else if (row.at(0) == QLatin1String("blank.pdf")) {
            QCOMPARE(row.at(4), QStringLiteral("Cannot be split: no page has text at the rule's position"));
        } else {
            QCOMPARE(row.at(0), QStringLiteral("letter.pdf"));
            QVERIFY2(row.at(4).startsWith(QStringLiteral("Cannot be split: docsmith: ")), qPrintable(row.at(4)));
        }
    }
    // The 2 stands for letter.pdf and blank.pdf, which take one row each however many pages they
    // have.
    QCOMPARE(rows.size(), named.size() + 2);
    QVERIFY2(summary.endsWith(QStringLiteral("from 3 inputs; 2 inputs cannot be split.")), qPrintable(summary));
    named.sort();
    QCOMPARE(filesBelow(out), named);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 1), QStringLiteral("Failed"));
}

void TstWindowJob::inputChangedSinceThePreviewIsNotSplitUnasked_data()
{
    QTest::addColumn<bool>("previewAgain");
    QTest::newRow("the user declines: nothing is written") << false;
    QTest::newRow("the user previews again: the new pages are shown") << true;
}

void TstWindowJob::inputChangedSinceThePreviewIsNotSplitUnasked()
{
    QFETCH(bool, previewAgain);
    const QString a = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South" }));
    const QString changed = work->filePath(QStringLiteral("changed.pdf"));
    // Three pages, as in the original, so the page count does not give the change away. The texts
    // differ, and so do the documents: 1 and 2-3 in place of 1-2 and 3.
    QVERIFY(fixtures::writeTextPerPage(changed, { "North", "South", "South" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, { a });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);

    QString question;
    QStringList rangesAgain;
    windowdriver::answerNextModal(
        [&](QWidget *dialog) {
            // Rewritten in place while the preview is open: the same inode, other pages.
            QFile target(a);
            // Truncating and writing keeps the file itself and replaces only its content. The
            // preview has read the old pages by now, and its dialog is still showing them.
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QFile source(changed);
            QVERIFY(source.open(QIODevice::ReadOnly));
            target.write(source.readAll());
            target.close();
            // The handlers are nested in the order in which the windows appear: the preview, the
            // question about the change and, in one row, a second preview. Each is set up before
            // the click that leads to the next window.
            windowdriver::answerNextModal(
                [&](QWidget *box) {
                    question = qobject_cast<QMessageBox *>(box)->text();
                    // Set up only when the answer will be Yes. After No there is no second preview
                    // that could be read.
                    if (previewAgain)
                        windowdriver::answerNextModal(
                            [&](QWidget *again) {
                                auto *table = again->findChild<QTableWidget *>(QStringLiteral("previewTable"));
                                for (int r = 0; r < table->rowCount(); ++r)
                                    rangesAgain.append(table->item(r, 2)->text());
                            },
                            [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
                    QTest::mouseClick(
                        qobject_cast<QMessageBox *>(box)->button(previewAgain ? QMessageBox::Yes : QMessageBox::No),
                        Qt::LeftButton);
                },
                [](QWidget *widget) { return widget->windowTitle() == QLatin1String("Input changed"); });
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_previewsplit")), Qt::LeftButton);
        },
        [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
    QTest::mouseClick(window.process->findChild<QPushButton *>(QStringLiteral("previewButton")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!question.isEmpty(), jobTimeout);
    QVERIFY2(question.startsWith(a + QStringLiteral(" changed since the preview")), qPrintable(question));
    if (previewAgain)
        QTRY_COMPARE_WITH_TIMEOUT(rangesAgain, QStringList({ "1", "2-3" }), jobTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(window.run->isEnabled(), jobTimeout);
    // Holds for both answers: after No the split is dropped, and after Yes a new preview is shown,
    // which writes nothing by itself.
    QCOMPARE(filesBelow(out), QStringList());
}

void TstWindowJob::layoutsLostSinceThePreviewAreExtractedAgain()
{
    const QString a = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "North", "South", "West" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, { a });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);

    bool reused = true;
    int removed = 0;
    windowdriver::answerNextModal(
        [&](QWidget *dialog) {
            // The preview's layouts go while it is open.
            QDirIterator it(
                pdftools::temporaryFolder(), { QStringLiteral("layouts*") }, QDir::Files, QDirIterator::Subdirectories);
            // Counts the files that were really deleted. The check for exactly 1 further down
            // makes sure that the test took something away; without it, a changed file name would
            // let the test go on without its subject.
            while (it.hasNext())
                removed += QFile::remove(it.next()) ? 1 : 0;
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_previewsplit")), Qt::LeftButton);
            // The preview's job is deleted only once the dialog has closed; the split's starts after it.
            whenNextJobStarts(window, window.process->findChild<SplitJob *>(), [&](SplitJob *job) {
                connect(job, &SplitJob::fileFinished, this,
                    [&reused](int, const FileOutcome &outcome) { reused = outcome.layoutsReused; });
            });
        },
        [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
    QTest::mouseClick(window.process->findChild<QPushButton *>(QStringLiteral("previewButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
    QCOMPARE(removed, 1);
    // The split has noticed the loss and extracted the layouts anew. The outputs are then compared
    // in full, as the user must not notice a difference.
    QVERIFY(!reused);
    QCOMPARE(filesBelow(out),
        QStringList({ "invoices/1 North invoices 1-2.pdf", "invoices/2 South invoices 3.pdf",
            "invoices/3 West invoices 4.pdf" }));
    QCOMPARE(labelsOf(out + QStringLiteral("/invoices/3 West invoices 4.pdf")), QStringLiteral("4"));
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
}

void TstWindowJob::stopEndsTheJobAndKeepsWhatWasWritten()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    const QString b = work->filePath(QStringLiteral("b.pdf"));
    QStringList texts;
    // Forty different texts, so each page becomes its own document, and there are enough pages to
    // press Stop in the middle of the reading.
    for (int i = 1; i <= 40; ++i)
        texts.append(QStringLiteral("Doc%1").arg(i));
    QVERIFY(fixtures::writeTextPerPage(a, texts));
    QVERIFY(fixtures::writeTextPerPage(b, { "Doc1" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("Doc1")));
    Window window;
    openWindow(window);
    drop(window, { a, b });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, out);
    window.method->setCurrentIndex(1);

    QTest::mouseClick(window.run, Qt::LeftButton);
    auto *job = window.process->findChild<SplitJob *>();
    QVERIFY(job);
    // Stop is pressed while a.pdf's pages are read.
    connect(job, &SplitJob::pageAnalyzed, this, [&window](int, int page) {
        // Half of the pages have been read at this point. The button has two meanings, so its text
        // is checked first: pressing it while it reads "Split" would start a job and not end one.
        if (page == 20 && window.run->text() == QLatin1String("Stop"))
            QTest::mouseClick(window.run, Qt::LeftButton);
    });
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Stopped."), jobTimeout);
    QCOMPARE(result(window, 0), QStringLiteral("Stopped"));
    // The second input was not reached, so its cell stays empty, in contrast to the "Stopped" of
    // the input in work.
    QCOMPARE(result(window, 1), QString());
    // The stop came while pages were still being read, before any part was generated, so there is
    // nothing on disk.
    QCOMPARE(filesBelow(out), QStringList());
    QVERIFY(window.run->isEnabled() && window.folder->isEnabled());
    QCOMPARE(window.run->text(), QStringLiteral("Split"));
    // Checked right after the pane's last line: by the time the job reports its end, the running
    // tool must be gone and reaped.
    QVERIFY(childTools().isEmpty());

    // The next Split is a new job over every row.
    split(window);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));
    // 40 files from a.pdf and 1 from b.pdf. The stopped job must not have left any file or state
    // that changes this number.
    QCOMPARE(filesBelow(out).size(), 41);
}

void TstWindowJob::summaries_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("expected");
    // Three kinds of input as building blocks: one split into two files, one that failed with a
    // reason and without any page read, and one whose pages were read without finding text.
    FileOutcome split;
    split.ok = true;
    split.pageTexts = { "A", "B" };
    split.outputs = { OutputOutcome(), OutputOutcome() };
    FileOutcome failed;
    failed.reason = QStringLiteral("damaged");
    FileOutcome blank;
    blank.pageTexts = { noTextMarker };
    blank.reason = QStringLiteral("no page has text at the rule's position");
    QTest::newRow("preview, all split") << previewSummary({ split }) << "2 files would be written from 1 input.";
    // One input gives 2 files. The failed one and the two without text are counted together as 3
    // that cannot be split, so the summary does not tell the causes apart.
    QTest::newRow("preview, inputs without text at the rule's position among the failures") << previewSummary(
        { split, failed, blank, blank }) << "2 files would be written from 4 inputs; 3 inputs cannot be split.";
    QTest::newRow("preview, an input the rule finds no text on")
        << previewSummary({ blank }) << "0 files would be written from 1 input; 1 input cannot be split.";
    // The arguments are files written, inputs done, inputs in all and inputs failed. With no
    // failure that part of the sentence is left out, and a total of 1 takes the singular "input".
    QTest::newRow("stopped in the first input")
        << stoppedJobSummary(0, 0, 1, 0) << "Stopped after 0 of 1 input: 0 files written.";
    QTest::newRow("stopped after a failure")
        << stoppedJobSummary(3, 2, 5, 1) << "Stopped after 2 of 5 inputs: 3 files written, 1 input failed.";
}

void TstWindowJob::summaries()
{
    QFETCH(QString, summary);
    QFETCH(QString, expected);
    QCOMPARE(summary, expected);
}

void TstWindowJob::previewMakesNoFolder()
{
    const QString a = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "South" }));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    Window window;
    openWindow(window);
    drop(window, { a });
    if (QTest::currentTestFailed())
        return;
    // Two levels are missing, and the test looks for the upper one, so even a partly made path
    // would be noticed.
    const QString missing = work->filePath(QStringLiteral("not yet/split"));
    typeOutputFolder(window, missing);

    // The preview opens without a question and without the folder; its Split asks, then writes.
    QString previewTitle;
    ModalBoxCloser question;
    question.answer = QStringLiteral("&Yes");
    windowdriver::answerNextModal(
        [&](QWidget *dialog) {
            previewTitle = dialog->windowTitle();
            QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("not yet"))));
            // Armed while the preview is still open. The closer passes over the dialog, which is
            // no message box, and waits for the question that the dialog's Split brings up.
            question.arm();
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("pushButton_previewsplit")), Qt::LeftButton);
        },
        [](QWidget *widget) { return widget->objectName() == QLatin1String("Preview"); });
    QTest::mouseClick(window.process->findChild<QPushButton *>(QStringLiteral("previewButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(paneLines(window).constLast(), QStringLiteral("Conversion Finished."), jobTimeout);
    QCOMPARE(previewTitle, QStringLiteral("Preview"));
    // One question in all. As the closer handles a single box, a second question would stay open
    // and keep the job from finishing.
    QCOMPARE(question.seen, 1);
    QCOMPARE(question.title, QStringLiteral("Create folder?"));
    QCOMPARE(filesBelow(missing).size(), 2);
}

void TstWindowJob::scannedDocumentsSplitByOcr()
{
    // Six scanned pages at 200 dpi, grey, no text layer: four invoices, the first and the third of two pages.
    const QStringList numbers = { "INV-40213", "", "INV-40984", "INV-41755", "", "INV-42526" };
    const double dpi = 200;
    QList<fixtures::ScanPage> pages;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // The size is an A4 page in inches times the resolution: 8.27 x 200 = 1654 and 11.69 x 200
        // = 2338 pixels. The page written further down is the same size in points, 595 by 842.
        QImage image(qRound(8.27 * dpi), qRound(11.69 * dpi), QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        // Sizes and places are given in points and turned into pixels by dpi / 72. Twelve points
        // at 200 dpi are 33.3, rounded to 33 pixels, and the label's 72 points from the left are
        // 200 pixels.
        font.setPixelSize(qRound(12 * dpi / 72));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(72 * dpi / 72, 80 * dpi / 72), QStringLiteral("Page %1").arg(i + 1));
        // Pages at odd indexes have their number one point lower, about 2.8 pixels. This concerns
        // pages 4 and 6, so the numbers do not all sit in the same place, as on real scans, and
        // the tolerance given to the command has to absorb it.
        if (!numbers.at(i).isEmpty())
            painter.drawText(QPointF(330 * dpi / 72, (150 + i % 2) * dpi / 72), numbers.at(i));
        // Painting is ended before the image is handed on, so that the page gets the finished
        // picture.
        painter.end();
        pages.append({ image, QSizeF(595, 842) });
    }
    const QString scan = work->filePath(QStringLiteral("scan.pdf"));
    QVERIFY(fixtures::writeScannedPdf(scan, pages, false));

    // The rule a user takes in the editor, which reads the page by OCR.
    QTemporaryDir probe;
    // Reads the first page only, which is enough to find the place of the first number. The layout
    // of that page is expected under the name p_pg_0001.htm, made from the output name p.xml.
    const fixtures::ToolRun run = fixtures::runTool(QStringLiteral("pagescope"),
        { QStringLiteral("-htmlformat"), QStringLiteral("-ocr"), QStringLiteral("auto"), QStringLiteral("-f"),
            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), scan,
            probe.filePath(QStringLiteral("p.xml")) });
    QCOMPARE(run.exitCode, 0);
    QFile layoutFile(probe.filePath(QStringLiteral("p_pg_0001.htm")));
    QVERIFY(layoutFile.open(QIODevice::ReadOnly));
    const QByteArray layoutBytes = layoutFile.readAll();
    // Makes sure that the layout really came from OCR. Otherwise the test could pass on a text
    // layer and say nothing about scans.
    QVERIFY(layout::readByOcr(layoutBytes));
    Subtext number;
    for (const Subtext &item : layout::parseLayout(layoutBytes)) {
        if (item.text == QLatin1String("INV-40213"))
            number = item;
    }
    // If OCR did not read the number exactly, no item was taken over and the width is not above
    // zero. The whole layout is then printed, which shows what was read in its place.
    QVERIFY2(number.width > 0, layoutBytes.constData());

    const QString output = out + QStringLiteral("/scans");
    QProcess command;
    command.setWorkingDirectory(work->path());
    // Place and size come from the OCR result above. Only text matching the pattern counts, so
    // pages 2 and 5, which have no number, stay with the invoice before them. The name is the text
    // alone, without a running number or page range.
    command.start(fixtures::toolPath(QStringLiteral("scindex")),
        { QStringLiteral("split"), QStringLiteral("--at"), QStringLiteral("%1,%2").arg(number.left).arg(number.top),
            QStringLiteral("--box"), QStringLiteral("%1,%2").arg(number.width).arg(number.height),
            QStringLiteral("--match"), QStringLiteral("area"), QStringLiteral("--tolerance"), QStringLiteral("8"),
            QStringLiteral("--ocr"), QStringLiteral("auto"), QStringLiteral("--pattern"), QStringLiteral("INV-\\d+"),
            QStringLiteral("--name"), QStringLiteral("{text}"), QStringLiteral("--output"), output,
            QStringLiteral("--quiet"), scan });
    QVERIFY(command.waitForFinished(jobTimeout));
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    QCOMPARE(filesBelow(output),
        QStringList({ "scan/INV-40213.pdf", "scan/INV-40984.pdf", "scan/INV-41755.pdf", "scan/INV-42526.pdf" }));
    // The counts 2 + 1 + 2 + 1 make 6, so each scanned page has gone into exactly one of the four
    // files.
    QCOMPARE(pageCountOf(output + QStringLiteral("/scan/INV-40213.pdf")), 2);
    QCOMPARE(pageCountOf(output + QStringLiteral("/scan/INV-40984.pdf")), 1);
    QCOMPARE(pageCountOf(output + QStringLiteral("/scan/INV-41755.pdf")), 2);
    QCOMPARE(pageCountOf(output + QStringLiteral("/scan/INV-42526.pdf")), 1);
}

void TstWindowJob::commandLineWritesWhatTheWindowWrites_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("method 1") << 0;
    QTest::newRow("method 2") << 1;
    QTest::newRow("method 3") << 2;
}

void TstWindowJob::commandLineWritesWhatTheWindowWrites()
{
    QFETCH(int, method);
    const QString a = work->filePath(QStringLiteral("invoices.pdf"));
    // Up to the first dot this is the same name as the other input's, so both write into the
    // subfolder "invoices". The command has to settle equal names in the same way as the window.
    const QString b = work->filePath(QStringLiteral("invoices.copy.pdf"));
    QVERIFY(fixtures::writeTextPerPage(a, { "North", "", "South", "North", "Bolt/Nut" }));
    QVERIFY(fixtures::writeTextPerPage(b, { "South", "South", "North" }, "Other"));
    saveRule(QStringLiteral("Invoice"), positionOf(a, QStringLiteral("North")));
    const QString byWindow = out + QStringLiteral("/window");
    const QString byCommand = out + QStringLiteral("/command");
    // Only the window's folder is made beforehand, since a typed folder that does not exist would
    // raise a question. The command gets a path that does not exist yet and has to make it without
    // asking.
    QVERIFY(QDir().mkpath(byWindow));

    Window window;
    openWindow(window);
    drop(window, { a, b });
    if (QTest::currentTestFailed())
        return;
    typeOutputFolder(window, byWindow);
    window.method->setCurrentIndex(method);
    split(window);
    QCOMPARE(result(window, 0), QStringLiteral("Succeed"));
    QCOMPARE(result(window, 1), QStringLiteral("Succeed"));

    QProcess command;
    command.setWorkingDirectory(work->path());
    // The rule is given by its name, so the command reads the one saved above. It counts methods
    // from 1, while the window's chooser counts from 0, hence the + 1.
    command.start(fixtures::toolPath(QStringLiteral("scindex")),
        { QStringLiteral("split"), QStringLiteral("--rule"), QStringLiteral("Invoice"), QStringLiteral("--method"),
            QString::number(method + 1), QStringLiteral("--output"), byCommand, QStringLiteral("--quiet"), a, b });
    QVERIFY(command.waitForFinished(jobTimeout));
    QCOMPARE(command.exitCode(), 0);

    const QStringList files = filesBelow(byWindow);
    // Guards the comparison that follows: two empty lists would also be equal.
    QVERIFY(files.size() >= 4);
    QCOMPARE(filesBelow(byCommand), files);
    for (const QString &file : files) {
        // Both inputs share the subfolder "invoices": the labels tell whose pages a file holds.
        for (const QString &prefix : { QStringLiteral("Page"), QStringLiteral("Other") })
            QCOMPARE(labelsOf(byCommand + QLatin1Char('/') + file, prefix),
                labelsOf(byWindow + QLatin1Char('/') + file, prefix));
        // Labels alone would not reveal an additional page without any label, so the number of
        // pages is compared too.
        QCOMPARE(pageCountOf(byCommand + QLatin1Char('/') + file), pageCountOf(byWindow + QLatin1Char('/') + file));
    }
}

QTEST_MAIN(TstWindowJob)
#include "tst_windowjob.moc"

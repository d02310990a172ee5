/*
 * Drives the real main window by drag and drop and checks what the page-count queue leaves in the
 * table, the progress pane and the info file. A test makes a WorkFolder current, writes PDFs into
 * it, drops them and waits until finishedCount, which adds up over the queues of one window,
 * reaches the expected number; the counts are compared only after that. In a normal run main
 * executes TstPageCount. Its test withoutTheTool starts a copy of the binary with an environment
 * variable set, and there main executes TstPageCountWithoutTool instead.
 */
#include "engine/infofile.h"
#include "fixtures.h"
#include "pdftools/pdftools.h"
#include "window/mainwindow.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace windowdriver;

namespace {

// Set in the environment of a copy of this binary that runs without docsmith beside it.
const char childVariable[] = "SCINDEX_TST_PAGECOUNT_WITHOUT_TOOL";

/// A work folder made the current directory, since setting.ini is resolved against it.
class WorkFolder
{
public:
    // The old directory is stored in the initialiser list, before the body changes the current
    // one. The order matters: read after setCurrent, previous would name the temporary folder
    // itself.
    WorkFolder()
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
    }
    // A destructor's body runs before the members are destroyed, so the process has left the
    // folder by the time QTemporaryDir removes it.
    ~WorkFolder() { QDir::setCurrent(previous); }
    // The constructor does not look at the result of setCurrent, so this comparison is what shows
    // whether it worked. The canonical path is needed because the system reports the current
    // directory with symbolic links resolved, while a temporary path may lead through one.
    bool isValid() const { return dir.isValid() && QDir::currentPath() == QDir(dir.path()).canonicalPath(); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // One empty string per page asks for that many pages. A failed write gives a null string in
    // place of a path, which callers can look for before they drop the files.
    QString pdf(const QString &name, int pages) const
    {
        return fixtures::writeTextPerPage(path(name), QStringList(pages, QString())) ? path(name) : QString();
    }

private:
    QTemporaryDir dir;
    QString previous;
};

/// Path and Page cell of every row, so a count can be checked against its own file.
QStringList pathsWithCounts(QWidget *window)
{
    // Both columns are read before pairing, and row n of one belongs to row n of the other. A path
    // ending in a.pdf with the count 2 becomes "a.pdf=2"; a row without a count becomes "a.pdf=".
    const QStringList paths = columnTexts(window, 0);
    const QStringList counts = columnTexts(window, 1);
    QStringList pairs;
    for (int row = 0; row < paths.size(); ++row)
        pairs.append(QFileInfo(paths.at(row)).fileName() + QLatin1Char('=') + counts.at(row));
    return pairs;
}

} // namespace

// The page-count queue with the real docsmith: counts, progress lines, locking, and the queue
// going on whatever a file or the tool does.
class TstPageCount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs a slot ending in _data first and then the slot of the same name once per row it
    // added.
    void pageCountText_data();
    void pageCountText();
    void countsOfThreeFilesInTheirOrder();
    void badInputStillFinishes();
    void rowSaysWhyItHasNoCount_data();
    void rowSaysWhyItHasNoCount();
    void corpusFilesGetACountOrNone();
    void countLandsInItsOwnRowUnderAHeaderSort();
    void infoFileThatCannotBeOpened();
    void withoutTheTool_data();
    void withoutTheTool();
};

void TstPageCount::initTestCase()
{
    // Keeps what goes through QStandardPaths in test locations, away from the settings of the user
    // who runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    // A failure in initTestCase keeps the other tests from running, so a tool that was not built
    // shows up once with its path and not as a row of puzzling empty counts.
    QVERIFY2(QFileInfo(pdftools::docsmithPath()).isExecutable(), qPrintable(pdftools::docsmithPath()));
}

// Each row gives the raw bytes of an info file and the text that must come out; an empty text
// stands for no count.
void TstPageCount::pageCountText_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("count");
    QTest::newRow("the count and a line break, more lines after it")
        << QByteArray("Title: x\nNumberOfPages: 12\nEncrypted: no\n") << "12";
    QTest::newRow("leading zeros are kept") << QByteArray("NumberOfPages: 0070\n") << "0070";
    QTest::newRow("the digits may end the file") << QByteArray("NumberOfPages: 5") << "5";
    QTest::newRow("a Windows line end") << QByteArray("NumberOfPages: 3\r\n") << "3";
    QTest::newRow("the digits end at the first other character") << QByteArray("NumberOfPages: 4x2") << "4";
    QTest::newRow("without the blank after the colon") << QByteArray("NumberOfPages:12\n") << "";
    QTest::newRow("two blanks after the colon") << QByteArray("NumberOfPages:  12\n") << "";
    QTest::newRow("no digit follows") << QByteArray("NumberOfPages: many\n") << "";
    QTest::newRow("the entry ends the file") << QByteArray("NumberOfPages: ") << "";
    QTest::newRow("the key is case-sensitive") << QByteArray("numberofpages: 7\n") << "";
    QTest::newRow("no entry at all") << QByteArray("Title: x\n") << "";
    QTest::newRow("an empty file") << QByteArray() << "";
    QTest::newRow("the first entry counts") << QByteArray("NumberOfPages: 2\nNumberOfPages: 9\n") << "2";
    // The search settles on the first key it meets. It does not go on to the second entry, or this
    // row would give 9.
    QTest::newRow("the first entry counts even without digits")
        << QByteArray("NumberOfPages: \nNumberOfPages: 9\n") << "";
    QTest::newRow("the key may stand inside a longer word") << QByteArray("XNumberOfPages: 8") << "8";
    QTest::newRow("more digits than an int holds are kept as text")
        << QByteArray("NumberOfPages: 123456789012345678901234") << "123456789012345678901234";
}

void TstPageCount::pageCountText()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, count);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    QCOMPARE(::pageCountText(contents), count);
}

void TstPageCount::countsOfThreeFilesInTheirOrder()
{
    WorkFolder work;
    QVERIFY(work.isValid());
    // The names hold what a command line easily gets wrong: a leading dash, both kinds of quotes,
    // blanks, and characters outside Latin-1. The page counts differ so that a swapped result is
    // noticed.
    const QStringList files { work.pdf("-lead one.pdf", 1), work.pdf("quo\"te's 3.pdf", 3),
        work.pdf("東京 Ω 12.pdf", 12) };
    QVERIFY(!files.contains(QString()));
    // An expected message that never comes fails the test, so these lines also check that both
    // messages are logged for each file. They have to be registered before the drop starts the
    // queue.
    for (const char *count : { "1", "3", "12" }) {
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Information file is: " + pdftools::infoFilePath()));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Page number is:%1.\n").arg(count)));
    }

    MainWindow window;
    QVERIFY(dragAndDrop(&window, fileUrls(files)));
    // No event loop has run since the drop, so the queue has started but no result is in yet: the
    // controls are locked and the Page cells still hold their placeholder. Moving these checks
    // below the wait would make them fail.
    QCOMPARE(disabledOf(&window, queueLockedControls()), queueLockedControls());
    QCOMPARE(columnTexts(&window, 1), QStringList(3, QStringLiteral("<none>")));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);

    QCOMPARE(columnTexts(&window, 1), (QStringList { "1", "3", "12" }));
    QCOMPARE(paneLines(&window),
        (QStringList { "Loading " + files.at(0), "Loading " + files.at(1), "Loading " + files.at(2), "Finished." }));
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());
    QCOMPARE(window.findChild<QTableWidget *>()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY2(!QFile::exists(pdftools::infoFilePath()), "the info file is deleted after reading");
}

void TstPageCount::badInputStillFinishes()
{
    WorkFolder work;
    QVERIFY(work.isValid());
    const QString first = work.pdf("first.pdf", 2);
    const QString vanished = work.pdf("vanished.pdf", 3);
    const QString unreadable = work.pdf("unreadable.pdf", 4);
    // An empty permission set takes away the owner's right to read as well.
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    QFile renamed(work.path("renamed.pdf"));
    QVERIFY(renamed.open(QIODevice::WriteOnly));
    renamed.write("This is a letter, not a PDF.\n");
    renamed.close();
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves a PDF name with zero bytes behind it.
    QVERIFY(QFile(work.path("empty.pdf")).open(QIODevice::WriteOnly));
    const QString last = work.pdf("last.pdf", 5);
    // The test may run with rights that read any file anyway; then the file has its count.
    const bool canRead = QFile(unreadable).open(QIODevice::ReadOnly);

    MainWindow window;
    QVERIFY(dragAndDrop(&window,
        fileUrls({ first, vanished, unreadable, work.path("renamed.pdf"), work.path("empty.pdf"),
            work.path("gone before the drop.pdf"), last })));
    // The queue is on its first file: the second one goes before its count is asked for.
    QVERIFY(QFile::remove(vanished));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);

    QCOMPARE(pathsWithCounts(&window),
        (QStringList { "first.pdf=2", "vanished.pdf=", canRead ? "unreadable.pdf=4" : "unreadable.pdf=", "renamed.pdf=",
            "empty.pdf=", "gone before the drop.pdf=", "last.pdf=5" }));
    // Seven dropped paths give one line each, the missing ones included, and the closing line
    // makes eight.
    QCOMPARE(paneLines(&window).size(), 8);
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());
}

// The %1 in a reason is the path of the bad file. It can only be filled in by the test itself,
// because the work folder does not exist while the rows are built.
void TstPageCount::rowSaysWhyItHasNoCount_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a PDF cut off after its header")
        << QByteArray("%PDF-1.4\nthis file was cut off here")
        << "docsmith: cannot open '%1': damaged beyond repair (unable to find trailer dictionary while "
           "recovering damaged file)";
    QTest::newRow("a letter named like a PDF")
        << QByteArray("This is a letter, not a PDF.\n") << "docsmith: cannot open '%1': not a PDF file";
}

void TstPageCount::rowSaysWhyItHasNoCount()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    WorkFolder work;
    QVERIFY(work.isValid());
    const QString good = work.pdf("good.pdf", 2);
    QFile bad(work.path("in.pdf"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(contents);
    bad.close();
    // From here on the reason is the exact text expected in two places, the logged warning and the
    // tooltip of the Page cell. The good file is dropped second to show that the queue goes on and
    // that its own cell stays without a tooltip.
    reason = reason.arg(bad.fileName());

    MainWindow window;
    // The message log gets docsmith's reason too.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("No page count for " + bad.fileName() + ": " + reason));
    QVERIFY(dragAndDrop(&window, fileUrls({ bad.fileName(), good })));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);
    QCOMPARE(pathsWithCounts(&window), (QStringList { "in.pdf=", "good.pdf=2" }));
    const QTableWidget *table = window.findChild<QTableWidget *>();
    QCOMPARE(table->item(0, 1)->toolTip(), reason);
    QCOMPARE(table->item(1, 1)->toolTip(), QString());
}

void TstPageCount::corpusFilesGetACountOrNone()
{
    const QString corpus = fixtures::corpusDir();
    if (corpus.isEmpty())
        QSKIP("the corpus of damaged and encrypted PDFs is not there");
    WorkFolder work;
    QVERIFY(work.isValid());
    QStringList files;
    for (const QFileInfo &info : QDir(corpus).entryInfoList({ "*.pdf" }, QDir::Files, QDir::Name))
        files.append(info.absoluteFilePath());
    // Guards the loop below, which would prove little with a nearly empty folder.
    QVERIFY(files.size() > 10);
    const QString last = work.pdf("after the corpus.pdf", 2);
    files.append(last);

    MainWindow window;
    QVERIFY(dragAndDrop(&window, fileUrls(files)));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 240000);
    // The rows must still be in drop order, since the loop below uses one index for both files and
    // counts.
    QCOMPARE(columnTexts(&window, 0), files);
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());

    // A count, when there is one, is the one qpdf gives for files it reads without complaint.
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    const QStringList counts = columnTexts(&window, 1);
    const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    for (int row = 0; row < files.size(); ++row) {
        const QString name = QFileInfo(files.at(row)).fileName();
        QVERIFY2(digits.match(counts.at(row)).hasMatch(), qPrintable(name + ": " + counts.at(row)));
        // Without qpdf, or for a file that got no count, the check for digits is all that can be
        // done. The pattern accepts an empty cell on purpose.
        if (qpdf.isEmpty() || counts.at(row).isEmpty())
            continue;
        QProcess reference;
        reference.start(qpdf, { "--show-npages", files.at(row) });
        QVERIFY(reference.waitForFinished(60000));
        // qpdf ends with a code other than 0 for errors and also for mere warnings. Its number is
        // taken as the reference only for files it read cleanly.
        if (reference.exitStatus() == QProcess::NormalExit && reference.exitCode() == 0)
            QCOMPARE(counts.at(row), QString::fromLatin1(reference.readAllStandardOutput().trimmed()));
    }
    // The file is found by comparing path texts, so the corpus must contain it and corpusDir must
    // give the folder in the form that absoluteFilePath gives, without a slash at the end.
    QCOMPARE(counts.at(files.indexOf(corpus + QStringLiteral("/hybrid-xref.pdf"))), QStringLiteral("30"));
    QCOMPARE(counts.last(), QStringLiteral("2"));
}

void TstPageCount::countLandsInItsOwnRowUnderAHeaderSort()
{
    WorkFolder work;
    QVERIFY(work.isValid());
    for (const auto &[name, pages] :
        QList<QPair<QString, int>> { { "c.pdf", 10 }, { "a.pdf", 9 }, { "b.pdf", 2 }, { "d.pdf", 1 }, { "e.pdf", 5 } })
        QVERIFY(!work.pdf(name, pages).isEmpty());
    MainWindow window;
    // The click below is aimed by the header's geometry, so the window has to be laid out and
    // exposed first.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget *files = window.findChild<QTableWidget *>();
    QVERIFY(dragAndDrop(&window, fileUrls({ work.path("c.pdf"), work.path("a.pdf"), work.path("b.pdf") })));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);

    // The Page column sorts by number: 2, 9, 10, not by text.
    QHeaderView *header = files->horizontalHeader();
    // Hits the middle of section 1, in viewport coordinates. With the counts 10, 9 and 2 a sort by
    // text would put 10 first.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(pathsWithCounts(&window), (QStringList { "b.pdf=2", "a.pdf=9", "c.pdf=10" }));

    // While the queue fills the sorted column nothing moves; each count goes to its own file.
    // The table is looked at whenever a line reaches the progress pane.
    QList<QStringList> seen;
    connect(window.findChild<QTextEdit *>("textEdit_process"), &QTextEdit::textChanged, this,
        [&] { seen.append(pathsWithCounts(&window)); });
    QVERIFY(dragAndDrop(&window, fileUrls({ work.path("d.pdf"), work.path("e.pdf") })));
    // New rows are appended below the sorted ones and stay there while they wait for their counts.
    const QStringList unsorted { "b.pdf=2", "a.pdf=9", "c.pdf=10", "d.pdf=<none>", "e.pdf=<none>" };
    QCOMPARE(pathsWithCounts(&window), unsorted);
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 2, 60000);
    QVERIFY(seen.size() >= 2);
    // The first change of the pane already finds d.pdf counted and e.pdf waiting, so a count is in
    // its cell before the file's line is written. Sorting at that moment would have moved d.pdf to
    // the top.
    QCOMPARE(seen.first(), (QStringList { "b.pdf=2", "a.pdf=9", "c.pdf=10", "d.pdf=1", "e.pdf=<none>" }));
    // At the end the header sort takes the new rows in.
    QCOMPARE(pathsWithCounts(&window), (QStringList { "d.pdf=1", "b.pdf=2", "e.pdf=5", "a.pdf=9", "c.pdf=10" }));
    QCOMPARE(header->sortIndicatorSection(), 1);
}

void TstPageCount::infoFileThatCannotBeOpened()
{
    WorkFolder work;
    QVERIFY(work.isValid());
    const QStringList pdfs { work.pdf("a.pdf", 2), work.pdf("b.pdf", 3) };
    // A folder in the info file's place exists but cannot be opened as a file.
    QVERIFY(QDir().mkpath(pdftools::infoFilePath()));
    // One call covers one message, hence two calls for two files.
    QTest::ignoreMessage(QtDebugMsg, "No information file.");
    QTest::ignoreMessage(QtDebugMsg, "No information file.");

    MainWindow window;
    QVERIFY(dragAndDrop(&window, fileUrls(pdfs)));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);
    QCOMPARE(columnTexts(&window, 1), (QStringList { "", "" }));
    QCOMPARE(paneLines(&window), (QStringList { "Loading " + pdfs.at(0), "Loading " + pdfs.at(1), "Finished." }));
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());

    QVERIFY(QDir().rmdir(pdftools::infoFilePath()));
    QVERIFY(dragAndDrop(&window, fileUrls(pdfs)));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 2, 60000);
    // The same paths dropped again get rows of their own. The earlier rows keep their empty cells
    // and only the new ones are counted.
    QCOMPARE(columnTexts(&window, 1), (QStringList { "", "", "2", "3" }));
}

void TstPageCount::withoutTheTool_data()
{
    QTest::addColumn<bool>("notExecutable");
    QTest::newRow("docsmith is missing") << false;
    QTest::newRow("docsmith is not executable") << true;
}

void TstPageCount::withoutTheTool()
{
    QFETCH(bool, notExecutable);
    // The tool path is the app's own folder: a copy of this test binary in a folder of its own
    // is an app without docsmith beside it.
    QTemporaryDir appFolder;
    QVERIFY(appFolder.isValid());
    const QString copy = fixtures::copyTestBinary(appFolder.path());
    QVERIFY(!copy.isEmpty());
    if (notExecutable) {
        QFile tool(appFolder.filePath(QStringLiteral("docsmith")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        // The script would run and succeed if it could be started, so the missing execute
        // permission is the only thing that stops it.
        tool.write("#!/bin/sh\nexit 0\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    QString output;
    // The copy counts as passed only if its output holds this exact line. It spells out the class
    // and slot name, so renaming either means changing the text here too.
    QVERIFY2(fixtures::runTestCopy(copy, {}, QString::fromLatin1(childVariable), QStringLiteral("1"),
                 QStringLiteral("PASS   : TstPageCountWithoutTool::queueGoesOnWithEmptyCounts()"), 120000, &output),
        qPrintable(output));
}

// Runs in the copy of the binary started by TstPageCount::withoutTheTool.
class TstPageCountWithoutTool : public QObject
{
    Q_OBJECT

private slots:
    void queueGoesOnWithEmptyCounts();
};

void TstPageCountWithoutTool::queueGoesOnWithEmptyCounts()
{
    QStandardPaths::setTestModeEnabled(true);
    // Covers both rows of the parent test, since isExecutable is false for a missing file as well
    // as for one without the permission. If it were true, the test would be running beside a
    // working tool.
    QVERIFY(!QFileInfo(pdftools::docsmithPath()).isExecutable());
    WorkFolder work;
    QVERIFY(work.isValid());
    const QStringList pdfs { work.pdf("a.pdf", 2), work.pdf("b.pdf", 3) };
    const QString notice = "Could not start " + pdftools::docsmithPath() + ": the files get no page count.";

    MainWindow window;
    QVERIFY(dragAndDrop(&window, fileUrls(pdfs)));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);
    // The notice stands before the first file and appears once although two files go without a
    // count.
    QCOMPARE(
        paneLines(&window), (QStringList { notice, "Loading " + pdfs.at(0), "Loading " + pdfs.at(1), "Finished." }));
    QCOMPARE(columnTexts(&window, 1), (QStringList { "", "" }));
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());

    // Each queue says it once.
    QVERIFY(dragAndDrop(&window, fileUrls(pdfs.mid(0, 1))));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 2, 60000);
    // Skips the four lines of the first queue: its notice, two Loading lines and Finished.
    QCOMPARE(paneLines(&window).mid(4), (QStringList { notice, "Loading " + pdfs.at(0), "Finished." }));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Only the presence of the variable counts, not its value. Without this branch the copy would
    // run withoutTheTool again and start copies of itself.
    if (qEnvironmentVariableIsSet(childVariable)) {
        TstPageCountWithoutTool test;
        return QTest::qExec(&test, argc, argv);
    }
    TstPageCount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagecount.moc"

/*
 * Drives a real MainWindow with drops, clicks and answered dialogs, then compares its table cells,
 * pane lines and enabled controls with what is expected. Each test gets its own temporary folder
 * as working directory, which is left again before it is deleted. Counting pages goes on in the
 * event loop after files are added, so a test that needs the counts waits until the number of
 * finished runs has grown. Modal dialogs block the click that opens them, so their answer is set
 * up before that click.
 */
#include "editor/rules.h"
#include "engine/settings.h"
#include "fixtures.h"
#include "sparsepdf.h"
#include "window/mainwindow.h"
#include "window/sizetext.h"
#include "windowdriver.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace windowdriver;

// The file table of the main window: adding by dialog and by drop, the size column, editing the
// list, sorting, and the buttons that open dialogs. Page counts run with the built docsmith.
class TstFileList : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by name, so it must be a slot. It is public because Qt Test runs
    // private slots as tests.
    void recordOpenedUrl(const QUrl &url) { openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sizeText_data();
    void sizeText();
    void sizeCellsOfRealFiles();
    void drop_data();
    void drop();
    void dropAfterEarlierRowsCountsOnlyTheNewOnes();
    void controlsAreLockedWhileCounting();
    void moveRows_data();
    void moveRows();
    void removeSelectedRows_data();
    void removeSelectedRows();
    void removeAllRows();
    void sortingFollowsTheHeaderOnly();
    void addFileDialogTakesEveryChosenFile();
    void addFileDialogCancelledChangesNothing();
    void outputFolderDialog_data();
    void outputFolderDialog();
    void outputFolderDialogCancelledKeepsTheFolder();
    void openSelectedHandsTheFileToTheDesktop();
    void ruleButtonOpensTheSelectedFileAndResetsTheChooser();

private:
    QString path(const QString &name) const { return work->path() + QLatin1Char('/') + name; }
    // Returns the full path, or an empty string on failure, so callers check isEmpty().
    QString makeFile(const QString &name, const QByteArray &contents) const;
    QString makePdf(const QString &name, int pages) const;
    /// Drops the files of `names` and waits for the queue to end.
    void dropAndWait(MainWindow &window, const QStringList &names);
    void selectRows(MainWindow &window, const QList<int> &rows);
    void clickHeader(MainWindow &window, int section);

    // Held by pointer so that init can make a fresh folder for each test and cleanup can delete it
    // at a chosen moment.
    std::unique_ptr<QTemporaryDir> work;
    QString startFolder;
    QList<QUrl> openedUrls;
};

void TstFileList::initTestCase()
{
    // Sends the standard paths to test locations, so that a run does not touch the user's own
    // files there.
    QStandardPaths::setTestModeEnabled(true);
    // Taken once, before init first changes the working directory, so cleanup has a place to
    // return to.
    startFolder = QDir::currentPath();
}

void TstFileList::init()
{
    // setting.ini lies in the working directory: every test starts with none.
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    QVERIFY(QDir::setCurrent(work->path()));
    // One test object runs all the tests, so URLs recorded by an earlier one would still be here.
    openedUrls.clear();
}

void TstFileList::cleanup()
{
    // Done here rather than at the end of the test, because a failed check returns early. Without
    // a handler set this does nothing.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The process must leave the folder before it is removed, as some platforms refuse to delete a
    // current directory.
    QDir::setCurrent(startFolder);
    work.reset();
}

QString TstFileList::makeFile(const QString &name, const QByteArray &contents) const
{
    QFile file(path(name));
    // write returns the number of bytes taken or -1, so a partly written file counts as failure
    // too. The file is closed when the function returns.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return QString();
    return file.fileName();
}

QString TstFileList::makePdf(const QString &name, int pages) const
{
    // The list holds one empty text for each page, so its length sets the page count.
    return fixtures::writeTextPerPage(path(name), QStringList(pages, QString())) ? path(name) : QString();
}

void TstFileList::dropAndWait(MainWindow &window, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(path(name));
    // Read before the drop, so the helper also works on a window that has finished earlier runs:
    // with 1 before, it waits for 2.
    const int finished = finishedCount(&window);
    QVERIFY(dragAndDrop(&window, fileUrls(paths)));
    // The macro processes events while it waits, which is what lets the queue advance. It goes on
    // as soon as the count fits; the minute is only the upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), finished + 1, 60000);
}

void TstFileList::selectRows(MainWindow &window, const QList<int> &rows)
{
    QTableWidget *files = table(&window);
    // The Select flag below adds to what is selected, so old rows must go first. The current cell
    // is not moved by this helper; a test that depends on it sets it itself.
    files->clearSelection();
    for (int row : rows)
        files->selectionModel()->select(
            files->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TstFileList::clickHeader(MainWindow &window, int section)
{
    QHeaderView *header = table(&window)->horizontalHeader();
    // Aims at the middle of the section, away from its edges, where a press would start resizing
    // the column. The viewport position allows for scrolling.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void TstFileList::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("an empty file has no size text") << qint64(0) << "";
    QTest::newRow("one byte") << qint64(1) << "         0.001 KB";
    // The unit changes at 2^20 but the division is decimal: 1048576 / 1000 gives 1048.576 KB,
    // while 1048577 / 1000000 rounds to 1.049 MB. The number is padded on the left to 14 places.
    QTest::newRow("exactly 2^20 bytes still shows in KB") << qint64(1048576) << "      1048.576 KB";
    QTest::newRow("one byte more shows in MB") << qint64(1048577) << "         1.049 MB";
    // Cut to 32 bits the size would be 1073741825 and show as 1073.742 MB.
    QTest::newRow("beyond 4 GiB the full 64-bit size counts") << qint64(5368709121) << "      5368.709 MB";
    // The number takes 16 places here, so the width is a minimum and the text grows.
    QTest::newRow("a number wider than 14 places is not cut") << qint64(123456789012345678) << "123456789012.346 MB";
}

void TstFileList::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The leading :: is needed because the test slot of the same name hides the global function.
    QCOMPARE(::sizeText(bytes), text);
}

void TstFileList::sizeCellsOfRealFiles()
{
    QVERIFY(!makeFile("empty.pdf", QByteArray()).isEmpty());
    QVERIFY(!makeFile("kb.pdf", QByteArray(1048576, 'x')).isEmpty());
    QVERIFY(!makeFile("mb.pdf", QByteArray(1048577, 'x')).isEmpty());
    QVERIFY(fixtures::writeSparsePdf(path("huge.pdf"), Q_INT64_C(5368709121)));
    // Makes sure the fixture really has the large size before the window is judged by it.
    QCOMPARE(QFileInfo(path("huge.pdf")).size(), Q_INT64_C(5368709121));

    MainWindow window;
    dropAndWait(window, { "empty.pdf", "kb.pdf", "mb.pdf", "huge.pdf" });
    QCOMPARE(columnTexts(&window, 2),
        (QStringList { "<none>", "      1048.576 KB", "         1.049 MB", "      5368.709 MB" }));
    // The huge file is the last row and a valid PDF of one page, so counting must cope with its
    // size as well.
    QCOMPARE(columnTexts(&window, 1).last(), QStringLiteral("1"));
}

void TstFileList::drop_data()
{
    // A name ending in "/" is a folder, one with "://" a URL as it stands; a name ending in .pdf
    // (any case) is a PDF of one page, anything else a text file.
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("a text file and a PDF") << QStringList { "notes.txt", "a.pdf" } << QStringList { "a.pdf" };
    // A bare "pdf" without a dot and a .pdf in the middle of a name do not count as the suffix.
    QTest::newRow("only files that are no PDFs")
        << QStringList { "notes.txt", "pdf", "a.pdf.txt", "picture.png" } << QStringList {};
    QTest::newRow("a folder between PDFs is skipped")
        << QStringList { "a.pdf", "folder/", "b.pdf" } << QStringList { "a.pdf", "b.pdf" };
    QTest::newRow("a folder first") << QStringList { "folder/", "a.pdf" } << QStringList { "a.pdf" };
    // The suffix alone would let this one in, so the window has to look at what the path is on
    // disk.
    QTest::newRow("a folder named like a PDF") << QStringList { "x.pdf/", "a.pdf" } << QStringList { "a.pdf" };
    QTest::newRow("the suffix in any letter case")
        << QStringList { "A.PDF", "b.Pdf" } << QStringList { "A.PDF", "b.Pdf" };
    // Unlike a folder, which is skipped, this stops the scan: c.pdf is a good PDF and still gets
    // no row.
    QTest::newRow("a URL that is no local file ends the scan")
        << QStringList { "a.pdf", "http://localhost/b.pdf", "c.pdf" } << QStringList { "a.pdf" };
    QTest::newRow("the same file twice gives two rows")
        << QStringList { "a.pdf", "a.pdf" } << QStringList { "a.pdf", "a.pdf" };
    // Characters that are easily damaged when a path turns into a URL or a program argument and
    // back.
    const QStringList odd { "with blank.pdf", "quo\"te's.pdf", "-lead.pdf", "Überweisung Ω 東京.pdf" };
    QTest::newRow("blanks, quotes, a leading dash and non-Latin letters") << odd << odd;
}

void TstFileList::drop()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, rows);
    QList<QUrl> urls;
    for (const QString &name : dropped) {
        if (name.contains(QStringLiteral("://"))) {
            // Parsed as it stands, so it keeps its http scheme and is not a local file.
            urls.append(QUrl(name));
        } else if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(work->path()).mkpath(name));
            // The closing slash is cut off, so the URL of x.pdf/ ends in .pdf like that of a file
            // and gives no hint of a folder.
            urls.append(QUrl::fromLocalFile(path(name.chopped(1))));
        } else {
            QVERIFY(name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? !makePdf(name, 1).isEmpty()
                                                                               : !makeFile(name, "text\n").isEmpty());
            urls.append(QUrl::fromLocalFile(path(name)));
        }
    }

    MainWindow window;
    QVERIFY(dragAndDrop(&window, urls));
    // A run is reported as finished even when no file was accepted, so this wait also ends for the
    // rows that expect an empty table.
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);

    QStringList paths;
    QStringList lines;
    for (const QString &name : rows) {
        paths.append(path(name));
        lines.append(QStringLiteral("Loading ") + path(name));
    }
    QCOMPARE(columnTexts(&window, 0), paths);
    // For a.pdf and b.pdf the pane holds two Loading lines and then Finished.; with nothing
    // accepted, Finished. alone.
    QCOMPARE(paneLines(&window), lines + QStringList { "Finished." });
    QCOMPARE(columnTexts(&window, 1), QStringList(rows.size(), QStringLiteral("1")));
    // An empty list means that none of the locked controls stayed disabled after the run.
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());
}

void TstFileList::dropAfterEarlierRowsCountsOnlyTheNewOnes()
{
    for (const char *name : { "a.pdf", "b.pdf", "c.pdf" })
        QVERIFY(!makePdf(name, 2).isEmpty());
    MainWindow window;
    dropAndWait(window, { "a.pdf", "b.pdf" });
    dropAndWait(window, { "c.pdf" });
    QCOMPARE(columnTexts(&window, 0), (QStringList { path("a.pdf"), path("b.pdf"), path("c.pdf") }));
    // Counting the whole table again would repeat the Loading lines of a.pdf and b.pdf before that
    // of c.pdf.
    QCOMPARE(paneLines(&window),
        (QStringList { "Loading " + path("a.pdf"), "Loading " + path("b.pdf"), "Finished.", "Loading " + path("c.pdf"),
            "Finished." }));
}

void TstFileList::controlsAreLockedWhileCounting()
{
    QVERIFY(!makePdf("a.pdf", 3).isEmpty());
    QVERIFY(!makePdf("b.pdf", 4).isEmpty());
    MainWindow window;
    QTableWidget *files = table(&window);
    // Controls that do not change the file list, which must stay enabled during a run.
    const QStringList stayUsable { "outputButton", "aboutpushButton", "comboBox_rule", "comboBox_method",
        "outputfolderEdit" };

    // The queue advances only from the event loop, so right after the drop it is still running.
    QVERIFY(dragAndDrop(&window, fileUrls({ path("a.pdf") })));
    // From here to the wait below nothing may run the event loop, or the queue could end and the
    // checks would meet an unlocked window.
    QCOMPARE(finishedCount(&window), 0);
    // disabledOf returns those of the given names that are disabled, so equality with the full
    // list means every one of them is locked.
    QCOMPARE(disabledOf(&window, queueLockedControls()), queueLockedControls());
    QCOMPARE(disabledOf(&window, stayUsable), QStringList());
    // The context menu has to be switched off as well, since it offers actions on the same list.
    QCOMPARE(files->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY2(!dragAndDrop(&window, fileUrls({ path("b.pdf") })), "a drag must be refused while counting");
    QCOMPARE(files->rowCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());
    QCOMPARE(files->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(columnTexts(&window, 1), QStringList { "3" });

    // The drag is refused for other data than a URI list.
    QMimeData text;
    // The text is the path of a real PDF, so the refusal can only come from the kind of data, not
    // from the file.
    text.setText(path("b.pdf"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(dragAndDrop(&window, fileUrls({ path("b.pdf") })));
    // The refused drags have left no trace: this is the second finished run, and b.pdf is counted
    // like any other file.
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 2, 60000);
    QCOMPARE(columnTexts(&window, 1), (QStringList { "3", "4" }));
}

void TstFileList::moveRows_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("selectedAfter");
    // Rows 2 and 3 are c and d. First c passes b, giving acbde, then d passes b, giving acdbe, so
    // the block ends on rows 1 and 2.
    QTest::newRow("up moves a block of two and keeps its order")
        << QList<int> { 2, 3 } << true << 1 << "acdbe" << QList<int> { 1, 2 };
    QTest::newRow("the block stays selected and moves again")
        << QList<int> { 2, 3 } << true << 2 << "cdabe" << QList<int> { 0, 1 };
    QTest::newRow("down moves a block") << QList<int> { 1, 2 } << false << 1 << "adbce" << QList<int> { 2, 3 };
    // a has no row above it and stays, then b passes it. The selection covers the same two rows,
    // with their contents exchanged.
    QTest::newRow("up at the top: row 0 stays and row 1 passes it")
        << QList<int> { 0, 1 } << true << 1 << "bacde" << QList<int> { 0, 1 };
    QTest::newRow("down at the bottom: the last row stays and the one above passes it")
        << QList<int> { 3, 4 } << false << 1 << "abced" << QList<int> { 3, 4 };
    QTest::newRow("down with the last row selected changes nothing")
        << QList<int> { 4 } << false << 1 << "abcde" << QList<int> { 4 };
    QTest::newRow("up with the first row selected changes nothing")
        << QList<int> { 0 } << true << 1 << "abcde" << QList<int> { 0 };
    // b passes a, giving bacde, then d passes c, giving badce. The selected rows go from 1 and 3
    // to 0 and 2.
    QTest::newRow("scattered rows each move by one")
        << QList<int> { 1, 3 } << true << 1 << "badce" << QList<int> { 0, 2 };
    QTest::newRow("nothing selected changes nothing") << QList<int> {} << false << 1 << "abcde" << QList<int> {};
}

void TstFileList::moveRows()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, up);
    QFETCH(int, presses);
    QFETCH(QString, order);
    QFETCH(QList<int>, selectedAfter);

    // b and d are empty files: no size cell and no page count, so empty cells must travel too.
    QStringList names;
    for (QChar letter : QStringLiteral("abcde")) {
        const QString name = QString(letter) + QStringLiteral(".pdf");
        // Real PDFs get a page count from their letter: a has 1, c has 3, e has 5. Different
        // counts reveal cells that land in the wrong row.
        QVERIFY(letter == 'b' || letter == 'd' ? !makeFile(name, QByteArray()).isEmpty()
                                               : !makePdf(name, letter.unicode() - 'a' + 1).isEmpty());
        names.append(name);
    }
    MainWindow window;
    dropAndWait(window, names);
    // Remembers the page count and size of each path before the move, to be compared with its new
    // row afterwards.
    QHash<QString, QStringList> rowOf;
    for (int row = 0; row < 5; ++row)
        rowOf.insert(
            columnTexts(&window, 0).at(row), { columnTexts(&window, 1).at(row), columnTexts(&window, 2).at(row) });
    // Checks the remembered cells themselves first; if they were all empty, the comparison after
    // the move would prove nothing.
    QCOMPARE(rowOf.value(path("c.pdf")).first(), QStringLiteral("3"));
    QCOMPARE(rowOf.value(path("b.pdf")).last(), QStringLiteral("<none>"));

    selectRows(window, selected);
    auto *button = window.findChild<QPushButton *>(up ? "pushButton_up" : "pushButton_down");
    // The rows are not selected again between presses, so a second press works only if the first
    // one kept the selection.
    for (int i = 0; i < presses; ++i)
        QTest::mouseClick(button, Qt::LeftButton);

    QStringList expected;
    for (QChar letter : order)
        expected.append(path(QString(letter) + QStringLiteral(".pdf")));
    QCOMPARE(columnTexts(&window, 0), expected);
    // The order of names is not enough: each row must also have brought along its own count and
    // size.
    for (int row = 0; row < 5; ++row) {
        const QStringList cells { columnTexts(&window, 1).at(row), columnTexts(&window, 2).at(row) };
        QCOMPARE(cells, rowOf.value(expected.at(row)));
    }
    QList<int> rowsAfter;
    for (const QModelIndex &index : table(&window)->selectionModel()->selectedRows())
        rowsAfter.append(index.row());
    // The selection model promises no order by row, so the numbers are sorted before comparing.
    std::sort(rowsAfter.begin(), rowsAfter.end());
    QCOMPARE(rowsAfter, selectedAfter);
}

void TstFileList::removeSelectedRows_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("remaining");
    // Removing shifts the rows below. Deleting row 0 and then row 2 by the old numbers would take
    // d instead of c and could not leave bde.
    QTest::newRow("scattered rows") << QList<int> { 0, 2, 5 } << "bde";
    // With neighbours the shift shows at once: after row 1 is gone, c has moved up to row 1 and
    // row 2 is d.
    QTest::newRow("adjacent rows") << QList<int> { 1, 2 } << "adef";
    QTest::newRow("the last row") << QList<int> { 5 } << "abcde";
    QTest::newRow("every row") << QList<int> { 0, 1, 2, 3, 4, 5 } << "";
    QTest::newRow("nothing selected") << QList<int> {} << "abcdef";
}

void TstFileList::removeSelectedRows()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, remaining);
    QStringList names;
    for (QChar letter : QStringLiteral("abcdef")) {
        names.append(QString(letter) + QStringLiteral(".pdf"));
        QVERIFY(!makePdf(names.last(), 1).isEmpty());
    }
    MainWindow window;
    dropAndWait(window, names);
    selectRows(window, selected);
    QTest::mouseClick(window.findChild<QPushButton *>("removeButton"), Qt::LeftButton);

    QStringList expected;
    for (QChar letter : remaining)
        expected.append(path(QString(letter) + QStringLiteral(".pdf")));
    QCOMPARE(columnTexts(&window, 0), expected);
    // The page counts must have stayed with the rows that remain, without gaps or stray cells.
    QCOMPARE(columnTexts(&window, 1), QStringList(expected.size(), QStringLiteral("1")));
}

void TstFileList::removeAllRows()
{
    QVERIFY(!makePdf("a.pdf", 1).isEmpty());
    MainWindow window;
    auto *clear = window.findChild<QPushButton *>("removeallButton");
    // Pressed on an empty table first, which must do no harm.
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(table(&window)->rowCount(), 0);
    dropAndWait(window, { "a.pdf", "a.pdf", "a.pdf" });
    // A single selected row must not limit the button to that row.
    selectRows(window, { 1 });
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(table(&window)->rowCount(), 0);
    // The context action does the same.
    dropAndWait(window, { "a.pdf" });
    // Actions are found by their position on the table, so inserting or moving one there changes
    // which action this triggers.
    table(&window)->actions().at(3)->trigger();
    QCOMPARE(table(&window)->rowCount(), 0);
}

void TstFileList::sortingFollowsTheHeaderOnly()
{
    // By name a, b, c; by size c (a PDF), a (900000 bytes), b (1048577 bytes), while the size
    // texts alone would sort "1.049 MB" first and "900.000 KB" last.
    QVERIFY(!makeFile("alpha.pdf", QByteArray(900000, 'x')).isEmpty());
    QVERIFY(!makeFile("bravo.pdf", QByteArray(1048577, 'x')).isEmpty());
    QVERIFY(!makePdf("charlie.pdf", 1).isEmpty());
    QVERIFY(!makePdf("delta.pdf", 1).isEmpty());
    // Turns an order written in letters into file names: "bac" becomes bravo.pdf, alpha.pdf,
    // charlie.pdf.
    const auto paths = [](const QString &letters) {
        const QHash<QChar, QString> names { { 'a', "alpha.pdf" }, { 'b', "bravo.pdf" }, { 'c', "charlie.pdf" },
            { 'd', "delta.pdf" } };
        QStringList list;
        for (QChar letter : letters)
            list.append(names.value(letter));
        return list;
    };
    const auto fullPaths = [this, paths](const QString &letters) {
        QStringList list;
        for (const QString &name : paths(letters))
            list.append(path(name));
        return list;
    };
    MainWindow window;
    // The header is clicked by position, so the window must be shown and laid out first.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView *header = table(&window)->horizontalHeader();

    // Rows keep the order of adding, also once their page counts have arrived.
    dropAndWait(window, paths("bac"));
    QCOMPARE(columnTexts(&window, 0), fullPaths("bac"));

    // The first click on a section sorts upwards and the second one downwards.
    clickHeader(window, 0);
    QCOMPARE(columnTexts(&window, 0), fullPaths("abc"));
    clickHeader(window, 0);
    QCOMPARE(columnTexts(&window, 0), fullPaths("cba"));
    // A new section starts upwards again: charlie is smallest, then alpha with 900000 bytes, then
    // bravo with 1048577.
    clickHeader(window, 2);
    QCOMPARE(columnTexts(&window, 0), fullPaths("cab"));

    // Up moves the row as shown and turns the header sort off, so nothing puts it back.
    selectRows(window, { 2 });
    QTest::mouseClick(window.findChild<QPushButton *>("pushButton_up"), Qt::LeftButton);
    QCOMPARE(columnTexts(&window, 0), fullPaths("cba"));
    // -1 means that no section carries the sort indicator.
    QCOMPARE(header->sortIndicatorSection(), -1);

    // A header click while the queue runs is ignored; the new row stays at the end.
    QVERIFY(dragAndDrop(&window, fileUrls(fullPaths("d"))));
    // Sent before any event loop has run, so the queue is still busy when the click arrives.
    clickHeader(window, 0);
    QCOMPARE(columnTexts(&window, 0), fullPaths("cbad"));
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 2, 60000);
    QCOMPARE(columnTexts(&window, 0), fullPaths("cbad"));
    QCOMPARE(header->sortIndicatorSection(), -1);
    // In the order c, b, a, d only the two real PDFs have a count.
    QCOMPARE(columnTexts(&window, 1), (QStringList { "1", "", "", "1" }));
}

void TstFileList::addFileDialogTakesEveryChosenFile()
{
    QVERIFY(QDir(work->path()).mkpath("in put"));
    QVERIFY(!makePdf("in put/first file.pdf", 2).isEmpty());
    QVERIFY(!makeFile("in put/notes.txt", "text\n").isEmpty());
    // Stored before the dialog opens, because the dialog is expected to start in this folder.
    openSettings().setValue(settingkeys::dirInput, path("in put"));

    MainWindow window;
    QString title;
    QStringList filters;
    QString shownFolder;
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        shownFolder = dialog->directory().absolutePath();
        // Without this filter notes.txt would be hidden, and the wait below for two entries would
        // not end in time.
        dialog->selectNameFilter(QStringLiteral("ALL files(*.*)"));
        // Typed names count only once the folder has been read, as for a user who sees it.
        const QAbstractItemView *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([list] { return list->model()->rowCount(list->rootIndex()) == 2; }));
        // Several names typed into the dialog must each be quoted, which also keeps the blank in
        // the first one.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"first file.pdf\" \"notes.txt\""));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton *>("openfileButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finishedCount(&window), 1, 60000);

    QCOMPARE(title, QStringLiteral("Add File"));
    QCOMPARE(filters, (QStringList { "PDF File(*.pdf)", "ALL files(*.*)" }));
    QCOMPARE(shownFolder, path("in put"));
    // Every chosen file is taken, whatever its extension.
    QCOMPARE(columnTexts(&window, 0), (QStringList { path("in put/first file.pdf"), path("in put/notes.txt") }));
    // The text file gets a row, but there are no pages to count in it.
    QCOMPARE(columnTexts(&window, 1), (QStringList { "2", "" }));
    QCOMPARE(openSettings().value(settingkeys::dirInput).toString(), path("in put"));
}

void TstFileList::addFileDialogCancelledChangesNothing()
{
    QVERIFY(!makePdf("a.pdf", 1).isEmpty());
    MainWindow window;
    dropAndWait(window, { "a.pdf" });
    openSettings().setValue(settingkeys::dirInput, work->path());

    // The click below returns only after the dialog has been rejected, so the checks can follow
    // without waiting.
    answerNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    QTest::mouseClick(window.findChild<QPushButton *>("openfileButton"), Qt::LeftButton);
    QCOMPARE(columnTexts(&window, 0), QStringList { path("a.pdf") });
    QCOMPARE(openSettings().value(settingkeys::dirInput).toString(), work->path());
    // No second Finished. shows that cancelling did not start an empty run.
    QCOMPARE(paneLines(&window), (QStringList { "Loading " + path("a.pdf"), "Finished." }));
    QCOMPARE(disabledOf(&window, queueLockedControls()), QStringList());
}

void TstFileList::outputFolderDialog_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("a folder with blanks and non-Latin letters") << "out folder ü";
    QTest::newRow("a symbolic link is kept, not resolved") << "link";
}

void TstFileList::outputFolderDialog()
{
    QFETCH(QString, chosen);
    QVERIFY(QDir(work->path()).mkpath("out folder ü"));
    QVERIFY(QDir(work->path()).mkpath("target"));
    // The first argument is the existing target, the second the link to create.
    QVERIFY(QFile::link(path("target"), path("link")));
    openSettings().setValue(settingkeys::dirOutput, path("target"));

    MainWindow window;
    QString title;
    QString shownFolder;
    bool foldersOnly = false;
    bool linksKept = false;
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        shownFolder = dialog->directory().absolutePath();
        foldersOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        linksKept = dialog->testOption(QFileDialog::DontResolveSymlinks);
        // A full path typed into the name field chooses the folder without stepping through the
        // list.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path(chosen));
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton *>("outputButton"), Qt::LeftButton);

    // The title says what is chosen; with no folder in the field it opens where the output went last.
    QCOMPARE(title, QStringLiteral("Choose the output folder"));
    QCOMPARE(shownFolder, path("target"));
    QVERIFY(foldersOnly);
    QVERIFY(linksKept);
    // For the link row the field must hold the path ending in link, although it leads to the
    // folder target.
    QCOMPARE(window.findChild<QLineEdit *>("outputfolderEdit")->text(), path(chosen));
    QCOMPARE(openSettings().value(settingkeys::dirOutput).toString(), path(chosen));
}

void TstFileList::outputFolderDialogCancelledKeepsTheFolder()
{
    openSettings().setValue(settingkeys::dirOutput, work->path());
    MainWindow window;
    auto *field = window.findChild<QLineEdit *>("outputfolderEdit");
    const QString current = path("current");
    QVERIFY(QDir().mkpath(current));
    // Field and setting name different folders, so the folder the dialog shows tells which one
    // takes precedence.
    field->setText(current);
    // It opens in the folder the field holds.
    QString shownFolder;
    answerNextModal([&shownFolder](QWidget *modal) {
        shownFolder = qobject_cast<QFileDialog *>(modal)->directory().absolutePath();
        qobject_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(window.findChild<QPushButton *>("outputButton"), Qt::LeftButton);
    QCOMPARE(shownFolder, current);
    QCOMPARE(field->text(), current);
    // The setting still holds its old folder, so cancelling stored neither the field's folder nor
    // the one shown.
    QCOMPARE(openSettings().value(settingkeys::dirOutput).toString(), work->path());
}

void TstFileList::openSelectedHandsTheFileToTheDesktop()
{
    // Catches file URLs in this object, so that no desktop program is started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordOpenedUrl");
    QVERIFY(!makePdf("first.pdf", 1).isEmpty());
    // In a URL an unescaped # starts a fragment and would cut the path off, so the name shows
    // whether the URL is built properly.
    QVERIFY(!makePdf("Ä \"zwei\" #2.pdf", 1).isEmpty());
    MainWindow window;
    // The action is taken by its position on the table and must be the one that opens the file.
    QAction *view = table(&window)->actions().at(1);
    view->trigger();
    QVERIFY2(openedUrls.isEmpty(), "an empty table opens nothing");

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    dropAndWait(window, { "first.pdf", "Ä \"zwei\" #2.pdf" });
    QTableWidget *files = table(&window);
    const QRect cell = files->visualItemRect(files->item(1, 0));
    // QTest's double click is only seen as one after a click, as a user's begins with one.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, cell.center());
    // Exactly one URL is expected: the single click before must open nothing, and the double click
    // must not open the file twice.
    QCOMPARE(openedUrls, QList<QUrl> { QUrl::fromLocalFile(path("Ä \"zwei\" #2.pdf")) });
    QCOMPARE(openedUrls.first().toLocalFile(), path("Ä \"zwei\" #2.pdf"));

    // Moves the current cell without the mouse, so the action must go by the table's state and not
    // by the last click.
    files->setCurrentCell(0, 0);
    view->trigger();
    QCOMPARE(openedUrls.last(), QUrl::fromLocalFile(path("first.pdf")));
}

void TstFileList::ruleButtonOpensTheSelectedFileAndResetsTheChooser()
{
    {
        // The inner block destroys the settings object, which writes its values out before the
        // window is created.
        QSettings settings = openSettings();
        settings.setValue("tamsel/Invoice", 1);
        settings.setValue("tamsel/Payslip", 1);
    }
    // Different page counts make it visible whose count reaches the editor.
    QVERIFY(!makePdf("first.pdf", 3).isEmpty());
    QVERIFY(!makePdf("second.pdf", 2).isEmpty());
    MainWindow window;
    auto *chooser = window.findChild<QComboBox *>("comboBox_rule");
    QCOMPARE(chooser->count(), 2);
    auto *ruleButton = window.findChild<QPushButton *>("pushButton_option");
    QString title;
    int pages = 0;
    // Prepares the answer for one editor and must be called before the click that opens it. It
    // notes the title and the highest page allowed, then cancels.
    const auto closeEditor = [&title, &pages] {
        answerNextModal(
            [&title, &pages](QWidget *modal) {
                title = modal->windowTitle();
                pages = modal->findChild<QSpinBox *>("spinBox_pagenumber")->maximum();
                qobject_cast<QDialog *>(modal)->reject();
            },
            [](QWidget *modal) { return qobject_cast<Rules *>(modal) != nullptr; });
    };

    // An empty list opens no editor: a box says why, and nothing changes.
    chooser->setCurrentIndex(1);
    QString said;
    answerNextModal([&said](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        said = box->windowTitle() + QLatin1Char('/') + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(ruleButton, Qt::LeftButton);
    QCOMPARE(said, QStringLiteral("No file/Please add a PDF file first."));
    QCOMPARE(chooser->currentIndex(), 1);

    // The selected row's file, with the page count the window has for it.
    dropAndWait(window, { "first.pdf", "second.pdf" });
    selectRows(window, { 1 });
    // selectRows leaves the current cell alone, so it is set too and agrees with the selection.
    table(&window)->setCurrentCell(1, 0);
    chooser->setCurrentIndex(1);
    closeEditor();
    QTest::mouseClick(ruleButton, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Rule: second.pdf"));
    // second.pdf has 2 pages; 3 would mean that the editor was given the count of first.pdf.
    QCOMPARE(pages, 2);
    // The chooser goes back to its first entry even though the editor was cancelled.
    QCOMPARE(chooser->currentIndex(), 0);
    // Opening the editor must leave no such key behind in the settings.
    QVERIFY(!openSettings().contains("file/file"));
}

// Creates a full application object, which the widgets of these tests need.
QTEST_MAIN(TstFileList)
#include "tst_filelist.moc"

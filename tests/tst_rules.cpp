/*
 * Tests the rule editor, first its arithmetic in editorlogic, then the Rules dialog with planted
 * renders, and last the dialog and the main window with real tools. A planted render is an image
 * and a layout file written under the fixed names pagescope uses, so frames can be tested without
 * a tool run. Layout reads and renders end in the event loop, so tests wait with QTRY macros or
 * settle before they look at frames. Each test runs in a temporary working folder of its own,
 * which holds its setting.ini. The binary can also start a copy of itself beside a missing or
 * hanging pagescope; main picks the test class by an environment variable.
 */
#include "editor/editorlogic.h"
#include "editor/pagerender.h"
#include "editor/rules.h"
#include "engine/rulelogic.h"
#include "engine/rulestore.h"
#include "engine/settings.h"
#include "fixtures.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "window/mainwindow.h"
#include "windowdriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Needed to carry a Subtext in a QTest column and to fetch it back.
Q_DECLARE_METATYPE(Subtext)

namespace {

// Set in the environment of a copy of this binary whose folder holds a pagescope that is missing
// or hangs; its value says which.
const char childVariable[] = "SCINDEX_TST_RULES_TOOL";

// Writes one layout line. The text is appended after the arg calls, so a %1 inside it stays as it
// is. It is not escaped either: a caller who wants & or < on the page passes the entity.
QString span(int left, int top, int width, int height, const QString &text)
{
    return QStringLiteral("<span style=\"position:absolute;left:%1;top:%2;width:%3;height:%4\">")
               .arg(left)
               .arg(top)
               .arg(width)
               .arg(height)
        + text + QStringLiteral("</span>");
}

// The text defaults to null, which is enough where only the geometry is used to find a frame.
Subtext item(int left, int top, int width, int height, const QString &text = QString())
{
    return Subtext { left, top, width, height, text };
}

// Stands in for a render: the image and layout that pagescope leaves under the fixed names.
void plantRender(QSize imageSize, const QStringList &layoutLines)
{
    // Both files are replaced, as the editor reads them separately. A failed QVERIFY in here marks
    // the test as failed but leaves only this helper, so the caller goes on.
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QVERIFY(image.save(pdftools::renderImage(), "PNG"));
    QFile layout(pdftools::renderLayout());
    QVERIFY(layout.open(QIODevice::WriteOnly | QIODevice::Truncate));
    layout.write(layoutLines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// The render files have fixed names and outlive a single test; left in place, one test's page
// could be taken for the next one's.
void removeRender()
{
    QFile::remove(pdftools::renderImage());
    QFile::remove(pdftools::renderLayout());
}

// Watches for the next modal message box from inside its own event loop, notes what it said and
// presses OK.
class BoxCloser
{
public:
    // Create it before the action that opens the box. A modal box runs its own event loop, so the
    // triggering call does not return until this timer has pressed OK.
    BoxCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Another modal widget, such as an input dialog, fails the cast, and the timer keeps
            // waiting for a message box.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the click, so one object answers one box. A second box would stay
            // open.
            timer.stop();
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start();
    }
    // Stays empty when no box came up, which some tests use to show that no warning was given.
    QString title;
    QString text;

private:
    QTimer timer;
};

// Makes a folder read-only: by its mode and, for the superuser whom modes do not stop, by the
// immutable flag. Undone when it goes.
class FolderLock
{
public:
    // The path must outlive the lock: the destructor changes the folder's mode once more.
    explicit FolderLock(const QString &path)
        : folder(path)
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // Tried rather than read from the mode, since the superuser can write despite it. Only
        // then is the immutable flag set, which needs a file system that supports it.
        if (writable())
            immutable = setImmutable(true);
    }
    // Without this the temporary folder around the test could not be removed.
    ~FolderLock() { unlock(); }
    // Asks the folder again rather than trusting the steps above, so a test can skip itself where
    // neither means worked.
    bool locked() const { return !writable(); }
    // May run twice, by hand and again from the destructor. The flag goes first, because an
    // immutable folder refuses a change of its mode.
    void unlock()
    {
        if (immutable)
            setImmutable(false);
        immutable = false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    bool writable() const
    {
        // Creating a file is the very right the tests want to take away, so the probe does just
        // that and removes the file on success.
        QFile probe(folder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.remove();
        return true;
    }
    // Returns whether the flag was really changed. False covers a folder that cannot be opened, a
    // file system without such flags and a missing privilege.
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The current flags are read first, so that setting or clearing one bit leaves the others
        // as they were.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    QString folder;
    // Remembers that this object set the flag, so unlock does not touch a flag it did not set.
    bool immutable = false;
};

// Waits until no render runs and no layout read is on its way: the page area shows what it will show.
bool settle(const Rules *rules, int timeoutMs = 30000)
{
    // Both conditions are needed: after a render has ended, the layout is still read through a
    // network reply that is a child of the editor, and frames appear only when that is done.
    // Returns false when the time runs out.
    return QTest::qWaitFor(
        [rules] { return !rules->isRendering() && rules->findChildren<QNetworkReply *>().isEmpty(); }, timeoutMs);
}

qsizetype editorFrameCount(const Rules &rules)
{
    const auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    return scroll->widget()->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).size() - 1;
}

// The frame marked as the chosen one for the style sheet; null when none is.
QPushButton *chosenFrameOf(QLabel *page)
{
    // Two marked frames also give null. A highlight left behind on an earlier frame thus fails a
    // test just as a missing one does.
    QPushButton *found = nullptr;
    for (QPushButton *button : page->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->property("chosen").toBool()) {
            if (found)
                return nullptr;
            found = button;
        }
    }
    return found;
}

// Leaves out the two action buttons, which are children of the same label. Tests index the result
// by layout line: a line without an item has a frame too, of size zero.
QList<QPushButton *> framesOf(QLabel *page)
{
    QList<QPushButton *> frames;
    for (QPushButton *button : page->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->objectName() != QLatin1String("pushButton_makerule")
            && button->objectName() != QLatin1String("pushButton_addfield"))
            frames.append(button);
    }
    return frames;
}

} // namespace

// The slots run in the order declared, with init and cleanup around each of them and, for tables,
// around each row.
class TstRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Arithmetic and checks.
    void zoomSteps();
    void zoomIsBounded();
    void frameGeometry_data();
    void frameGeometry();
    void pagingButtons_data();
    void pagingButtons();
    void wheelSteps_data();
    void wheelSteps();
    void fitWidthZoom_data();
    void fitWidthZoom();
    void openingSize_data();
    void openingSize();
    void ruleButtonPosition_data();
    void ruleButtonPosition();
    void ruleContent_data();
    void ruleContent();
    void toolTipEscapesMarkup();
    void ruleNames_data();
    void ruleNames();

    // The window.
    void formAsBuilt();
    void noPageState_data();
    void noPageState();
    void framesOverThePage();
    void zoomRescalesImageAndFrames();
    void shrinkStopsBeforeAnEmptyPicture();
    void pickingAFrame();
    void ruleButtonInsideThePage_data();
    void ruleButtonInsideThePage();
    void hoverShowsTextAndPosition();
    void overlappingFramesTheLaterWins();
    void pressOutsideFramesHidesTheButton();
    void framesTakeNoFocus();
    void missingLayoutShowsThePageWithoutFrames();
    void failedRenderSaysWhy();
    void onlyTheLatestLayoutDrawsFrames();
    void manyItemsAllGetFrames();
    void wheelZoomsOverTheControlsOnly();

    // Saving.
    void warningBoxes_data();
    void warningBoxes();
    void savingWritesTheRuleAndAccepts();
    void enterInTheNameFieldSaves();
    void savingKeepsTheOrder();
    void savedNumbersDoNotDependOnZoom();
    void unwritableSettingsKeepTheDialogOpen();
    void ruleOptionsAreShownAndSaved();
    void itemsAddedAsFieldsNameTheOutputs();
    void newRulesAreNearAndTheUsersChoicesStay();
    void anItemReadByOcrMakesAnOcrRule();
    void aBarcodeFrameMakesABarcodeRule();
    void unusableRuleOptionsAreRefused_data();
    void unusableRuleOptionsAreRefused();

    // With the main window and the real tools.
    void pagingThroughARenderedFile();
    void aSuggestionIsTakenLikeAClickedFrame();
    void chosenItemStaysHighlighted();
    void fitWidthOnRealPages_data();
    void fitWidthOnRealPages();
    void openingSizeShowsTheWholeWidth();
    void keysPageAndZoom();
    void editorOnTheCorpus_data();
    void editorOnTheCorpus();
    void toolMissingOrHanging_data();
    void toolMissingOrHanging();
    void ruleWithoutFiles();
    void ruleMadeInTheEditorSplitsABatch();
    void editorOpensOnTheSelectedRow();

private:
    // Owns the dialog and looks up its widgets by object name, so a test reads like the form. The
    // lookups give null for an unknown name.
    struct Editor
    {
        std::unique_ptr<Rules> rules;
        // The label that shows the page and is the parent of the frames. Stays null when the form
        // lacks it or when editorWithFrames could not prepare it, so tests check it first.
        QLabel *page = nullptr;
        QPushButton *makeRule = nullptr;
        QPushButton *button(const char *name) const { return rules->findChild<QPushButton *>(QLatin1String(name)); }
        QLineEdit *edit(const char *name) const { return rules->findChild<QLineEdit *>(QLatin1String(name)); }
        QSpinBox *spin() const { return rules->findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber")); }
        // Looked up at the time of the call, so the answer is the button the page has now. Direct
        // children only, which leaves out anything nested deeper.
        QPushButton *currentMakeRule() const
        {
            return page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule"), Qt::FindDirectChildrenOnly);
        }
    };
    Editor makeEditor();
    /// A shown editor with the planted render drawn and its frames in place.
    Editor editorWithFrames(QSize imageSize, const QStringList &lines);
    // Chooses the frame of an item and presses "Make it be the rule". The item must be in place
    // already; this does not wait for frames.
    void takeItem(Editor &editor, const Subtext &wanted);

    // Held by pointer so that each test gets a fresh folder and cleanup can remove it at a set
    // moment.
    std::unique_ptr<QTemporaryDir> work;
    // The folder the run began in. Cleanup returns there before the temporary one is deleted.
    QString startFolder;
};

void TstRules::initTestCase()
{
    // Redirects the writable standard locations, so the run does not touch the settings of the
    // person running it.
    QStandardPaths::setTestModeEnabled(true);
    qRegisterMetaType<Subtext>();
    startFolder = QDir::currentPath();
}

void TstRules::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    // The settings file is named relative to the working folder: tests read it as plain
    // "setting.ini". A new folder therefore means a test starts without rules and without a kept
    // window size.
    QVERIFY(QDir::setCurrent(work->path()));
    removeRender();
}

void TstRules::cleanup()
{
    // The tooltip belongs to the application, not to one editor, so an old one could satisfy the
    // next test's check for a visible tooltip.
    QToolTip::hideText();
    // Leaves the folder before it is removed; otherwise the process would stand in a folder that
    // no longer exists.
    QDir::setCurrent(startFolder);
    work.reset();
}

void TstRules::zoomSteps()
{
    // Two steps of 1.25 give 1.5625. Scaled sizes are cut, not rounded: 600 × 1.5625 is 937.5 and
    // becomes 937.
    const float twice = editorlogic::enlarged(editorlogic::enlarged(1.0f));
    QCOMPARE(twice, 1.5625f);
    QCOMPARE(editorlogic::shrunk(1.0f), 0.8f);
    // Shrinking goes through double: 1.25f × 0.8 rounds to exactly 1 again.
    QCOMPARE(editorlogic::shrunk(1.25f), 1.0f);
    QCOMPARE(editorlogic::scaledSize(QSize(600, 800), 0.8f), QSize(480, 640));
    QCOMPARE(editorlogic::scaledSize(QSize(600, 800), twice), QSize(937, 1250));
}

void TstRules::zoomIsBounded()
{
    const QSize page(794, 1123);
    float zoom = 1.0f;
    // More steps than are needed to reach the bound, so the loop ends at the largest factor
    // allowed. The check after it shows that one step more would have gone over.
    for (int i = 0; i < 100; ++i)
        zoom = editorlogic::zoomAfterEnlarge(page, zoom);
    const QSize largest = editorlogic::scaledSize(page, zoom);
    QVERIFY(largest.height() <= editorlogic::maxScaledSide);
    QVERIFY(editorlogic::scaledSize(page, editorlogic::enlarged(zoom)).height() > editorlogic::maxScaledSide);

    // The same from the other end: the last factor still gives a picture with at least one pixel
    // each way, the next would give none.
    for (int i = 0; i < 1000; ++i)
        zoom = editorlogic::zoomAfterShrink(page, zoom);
    QVERIFY(!editorlogic::scaledSize(page, zoom).isEmpty());
    QVERIFY(editorlogic::scaledSize(page, editorlogic::shrunk(zoom)).isEmpty());
    // From the smallest factor the way back up is open.
    QVERIFY(editorlogic::zoomAfterEnlarge(page, zoom) > zoom);

    // Without a page there is nothing to scale, and the factor stays.
    QCOMPARE(editorlogic::zoomAfterEnlarge(QSize(), 1.0f), 1.0f);
    QCOMPARE(editorlogic::zoomAfterShrink(QSize(), 1.0f), 1.0f);

    // A larger page after a page change comes down to the bound, a smaller one up from empty.
    const float fitted = editorlogic::fittedZoom(QSize(20000, 100), 1.0f);
    // 20000 pixels are over the bound and one shrink step, to 16000, brings them under it.
    QCOMPARE(fitted, 0.8f);
    QVERIFY(editorlogic::showable(editorlogic::scaledSize(QSize(20000, 100), fitted)));
    // 10 × 0.01 would be cut to zero pixels, so the factor has to rise until a side reaches at
    // least one pixel.
    QVERIFY(
        editorlogic::showable(editorlogic::scaledSize(QSize(10, 10), editorlogic::fittedZoom(QSize(10, 10), 0.01f))));
    // A factor that already gives a showable size is left alone, so a change of page does not
    // change the zoom without need.
    QCOMPARE(editorlogic::fittedZoom(QSize(600, 800), 1.5625f), 1.5625f);
    // No factor works for this page: what brings the long side under the bound leaves less than
    // one pixel of the other. Zero stands for that.
    QCOMPARE(editorlogic::fittedZoom(QSize(100000, 1), 1.0f), 0.0f);
}

void TstRules::frameGeometry_data()
{
    QTest::addColumn<Subtext>("item");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("at 0.8 every number shrinks") << item(100, 200, 50, 10) << 0.8f << QRect(80, 160, 40, 8);
    // 3 × 1.25 is 3.75 and becomes 3; 5 × 1.25 is 6.25 and becomes 6. Position and size are cut
    // one by one, so the right edge is not computed on its own.
    QTest::newRow("at 1.25 the products are truncated") << item(3, 3, 5, 5) << 1.25f << QRect(3, 3, 6, 6);
    QTest::newRow("at 1.0 the layout numbers stand") << item(120, 340, 56, 12) << 1.0f << QRect(120, 340, 56, 12);
    // 120 × 1.5625 is 187.5, cut to 187, and 12 × 1.5625 is 18.75, cut to 18.
    QTest::newRow("at 1.5625") << item(120, 340, 56, 12) << 1.5625f << QRect(187, 531, 87, 18);
    // Such a line still gets a frame, so it must come out with no extent at any zoom.
    QTest::newRow("a line without an item has no size") << item(0, 0, 0, 0) << 1.25f << QRect(0, 0, 0, 0);
}

void TstRules::frameGeometry()
{
    QFETCH(Subtext, item);
    QFETCH(float, zoom);
    QFETCH(QRect, frame);
    QCOMPARE(editorlogic::frameGeometry(item, zoom), frame);
}

void TstRules::pagingButtons_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("no known page count disables both") << 0 << 1 << false << false;
    QTest::newRow("a one-page file disables both") << 1 << 1 << false << false;
    QTest::newRow("first of three pages") << 3 << 1 << false << true;
    QTest::newRow("middle page") << 3 << 2 << true << true;
    QTest::newRow("last of three pages") << 3 << 3 << true << false;
    // Value 0 is below the first page: there is nothing before it, but page 1 lies ahead.
    QTest::newRow("value 0 under an old count") << 12 << 0 << false << true;
}

void TstRules::pagingButtons()
{
    QFETCH(int, pageCount);
    QFETCH(int, value);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    const editorlogic::PagingButtons buttons = editorlogic::pagingButtons(pageCount, value);
    QCOMPARE(buttons.previous, previous);
    QCOMPARE(buttons.next, next);
}

void TstRules::wheelSteps_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("one notch away enlarges once") << QList<int> { 120 } << QList<int> { 1 };
    QTest::newRow("one notch toward shrinks once") << QList<int> { -120 } << QList<int> { -1 };
    QTest::newRow("three notches in one event") << QList<int> { 360 } << QList<int> { 3 };
    QTest::newRow("no vertical delta does nothing") << QList<int> { 0, 0 } << QList<int> { 0, 0 };
    // A full step is 120. Four events of 30 reach it; the fifth begins the next sum with 30.
    QTest::newRow("small deltas add up to one step")
        << QList<int> { 30, 30, 30, 30, 30 } << QList<int> { 0, 0, 0, 1, 0 };
    // The 90 collected one way is thrown away when the direction turns. The sum is then -90 and
    // -120, which is one step; without the reset it would be 0 and -30 and give none.
    QTest::newRow("a turn back starts afresh") << QList<int> { 90, -90, -30 } << QList<int> { 0, 0, -1 };
}

void TstRules::wheelSteps()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, steps);
    // The caller keeps the remainder between events, and the function updates it. It starts at
    // zero for each row.
    int remainder = 0;
    QList<int> got;
    for (int delta : deltas)
        got.append(editorlogic::takeWheelSteps(remainder, delta));
    QCOMPARE(got, steps);
}

void TstRules::fitWidthZoom_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("width");
    // A4 at 96 dpi is 794 × 1123, A4 landscape 1123 × 794, US Letter 816 × 1056.
    QTest::newRow("A4 into a short view needs the scroll bar's width") << QSize(794, 1123) << QSize(600, 400) << 585;
    // At 700 wide the page is about 494 high and fits into 900, so no bar takes any width away.
    QTest::newRow("A4 landscape into a tall view fills it") << QSize(1123, 794) << QSize(700, 900) << 700;
    QTest::newRow("US Letter widened past 1.0") << QSize(816, 1056) << QSize(1200, 600) << 1185;
    QTest::newRow("a width that does not divide evenly") << QSize(794, 10) << QSize(333, 100) << 333;
}

void TstRules::fitWidthZoom()
{
    QFETCH(QSize, image);
    QFETCH(QSize, view);
    QFETCH(int, width);
    const int scrollBar = 15;
    const float zoom = editorlogic::fitWidthZoom(image, view, scrollBar);
    QCOMPARE(editorlogic::scaledSize(image, zoom).width(), width);
    // The largest such factor: the next float up is wider than the room.
    QVERIFY(editorlogic::scaledSize(image, std::nextafter(zoom, 2.0f * zoom)).width() > width);
    // A width of zero for the page or for the room gives 0, without a division by zero.
    QCOMPARE(editorlogic::fitWidthZoom(0, 100), 0.0f);
    QCOMPARE(editorlogic::fitWidthZoom(100, 0), 0.0f);
}

void TstRules::openingSize_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("fitWidth");
    // Chrome 40 × 130 around the view, scroll bars 15 wide.
    QTest::newRow("A4 on a full HD screen: whole width, height capped")
        << QSize(794, 1123) << QSize(1920, 1080) << QSize(794 + 40 + 15, 972) << false;
    QTest::newRow("A4 landscape fits without a vertical bar")
        << QSize(1123, 794) << QSize(1920, 1080) << QSize(1123 + 40, 794 + 130) << false;
    // The window would need 849 pixels but may have 720, so it takes the most allowed in both
    // directions and asks for Fit width.
    QTest::newRow("A4 on 800 × 600: 90 % of the screen and Fit width")
        << QSize(794, 1123) << QSize(800, 600) << QSize(720, 540) << true;
    // The view is 900 - 40 = 860 wide, at which the page is 400 × 860 / 2000 = 172 high. The
    // window takes that height and not the full 900.
    QTest::newRow("A wide page at Fit width needs less height")
        << QSize(2000, 400) << QSize(1000, 1000) << QSize(900, 130 + 172) << true;
    QTest::newRow("a small page fits as it is") << QSize(665, 300) << QSize(800, 600) << QSize(705, 430) << false;
}

void TstRules::openingSize()
{
    QFETCH(QSize, image);
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(bool, fitWidth);
    const editorlogic::OpeningSize opening = editorlogic::openingSize(image, QSize(40, 130), 15, screen);
    QCOMPARE(opening.window, window);
    QCOMPARE(opening.fitWidth, fitWidth);
    // Integer arithmetic, like the expected sizes above: 90 % of 1080 is 972.
    QVERIFY(opening.window.width() <= screen.width() * 9 / 10);
    QVERIFY(opening.window.height() <= screen.height() * 9 / 10);
}

void TstRules::ruleButtonPosition_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("position");
    // A page of 600 × 800 and a button of 141 × 28.
    QTest::newRow("right of the frame where it fits") << QRect(100, 200, 50, 10) << QPoint(150, 200);
    // 459 + 141 is exactly 600: touching the edge still counts as fitting.
    QTest::newRow("right up to the page's edge") << QRect(400, 200, 59, 10) << QPoint(459, 200);
    // There is no room at the right of x = 600, so the button ends where the frame begins: 500 -
    // 141 = 359.
    QTest::newRow("left of a frame at the right edge") << QRect(500, 200, 100, 10) << QPoint(359, 200);
    QTest::newRow("below a frame as wide as the page") << QRect(0, 200, 600, 10) << QPoint(0, 210);
    // Neither side has room and below would start at 800, the page's end, so it goes above: 780 -
    // 28 = 752.
    QTest::newRow("above a wide frame at the foot") << QRect(0, 780, 600, 20) << QPoint(0, 752);
    // The row at the frame's top, 790, would let the button hang over the edge, so it is moved up
    // to 800 - 28 = 772.
    QTest::newRow("level with the frame but inside the foot") << QRect(500, 790, 100, 10) << QPoint(359, 772);
    // Right would end past 600 and left would begin below 0, so the place below is taken, at the
    // frame's own left edge.
    QTest::newRow("below, kept inside at the right") << QRect(100, 300, 480, 10) << QPoint(100, 310);
}

void TstRules::ruleButtonPosition()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, position);
    const QSize button(141, 28);
    const QSize page(600, 800);
    const QPoint at = editorlogic::ruleButtonPosition(frame, button, page);
    QCOMPARE(at, position);
    QVERIFY(QRect(QPoint(), page).contains(QRect(at, button)));
    // A page smaller than the button pins it at the corner.
    QCOMPARE(editorlogic::ruleButtonPosition(QRect(10, 10, 20, 5), button, QSize(100, 20)), QPoint(0, 0));
}

void TstRules::ruleContent_data()
{
    QTest::addColumn<Subtext>("item");
    QTest::addColumn<QString>("content");
    QTest::newRow("a plain item") << item(120, 340, 56, 12, QStringLiteral("Total"))
                                  << QString::fromUtf8("Total at 120, 340 (56 × 12)");
    QTest::newRow("the invoice number") << item(453, 138, 220, 20, QStringLiteral("Invoice No: INV-2026-0101"))
                                        << QString::fromUtf8("Invoice No: INV-2026-0101 at 453, 138 (220 × 20)");
    // If the text were filled in first and the numbers after it, its own %1 and %2 would be
    // replaced. The text must come through as it is.
    QTest::newRow("placeholders in the text stay")
        << item(1, 2, 3, 4, QStringLiteral("%1 of %2")) << QString::fromUtf8("%1 of %2 at 1, 2 (3 × 4)");
    QTest::newRow("an empty text shows the position alone") << item(0, 0, 0, 0) << QString::fromUtf8("at 0, 0 (0 × 0)");
}

void TstRules::ruleContent()
{
    QFETCH(Subtext, item);
    QFETCH(QString, content);
    QCOMPARE(editorlogic::ruleContent(item), content);
}

void TstRules::toolTipEscapesMarkup()
{
    // The tooltip is rich text, so the item's < and & have to be escaped while the <br> added
    // between text and position stays markup.
    QCOMPARE(editorlogic::itemToolTip(item(5, 6, 7, 8, QStringLiteral("<b>A & B</b>"))),
        QString::fromUtf8("<qt>&lt;b&gt;A &amp; B&lt;/b&gt;<br>at 5, 6 (7 × 8)</qt>"));
}

void TstRules::ruleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("check");
    QTest::newRow("an empty name") << "" << int(NameCheck::Empty);
    // QSettings reads a slash in a key as a step into a group, so such a name would not stay one
    // section. It also turns a backslash into a slash.
    QTest::newRow("a slash nests a group") << "a/b" << int(NameCheck::Invalid);
    QTest::newRow("a backslash nests a group too") << "a\\b" << int(NameCheck::Invalid);
    // The group that lists the rules. A rule of that name would write its numbers among the rule
    // names.
    QTest::newRow("the group of the rule names") << "tamsel" << int(NameCheck::Invalid);
    QTest::newRow("the section of their order is a name") << "ruleorder" << int(NameCheck::Usable);
    QTest::newRow("blanks only are a name") << "  " << int(NameCheck::Usable);
    QTest::newRow("a word") << "Total" << int(NameCheck::Usable);
    QTest::newRow("tamsel inside a longer name") << "tamsel2" << int(NameCheck::Usable);
}

void TstRules::ruleNames()
{
    QFETCH(QString, name);
    QFETCH(int, check);
    QCOMPARE(int(RuleStore::checkName(name)), check);
}

TstRules::Editor TstRules::makeEditor()
{
    Editor editor;
    editor.rules = std::make_unique<Rules>();
    auto *scroll = editor.rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    // The label is the widget inside the scroll area, not a named child. If either is missing,
    // page stays null and the test stops at its QVERIFY.
    editor.page = scroll ? qobject_cast<QLabel *>(scroll->widget()) : nullptr;
    return editor;
}

TstRules::Editor TstRules::editorWithFrames(QSize imageSize, const QStringList &lines)
{
    // Brings a planted render on screen without a successful tool run. On return the image is
    // drawn, but the layout may still be on its way, so callers wait for the number of frames.
    Editor editor = makeEditor();
    if (!editor.page)
        return editor;
    editor.rules->show();
    // An opening on a file that renders nothing sets the page image path; then the planted render
    // is drawn as a real one would be.
    QFile damaged(QStringLiteral("damaged.pdf"));
    if (!damaged.open(QIODevice::WriteOnly))
        return editor;
    // Looks like a PDF by its first bytes but has no structure, so pagescope starts and fails.
    damaged.write("%PDF-1.4 not really\n");
    damaged.close();
    editor.rules->openFile(QStringLiteral("damaged.pdf"), 1);
    // The failed render must be over before the planted one is shown, or its end would clear it.
    if (!settle(editor.rules.get())) {
        // The null page tells the caller that the preparation failed.
        editor.page = nullptr;
        return editor;
    }
    plantRender(imageSize, lines);
    // Draws from the files on disk and requests the layout, the same step that follows a real
    // render.
    editor.rules->setframeImage();
    return editor;
}

void TstRules::takeItem(Editor &editor, const Subtext &wanted)
{
    // The item is given in layout numbers, the frame lies in zoomed ones, so the place to click is
    // computed with the current factor.
    const QRect geometry = editorlogic::frameGeometry(wanted, editor.rules->zoomFactor());
    QWidget *frame = editor.page->childAt(geometry.center());
    QVERIFY(frame);
    // childAt returns the topmost child at that point. Comparing the geometry makes sure it is the
    // wanted frame and not one that overlaps it.
    QCOMPARE(frame->geometry(), geometry);
    QTest::mouseClick(frame, Qt::LeftButton);
    // The chosen item is checked before the button is pressed, so a failure shows which of the two
    // clicks went wrong.
    QCOMPARE(editor.rules->chosenItem().left, wanted.left);
    QCOMPARE(editor.rules->chosenItem().top, wanted.top);
    QPushButton *makeRule = editor.currentMakeRule();
    QVERIFY(makeRule && makeRule->isVisible());
    QTest::mouseClick(makeRule, Qt::LeftButton);
}

void TstRules::formAsBuilt()
{
    Editor editor = makeEditor();
    Rules &rules = *editor.rules;
    // The form's size, within 90 % of the screen.
    const QSize screen = QGuiApplication::screens().first()->availableGeometry().size();
    // A test screen may be smaller than the form, so the expected size is cut in the same way as
    // the window's.
    QCOMPARE(rules.size(), QSize(669, 626).boundedTo(screen * 9 / 10));
    QCOMPARE(rules.windowTitle(), QStringLiteral("Rule"));
    QVERIFY(rules.isWindow());
    QCOMPARE(
        rules.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QVERIFY(!rules.windowIcon().isNull());
    // Resizable: no fixed size, and room to shrink below the opening size.
    QVERIFY(rules.minimumSizeHint().width() < rules.width());
    QCOMPARE(rules.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // The mapping looks crossed and is meant so: the zoom-in icon enlarges, "up" goes back a page.
    const struct
    {
        const char *name;
        // Object name and icon are listed side by side, so the test fails if someone tidies the
        // crossed names without moving the icons.
        const char *icon;
    } buttons[] = { { "pushButton_zoomout", "zoom_in.ico" }, { "pushButton_zoomin", "zoom_out.ico" },
        { "pushButton_fit", "fit_width.png" }, { "pushButton_down", "up.png" }, { "pushButton_up", "downa.png" } };
    for (const auto &expected : buttons) {
        QPushButton *button = editor.button(expected.name);
        QVERIFY2(button, expected.name);
        QVERIFY(button->isFlat());
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->toolTip().isEmpty());
        QCOMPARE(button->iconSize(), QSize(32, 32));
        QCOMPARE(button->maximumWidth(), 44);
        const QIcon icon(QStringLiteral(":/iconoption/icons/") + QLatin1String(expected.icon));
        QVERIFY2(!icon.isNull(), expected.icon);
        // Icons have no comparison of their own, so both are drawn at the same size and compared
        // as images.
        QCOMPARE(button->icon().pixmap(32).toImage(), icon.pixmap(32).toImage());
    }
    QCOMPARE(editor.button("pushButton_save")->text(), QStringLiteral("Save Rule As"));
    QCOMPARE(editor.edit("lineEdit_rule")->placeholderText(), QStringLiteral("Rule name"));
    QVERIFY(editor.edit("lineEdit_rulebefore")->isReadOnly());
    // The name field comes first, left of the button and before it in the tab order.
    auto *row = rules.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    QVERIFY(row);
    QVERIFY(row->indexOf(editor.edit("lineEdit_rule")) < row->indexOf(editor.button("pushButton_save")));
    QWidget *next = editor.edit("lineEdit_rule")->nextInFocusChain();
    // The chain also holds widgets that Tab cannot reach; they are stepped over to find the next
    // stop of the keyboard.
    while (next && next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    QCOMPARE(next, editor.button("pushButton_save"));
    auto *label = rules.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Rule Content"));
    QCOMPARE(rules.findChild<QLabel *>(QStringLiteral("label_pagenumber"))->minimumWidth(), 50);
    auto *frameBack = rules.findChild<QFrame *>(QStringLiteral("frame_back"));
    QVERIFY(frameBack);
    QCOMPARE(frameBack->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frameBack->frameShadow(), QFrame::Sunken);
    QVERIFY(editor.spin());

    QVERIFY(editor.page);
    QVERIFY(editor.page->hasMouseTracking());
    QCOMPARE(editor.page->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // One sheet on the label styles the frames through their class, which spares setting a sheet
    // per frame.
    QVERIFY(editor.page->styleSheet().contains(QStringLiteral(".itemframe")));
    // Without a page and a taken item there is nothing to save or to zoom, so these controls start
    // disabled.
    QVERIFY(!editor.button("pushButton_save")->isEnabled());
    QVERIFY(!editor.edit("lineEdit_rule")->isEnabled());
    QVERIFY(!editor.edit("lineEdit_rulebefore")->isEnabled());
    for (const char *name : { "pushButton_zoomin", "pushButton_zoomout", "pushButton_fit" })
        QVERIFY2(!editor.button(name)->isEnabled(), name);
    QCOMPARE(rules.zoomFactor(), 1.0f);
}

void TstRules::noPageState_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QString() << 0 << "No file to show. Please add a PDF file first.";
    // -1 and 0 must both lead to the same message: neither gives a page to show.
    QTest::newRow("a page count not yet known")
        << "existing.pdf" << -1 << "The number of pages of existing.pdf is not known";
    QTest::newRow("a page count of none") << "existing.pdf" << 0 << "The number of pages of existing.pdf is not known";
}

void TstRules::noPageState()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(QString, message);
    QFile pdf(QStringLiteral("existing.pdf"));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.close();

    // The editor is first brought into its busiest state, with a page, frames and a taken rule, so
    // the checks below show that openFile undoes each of them.
    Editor editor = editorWithFrames(QSize(600, 800), { span(10, 10, 50, 12, QStringLiteral("Old")) });
    QVERIFY(editor.page);
    // An earlier opening had reached the rule-taken state.
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(10, 10, 50, 12));
    QVERIFY(editor.button("pushButton_save")->isEnabled());
    editor.rules->openFile(file, pages);
    // Range and value are all 0, which shows no page number as valid.
    QCOMPARE(editor.spin()->value(), 0);
    QCOMPARE(editor.spin()->minimum(), 0);
    QCOMPARE(editor.spin()->maximum(), 0);
    for (const char *name : { "pushButton_down", "pushButton_up", "pushButton_zoomin", "pushButton_zoomout",
             "pushButton_fit", "pushButton_save" })
        QVERIFY2(!editor.button(name)->isEnabled(), name);
    QVERIFY(!editor.spin()->isEnabled());
    QVERIFY(!editor.edit("lineEdit_rule")->isEnabled());
    QVERIFY(!editor.edit("lineEdit_rulebefore")->isEnabled());
    // No tool ran: a render removes the previous files first.
    QVERIFY(!editor.rules->isRendering());
    QVERIFY(QFile::exists(pdftools::renderImage()));
    QVERIFY(editor.page->pixmap().isNull());
    QVERIFY(framesOf(editor.page).isEmpty());
    QVERIFY2(editor.page->text().startsWith(message), qPrintable(editor.page->text()));
}

void TstRules::framesOverThePage()
{
    const QStringList lines { QStringLiteral("<html>"), span(100, 200, 50, 10, QStringLiteral("Invoice")),
        span(120, 340, 56, 12, QStringLiteral("Total")) };
    Editor editor = editorWithFrames(QSize(600, 800), lines);
    QVERIFY(editor.page);
    // The image is drawn at once, while the frames follow with the layout reply; hence the retry
    // in the next line.
    QCOMPARE(editor.page->pixmap().size(), QSize(600, 800));
    // Three layout lines, three frames: the html line counts as one and has no size. The frame
    // indexes below depend on it.
    QTRY_COMPARE(framesOf(editor.page).size(), 3);
    const QList<QPushButton *> frames = framesOf(editor.page);
    QCOMPARE(frames.at(0)->geometry().size(), QSize(0, 0));
    QCOMPARE(frames.at(1)->geometry(), QRect(100, 200, 50, 10));
    QCOMPARE(frames.at(2)->geometry(), QRect(120, 340, 56, 12));
    for (QPushButton *frame : frames) {
        QVERIFY(frame->isFlat());
        QVERIFY(frame->text().isEmpty());
        QVERIFY(frame->objectName().isEmpty());
        // Styled by the page label's one sheet, through their class.
        QVERIFY(frame->styleSheet().isEmpty());
        QCOMPARE(frame->property("class").toString(), QStringLiteral("itemframe"));
        // The style keeps the hover state that outlines the frame under the pointer.
        QVERIFY(frame->testAttribute(Qt::WA_Hover));
    }
    QCOMPARE(frames.at(2)->toolTip(), editorlogic::itemToolTip(item(120, 340, 56, 12, QStringLiteral("Total"))));
    QVERIFY(!editor.currentMakeRule()->isVisible());
    QVERIFY(!chosenFrameOf(editor.page));
}

void TstRules::zoomRescalesImageAndFrames()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);

    // Despite its name this button enlarges. Two clicks give 1.5625, for which the frame is
    // computed from the layout numbers: 100 becomes 156, 200 becomes 312.
    QTest::mouseClick(editor.button("pushButton_zoomout"), Qt::LeftButton);
    QTest::mouseClick(editor.button("pushButton_zoomout"), Qt::LeftButton);
    QCOMPARE(editor.rules->zoomFactor(), 1.5625f);
    QCOMPARE(editor.page->pixmap().size(), QSize(937, 1250));
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QCOMPARE(framesOf(editor.page).at(0)->geometry(), QRect(156, 312, 78, 15));

    // Three steps down go through 1.25 and 1.0 to 0.8. That each value is hit exactly shows that
    // the steps leave no rounding drift.
    QTest::mouseClick(editor.button("pushButton_zoomin"), Qt::LeftButton);
    QTest::mouseClick(editor.button("pushButton_zoomin"), Qt::LeftButton);
    QTest::mouseClick(editor.button("pushButton_zoomin"), Qt::LeftButton);
    QCOMPARE(editor.rules->zoomFactor(), 0.8f);
    QCOMPARE(editor.page->pixmap().size(), QSize(480, 640));
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QCOMPARE(framesOf(editor.page).at(0)->geometry(), QRect(80, 160, 40, 8));

    // The factor outlives the opening.
    editor.rules->hide();
    editor.rules->openFile(QStringLiteral("damaged.pdf"), 1);
    // Opening a file, even one that fails to render, does not set the zoom back to 1.0.
    QCOMPARE(editor.rules->zoomFactor(), 0.8f);
}

void TstRules::shrinkStopsBeforeAnEmptyPicture()
{
    Editor editor = editorWithFrames(QSize(60, 80), { span(10, 20, 30, 10, QStringLiteral("A")) });
    QVERIFY(editor.page);
    // More steps than the picture can bear. For a width of 60 the last usable factor is 0.8 to the
    // 18th, about 0.018, which gives one pixel; the next would give none.
    for (int i = 0; i < 40; ++i)
        editor.rules->zoomOut();
    const float smallest = editor.rules->zoomFactor();
    QVERIFY(smallest > 0);
    QVERIFY(!editor.page->pixmap().isNull());
    QCOMPARE(editor.page->pixmap().size(), editorlogic::scaledSize(QSize(60, 80), smallest));
    // Even at this size the layout's item keeps a frame, though its scaled size may be zero.
    QTRY_COMPARE(framesOf(editor.page).size(), 1);

    // The lower bound must not be a trap: enlarging works again from there.
    editor.rules->zoomIn();
    QVERIFY(editor.rules->zoomFactor() > smallest);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
}

void TstRules::pickingAFrame()
{
    Editor editor = editorWithFrames(QSize(600, 800),
        { span(100, 200, 50, 10, QStringLiteral("Invoice")), span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    QPushButton *frame = framesOf(editor.page).at(1);
    // Clicked near a corner and not in the middle; the whole frame answers.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(3, 3));

    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("Total"));
    QCOMPARE(editor.rules->chosenItem().width, 56);
    QCOMPARE(editor.rules->chosenItem().height, 12);
    QCOMPARE(chosenFrameOf(editor.page), frame);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), editorlogic::itemToolTip(editor.rules->chosenItem()));
    QPushButton *makeRule = editor.currentMakeRule();
    QVERIFY(makeRule->isVisible());
    QCOMPARE(makeRule->text(), QStringLiteral("Make it be the rule"));
    // Right of the frame, 120 + 56 = 176, and level with its top.
    QCOMPARE(makeRule->pos(), QPoint(176, 340));
    // Wide enough for its text.
    QVERIFY(makeRule->width() >= qMax(141, makeRule->sizeHint().width()));
    // The form's size is a minimum. With a larger font the button grows to its size hint.
    QCOMPARE(makeRule->height(), qMax(28, makeRule->sizeHint().height()));
    // Nothing taken yet.
    QVERIFY(!editor.button("pushButton_save")->isEnabled());
    QVERIFY(editor.edit("lineEdit_rulebefore")->text().isEmpty());

    // The button hides itself as it takes the item, and the save controls become available in the
    // same step.
    QTest::mouseClick(makeRule, Qt::LeftButton);
    QVERIFY(!makeRule->isVisible());
    QCOMPARE(editor.edit("lineEdit_rulebefore")->text(), QString::fromUtf8("Total at 120, 340 (56 × 12)"));
    QVERIFY(editor.button("pushButton_save")->isEnabled());
    QVERIFY(editor.edit("lineEdit_rule")->isEnabled());
    QVERIFY(editor.edit("lineEdit_rulebefore")->isEnabled());
    QVERIFY(editor.edit("lineEdit_rule")->text().isEmpty());
    // The next thing to do is typing the name.
    QCOMPARE(QApplication::focusWidget(), editor.edit("lineEdit_rule"));

    // Another frame takes the highlight; what was taken stays what "Rule Content" shows.
    QTest::mouseClick(framesOf(editor.page).at(0), Qt::LeftButton);
    QCOMPARE(chosenFrameOf(editor.page), framesOf(editor.page).at(0));
    QVERIFY(!frame->property("chosen").toBool());
    // Choosing and taking are separate states: a click on a frame changes the chosen item, and
    // only the button changes the taken one.
    QCOMPARE(editor.rules->takenItem().text, QStringLiteral("Total"));

    // At another zoom the item keeps its layout numbers.
    QTest::mouseClick(frame, Qt::LeftButton);
    editor.rules->zoomIn();
    // A zoom reads the layout anew and replaces the frames, so they are fetched again and the old
    // pointer is not used after this.
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    QCOMPARE(chosenFrameOf(editor.page), framesOf(editor.page).at(1));
    QTest::mouseClick(framesOf(editor.page).at(1), Qt::LeftButton);
    // At 1.25 the frame begins at 150, 425 and is 70 wide, so the button stands at 220.
    QCOMPARE(editor.currentMakeRule()->pos(), QPoint(150 + 70, 425));
    QCOMPARE(QToolTip::text(), editorlogic::itemToolTip(item(120, 340, 56, 12, QStringLiteral("Total"))));
}

void TstRules::ruleButtonInsideThePage_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<Subtext>("wanted");
    // An A4 page at 96 dpi; items flush with its left edge, in its middle, and flush with its right
    // edge near the foot.
    const Subtext left = item(0, 40, 120, 14, QStringLiteral("Left"));
    const Subtext middle = item(337, 560, 120, 14, QStringLiteral("Middle"));
    const Subtext right = item(674, 1100, 120, 14, QStringLiteral("Right"));
    for (float zoom : { 0.8f, 1.0f, 1.5625f }) {
        for (const Subtext &wanted : { left, middle, right }) {
            // The row name joins text and factor, which keeps the nine rows apart in the report.
            const QByteArray name = wanted.text.toLatin1() + " at " + QByteArray::number(zoom);
            QTest::newRow(name.constData()) << zoom << wanted;
        }
    }
}

void TstRules::ruleButtonInsideThePage()
{
    QFETCH(float, zoom);
    QFETCH(Subtext, wanted);
    // The page has three items whatever the row, so the button also has to cope with the other
    // frames around it.
    Editor editor = editorWithFrames(QSize(794, 1123),
        { span(0, 40, 120, 14, QStringLiteral("Left")), span(337, 560, 120, 14, QStringLiteral("Middle")),
            span(674, 1100, 120, 14, QStringLiteral("Right")) });
    QVERIFY(editor.page);
    if (zoom < 1)
        editor.rules->zoomOut();
    // Repeats the editor's own step: for 1.5625 it runs twice, by way of 1.25. For 0.8 and 1.0 it
    // does not run.
    for (float at = 1.0f; at < zoom; at = editorlogic::enlarged(at))
        editor.rules->zoomIn();
    QCOMPARE(editor.rules->zoomFactor(), zoom);
    QTRY_COMPARE(framesOf(editor.page).size(), 3);

    QWidget *frame = editor.page->childAt(editorlogic::frameGeometry(wanted, zoom).center());
    QVERIFY(frame);
    QTest::mouseClick(frame, Qt::LeftButton);
    QPushButton *makeRule = editor.currentMakeRule();
    QVERIFY(makeRule->isVisible());
    const QRect button = makeRule->geometry();
    const QRect page(QPoint(), editor.page->pixmap().size());
    QVERIFY2(page.contains(button),
        qPrintable(QStringLiteral("button %1,%2 %3x%4 on a page of %5x%6")
                       .arg(button.x())
                       .arg(button.y())
                       .arg(button.width())
                       .arg(button.height())
                       .arg(page.width())
                       .arg(page.height())));
    // The button must not cover the item it belongs to, or the user could not see what is being
    // taken.
    QVERIFY(!button.intersects(frame->geometry()));
    // Scrolled into view, whole.
    QWidget *viewport = editor.rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->viewport();
    // Mapped into the viewport, since a position on the page says nothing about what is scrolled
    // into sight.
    QVERIFY(viewport->rect().contains(QRect(makeRule->mapTo(viewport, QPoint(0, 0)), makeRule->size())));
    QTest::mouseClick(makeRule, Qt::LeftButton);
    QCOMPARE(editor.rules->takenItem().text, wanted.text);
}

void TstRules::hoverShowsTextAndPosition()
{
    // The layout holds entities. They are decoded when it is read and escaped again for the
    // tooltip, so the user sees Total & <Net>.
    Editor editor
        = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total &amp; &lt;Net&gt;")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QPushButton *frame = framesOf(editor.page).at(0);
    // What the toolkit sends when the pointer rests on the frame.
    const QPoint inside(5, 5);
    QHelpEvent hover(QEvent::ToolTip, inside, frame->mapToGlobal(inside));
    // Sent by hand, so the test needs neither a real pointer nor the waiting time of a tooltip.
    QApplication::sendEvent(frame, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString::fromUtf8("<qt>Total &amp; &lt;Net&gt;<br>at 120, 340 (56 × 12)</qt>"));
    // Resting on a frame chooses nothing.
    QVERIFY(!chosenFrameOf(editor.page));
}

void TstRules::overlappingFramesTheLaterWins()
{
    // The frames share x 150 to 179 and y 105 to 119. The first point lies in both, the second
    // only in the earlier frame.
    Editor editor = editorWithFrames(QSize(600, 800),
        { span(100, 100, 80, 20, QStringLiteral("Under")), span(150, 105, 80, 20, QStringLiteral("Over")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    // A user's click goes to the frame on top at that point.
    QWidget *hit = editor.page->childAt(QPoint(160, 110));
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton);
    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("Over"));
    hit = editor.page->childAt(QPoint(110, 110));
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton);
    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("Under"));
}

void TstRules::pressOutsideFramesHidesTheButton()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QTest::mouseClick(framesOf(editor.page).at(0), Qt::LeftButton);
    QVERIFY(editor.currentMakeRule()->isVisible());
    // Makes sure that the point is bare page, so the press reaches the label and no frame.
    QVERIFY(!editor.page->childAt(QPoint(400, 600)));
    QTest::mouseClick(editor.page, Qt::LeftButton, {}, QPoint(400, 600));
    QVERIFY(!editor.currentMakeRule()->isVisible());
    // Hiding the button does not undo the choice.
    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("Invoice"));
}

void TstRules::framesTakeNoFocus()
{
    Editor editor = editorWithFrames(
        QSize(600, 800), { span(0, 0, 0, 0, QString()), span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    for (QPushButton *frame : framesOf(editor.page))
        QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
    // Tabbing through the window never lands on a frame, so Space cannot pick one.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(editor.rules.get(), Qt::Key_Tab);
        QVERIFY(!framesOf(editor.page).contains(QApplication::focusWidget()));
    }
    QTest::keyClick(editor.rules.get(), Qt::Key_Space);
    // The chosen item's text is empty as long as nothing was picked, and Space must not change
    // that.
    QVERIFY(editor.rules->chosenItem().text.isEmpty());
}

void TstRules::missingLayoutShowsThePageWithoutFrames()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    // Taken away before a zoom, because that step reads the layout again. The picture does not
    // depend on it and has to stay.
    QVERIFY(QFile::remove(pdftools::renderLayout()));
    editor.rules->zoomIn();
    QVERIFY(!editor.page->pixmap().isNull());
    // The read has ended once no reply is left.
    QTRY_VERIFY(editor.rules->findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(framesOf(editor.page).isEmpty());
}

void TstRules::failedRenderSaysWhy()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QVERIFY(!editor.page->pixmap().isNull());

    // The next opening's render of the damaged file leaves nothing: the earlier page must not stay.
    editor.rules->openFile(QStringLiteral("damaged.pdf"), 1);
    QVERIFY(editor.page->pixmap().isNull());
    QVERIFY(editor.rules->isRendering());
    QCOMPARE(editor.page->text(), QString::fromUtf8("Rendering page 1…"));
    QCOMPARE(editor.rules->cursor().shape(), Qt::BusyCursor);
    // From here on the render has failed and the final state can be checked.
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(!QFile::exists(pdftools::renderImage()));
    QVERIFY(!QFile::exists(pdftools::renderLayout()));
    QVERIFY(editor.page->pixmap().isNull());
    QVERIFY(framesOf(editor.page).isEmpty());
    QCOMPARE(editor.rules->cursor().shape(), Qt::ArrowCursor);
    // In words, with the tool's own reason.
    const QString text = editor.page->text();
    QVERIFY2(text.startsWith(QStringLiteral("Page 1 cannot be shown.\npagescope: cannot open")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("damaged.pdf")), qPrintable(text));
    // With no picture there is nothing to zoom and with one page nowhere to go, so the controls
    // are off again.
    for (const char *name : { "pushButton_zoomout", "pushButton_zoomin", "pushButton_fit", "pushButton_up" })
        QVERIFY2(!editor.button(name)->isEnabled(), name);
    QVERIFY(!editor.spin()->isEnabled());
    // Called directly, past the disabled button: without a page the zoom itself must refuse too.
    editor.rules->zoomIn();
    QCOMPARE(editor.rules->zoomFactor(), 1.0f);
}

void TstRules::onlyTheLatestLayoutDrawsFrames()
{
    Editor editor = editorWithFrames(
        QSize(600, 800), { span(1, 1, 5, 5, QStringLiteral("a")), span(2, 2, 5, 5, QStringLiteral("b")) });
    QVERIFY(editor.page);
    // A second request before the first reply has been handled: the page now has one item.
    plantRender(QSize(600, 800), { span(300, 300, 40, 10, QStringLiteral("c")) });
    // One step up and one down leave the factor at 1.0, so the frame is expected at its layout
    // numbers, while further layout requests have been made.
    editor.rules->zoomIn();
    editor.rules->zoomOut();
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    QTRY_VERIFY(editor.rules->findChildren<QNetworkReply *>().isEmpty());
    // Checked again once no reply is left, so a late answer that would add or replace frames is
    // caught.
    QCOMPARE(framesOf(editor.page).size(), 1);
    QCOMPARE(framesOf(editor.page).at(0)->geometry(), QRect(300, 300, 40, 10));
}

void TstRules::manyItemsAllGetFrames()
{
    QStringList lines;
    // A grid of 100 columns with steps of 6 and 7 pixels. Items are 5 × 6, which leaves a gap of
    // one pixel, so no frame lies over another and childAt has one answer.
    for (int i = 0; i < 10050; ++i)
        lines.append(span(1 + (i % 100) * 6, 1 + (i / 100) * 7, 5, 6, QString::number(i)));
    Editor editor = editorWithFrames(QSize(620, 720), lines);
    QVERIFY(editor.page);
    // Longer than the usual limit, since more than ten thousand widgets are created.
    QTRY_COMPARE_WITH_TIMEOUT(framesOf(editor.page).size(), 10050, 20000);
    // The last item, past the old limit of 10000, can be taken.
    QWidget *last
        = editor.page->childAt(editorlogic::frameGeometry(item(1 + 49 * 6, 1 + 100 * 7, 5, 6), 1.0f).center());
    QVERIFY(last);
    QTest::mouseClick(last, Qt::LeftButton);
    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("10049"));
}

void TstRules::wheelZoomsOverTheControlsOnly()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(100, 200, 50, 10, QStringLiteral("Invoice")) });
    QVERIFY(editor.page);
    QVERIFY(QTest::qWaitForWindowExposed(editor.rules.get()));
    // The events the editor gets from its children and from its own margins, with the pointer
    // over a given widget.
    Rules *rules = editor.rules.get();
    auto wheel = [rules](QWidget *over, QPoint angleDelta) {
        // The pointer's place is given through the global position. The event goes to the editor
        // itself, which has to find out what lies under that point.
        const QPointF global = over->mapToGlobal(QRectF(over->rect()).center());
        QWheelEvent event(rules->mapFromGlobal(global), global, QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(rules, &event);
    };
    QWidget *controls = editor.button("pushButton_save");

    wheel(controls, QPoint(0, 120));
    QCOMPARE(rules->zoomFactor(), 1.25f);
    wheel(editor.edit("lineEdit_rulebefore"), QPoint(0, -120));
    QCOMPARE(rules->zoomFactor(), 1.0f);
    // A sideways turn has no vertical part and does not zoom.
    wheel(controls, QPoint(120, 0));
    QCOMPARE(rules->zoomFactor(), 1.0f);
    // Three parts of -40 make one full step of -120; the earlier full notches left no remainder.
    for (int i = 0; i < 3; ++i)
        wheel(controls, QPoint(0, -40));
    QCOMPARE(rules->zoomFactor(), 0.8f);
    QCOMPARE(editor.page->pixmap().size(), QSize(480, 640));

    // Over the page the wheel never zooms.
    wheel(editor.page, QPoint(0, 120));
    wheel(rules->findChild<QFrame *>(QStringLiteral("frame_back")), QPoint(0, -120));
    QCOMPARE(rules->zoomFactor(), 0.8f);
}

void TstRules::warningBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("an empty name") << ""
                                   << "Empty Rule Name"
                                   << "Please input rule name";
    QTest::newRow("a name already taken") << "Total"
                                          << "Existed Rule Name"
                                          << "The rule name has been used, Please input another one";
    QTest::newRow("a name with a slash") << "Net/Total"
                                         << "Invalid Rule Name"
                                         << "A rule name cannot contain / or \\ or be tamsel, Please input another one";
    QTest::newRow("a name with a backslash")
        << "Net\\Total"
        << "Invalid Rule Name"
        << "A rule name cannot contain / or \\ or be tamsel, Please input another one";
    QTest::newRow("the rule group's own name")
        << "tamsel"
        << "Invalid Rule Name"
        << "A rule name cannot contain / or \\ or be tamsel, Please input another one";
}

void TstRules::warningBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    {
        // In a block of its own, so the settings object is destroyed and its value stored before
        // the editor looks for taken names.
        QSettings settings = openSettings();
        settings.setValue(QStringLiteral("tamsel/Total"), QStringLiteral("1"));
    }
    Editor editor = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(120, 340, 56, 12));
    QTest::keyClicks(editor.edit("lineEdit_rule"), name);
    QSettings before = openSettings();
    before.sync();
    // The full list of keys is kept, so the check afterwards finds anything a refused save might
    // have written.
    const QStringList keysBefore = before.allKeys();

    BoxCloser closer;
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(closer.title, title);
    QCOMPARE(closer.text, text);
    QVERIFY(editor.rules->isVisible());
    QCOMPARE(editor.rules->result(), int(QDialog::Rejected));
    QSettings after = openSettings();
    QCOMPARE(after.allKeys(), keysBefore);
    // The refused name stays in the field, so the user can correct it and does not have to type it
    // again.
    QCOMPARE(editor.edit("lineEdit_rule")->text(), name);
    QVERIFY(editor.button("pushButton_save")->isEnabled());
}

void TstRules::savingWritesTheRuleAndAccepts()
{
    Editor editor = editorWithFrames(QSize(600, 800),
        { span(100, 200, 50, 10, QStringLiteral("Invoice")), span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    takeItem(editor, item(120, 340, 56, 12));
    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Total"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QVERIFY(!editor.rules->isVisible());

    QSettings settings = openSettings();
    // The marker in the tamsel group makes the name known as a rule; the numbers lie in a group
    // named after the rule.
    QCOMPARE(settings.value(QStringLiteral("tamsel/Total")).toString(), QStringLiteral("1"));
    QCOMPARE(editor.rules->savedRuleName(), QStringLiteral("Total"));
    QCOMPARE(settings.value(QStringLiteral("Total/xpos")).toString(), QStringLiteral("120"));
    QCOMPARE(settings.value(QStringLiteral("Total/ypos")).toString(), QStringLiteral("340"));
    QCOMPARE(settings.value(QStringLiteral("Total/wid")).toString(), QStringLiteral("56"));
    QCOMPARE(settings.value(QStringLiteral("Total/hei")).toString(), QStringLiteral("12"));
    QCOMPARE(settings.value(QStringLiteral("Total/text")).toString(), QStringLiteral("Total"));
    QCOMPARE(RuleStore().names(), QStringList { QStringLiteral("Total") });
    // On disk, not only in this process's cache.
    QFile file(QStringLiteral("setting.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ini = file.readAll();
    QVERIFY2(ini.contains("[Total]") && ini.contains("xpos=120") && ini.contains("[tamsel]"), ini.constData());

    // A name of blanks is a name; the next opening keeps the state, and the same name is then taken.
    editor.rules->show();
    // An accepted dialog keeps its result when shown again. Without the reset the next check would
    // pass on the old value.
    editor.rules->setResult(QDialog::Rejected);
    editor.edit("lineEdit_rule")->setText(QStringLiteral("  "));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    // Only the name was changed: the item taken before the first save is still there and is
    // written once more.
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QCOMPARE(openSettings().value(QStringLiteral("  /xpos")).toString(), QStringLiteral("120"));

    editor.rules->show();
    editor.rules->setResult(QDialog::Rejected);
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Total"));
    BoxCloser closer;
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(closer.title, QStringLiteral("Existed Rule Name"));
    QCOMPARE(editor.rules->result(), int(QDialog::Rejected));
}

void TstRules::itemsAddedAsFieldsNameTheOutputs()
{
    Editor editor = editorWithFrames(QSize(600, 800),
        { span(400, 100, 80, 16, QStringLiteral("INV-7")), span(60, 200, 60, 16, QStringLiteral("ACME")),
            span(400, 130, 80, 16, QStringLiteral("07.03.2026")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 3);
    takeItem(editor, item(400, 100, 80, 16));
    // Clicks the item, presses the field button and answers the name dialog. The pressing call
    // blocks until the dialog closes, so the timer that answers it must be running before.
    const auto addField = [&editor](const Subtext &wanted, const QString &name) {
        const QRect geometry = editorlogic::frameGeometry(wanted, editor.rules->zoomFactor());
        QTest::mouseClick(editor.page->childAt(geometry.center()), Qt::LeftButton);
        auto *button = editor.page->findChild<QPushButton *>(QStringLiteral("pushButton_addfield"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Add as field\u2026"));
        QTimer timer;
        timer.setInterval(10);
        // The timer and the name live as long as the lambda's call, and the dialog is over before
        // that ends.
        QObject::connect(&timer, &QTimer::timeout, [&timer, name] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer.stop();
            dialog->setTextValue(name);
            dialog->accept();
        });
        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    addField(item(60, 200, 60, 16), QStringLiteral("customer"));
    addField(item(400, 130, 80, 16), QStringLiteral("date"));
    {
        // A name taken, or none a template can hold, is refused with the reason.
        BoxCloser closer;
        // Two modal windows in a row: the timer in addField answers the input dialog, and the
        // closer passes that over and waits for the message box.
        addField(item(60, 200, 60, 16), QStringLiteral("date"));
        QCOMPARE(closer.text, QStringLiteral("The field cannot be added: two fields are named 'date'."));
    }
    // The refused third field was not added.
    QCOMPARE(editor.rules->ruleFields().size(), 2);
    QTest::keyClicks(editor.edit("lineEdit_nametemplate"), QStringLiteral("{customer}/{date:yyyy-MM} {text}"));
    auto *example = editor.rules->findChild<QLabel *>(QStringLiteral("label_nameexample"));
    // {customer} is ACME, the slash makes a folder, the date 07.03.2026 is written as 2026-03, and
    // {text} is the rule's own item, INV-7. The ending is added without being in the template.
    QCOMPARE(example->text(), QStringLiteral("ACME/2026-03 INV-7.pdf"));

    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Invoice"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QString problem;
    const Rule saved = RuleStore().read(QStringLiteral("Invoice"), &problem);
    // An empty problem means that the rule was read back whole, so the comparisons below stand on
    // valid data.
    QCOMPARE(problem, QString());
    QCOMPARE(saved.fields.size(), 2);
    QCOMPARE(saved.fields.at(0).name, QStringLiteral("customer"));
    // A field keeps the layout position and the box of its item, as the rule itself does.
    QCOMPARE(saved.fields.at(0).position, QPoint(60, 200));
    QCOMPARE(saved.fields.at(1).box, QSize(80, 16));
    QCOMPARE(saved.nameTemplate, QStringLiteral("{customer}/{date:yyyy-MM} {text}"));
}

void TstRules::ruleOptionsAreShownAndSaved()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(400, 100, 120, 16, QStringLiteral("Invoice No: INV-7")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(400, 100, 120, 16));
    auto *match = editor.rules->findChild<QComboBox *>(QStringLiteral("comboBox_match"));
    auto *tolerance = editor.rules->findChild<QSpinBox *>(QStringLiteral("spinBox_tolerance"));
    auto *result = editor.rules->findChild<QLabel *>(QStringLiteral("label_patternresult"));
    auto *example = editor.rules->findChild<QLabel *>(QStringLiteral("label_nameexample"));
    auto *safe = editor.rules->findChild<QCheckBox *>(QStringLiteral("checkBox_safe"));
    QVERIFY(match && tolerance && result && example && safe);
    // A new rule: near its item, within 4 px.
    QCOMPARE(match->currentIndex(), int(layout::MatchMode::Near));
    QCOMPARE(tolerance->value(), 4);
    QVERIFY(tolerance->isEnabled());
    // Without options the example is the name outputs have always had.
    QVERIFY2(example->text().startsWith(QStringLiteral("1 Invoice No: INV-7 ")), qPrintable(example->text()));

    match->setCurrentIndex(1);
    QVERIFY(tolerance->isEnabled());
    tolerance->setValue(9);
    // The part in parentheses becomes the text: the result shows INV-7 without the words before
    // it.
    QTest::keyClicks(editor.edit("lineEdit_pattern"), QStringLiteral("Invoice No: (\\S+)"));
    QCOMPARE(result->text(), QStringLiteral("\u2192 INV-7"));
    QTest::keyClicks(editor.edit("lineEdit_nametemplate"), QStringLiteral("{n:2} {text}"));
    // {n:2} is the output's number with at least two digits, and {text} already has the pattern
    // applied.
    QCOMPARE(example->text(), QStringLiteral("01 INV-7.pdf"));
    editor.edit("lineEdit_pattern")->setText(QStringLiteral("Order (\\d+)"));
    // A pattern that is valid but finds nothing is told to the user at once and is not an error.
    QCOMPARE(result->text(), QStringLiteral("no match"));
    editor.edit("lineEdit_pattern")->setText(QStringLiteral("No: (\\S+)"));
    safe->setChecked(true);

    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Invoice"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QString problem;
    const Rule saved = RuleStore().read(QStringLiteral("Invoice"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(saved.match, layout::MatchMode::Area);
    QCOMPARE(saved.tolerance, 9);
    QCOMPARE(saved.pattern, QStringLiteral("No: (\\S+)"));
    QCOMPARE(saved.nameTemplate, QStringLiteral("{n:2} {text}"));
    QVERIFY(saved.safeNames);

    // Saved with the defaults, a rule writes none of them.
    editor.rules->show();
    editor.rules->setResult(QDialog::Rejected);
    match->setCurrentIndex(0);
    QVERIFY(!tolerance->isEnabled());
    // The spin box holds 6 but is disabled for the match at index 0, and the loop below expects no
    // tolerance key for this rule.
    tolerance->setValue(6);
    editor.edit("lineEdit_pattern")->clear();
    editor.edit("lineEdit_nametemplate")->clear();
    safe->setChecked(false);
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Plain"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    const QSettings settings = openSettings();
    for (const char *field : { "match", "align", "within", "tolerance", "pattern", "name", "safe" })
        QVERIFY2(!settings.contains(QStringLiteral("Plain/") + QLatin1String(field)), field);
}

void TstRules::newRulesAreNearAndTheUsersChoicesStay()
{
    // An invoice number right-aligned over its date, and a title at the left.
    Editor editor = editorWithFrames(QSize(816, 1056),
        { span(612, 134, 102, 16, QStringLiteral("INV-2026-1000")),
            span(635, 155, 79, 16, QStringLiteral("2026-06-03")), span(80, 124, 111, 29, QStringLiteral("INVOICE")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 3);
    auto *match = editor.rules->findChild<QComboBox *>(QStringLiteral("comboBox_match"));
    auto *align = editor.rules->findChild<QComboBox *>(QStringLiteral("comboBox_align"));
    auto *tolerance = editor.rules->findChild<QSpinBox *>(QStringLiteral("spinBox_tolerance"));
    auto *within = editor.edit("lineEdit_within");
    QVERIFY(match && align && tolerance && within);

    // The alignment follows the item taken, as long as the user leaves it alone.
    takeItem(editor, item(612, 134, 102, 16));
    // The item gets its alignment from the page, so the number is taken as right-aligned and, a
    // few lines on, the title as left-aligned.
    QCOMPARE(match->currentIndex(), int(layout::MatchMode::Near));
    QCOMPARE(align->currentIndex(), int(layout::Align::Right));
    QVERIFY(align->isEnabled());
    QVERIFY(!within->isEnabled());
    takeItem(editor, item(80, 124, 111, 29));
    QCOMPARE(align->currentIndex(), int(layout::Align::Left));

    // What the user sets stays for the next item.
    align->setCurrentIndex(int(layout::Align::Center));
    tolerance->setValue(9);
    takeItem(editor, item(612, 134, 102, 16));
    QCOMPARE(align->currentIndex(), int(layout::Align::Center));
    QCOMPARE(tolerance->value(), 9);
    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Number"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QString problem;
    Rule saved = RuleStore().read(QStringLiteral("Number"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(saved.match, layout::MatchMode::Near);
    QCOMPARE(saved.align, layout::Align::Center);
    QCOMPARE(saved.tolerance, 9);

    // Anywhere on the page, in a region typed, or drawn on the page.
    editor.rules->show();
    editor.rules->setResult(QDialog::Rejected);
    match->setCurrentIndex(int(layout::MatchMode::Anywhere));
    // A region has a use only when the text may stand anywhere, and alignment only when it stands
    // near its item, so one of the two is offered at a time.
    QVERIFY(within->isEnabled() && !align->isEnabled());
    editor.edit("lineEdit_pattern")->setText(QStringLiteral("(INV-\\S+)"));
    // Two numbers where four are needed. The save is refused with the expected form in the
    // message, and the dialog stays open.
    within->setText(QStringLiteral("1,2"));
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Anywhere"));
    {
        BoxCloser closer;
        QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
        QCOMPARE(closer.title, QStringLiteral("Invalid Rule"));
        QVERIFY2(closer.text.contains(QStringLiteral("X,Y,W,H")), qPrintable(closer.text));
    }
    QCOMPARE(editor.rules->result(), int(QDialog::Rejected));
    QPushButton *draw = editor.button("pushButton_drawregion");
    QVERIFY(draw->isEnabled());
    QTest::mouseClick(draw, Qt::LeftButton);
    QVERIFY(draw->isChecked());
    // The region is stored in layout numbers, the mouse moves in zoomed ones, so the corners are
    // multiplied first.
    const double zoom = editor.rules->zoomFactor();
    const QPoint from(qRound(500 * zoom), qRound(100 * zoom));
    const QPoint to(qRound(760 * zoom), qRound(200 * zoom));
    // Over a frame too, the drag draws the region instead of taking the item.
    QTest::mousePress(editor.page, Qt::LeftButton, {}, from);
    // Built by hand so that the event carries the held left button, which marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), editor.page->mapToGlobal(QPointF(to)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.page, &move);
    QTest::mouseRelease(editor.page, Qt::LeftButton, {}, to);
    // Drawing is for one region: the button releases itself when the drag ends.
    QVERIFY(!draw->isChecked());
    QRect drawn;
    QVERIFY2(layout::parseRegion(within->text(), &drawn), qPrintable(within->text()));
    // Going to zoomed pixels and back may shift a corner by one. The right and bottom edges get
    // one more, as QRect counts them as the last pixel inside.
    QVERIFY2(qAbs(drawn.left() - 500) <= 1 && qAbs(drawn.top() - 100) <= 1 && qAbs(drawn.right() - 760) <= 2
            && qAbs(drawn.bottom() - 200) <= 2,
        qPrintable(within->text()));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    // The same Rule object and problem string are used again, so the read has to replace what the
    // first rule left in them.
    saved = RuleStore().read(QStringLiteral("Anywhere"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(saved.match, layout::MatchMode::Anywhere);
    QCOMPARE(saved.within, drawn);
    QCOMPARE(saved.pattern, QStringLiteral("(INV-\\S+)"));
}

void TstRules::anItemReadByOcrMakesAnOcrRule()
{
    Editor editor = editorWithFrames(QSize(600, 800),
        { QStringLiteral("<meta name=\"ocr\" content=\"1\">"), span(400, 100, 120, 16, QStringLiteral("INV-40213")) });
    QVERIFY(editor.page);
    // The meta line counts as a layout line and has a frame without size, so two frames are
    // expected for one item.
    QTRY_COMPARE(framesOf(editor.page).size(), 2);
    takeItem(editor, item(400, 100, 120, 16));
    // Scans jitter: the rule matches by area with some room, and the language field is offered.
    QCOMPARE(editor.rules->findChild<QComboBox *>(QStringLiteral("comboBox_match"))->currentIndex(), 1);
    // Twice the 4 pixels a new rule gets on a page that has its own text.
    QCOMPARE(editor.rules->findChild<QSpinBox *>(QStringLiteral("spinBox_tolerance"))->value(), 8);
    QVERIFY(editor.edit("lineEdit_ocrlang")->isVisible());
    QTest::keyClicks(editor.edit("lineEdit_ocrlang"), QStringLiteral("eng+deu"));
    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Scan"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QString problem;
    const Rule saved = RuleStore().read(QStringLiteral("Scan"), &problem);
    QCOMPARE(problem, QString());
    // The rule asks for OCR where it is needed. It was not typed by the user but follows from the
    // page the item was taken on.
    QCOMPARE(saved.ocr, QStringLiteral("auto"));
    QCOMPARE(saved.ocrLanguages, QStringLiteral("eng+deu"));
    QCOMPARE(saved.match, layout::MatchMode::Area);
    QCOMPARE(saved.tolerance, 8);
}

void TstRules::aBarcodeFrameMakesABarcodeRule()
{
    // A scan's page: its text read by OCR, and a code beside it.
    Editor editor = editorWithFrames(QSize(600, 800),
        { QStringLiteral("<meta name=\"ocr\" content=\"1\">"), span(40, 100, 120, 16, QStringLiteral("Invoice")),
            QStringLiteral("<span class=\"barcode\" data-format=\"Code128\" "
                           "style=\"position:absolute;left:400;top:90;width:150;height:40\">INV-40213</span>") });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 3);
    // Index 0 is the meta line, 1 the text and 2 the code, in the order of the layout lines.
    const QList<QPushButton *> frames = framesOf(editor.page);
    // The code's frame is told apart and shows its value; the text's frame shows nothing over the text.
    QCOMPARE(frames.at(2)->property("class").toString(), QStringLiteral("barcodeframe"));
    QCOMPARE(frames.at(2)->text(), QStringLiteral("INV-40213"));
    QVERIFY(frames.at(2)->toolTip().contains(QStringLiteral("Barcode: INV-40213")));
    QCOMPARE(frames.at(1)->property("class").toString(), QStringLiteral("itemframe"));
    QCOMPARE(frames.at(1)->text(), QString());
    takeItem(editor, item(400, 90, 150, 40));
    // A code needs no OCR, even on a page read by OCR.
    QVERIFY(!editor.edit("lineEdit_ocrlang")->isVisible());
    QTest::keyClicks(editor.edit("lineEdit_rule"), QStringLiteral("Code"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QString problem;
    const Rule saved = RuleStore().read(QStringLiteral("Code"), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(saved.source, QStringLiteral("barcode"));
    // Stated outright, since the page itself is marked as read by OCR and would otherwise suggest
    // it.
    QCOMPARE(saved.ocr, QStringLiteral("never"));
    QCOMPARE(saved.position, QPoint(400, 90));
    QCOMPARE(saved.text, QStringLiteral("INV-40213"));
    // A code's box grows and shrinks with its value: the rule matches by area.
    QCOMPARE(saved.match, layout::MatchMode::Area);
}

void TstRules::unusableRuleOptionsAreRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("text");
    // The offset is where the parser gave up: the pattern has four characters and ends without its
    // closing parenthesis.
    QTest::newRow("a pattern that does not compile")
        << "(INV" << QString() << "The rule cannot be saved: invalid pattern: missing closing parenthesis at offset 4.";
    // A misspelled placeholder is refused when the rule is saved, before a batch could use it in
    // file names.
    QTest::newRow("a placeholder that does not exist") << QString() << "{n} {txet}"
                                                       << "The rule cannot be saved: unknown placeholder {txet}.";
}

void TstRules::unusableRuleOptionsAreRefused()
{
    QFETCH(QString, pattern);
    QFETCH(QString, nameTemplate);
    QFETCH(QString, text);
    Editor editor = editorWithFrames(QSize(600, 800), { span(400, 100, 120, 16, QStringLiteral("INV-7")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(400, 100, 120, 16));
    editor.edit("lineEdit_pattern")->setText(pattern);
    editor.edit("lineEdit_nametemplate")->setText(nameTemplate);
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Broken"));
    BoxCloser closer;
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(closer.title, QStringLiteral("Invalid Rule"));
    QCOMPARE(closer.text, text);
    QCOMPARE(editor.rules->result(), int(QDialog::Rejected));
    // The name must not be listed as a rule after the refusal, or it would count as taken.
    QVERIFY(!openSettings().contains(QStringLiteral("tamsel/Broken")));
}

void TstRules::enterInTheNameFieldSaves()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    // Keyboard focus exists only in an active window; without this wait focusWidget could be null.
    QVERIFY(QTest::qWaitForWindowActive(editor.rules.get()));
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(120, 340, 56, 12));
    // Typed straight away: "Make it be the rule" left the cursor in the name field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Total"));
    QCOMPARE(editor.edit("lineEdit_rule")->text(), QStringLiteral("Total"));
    // Here as a guard: if a box comes up after all, it is closed and its title reported, where an
    // open box would block the test.
    BoxCloser closer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QVERIFY(!editor.rules->isVisible());
    // Saved once: a second save would have met the taken name and said so.
    QTest::qWait(50);
    QVERIFY2(closer.title.isEmpty(), qPrintable(closer.title));
    QCOMPARE(openSettings().value(QStringLiteral("Total/xpos")).toString(), QStringLiteral("120"));
}

void TstRules::savingKeepsTheOrder()
{
    // A file of today, without an order: the reader lists A before B.
    {
        // The file lists B before A, yet the names are expected as A, B: without a stored order
        // they come sorted.
        QFile ini(QStringLiteral("setting.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[tamsel]\nB=1\nA=1\n\n[A]\nxpos=10\nypos=20\nwid=5\nhei=6\ntext=a\n\n"
                  "[B]\nxpos=30\nypos=40\nwid=5\nhei=6\ntext=b\n");
    }
    QCOMPARE(RuleStore().names(), QStringList({ QStringLiteral("A"), QStringLiteral("B") }));

    Editor editor = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(120, 340, 56, 12));
    // Saved in reverse alphabetical order, so the result tells the order of saving from a sorted
    // one.
    for (const char *name : { "Zeta", "Alpha" }) {
        editor.rules->show();
        editor.rules->setResult(QDialog::Rejected);
        editor.edit("lineEdit_rule")->setText(QLatin1String(name));
        QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
        QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    }
    const QStringList order { "A", "B", "Zeta", "Alpha" };
    QCOMPARE(RuleStore().names(), order);

    // Read back from the file, as after a restart: the order lives in a section of its own, the
    // marker section holds rule names only, and the rules of before read as they did.
    QFile ini(QStringLiteral("setting.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The first save also writes down the order of the rules that had none, so A and B keep their
    // places in front.
    QVERIFY2(text.contains("[ruleorder]\nnames=A, B, Zeta, Alpha\n"), text.constData());
    QSettings reread(work->filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
    reread.beginGroup(QStringLiteral("tamsel"));
    QStringList markers = reread.childKeys();
    reread.endGroup();
    // Sorted because this check is about which names the group holds, not about their order.
    markers.sort();
    QCOMPARE(markers, QStringList({ "A", "Alpha", "B", "Zeta" }));
    QCOMPARE(intSetting(reread, QStringLiteral("B/xpos")), 30);
    QCOMPARE(intSetting(reread, QStringLiteral("B/ypos")), 40);
    QCOMPARE(RuleStore(reread.fileName()).names(), order);
}

void TstRules::savedNumbersDoNotDependOnZoom()
{
    Editor editor = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    editor.rules->zoomIn();
    editor.rules->zoomIn();
    QCOMPARE(editor.rules->zoomFactor(), 1.5625f);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(120, 340, 56, 12));
    // Set directly and not typed, as only the numbers matter here.
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Zoomed"));
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    QSettings settings = openSettings();
    // At 1.5625 the frame stands at 187, 531 on the screen. The file must hold the layout's 120
    // and 340, because a split works on the layout and knows no zoom.
    QCOMPARE(settings.value(QStringLiteral("Zoomed/xpos")).toString(), QStringLiteral("120"));
    QCOMPARE(settings.value(QStringLiteral("Zoomed/ypos")).toString(), QStringLiteral("340"));
    QCOMPARE(settings.value(QStringLiteral("Zoomed/wid")).toString(), QStringLiteral("56"));
    QCOMPARE(settings.value(QStringLiteral("Zoomed/hei")).toString(), QStringLiteral("12"));
}

void TstRules::unwritableSettingsKeepTheDialogOpen()
{
    {
        QSettings settings = openSettings();
        // A rule from before gives the test something that a half-finished save could damage.
        settings.setValue(QStringLiteral("tamsel/Old"), QStringLiteral("1"));
    }
    Editor editor = editorWithFrames(QSize(600, 800), { span(120, 340, 56, 12, QStringLiteral("Total")) });
    QVERIFY(editor.page);
    QTRY_COMPARE(framesOf(editor.page).size(), 1);
    takeItem(editor, item(120, 340, 56, 12));
    editor.edit("lineEdit_rule")->setText(QStringLiteral("Total"));
    // Writes out what is still held in memory, so the bytes read next are the true state before
    // the failed save.
    openSettings().sync();
    QFile file(QStringLiteral("setting.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The working folder becomes read-only with setting.ini in it.
    FolderLock lock(work->path());
    if (!lock.locked())
        QSKIP("cannot make a folder read-only here");
    BoxCloser closer;
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    // The closer answers this one box; the second save, after the unlock, must run without any.
    QCOMPARE(closer.title, QStringLiteral("Rule Not Saved"));
    QVERIFY(editor.rules->isVisible());
    QCOMPARE(editor.rules->result(), int(QDialog::Rejected));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte the same, which also rules out a file cut short by an interrupted write.
    QCOMPARE(file.readAll(), before);
    file.close();
    // Nothing of the failed save lives on in this run: the name is free.
    QCOMPARE(openSettings().value(QStringLiteral("tamsel/Total"), QStringLiteral("0")).toString(), QStringLiteral("0"));
    // A fresh store sees the old rule alone, so the failed one is gone from memory as well as
    // missing on disk.
    QCOMPARE(RuleStore().names(), QStringList { QStringLiteral("Old") });
    QVERIFY(!openSettings().contains(QStringLiteral("Total/xpos")));

    // Once the folder may be written again, the same name saves.
    lock.unlock();
    QTest::mouseClick(editor.button("pushButton_save"), Qt::LeftButton);
    QCOMPARE(editor.rules->result(), int(QDialog::Accepted));
    // Shows that the failure left no mark that would make the name count as used.
    QCOMPARE(RuleStore().names(), QStringList({ QStringLiteral("Old"), QStringLiteral("Total") }));
}

void TstRules::aSuggestionIsTakenLikeAClickedFrame()
{
    // Three invoices after a cover sheet; the invoice number stands on the first page of each.
    const QString pdf = work->filePath(QStringLiteral("run.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { QString(), "INV-1001", QString(), "INV-1002", "INV-1003", QString() }));
    // No planted render here: the suggestions come from reading the real file.
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->openFile(pdf, 6);
    editor.rules->show();
    QVERIFY(settle(editor.rules.get()));

    auto *list = editor.rules->findChild<QListWidget *>(QStringLiteral("listWidget_suggestions"));
    QVERIFY(list && !list->isVisible());
    QTest::mouseClick(editor.button("pushButton_suggest"), Qt::LeftButton);
    QVERIFY(list->isVisible());
    QCOMPARE(editor.button("pushButton_suggest")->text(), QStringLiteral("Stop"));
    // The button's text returns to Suggest when the search ends, which serves as the signal to go
    // on.
    QTRY_COMPARE_WITH_TIMEOUT(editor.button("pushButton_suggest")->text(), QStringLiteral("Suggest"), 60000);
    QVERIFY(list->count() > 0);
    // The cover sheet is a document of its own: four in all.
    QCOMPARE(list->item(0)->text(), QStringLiteral("INV-1001\n4 documents, 1\u20132 pages each"));

    // Chosen: the first page it is on is shown and its item there taken as a click takes it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // The click starts a chain of page change, render, layout read and choice, so page and item
    // are waited for one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(editor.spin()->value(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(editor.rules->chosenItem().text, QStringLiteral("INV-1001"), 30000);
    QPushButton *makeRule = editor.currentMakeRule();
    QVERIFY(makeRule && makeRule->isVisible());
    // The suggestion's whole rule is shown, and stays when its item is made the rule.
    auto *match = editor.rules->findChild<QComboBox *>(QStringLiteral("comboBox_match"));
    QCOMPARE(match->currentIndex(), int(layout::MatchMode::Near));
    QCOMPARE(editor.edit("lineEdit_nametemplate")->text(), QStringLiteral("{text}"));
    QCOMPARE(editor.rules->findChild<QSpinBox *>(QStringLiteral("spinBox_tolerance"))->value(), 4);
    QTest::mouseClick(makeRule, Qt::LeftButton);
    QCOMPARE(match->currentIndex(), int(layout::MatchMode::Near));
    QCOMPARE(editor.edit("lineEdit_nametemplate")->text(), QStringLiteral("{text}"));
    // The user's own change after it is kept when an item of another page is taken by hand; what the
    // suggestion set is not: the next item gets the editor's options.
    match->setCurrentIndex(int(layout::MatchMode::Area));
    editor.spin()->setValue(4);
    // Page 4's item, once its layout is drawn.
    const auto frameOf = [&editor]() -> QPushButton * {
        for (QPushButton *frame : framesOf(editor.page)) {
            if (frame->toolTip().contains(QStringLiteral("INV-1002")))
                return frame;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(frameOf(), 30000);
    QPushButton *frame = frameOf();
    QTest::mouseClick(frame, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(editor.rules->chosenItem().text, QStringLiteral("INV-1002"), 30000);
    QTest::mouseClick(editor.currentMakeRule(), Qt::LeftButton);
    // The match set by hand after the suggestion stays, while the name template, which came with
    // the suggestion, is emptied again.
    QCOMPARE(match->currentIndex(), int(layout::MatchMode::Area));
    QCOMPARE(editor.edit("lineEdit_nametemplate")->text(), QString());
}

void TstRules::pagingThroughARenderedFile()
{
    const QString pdf = work->filePath(QStringLiteral("three.pdf"));
    // The third page is given no label; the checks further down find "Page 3" in its layout.
    QVERIFY(fixtures::writeTextPerPage(pdf, { QStringLiteral("Alpha"), QStringLiteral("Beta"), QString() }));
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->openFile(pdf, 3);
    editor.rules->show();
    // Known from the arguments at once, so paging is possible while the first render still runs.
    // The zoom buttons are checked after it has ended.
    QCOMPARE(editor.spin()->minimum(), 1);
    QCOMPARE(editor.spin()->maximum(), 3);
    QCOMPARE(editor.spin()->value(), 1);
    QCOMPARE(editor.rules->findChild<QLabel *>(QStringLiteral("label_pagenumber"))->text(), QStringLiteral("/3"));
    QVERIFY(!editor.button("pushButton_down")->isEnabled());
    QVERIFY(editor.button("pushButton_up")->isEnabled());
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(editor.button("pushButton_zoomin")->isEnabled());
    QVERIFY(editor.button("pushButton_zoomout")->isEnabled());

    // The page shown is the rendered image at its own size, and its frames are the layout's items.
    const QImage rendered(pdftools::renderImage());
    QVERIFY(!rendered.isNull());
    QCOMPARE(editor.page->pixmap().size(), editorlogic::scaledSize(rendered.size(), editor.rules->zoomFactor()));
    // Reads the layout file afresh on each call and keeps the texts that are not empty. It shows
    // which page was rendered last, whatever the editor displays.
    auto texts = [] {
        QFile file(pdftools::renderLayout());
        QStringList found;
        if (file.open(QIODevice::ReadOnly)) {
            for (const Subtext &item : layout::parseLayout(file.readAll())) {
                if (!item.text.isEmpty())
                    found.append(item.text);
            }
        }
        return found;
    };
    QVERIFY2(texts().contains(QStringLiteral("Alpha")), qPrintable(texts().join(u'|')));
    QVERIFY(!framesOf(editor.page).isEmpty());

    // "up" is the next page and "down" the one before, as the buttons' icons tell the user.
    QTest::mouseClick(editor.button("pushButton_up"), Qt::LeftButton);
    QCOMPARE(editor.spin()->value(), 2);
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(texts().contains(QStringLiteral("Beta")));
    QVERIFY(editor.button("pushButton_down")->isEnabled());
    QVERIFY(editor.button("pushButton_up")->isEnabled());

    // Paging on while a render runs: the earlier render is dropped, only the last page is shown.
    QTest::mouseClick(editor.button("pushButton_down"), Qt::LeftButton);
    QVERIFY(editor.rules->isRendering());
    QTest::mouseClick(editor.button("pushButton_up"), Qt::LeftButton);
    QTest::mouseClick(editor.button("pushButton_up"), Qt::LeftButton);
    QCOMPARE(editor.spin()->value(), 3);
    // A single render object is left as soon as the clicks are done: an overtaken one is removed
    // at once and cannot deliver late.
    QCOMPARE(editor.rules->findChildren<PageRender *>().size(), 1);
    QCOMPARE(editor.page->text(), QString::fromUtf8("Rendering page 3…"));
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(!texts().contains(QStringLiteral("Beta")));
    QVERIFY(texts().contains(QStringLiteral("Page 3")));
    QVERIFY(editor.button("pushButton_down")->isEnabled());
    QVERIFY(!editor.button("pushButton_up")->isEnabled());
    // Called directly, past the disabled button: on the last page it must change nothing and start
    // no render.
    editor.rules->nextPage();
    QCOMPARE(editor.spin()->value(), 3);
    QVERIFY(!editor.rules->isRendering());
    // Every frame belongs to page 3: none is left over from page 2.
    QFile layoutFile(pdftools::renderLayout());
    QVERIFY(layoutFile.open(QIODevice::ReadOnly));
    QCOMPARE(framesOf(editor.page).size(), layout::parseLayout(layoutFile.readAll()).size());

    QTest::mouseClick(editor.button("pushButton_down"), Qt::LeftButton);
    QTest::mouseClick(editor.button("pushButton_down"), Qt::LeftButton);
    QCOMPARE(editor.spin()->value(), 1);
    QVERIFY(!editor.button("pushButton_down")->isEnabled());
    // The same at the other end, on page 1.
    editor.rules->previousPage();
    QCOMPARE(editor.spin()->value(), 1);
    QVERIFY(settle(editor.rules.get()));

    // A one-page file: neither way leads anywhere.
    const QString one = work->filePath(QStringLiteral("one.pdf"));
    QVERIFY(fixtures::writeTextPerPage(one, { QStringLiteral("Solo") }));
    // The editor is used again for a shorter file, so the range of the earlier one must not stay
    // behind.
    editor.rules->openFile(one, 1);
    QVERIFY(!editor.button("pushButton_down")->isEnabled());
    QVERIFY(!editor.button("pushButton_up")->isEnabled());
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(texts().contains(QStringLiteral("Solo")));

    // A first file that has vanished since: no page, said so, and nothing to page through.
    QVERIFY(QFile::remove(pdf));
    // The page count of 3 is still passed in. The missing file counts for more: no render is
    // started, and the reason is shown.
    editor.rules->openFile(pdf, 3);
    QVERIFY(!editor.rules->isRendering());
    QVERIFY(editor.page->pixmap().isNull());
    QVERIFY(framesOf(editor.page).isEmpty());
    QCOMPARE(editor.page->text(), QStringLiteral("The file %1 does not exist.").arg(QDir::toNativeSeparators(pdf)));
    QVERIFY(!editor.spin()->isEnabled());
    QVERIFY(!editor.button("pushButton_up")->isEnabled());
    QVERIFY(!editor.button("pushButton_zoomout")->isEnabled());
}

void TstRules::chosenItemStaysHighlighted()
{
    const QString pdf = work->filePath(QStringLiteral("three.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { QStringLiteral("Alpha"), QStringLiteral("Beta"), QString() }));
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->show();
    editor.rules->openFile(pdf, 3);
    QVERIFY(settle(editor.rules.get()));
    Subtext alpha;
    QFile layoutFile(pdftools::renderLayout());
    QVERIFY(layoutFile.open(QIODevice::ReadOnly));
    for (const Subtext &found : layout::parseLayout(layoutFile.readAll())) {
        if (found.text == QLatin1String("Alpha"))
            alpha = found;
    }
    // Tells that the item was found: a Subtext left at its start value would have no width.
    QVERIFY(alpha.width > 0);
    QWidget *frame = editor.page->childAt(editorlogic::frameGeometry(alpha, editor.rules->zoomFactor()).center());
    QVERIFY(frame);
    QTest::mouseClick(frame, Qt::LeftButton);
    QCOMPARE(chosenFrameOf(editor.page), frame);

    // Gives an empty rectangle when no frame is marked, so both cases can be compared in one line.
    auto highlighted = [&editor] {
        QPushButton *chosen = chosenFrameOf(editor.page);
        return chosen ? chosen->geometry() : QRect();
    };
    editor.rules->zoomIn();
    QVERIFY(settle(editor.rules.get()));
    // The frames were made anew for the zoom. The mark goes to the one that belongs to the chosen
    // item, at its new place.
    QCOMPARE(highlighted(), editorlogic::frameGeometry(alpha, editor.rules->zoomFactor()));
    // Page 2 has its own item at that place; the chosen item's page is page 1.
    editor.spin()->setValue(2);
    QVERIFY(settle(editor.rules.get()));
    QVERIFY(!framesOf(editor.page).isEmpty());
    // The choice is bound to its page as well as its position, so Beta is not marked. It is not
    // forgotten either, as the return to page 1 shows.
    QCOMPARE(highlighted(), QRect());
    editor.spin()->setValue(1);
    QVERIFY(settle(editor.rules.get()));
    QCOMPARE(highlighted(), editorlogic::frameGeometry(alpha, editor.rules->zoomFactor()));
    QCOMPARE(editor.rules->chosenItem().text, QStringLiteral("Alpha"));
}

void TstRules::fitWidthOnRealPages_data()
{
    QTest::addColumn<QPageSize>("size");
    QTest::addColumn<int>("orientation");
    // Upright, wide and a different paper: the proportions decide whether a vertical bar takes
    // width from the page.
    QTest::newRow("A4 portrait") << QPageSize(QPageSize::A4) << int(QPageLayout::Portrait);
    QTest::newRow("A4 landscape") << QPageSize(QPageSize::A4) << int(QPageLayout::Landscape);
    QTest::newRow("US Letter") << QPageSize(QPageSize::Letter) << int(QPageLayout::Portrait);
}

void TstRules::fitWidthOnRealPages()
{
    QFETCH(QPageSize, size);
    QFETCH(int, orientation);
    const QString pdf = work->filePath(QStringLiteral("page.pdf"));
    fixtures::Page page;
    page.size = size;
    page.orientation = QPageLayout::Orientation(orientation);
    page.items = { { QStringLiteral("Invoice No: INV-2026-0101"), 400, 100 } };
    QVERIFY(fixtures::writePdf(pdf, { page }));
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->show();
    editor.rules->openFile(pdf, 1);
    QVERIFY(settle(editor.rules.get()));
    auto *scroll = editor.rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    // The size of the image as rendered, against which the zoomed picture is checked.
    const QSize image = QImage(pdftools::renderImage()).size();
    QVERIFY(!image.isEmpty());

    // From another size and zoom, as a user would come to it.
    editor.rules->resize(editor.rules->width() - 60, editor.rules->height() - 40);
    editor.rules->zoomIn();
    QVERIFY(settle(editor.rules.get()));
    QTest::mouseClick(editor.button("pushButton_fit"), Qt::LeftButton);
    QVERIFY(settle(editor.rules.get()));
    const float fit = editor.rules->zoomFactor();
    QCOMPARE(editor.page->pixmap().size(), editorlogic::scaledSize(image, fit));
    // The page's whole width in the view, and no more.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    const int room = scroll->viewport()->width();
    // Cutting to whole pixels may leave one column free. More than that would mean the factor is
    // too small.
    QVERIFY2(editor.page->pixmap().width() <= room && editor.page->pixmap().width() >= room - 1,
        qPrintable(QStringLiteral("%1 in %2").arg(editor.page->pixmap().width()).arg(room)));
    QVERIFY(!framesOf(editor.page).isEmpty());
    // Zooming goes on in steps from there.
    QTest::mouseClick(editor.button("pushButton_zoomout"), Qt::LeftButton);
    // The fitted factor is any number, not a power of 1.25. The next step multiplies it and does
    // not jump back to the row of fixed steps.
    QCOMPARE(editor.rules->zoomFactor(), editorlogic::enlarged(fit));
}

void TstRules::openingSizeShowsTheWholeWidth()
{
    // A5 at 96 dpi is 559 pixels wide and fits the test screen's 90 %; A4 (794) does not.
    const QSize screen = QGuiApplication::screens().first()->availableGeometry().size();
    const QString a5 = work->filePath(QStringLiteral("a5.pdf"));
    const QString a4 = work->filePath(QStringLiteral("a4.pdf"));
    fixtures::Page page;
    page.items = { { QStringLiteral("Right"), 300, 100 } };
    page.size = QPageSize(QPageSize::A5);
    QVERIFY(fixtures::writePdf(a5, { page }));
    page.size = QPageSize(QPageSize::A4);
    QVERIFY(fixtures::writePdf(a4, { page }));
    // The file is opened before the window is shown, so the opening size can follow the page.
    // Returns whether the render and the layout read came to an end.
    auto open = [](Rules &rules, const QString &pdf) {
        rules.openFile(pdf, 1);
        rules.show();
        return settle(&rules);
    };

    {
        Rules rules;
        QVERIFY(open(rules, a5));
        auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
        QCOMPARE(rules.zoomFactor(), 1.0f);
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(rules.width() <= screen.width() * 9 / 10);
        QVERIFY(rules.height() <= screen.height() * 9 / 10);
        // Changed by hand, so the size stored at closing differs from the one the editor chose
        // itself.
        rules.resize(rules.width() + 20, rules.height() - 30);
        const QSize kept = rules.size();
        // The size is kept when the dialog is closed without saving a rule, too.
        rules.reject();
        QSettings settings = openSettings();
        QCOMPARE(QSize(intSetting(settings, QStringLiteral("ruleeditor/width")),
                     intSetting(settings, QStringLiteral("ruleeditor/height"))),
            kept);
    }
    {
        // The size kept from before; the wider A4 page comes at Fit width.
        Rules rules;
        QVERIFY(open(rules, a4));
        auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
        QCOMPARE(rules.size(),
            QSize(openSettings().value(QStringLiteral("ruleeditor/width")).toInt(),
                openSettings().value(QStringLiteral("ruleeditor/height")).toInt()));
        // The kept width comes before the page's own size, so it is the page that has to shrink.
        QVERIFY(rules.zoomFactor() < 1.0f);
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    }
    {
        // Without a kept size the A4 page opens at 90 % of the screen's width, at Fit width.
        openSettings().remove(QStringLiteral("ruleeditor"));
        Rules rules;
        QVERIFY(open(rules, a4));
        auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
        // On a narrow screen the controls may need more than 90 % of it, and the window cannot be
        // smaller than they are.
        QCOMPARE(rules.width(), qMax(screen.width() * 9 / 10, rules.minimumSizeHint().width()));
        QVERIFY(rules.zoomFactor() < 1.0f);
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(editorFrameCount(rules) > 0);
    }
}

void TstRules::keysPageAndZoom()
{
    const QString pdf = work->filePath(QStringLiteral("three.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { QStringLiteral("Alpha"), QStringLiteral("Beta"), QString() }));
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->show();
    QVERIFY(QTest::qWaitForWindowActive(editor.rules.get()));
    editor.rules->openFile(pdf, 3);
    QVERIFY(settle(editor.rules.get()));
    Rules *rules = editor.rules.get();
    // The keys work wherever the focus is, the spin box and the page included.
    editor.spin()->setFocus();
    QTest::keyClick(rules, Qt::Key_PageDown);
    QCOMPARE(editor.spin()->value(), 2);
    QVERIFY(settle(rules));
    editor.rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QCOMPARE(editor.spin()->value(), 3);
    QVERIFY(settle(rules));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    QCOMPARE(editor.spin()->value(), 2);
    QVERIFY(settle(rules));

    const float start = rules->zoomFactor();
    QTest::keyClick(rules, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(rules->zoomFactor(), editorlogic::enlarged(start));
    // Equals counts as plus, since on many keyboards plus is Shift on that key.
    QTest::keyClick(rules, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(rules->zoomFactor(), editorlogic::enlarged(editorlogic::enlarged(start)));
    QTest::keyClick(rules, Qt::Key_Minus, Qt::ControlModifier);
    // The expected value is computed with the same steps from the start, as float steps need not
    // return exactly to an earlier factor.
    QCOMPARE(rules->zoomFactor(), editorlogic::shrunk(editorlogic::enlarged(editorlogic::enlarged(start))));
    // Ctrl+0 fits the width. The check allows the one pixel that cutting to whole pixels can cost.
    QTest::keyClick(rules, Qt::Key_0, Qt::ControlModifier);
    QVERIFY(settle(rules));
    auto *scroll = editor.rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(editor.page->pixmap().width() >= scroll->viewport()->width() - 1);
}

void TstRules::editorOnTheCorpus_data()
{
    QTest::addColumn<QString>("pdf");
    const QString dir = fixtures::corpusDir();
    // Skipped in the data function, so no row is made and a checkout without the corpus does not
    // fail.
    if (dir.isEmpty())
        QSKIP("the robustness corpus is not beside this checkout");
    for (const QString &name : QDir(dir).entryList({ QStringLiteral("*.pdf") }, QDir::Files))
        QTest::newRow(qPrintable(name)) << QDir(dir).filePath(name);
}

void TstRules::editorOnTheCorpus()
{
    QFETCH(QString, pdf);
    // The page count as the file list would have it; a file docsmith cannot count is tried as one page.
    fixtures::runTool(QStringLiteral("docsmith"),
        { pdf, QStringLiteral("-getinfo"), QStringLiteral("-outfile"), work->filePath(QStringLiteral("info.txt")) });
    QFile info(work->filePath(QStringLiteral("info.txt")));
    int pages = 1;
    if (info.open(QIODevice::ReadOnly)) {
        const QByteArray text = info.readAll();
        const qsizetype at = text.indexOf("NumberOfPages:");
        // 14 is the length of "NumberOfPages:". Text that is no number reads as 0 and is raised to
        // 1.
        if (at >= 0)
            pages = qMax(1, text.mid(at + 14).trimmed().split('\n').value(0).trimmed().toInt());
    }
    Editor editor = makeEditor();
    QVERIFY(editor.page);
    editor.rules->show();
    // Whatever the file, the page area shows either a page with one frame per layout item, or
    // neither page nor frames.
    auto consistent = [&editor] {
        QVERIFY(settle(editor.rules.get(), 40000));
        if (editor.page->pixmap().isNull()) {
            // Without a page there must be a message, or the user would face an empty area without
            // a reason.
            QVERIFY(framesOf(editor.page).isEmpty());
            QVERIFY(!editor.page->text().isEmpty());
            return;
        }
        QFile layoutFile(pdftools::renderLayout());
        const qsizetype items
            = layoutFile.open(QIODevice::ReadOnly) ? layout::parseLayout(layoutFile.readAll()).size() : 0;
        QCOMPARE(framesOf(editor.page).size(), items);
    };
    editor.rules->openFile(pdf, pages);
    consistent();
    if (QTest::currentTestFailed())
        return;
    qDebug().noquote() << (editor.page->pixmap().isNull() ? "no page" : "page shown") << "of" << pages;
    // The last page is tried as well, and then a zoom there, which reads the layout once more.
    if (pages > 1) {
        editor.spin()->setValue(pages);
        consistent();
        if (QTest::currentTestFailed())
            return;
        editor.rules->zoomIn();
        consistent();
    }
}

void TstRules::ruleWithoutFiles()
{
    {
        // Written before the window is made, so its rule chooser is filled with these two.
        QSettings settings = openSettings();
        settings.setValue(QStringLiteral("tamsel/Alpha"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("tamsel/Beta"), QStringLiteral("1"));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *rule = window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    QVERIFY(rule);
    QCOMPARE(rule->count(), 2);
    rule->setCurrentIndex(1);

    // With an empty list: a word of why, and no editor.
    QString title;
    QString text;
    // Set up before the click, since the click does not return while the box is open.
    windowdriver::answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_option")), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("No file"));
    QCOMPARE(text, QStringLiteral("Please add a PDF file first."));
    // Refusing to open the editor must leave the rule the user had selected.
    QCOMPARE(rule->currentIndex(), 1);

    // With a file, closing the editor sets the chooser back to its first rule.
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    // With sorting on, the table could move the row as soon as its first cell is set, and the
    // second cell would go elsewhere.
    table->setSortingEnabled(false);
    table->insertRow(0);
    // The file does not exist. The row alone decides that the editor opens; what it then shows is
    // tested elsewhere.
    table->setItem(0, 0, new QTableWidgetItem(work->filePath(QStringLiteral("missing.pdf"))));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("2")));
    bool sawEditor = false;
    windowdriver::answerNextModal([&sawEditor](QWidget *modal) {
        auto *rules = qobject_cast<Rules *>(modal);
        QVERIFY(rules);
        sawEditor = true;
        rules->reject();
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_option")), Qt::LeftButton);
    // Proves that the lambda ran. Without it the test would also pass if no editor had come up.
    QVERIFY(sawEditor);
    QCOMPARE(rule->currentIndex(), 0);
    QCOMPARE(rule->count(), 2);
}

void TstRules::ruleMadeInTheEditorSplitsABatch()
{
    const QString pdf = work->filePath(QStringLiteral("regions.pdf"));
    // Four pages with three texts: the first two belong together, so a split by text changes must
    // give three files.
    QVERIFY(fixtures::writeTextPerPage(
        pdf, { QStringLiteral("North"), QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("West") }));
    const QString out = work->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(windowdriver::dragAndDrop(&window, windowdriver::fileUrls({ pdf })));
    auto *run = window.findChild<QPushButton *>(QStringLiteral("runButton"));
    // The dropped file is counted in the background. The split needs that count, and the run
    // button is enabled once the work is over.
    QTRY_COMPARE_WITH_TIMEOUT(windowdriver::finishedCount(&window), 1, 60000);
    QTRY_VERIFY(run->isEnabled());
    QCOMPARE(windowdriver::columnTexts(&window, 1), QStringList { QStringLiteral("4") });

    // In the editor: the frame over "North", "Make it be the rule", a name, Enter.
    Subtext taken;
    // Runs inside the editor's modal loop, while the click further down is still waiting. The item
    // found is handed out through taken, for the checks after the editor has closed.
    windowdriver::answerNextModal([&taken](QWidget *modal) {
        auto *rules = qobject_cast<Rules *>(modal);
        QVERIFY(rules);
        QVERIFY(settle(rules));
        QFile layoutFile(pdftools::renderLayout());
        QVERIFY(layoutFile.open(QIODevice::ReadOnly));
        for (const Subtext &item : layout::parseLayout(layoutFile.readAll())) {
            if (item.text == QLatin1String("North"))
                taken = item;
        }
        // An item at 0, 0 would be the start value, that is, no North in the layout.
        QVERIFY(taken.left > 0 && taken.top > 0);
        auto *page
            = qobject_cast<QLabel *>(rules->findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->widget());
        const QRect geometry = editorlogic::frameGeometry(taken, rules->zoomFactor());
        // Frames are drawn after the layout is read, so the place is tried until one is there. Its
        // geometry is then compared, as another child could lie on top.
        QTRY_VERIFY(page->childAt(geometry.center()));
        QWidget *frame = page->childAt(geometry.center());
        QCOMPARE(frame->geometry(), geometry);
        QTest::mouseClick(frame, Qt::LeftButton);
        auto *makeRule = page->findChild<QPushButton *>(QStringLiteral("pushButton_makerule"));
        QVERIFY(makeRule && makeRule->isVisible());
        QTest::mouseClick(makeRule, Qt::LeftButton);
        QCOMPARE(rules->findChild<QLineEdit *>(QStringLiteral("lineEdit_rulebefore"))->text(),
            QString::fromUtf8("North at %1, %2 (%3 × %4)")
                .arg(taken.left)
                .arg(taken.top)
                .arg(taken.width)
                .arg(taken.height));
        QTest::keyClicks(rules->findChild<QLineEdit *>(QStringLiteral("lineEdit_rule")), QStringLiteral("Region"));
        // Enter saves and closes the editor, which ends the modal loop and lets the outer click
        // return.
        QTest::keyClick(rules->findChild<QLineEdit *>(QStringLiteral("lineEdit_rule")), Qt::Key_Return);
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButton_option")), Qt::LeftButton);
    // Empty if the editor never opened or its checks stopped early; the comparisons below would
    // then have nothing to rest on.
    QVERIFY(!taken.text.isEmpty());

    auto *rule = window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    // The window picks up the new rule and selects it without being told its name.
    QCOMPARE(rule->currentText(), QStringLiteral("Region"));
    QCOMPARE(rule->count(), 1);
    {
        QSettings settings = openSettings();
        // The window hands the editor its file as arguments, not through the settings.
        QVERIFY(!settings.contains(QStringLiteral("file/file")));
        QVERIFY(!settings.contains(QStringLiteral("currule/rule")));
        QCOMPARE(settings.value(QStringLiteral("tamsel/Region")).toString(), QStringLiteral("1"));
        QCOMPARE(settings.value(QStringLiteral("Region/xpos")).toString(), QString::number(taken.left));
        QCOMPARE(settings.value(QStringLiteral("Region/ypos")).toString(), QString::number(taken.top));
        QCOMPARE(settings.value(QStringLiteral("Region/wid")).toString(), QString::number(taken.width));
        QCOMPARE(settings.value(QStringLiteral("Region/hei")).toString(), QString::number(taken.height));
        QCOMPARE(settings.value(QStringLiteral("Region/text")).toString(), QStringLiteral("North"));
    }

    // The split with that rule, by text changes.
    auto *folder = window.findChild<QLineEdit *>(QStringLiteral("outputfolderEdit"));
    // Cleared first, as the field may already hold a folder and typing would add to it.
    folder->clear();
    QTest::keyClicks(folder, out);
    window.findChild<QComboBox *>(QStringLiteral("comboBox_method"))->setCurrentIndex(0);
    QTest::mouseClick(run, Qt::LeftButton);
    // The closing line of the message pane marks the end of the split; the outputs are complete
    // only after it.
    QTRY_COMPARE_WITH_TIMEOUT(
        windowdriver::paneLines(&window).constLast(), QStringLiteral("Conversion Finished."), 120000);
    QStringList outputs = QDir(out + QStringLiteral("/regions")).entryList(QDir::Files);
    outputs.sort();
    // Number, text, input name and pages: pages 1 and 2 share North and become one file. The
    // folder is named after the input.
    QCOMPARE(outputs,
        QStringList({ QStringLiteral("1 North regions 1-2.pdf"), QStringLiteral("2 South regions 3.pdf"),
            QStringLiteral("3 West regions 4.pdf") }));
}

void TstRules::editorOpensOnTheSelectedRow()
{
    const QString first = work->filePath(QStringLiteral("first.pdf"));
    const QString second = work->filePath(QStringLiteral("second.pdf"));
    // One page against three, so the page count alone tells which file the editor was given.
    QVERIFY(fixtures::writeTextPerPage(first, { QStringLiteral("Alpha") }));
    QVERIFY(fixtures::writeTextPerPage(second, { QStringLiteral("Bravo"), QStringLiteral("Charlie"), QString() }));
    {
        // Keys of an earlier release that handed the file over this way change nothing.
        QSettings settings = openSettings();
        // These point at the first file while the second row will be selected; reading them would
        // show the wrong title.
        settings.setValue(QStringLiteral("file/file"), first);
        settings.setValue(QStringLiteral("file/page"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("currule/rule"), QStringLiteral("Gone"));
    }

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({ first, second });
    auto *option = window.findChild<QPushButton *>(QStringLiteral("pushButton_option"));
    // The button is enabled once the files have been counted, so the editor gets known page
    // counts.
    QTRY_VERIFY_WITH_TIMEOUT(option->isEnabled(), 60000);
    QCOMPARE(windowdriver::columnTexts(&window, 1), QStringList({ QStringLiteral("1"), QStringLiteral("3") }));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));

    QString title;
    int pages = 0;
    // Notes what the editor shows for its file. Its two values are overwritten at each opening, so
    // they are compared straight after each click.
    const auto readEditor = [&title, &pages](QWidget *modal) {
        auto *rules = qobject_cast<Rules *>(modal);
        QVERIFY(rules);
        title = rules->windowTitle();
        pages = rules->findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber"))->maximum();
    };

    // The second row selected: its file, its page count, its first page.
    table->selectRow(1);
    QStringList texts;
    windowdriver::answerNextModal([&](QWidget *modal) {
        readEditor(modal);
        auto *rules = qobject_cast<Rules *>(modal);
        QVERIFY(settle(rules));
        QFile layoutFile(pdftools::renderLayout());
        QVERIFY(layoutFile.open(QIODevice::ReadOnly));
        for (const Subtext &item : layout::parseLayout(layoutFile.readAll()))
            texts.append(item.text);
        // Next page, as its button says.
        QTest::mouseClick(rules->findChild<QPushButton *>(QStringLiteral("pushButton_up")), Qt::LeftButton);
        QCOMPARE(rules->findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber"))->value(), 2);
        rules->reject();
    });
    QTest::mouseClick(option, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Rule: second.pdf"));
    QCOMPARE(pages, 3);
    QVERIFY2(texts.contains(QStringLiteral("Bravo")), qPrintable(texts.join(QLatin1Char(','))));

    // Without a selection, the first row's file.
    table->clearSelection();
    windowdriver::answerNextModal([&](QWidget *modal) {
        readEditor(modal);
        qobject_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(option, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Rule: first.pdf"));
    QCOMPARE(pages, 1);

    // A header sort moves the rows; each keeps its own file and count.
    table->sortItems(1, Qt::DescendingOrder);
    table->clearSelection();
    windowdriver::answerNextModal([&](QWidget *modal) {
        readEditor(modal);
        qobject_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(option, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Rule: second.pdf"));
    QCOMPARE(pages, 3);
}

void TstRules::toolMissingOrHanging_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("pagescope is missing") << "missing";
    QTest::newRow("pagescope hangs and is stopped at the time limit") << "hangs";
}

void TstRules::toolMissingOrHanging()
{
    QFETCH(QString, tool);
    // The tools are found beside the app: a copy of this binary in a folder of its own is an app
    // with the pagescope of the row.
    QTemporaryDir appFolder;
    QVERIFY(appFolder.isValid());
    // The tools' folder is worked out from the place of the running program, so the change takes a
    // second process. This one keeps its real tools.
    const QString copy = fixtures::copyTestBinary(appFolder.path());
    QVERIFY(!copy.isEmpty());
    if (tool == QLatin1String("hangs")) {
        QFile script(appFolder.filePath(QStringLiteral("pagescope")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script notes its process number and is then replaced by sleep under the same number,
        // so that number stays valid for checking the hanging process. 120 seconds are far beyond
        // the render limit.
        script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 120\n");
        script.close();
        // Without the execute bit the script would count as missing, and this row would test the
        // other case.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QString output;
    // The variable tells the copy which class to run and which row it is in. The PASS line is
    // required, so a copy that ends without running the test does not count as a success.
    QVERIFY2(fixtures::runTestCopy(copy, {}, QString::fromLatin1(childVariable), tool,
                 QStringLiteral("PASS   : TstRulesWithTool::editorStaysUsable()"), 120000, &output),
        qPrintable(output));
}

// Runs in the copy of the binary started by TstRules::toolMissingOrHanging.
class TstRulesWithTool : public QObject
{
    Q_OBJECT

private slots:
    void editorStaysUsable();
};

void TstRulesWithTool::editorStaysUsable()
{
    // Set again, because the copy is a process of its own and initTestCase of the other class does
    // not run in it.
    QStandardPaths::setTestModeEnabled(true);
    const bool hangs = qgetenv(childVariable) == "hangs";
    // Checks the setting before the test: the script must be usable in the one case and nothing
    // must be there in the other.
    QCOMPARE(QFileInfo(pdftools::pagescopePath()).isExecutable(), hangs);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir::setCurrent(work.path()));
    const QString pdf = work.filePath(QStringLiteral("two.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { QStringLiteral("One"), QStringLiteral("Two") }));
    // A page of an earlier render must not stand in for the page that was not rendered.
    QImage old(50, 50, QImage::Format_RGB32);
    old.fill(Qt::red);
    QVERIFY(old.save(pdftools::renderImage()));

    Rules rules;
    constexpr int limitMs = 1500;
    // Shortened so that the hanging case ends soon. The message later names it in seconds, 1500 ms
    // as 1.5 s.
    rules.setRenderTimeLimit(limitMs);
    auto *page = qobject_cast<QLabel *>(rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"))->widget());
    rules.show();
    // The event loop goes on while the tool runs: a timer keeps ticking.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // Ticks are counted only while events are handled; if the editor waited for the tool by
    // blocking, the count would stay at zero.
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    rules.openFile(pdf, 2);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(page->pixmap().isNull());
    QVERIFY(settle(&rules, 45000));
    if (hangs) {
        // Asked in the hanging case only. A tool that cannot be started fails too soon for a tick
        // to be certain.
        QVERIFY2(ticks > 0, qPrintable(QString::number(ticks)));
        QFile pidFile(QFileInfo(pdftools::pagescopePath()).absolutePath() + QStringLiteral("/pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const int pid = pidFile.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only reports whether the process exists. It is tried again
        // for a while, as a stopped process may take a moment to disappear.
        QTRY_VERIFY2(::kill(pid, 0) != 0, "the hanging tool is still running");
        QVERIFY2(page->text().contains(QStringLiteral("pagescope did not finish within 1.5 s and was stopped.")),
            qPrintable(page->text()));
    } else {
        QVERIFY2(page->text().contains(QStringLiteral("pagescope could not be started")), qPrintable(page->text()));
    }
    QVERIFY(page->text().startsWith(QStringLiteral("Page 1 cannot be shown.")));
    QVERIFY(page->pixmap().isNull());
    QVERIFY(framesOf(page).isEmpty());
    auto *spin = rules.findChild<QSpinBox *>(QStringLiteral("spinBox_pagenumber"));
    // The page count is still known after the failure, but with no page on show the spin box is
    // off.
    QCOMPARE(spin->maximum(), 2);
    QVERIFY(!spin->isEnabled());
    rules.zoomIn();
    QCOMPARE(rules.zoomFactor(), 1.0f);
    BoxCloser closer;
    QTest::mouseClick(rules.findChild<QPushButton *>(QStringLiteral("pushButton_save")), Qt::LeftButton);
    // The save button is disabled without a taken item, so the click does nothing and no warning
    // comes up.
    QVERIFY(closer.title.isEmpty());
    // After all this the editor can still be closed in the usual way.
    rules.reject();
    QCOMPARE(rules.result(), int(QDialog::Rejected));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The variable is set only for the copy started by toolMissingOrHanging, so an ordinary run
    // goes to the full test class below. The application object is needed by both and comes first.
    if (qEnvironmentVariableIsSet(childVariable)) {
        TstRulesWithTool test;
        return QTest::qExec(&test, argc, argv);
    }
    TstRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rules.moc"

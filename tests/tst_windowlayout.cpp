/*
 * Drives the program's real windows through their widgets and checks what a user would see: texts
 * that fit, colours that contrast, buttons that stay in place and page images at the right pixel
 * ratio. Helpers at the top measure widgets and return lists of misfits or wait for a rendered
 * page; the test slots put a window into a state and assert on those results. Tests share a
 * temporary directory that is made afresh before each test run and is also the current directory.
 * Font, palette, style sheet and PATH are process-wide, so the tests that change them set them
 * back after their windows are gone or when the scope ends.
 */
#include "editor/editorlogic.h"
#include "editor/rules.h"
#include "engine/settings.h"
#include "engine/splitjob.h"
#include "fixtures.h"
#include "outputcheck.h"
#include "pdftools/pdftools.h"
#include "window/filepathdelegate.h"
#include "window/mainwindow.h"
#include "window/preview.h"
#include "windowdriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Milliseconds, so two minutes. It is an upper bound: the waits that use it end as soon as their
// condition holds.
const int jobTimeout = 120000;

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The three weights add up
// to 1, which keeps the result in that range.
double luminance(const QColor &c)
{
    // Undoes the sRGB curve for one channel: near black it is a straight line, above the threshold
    // a power. Weighting the raw channel values instead would give a wrong contrast for mid tones.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Contrast ratio of two colours, from 1 for equal ones to 21 for black on white: (1 + 0.05) / (0 +
// 0.05). The order of the arguments does not matter, as the lighter one is put on top.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// Starts from the application's current palette and replaces six roles, so the other roles keep
// their values. The text on the window colour, #eeeeee on #2b2b2b, has a contrast of about 12,
// well over the 4.5 the palette test asks for.
QPalette darkPalette()
{
    QPalette dark = QApplication::palette();
    for (const auto &[role, colour] :
        { std::pair { QPalette::Window, QColor(0x2b, 0x2b, 0x2b) }, { QPalette::WindowText, QColor(0xee, 0xee, 0xee) },
            { QPalette::Base, QColor(0x1e, 0x1e, 0x1e) }, { QPalette::Text, QColor(0xee, 0xee, 0xee) },
            { QPalette::Button, QColor(0x3a, 0x3a, 0x3a) }, { QPalette::ButtonText, QColor(0xee, 0xee, 0xee) } })
        dark.setColor(role, colour);
    return dark;
}

/// The texts under `root` that do not fit their widget, as "objectName: text". A label's text must fit
/// its contents rectangle less its indent; a button or check box must be as wide as its text and icon
/// need; a label that wraps must be tall enough for its lines. A label whose size policy is Ignored (the
/// pattern's result, cut where its row ends, whole in its tooltip) is left out.
QStringList clippedTexts(QWidget *root)
{
    // Collected rather than reported at the first find, so a failed test can name all misfits at
    // once. An empty list means that the texts measured here fit.
    QStringList clipped;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && label->wordWrap() && !label->text().isEmpty()
            && label->height() < label->heightForWidth(label->width()))
            clipped << label->objectName() + QStringLiteral(": ") + label->text();
        // Wrapped labels were judged above by their height, so they stop here. Pictures have no
        // text to measure, and markup would be measured with its tags, which are not drawn.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()
            || label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('<'))
            || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue;
        const QFontMetrics metrics(label->font());
        // The indent is taken on the side the text is aligned to.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        // An indent that is not set is negative in Qt and counts as 0 here. Since just the width
        // of the room is compared, taking the indent off the right edge serves either alignment: a
        // 100 pixel wide label with an indent of 6 leaves 94 for its text.
        const QRect room = label->contentsRect().adjusted(0, 0, -indent, 0);
        if (metrics.horizontalAdvance(label->text()) > room.width() || metrics.height() > room.height())
            clipped << label->objectName() + QStringLiteral(": ") + label->text();
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        // The width is held against the size hint, which has room for the whole text and icon, but
        // the height against the smaller demand of the minimum size hint, so a button squeezed a
        // little in height still passes.
        if (button->width() < button->sizeHint().width() || button->height() < button->minimumSizeHint().height())
            clipped << button->objectName() + QStringLiteral(": ") + button->text();
    }
    return clipped;
}

/// Whether every item of `box` fits its edit field.
QStringList clippedItems(QComboBox *box)
{
    // Holds the items that are too wide, so an empty list is the good result. All items are
    // measured, not just the current one, because a later choice must fit as well.
    QStringList clipped;
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The style is asked for the part of the box that shows text. The box's full width would also
    // count the frame and the arrow, and items running under the arrow would pass.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i) {
        if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > field.width())
            clipped << box->objectName() + QStringLiteral(": ") + box->itemText(i);
    }
    return clipped;
}

/// Waits until the editor shows a page with its frames.
bool waitForPage(Rules &rules)
{
    // The label that shows the page is also the parent of the frame buttons, which is why both the
    // picture and the frames are looked up through it.
    auto *page = rules.findChild<QLabel *>(QStringLiteral("label_page"));
    const auto shown = [&] {
        if (rules.isRendering() || page->pixmap().isNull())
            return false;
        // The item frames are there: buttons beside "Make it be the rule" and "Add as field…".
        for (const QPushButton *button : page->findChildren<QPushButton *>()) {
            // These two buttons are children of the page label as well. Counting them would end
            // the wait before an item frame exists.
            if (button->objectName() != QLatin1String("pushButton_makerule")
                && button->objectName() != QLatin1String("pushButton_addfield"))
                return true;
        }
        return false;
    };
    // Keeps the event loop running while it waits, so rendering can go on. Returns false when the
    // time is up, which callers turn into a failure with QVERIFY.
    return QTest::qWaitFor(shown, jobTimeout);
}

// Gives the widget its tightest allowed size, the hardest case for the clipping checks, and fixes
// it there. Returns the same widget; ownership stays with the caller.
QWidget *showAtMinimum(QWidget *widget)
{
    // Shown before it is measured, because showing applies the style and activates the layout, on
    // which the hints depend.
    widget->show();
    // As narrow as it goes, and as tall as its wrapped texts need at that width.
    const QSize hint = widget->minimumSizeHint();
    // heightForWidth() gives -1 when the height does not depend on the width, and qMax then keeps
    // the hint. With a hint of 700 by 400 and a height for width of 430 the result is 700 by 430;
    // with -1 it stays 700 by 400.
    widget->setFixedSize(hint.width(), qMax(hint.height(), widget->heightForWidth(hint.width())));
    QCoreApplication::processEvents();
    return widget;
}

} // namespace

// Qt Test finds the private slots by itself. A slot whose name ends in _data supplies the rows for
// the slot of the same name without it, and init() and cleanup() run around each row, so rows do
// not see each other's files.
class TstWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileCellShowsTheNameFirst_data();
    void fileCellShowsTheNameFirst();
    void fileColumnTakesTheFreeWidth();
    void noTextIsClipped_data();
    void noTextIsClipped();
    void sectionLabelsReadInAnyPalette_data();
    void sectionLabelsReadInAnyPalette();
    void openFolderNeedsAFolder();
    void openFolderSaysWhyItCouldNot_data();
    void openFolderSaysWhyItCouldNot();
    void toolbarStaysPutDuringAJob();
    void suggestionsBelongToTheFileShown();
    void pageImageAtTheScreensPixelRatio();
    void framesShowThePageUnderADarkStyleSheet();

private:
    // The directory of the running test. Resetting the pointer deletes the directory with its
    // contents, so paths made from it are valid until cleanup().
    std::unique_ptr<QTemporaryDir> work;
};

void TstWindowLayout::initTestCase()
{
    // Runs once, before the first test. In test mode QStandardPaths gives locations apart from the
    // user's own, so this has to come before a window asks for one.
    QStandardPaths::setTestModeEnabled(true);
}

void TstWindowLayout::init()
{
    // Assigning a new directory also removes a leftover one. The change of the current directory
    // makes files written under a relative path land in it.
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    QVERIFY(QDir::setCurrent(work->path()));
}

void TstWindowLayout::cleanup()
{
    // Leave the directory before it is deleted; otherwise the process would stand in a folder that
    // no longer exists, and some systems refuse to remove it.
    QDir::setCurrent(QDir::tempPath());
    work.reset();
}

void TstWindowLayout::fileCellShowsTheNameFirst_data()
{
    // Widths are in pixels. The rows go from room for name and folder, through a shortened folder
    // and the bare name, down to a name that must itself be cut.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("startsWith");
    QTest::addColumn<bool>("folderShown");
    QTest::newRow("room for all") << "/tmp/uxwork/invoices.pdf" << 1000 << "invoices.pdf \u2014 /tmp/uxwork" << true;
    QTest::newRow("folder elided in the middle")
        << "/tmp/a-very-long-folder-name/and-a-deeper-one/x/invoices.pdf" << 260 << "invoices.pdf \u2014 /tmp" << true;
    QTest::newRow("room for the name only") << "/tmp/uxwork/invoices.pdf" << 100 << "invoices.pdf" << false;
    QTest::newRow("name alone too long") << "/tmp/uxwork/invoices-of-the-whole-year.pdf" << 60 << "inv" << false;
}

void TstWindowLayout::fileCellShowsTheNameFirst()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, startsWith);
    QFETCH(bool, folderShown);
    // The same font metrics go into the call and into the check of its result, so the width limit
    // is tested with the measure the text was made for.
    const QFontMetrics metrics(QApplication::font());
    const QString text = fileCellText(path, metrics, width);
    QVERIFY2(text.startsWith(startsWith), qPrintable(text));
    QVERIFY2(metrics.horizontalAdvance(text) <= width, qPrintable(text));
    // The dash followed by a slash marks the start of a folder, which tells a cell with a folder
    // from one that holds just a name.
    QCOMPARE(text.contains(QStringLiteral(" \u2014 /")), folderShown);
}

void TstWindowLayout::fileColumnTakesTheFreeWidth()
{
    MainWindow window;
    window.resize(1600, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString pdf = work->filePath(QStringLiteral("invoices-2026-march.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North" }));
    window.addFiles({ pdf });
    QTableWidget *table = windowdriver::table(&window);
    QCOMPARE(table->rowCount(), 1);
    // The cell in column 1 may be filled after addFiles() has returned, so it is waited for before
    // the columns are measured.
    QTRY_VERIFY(table->item(0, 1));
    // The two checks below go together. With a viewport of 1500 and the others at 300, the file
    // column must be exactly 1200, which is more than 600: no gap, no horizontal scrolling, and
    // over two thirds for the file.
    const int others = table->columnWidth(1) + table->columnWidth(2) + table->columnWidth(3);
    QVERIFY2(table->columnWidth(0) > 2 * others, qPrintable(QString::number(table->columnWidth(0))));
    QCOMPARE(table->columnWidth(0) + others, table->viewport()->width());
    // The item keeps the full path. Shortening is a matter of display and must not reach the
    // stored text, and the tooltip shows the path whole.
    QCOMPARE(table->item(0, 0)->text(), pdf);
    QCOMPARE(table->item(0, 0)->toolTip(), pdf);
}

void TstWindowLayout::noTextIsClipped_data()
{
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("large font") << 1.5;
}

void TstWindowLayout::noTextIsClipped()
{
    QFETCH(qreal, fontScale);
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * fontScale);
    // Set before the windows are built, so their layouts are computed with the scaled font. The
    // inner block destroys them before the font is set back.
    QApplication::setFont(font);
    {
        MainWindow window;
        showAtMinimum(&window);
        // A small laptop screen: 800 logical pixels wide.
        if (fontScale == 1.0)
            QVERIFY2(window.width() <= 800, qPrintable(QString::number(window.width())));
        QVERIFY2(clippedTexts(&window).isEmpty(), qPrintable(clippedTexts(&window).join(QLatin1Char('|'))));
        const auto *label = window.findChild<QLabel *>(QStringLiteral("label_2"));
        const auto *chooser = window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
        // right() is the last column inside the rectangle, so neighbours that touch still pass: a
        // label at 10 with a width of 90 ends at 99, and a chooser at 100 is clear of it.
        QVERIFY(label->geometry().right() < chooser->geometry().left());

        Rules editor;
        editor.openFile(QString(), 0);
        // The example name of a long text and a long file name.
        editor.findChild<QLabel *>(QStringLiteral("label_nameexample"))
            ->setText(QStringLiteral("1 Invoice No: INV-2026-0101 invoices of the whole year 2026 1-2.pdf"));
        showAtMinimum(&editor);
        QVERIFY2(clippedTexts(&editor).isEmpty(), qPrintable(clippedTexts(&editor).join(QLatin1Char('|'))));
        const QStringList items = clippedItems(editor.findChild<QComboBox *>(QStringLiteral("comboBox_match")));
        QVERIFY2(items.isEmpty(), qPrintable(items.join(QLatin1Char('|'))));

        // A result put together by hand, one successful input with one output of two pages, lets
        // the preview be laid out without running a job.
        FileOutcome outcome;
        outcome.path = QStringLiteral("/tmp/invoices.pdf");
        outcome.ok = true;
        OutputOutcome output;
        output.range = QStringLiteral("1-2");
        output.pages = 2;
        output.text = QStringLiteral("INV-1");
        output.path = QStringLiteral("/o/1 INV-1 invoices 1-2.pdf");
        outcome.outputs.append(output);
        Preview preview({ outcome });
        showAtMinimum(&preview);
        QVERIFY2(clippedTexts(&preview).isEmpty(), qPrintable(clippedTexts(&preview).join(QLatin1Char('|'))));
    }
    QApplication::setFont(original);
}

void TstWindowLayout::sectionLabelsReadInAnyPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("desktop palette") << false;
    QTest::newRow("dark palette") << true;
}

void TstWindowLayout::sectionLabelsReadInAnyPalette()
{
    QFETCH(bool, dark);
    const QPalette original = QApplication::palette();
    // Must happen before the window is built: the first block tests colours chosen at
    // construction, the second a palette that changes afterwards.
    if (dark)
        QApplication::setPalette(darkPalette());
    {
        MainWindow window;
        for (const char *name : { "label", "label_2", "label_3", "label_4", "outputfolderlabel", "frame" }) {
            auto *widget = window.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(widget, name);
            QVERIFY2(widget->autoFillBackground(), name);
            const QPalette palette = widget->palette();
            QVERIFY2(contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)) >= 4.5, name);
            // Button text is checked against the Window colour too, since that is what the panel
            // is filled with.
            QVERIFY2(contrast(palette.color(QPalette::ButtonText), palette.color(QPalette::Window)) >= 4.5, name);
            // Nothing fixed that a palette or a style sheet of the desktop could not reach.
            QVERIFY2(widget->styleSheet().isEmpty(), name);
        }
        const QColor panel = window.findChild<QLabel *>(QStringLiteral("label"))->palette().color(QPalette::Window);
        // Ties the panel to the palette in both directions: dark must give a dark panel and the
        // desktop row a light one. The row without the dark palette therefore presumes a light
        // starting palette.
        QCOMPARE(panel.lightness() < 128, dark);
    }
    // A palette set while the window is open reaches the panels too.
    {
        MainWindow window;
        // The opposite of what the window was built with. The colours are read right after, with
        // no event loop in between, so the panel has to follow within this call.
        QApplication::setPalette(dark ? original : darkPalette());
        const QPalette palette = window.findChild<QLabel *>(QStringLiteral("label_3"))->palette();
        QCOMPARE(palette.color(QPalette::Window).lightness() < 128, !dark);
        QVERIFY(contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)) >= 4.5);
    }
    QApplication::setPalette(original);
}

void TstWindowLayout::openFolderNeedsAFolder()
{
    MainWindow window;
    auto *open = window.findChild<QPushButton *>(QStringLiteral("openFolderButton"));
    auto *folder = window.findChild<QLineEdit *>(QStringLiteral("outputfolderEdit"));
    QVERIFY(!open->isEnabled());
    const QString missing = work->filePath(QStringLiteral("not yet"));
    // Typed key by key, as a user would, so the button has to react to edits of the field. It was
    // disabled while the field was empty and becomes so again after clear().
    QTest::keyClicks(folder, missing);
    QVERIFY(open->isEnabled());
    // A folder that does not exist yet is not opened; the user is told why.
    QString text;
    // Armed before the click, because the text is compared straight after it: the message must be
    // shown, read and closed while mouseClick() is still running.
    windowdriver::answerNextModal([&text](QWidget *modal) {
        text = qobject_cast<QMessageBox *>(modal)->text();
        qobject_cast<QDialog *>(modal)->accept();
    });
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("The folder %1 does not exist yet. A split creates it.").arg(missing));
    // Being asked to open the folder must not create it; the message leaves that to a split.
    QVERIFY(!QFileInfo::exists(missing));
    folder->clear();
    QVERIFY(!open->isEnabled());
}

void TstWindowLayout::openFolderSaysWhyItCouldNot_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no program for folders") << 3
                                            << "No file manager could open the folder %1 (xdg-open: no method "
                                               "available for opening '%1'). Please open it in a file manager of "
                                               "your choice.";
    QTest::newRow("opened") << 0 << "";
}

void TstWindowLayout::openFolderSaysWhyItCouldNot()
{
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // A desktop opener of the test's own, first on the search path.
    const QString bin = work->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile opener(bin + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // Both %1 become the exit code, while $1 stays for the shell as the path passed in. With 3 the
    // test [ 3 = 0 ] fails, so the message goes to standard error and the script exits with 3;
    // with 0 nothing is printed.
    opener.write(QStringLiteral("#!/bin/sh\n[ %1 = 0 ] || echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                "exit %1\n")
                     .arg(exitCode)
                     .toUtf8());
    // Closed before it is run, so that the script is complete on disk and not still open for
    // writing. The execute permission set next is what lets the system start it.
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The test's folder goes in front, because the first match on the search path wins, and the
    // rest stays so that the script can still find what it needs.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // A scope guard: the deleter puts PATH back on each way out, including the early return of a
    // failed check. The pointer is there because a null one would not call the deleter; the
    // deleter ignores it, so the test object is not deleted.
    const std::unique_ptr<void, std::function<void(void *)>> restorePath(
        this, [path](void *) { qputenv("PATH", path); });

    MainWindow window;
    const QString out = work->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    window.findChild<QLineEdit *>(QStringLiteral("outputfolderEdit"))->setText(out);
    QString text;
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("openFolderButton")), Qt::LeftButton);
    // The click returns while the opener may still be running. Its process is a child of the
    // window, which is how the test gets hold of it.
    auto *process = window.findChild<QProcess *>();
    QVERIFY(process);
    // Armed before the wait below, during which the message can appear. A row that expects no
    // message arms nothing, and the last check makes sure that no dialog is left open.
    if (!message.isEmpty())
        windowdriver::answerNextModal([&text](QWidget *modal) {
            text = qobject_cast<QMessageBox *>(modal)->text();
            qobject_cast<QDialog *>(modal)->accept();
        });
    QSignalSpy ended(process, &QProcess::finished);
    QVERIFY(ended.wait(jobTimeout));
    // The message may follow the end of the process a little later, so the comparison is repeated
    // until it holds or times out.
    QTRY_COMPARE(text, message.arg(out));
    QVERIFY(!QApplication::activeModalWidget());
}

void TstWindowLayout::toolbarStaysPutDuringAJob()
{
    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    QStringList texts;
    // Enough pages that page 20 comes in the middle of the work, with the job still stoppable.
    for (int i = 1; i <= 40; ++i)
        texts.append(QStringLiteral("Doc%1").arg(i));
    QVERIFY(fixtures::writeTextPerPage(pdf, texts));
    const QPoint position = fixtures::positionOf(pdf, QStringLiteral("Doc1"));
    {
        // The block ends the life of the settings object, which writes the rule out before the
        // window is created. The rule's position comes from where the fixture's text really is on
        // the page.
        QSettings settings = openSettings();
        settings.setValue(QStringLiteral("tamsel/Invoice"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Invoice/xpos"), QString::number(position.x()));
        settings.setValue(QStringLiteral("Invoice/ypos"), QString::number(position.y()));
        settings.setValue(QStringLiteral("Invoice/wid"), QStringLiteral("10"));
        settings.setValue(QStringLiteral("Invoice/hei"), QStringLiteral("10"));
    }
    const QString out = work->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({ pdf });
    auto *run = window.findChild<QPushButton *>(QStringLiteral("runButton"));
    auto *preview = window.findChild<QPushButton *>(QStringLiteral("previewButton"));
    // Run becomes available some time after the file is added; clicking it earlier would do
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), jobTimeout);
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("outputfolderEdit")), out);
    window.findChild<QComboBox *>(QStringLiteral("comboBox_method"))->setCurrentIndex(1);
    QTableWidget *table = windowdriver::table(&window);
    // What an earlier split left in the Result column.
    table->setItem(0, 3, new QTableWidgetItem(QStringLiteral("Succeed")));

    // Positions are taken in window coordinates. A button at 20 inside a panel at 100 is at 120,
    // so a shift of the panel shows up too, which the button's own geometry would hide.
    const QRect splitAt(run->mapTo(&window, QPoint()), run->size());
    const QRect previewAt(preview->mapTo(&window, QPoint()), preview->size());
    const QRect tableAt(table->mapTo(&window, QPoint()), table->size());
    QTest::mouseClick(run, Qt::LeftButton);
    auto *job = window.findChild<SplitJob *>();
    QVERIFY(job);
    // Starting a job must clear the old result at once, before a page has been analysed.
    QCOMPARE(table->item(0, 3), nullptr);
    // Proves that the checks inside the callback ran. Without it a job that never reported page 20
    // could pass unseen.
    bool checked = false;
    // Halfway through the pages, with the progress bar on show, Stop is where Split was.
    connect(job, &SplitJob::pageAnalyzed, this, [&](int, int page) {
        if (page != 20)
            return;
        // A failed check in here leaves just the callback, not the test function, although it
        // still marks the test as failed.
        checked = true;
        QVERIFY(window.findChild<QProgressBar *>(QStringLiteral("progressBar_job"))->isVisible());
        QCOMPARE(run->text(), QStringLiteral("Stop"));
        QCOMPARE(QRect(run->mapTo(&window, QPoint()), run->size()), splitAt);
        QCOMPARE(QRect(preview->mapTo(&window, QPoint()), preview->size()), previewAt);
        QCOMPARE(QRect(table->mapTo(&window, QPoint()), table->size()), tableAt);
        QCOMPARE(table->item(0, 3), nullptr);
        // The centre of the old rectangle must hit the button itself, so nothing lies over it and
        // a second click in the same spot reaches Stop.
        QCOMPARE(window.childAt(splitAt.center()), run);
        QTest::mouseClick(run, Qt::LeftButton);
    });
    // Reads the log again at each call, since the wait below has to see lines added meanwhile.
    const auto pane = [&window] {
        return window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"))
            ->toPlainText()
            .split(QLatin1Char('\n'));
    };
    QTRY_COMPARE_WITH_TIMEOUT(pane().constLast(), QStringLiteral("Conversion Stopped."), jobTimeout);
    QVERIFY(checked);
    // The summary of a stopped job says it was stopped, not that no input failed.
    const QString summary = pane().value(pane().size() - 2);
    QVERIFY2(summary.startsWith(QStringLiteral("Stopped after 0 of 1 input")), qPrintable(summary));
    QVERIFY2(!summary.contains(QStringLiteral("no input failed")), qPrintable(summary));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Stopped"));
    QCOMPARE(QRect(run->mapTo(&window, QPoint()), run->size()), splitAt);
}

void TstWindowLayout::suggestionsBelongToTheFileShown()
{
    const QString invoices = work->filePath(QStringLiteral("invoices.pdf"));
    // The repeated texts form groups, INV-1 on two pages, INV-2 on one and INV-3 on two, which
    // gives the search for suggestions something to find.
    QVERIFY(fixtures::writeTextPerPage(invoices, { "INV-1", "INV-1", "INV-2", "INV-3", "INV-3" }));
    const QString other = work->filePath(QStringLiteral("other.pdf"));
    QVERIFY(fixtures::writeTextPerPage(other, { "A", "B" }));
    Rules rules;
    rules.openFile(invoices, 5);
    rules.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rules));
    QVERIFY(waitForPage(rules));
    auto *list = rules.findChild<QListWidget *>(QStringLiteral("listWidget_suggestions"));
    auto *heading = rules.findChild<QLabel *>(QStringLiteral("label_suggestions"));
    auto *suggest = rules.findChild<QPushButton *>(QStringLiteral("pushButton_suggest"));
    auto *scroll = rules.findChild<QScrollArea *>(QStringLiteral("scrollArea_page"));
    QVERIFY(list && heading && suggest && scroll);
    QVERIFY(list->isHidden() && heading->isHidden());
    // A scroll bar with a maximum of 0 has nothing to scroll, so the page fits the view's width.
    // Layout may need a few events to settle, hence the retry.
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    // Taken before the list appears, as the reference for the check that showing it does not
    // resize the window.
    const QSize opened = rules.size();

    QTest::mouseClick(suggest, Qt::LeftButton);
    // The caption is back to Suggest when the search is over, and serves as the signal that the
    // list can be read.
    QTRY_COMPARE_WITH_TIMEOUT(suggest->text(), QStringLiteral("Suggest"), jobTimeout);
    QVERIFY(list->count() > 0);
    QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("INV-1")), qPrintable(list->item(0)->text()));
    QVERIFY(heading->isVisible());
    QCOMPARE(heading->text(), QStringLiteral("Suggested rules \u2014 click one to take it"));
    // The list takes its room from the page view, which still shows the page's whole width.
    QCOMPARE(rules.size(), opened);
    // Showing the list changes the page view, so a new rendering may be under way; the width is
    // checked once it is done.
    QVERIFY(waitForPage(rules));
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);

    // Another file: the candidates of the first are gone with their heading.
    rules.openFile(other, 2);
    // Checked directly after the call, with no event loop in between, so old candidates are not
    // shown even briefly. The second count, after the page has appeared, makes sure that they have
    // not come back meanwhile.
    QCOMPARE(list->count(), 0);
    QVERIFY(list->isHidden() && heading->isHidden());
    QVERIFY(waitForPage(rules));
    QCOMPARE(list->count(), 0);
}

void TstWindowLayout::pageImageAtTheScreensPixelRatio()
{
    // The pixel ratio is fixed when the application starts: this test runs again in a process of its
    // own, on a screen at 200 %.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        QString output;
        // The copy has the variable set and so takes the path below instead of starting another
        // one. Its success is read from the PASS line, and its output becomes the message if it
        // fails.
        QVERIFY2(fixtures::runTestCopy(QCoreApplication::applicationFilePath(),
                     { QStringLiteral("pageImageAtTheScreensPixelRatio") }, QStringLiteral("QT_SCALE_FACTOR"),
                     QStringLiteral("2"), QStringLiteral("PASS   : TstWindowLayout::pageImageAtTheScreensPixelRatio()"),
                     jobTimeout, &output),
            qPrintable(output));
        return;
    }
    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North" }));
    Rules rules;
    rules.openFile(pdf, 1);
    rules.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rules));
    QCOMPARE(rules.devicePixelRatioF(), 2.0);
    QVERIFY(waitForPage(rules));
    const QPixmap page = rules.findChild<QLabel *>(QStringLiteral("label_page"))->pixmap();
    // Twice the pixels of the page's layout size at the zoom shown, drawn at the layout size.
    QCOMPARE(page.devicePixelRatio(), 2.0);
    // The rendered image has two pixels for each layout pixel. One of 1190 by 1684 gives a layout
    // size of 595 by 842; that is scaled by the zoom and doubled again for the screen.
    const QImage rendered(pdftools::renderImage());
    const QSize layoutSize(rendered.width() / 2, rendered.height() / 2);
    QCOMPARE(page.size(), editorlogic::scaledSize(layoutSize, rules.zoomFactor()) * 2);
    // Frames stay where the layout's items are, in layout pixels.
    auto *frame = rules.findChild<QLabel *>(QStringLiteral("label_page"))->findChildren<QPushButton *>().value(1);
    // value(1) gives null when there are fewer than two buttons, so a missing frame fails here
    // rather than crashing on the next line.
    QVERIFY(frame);
    // Widget geometry is in logical pixels, so the pixmap's width has to be as well: 1200 device
    // pixels at a ratio of 2 are 600. Comparing with width() would let frames stray over twice the
    // page.
    QVERIFY(frame->geometry().right() <= page.deviceIndependentSize().width());
}

void TstWindowLayout::framesShowThePageUnderADarkStyleSheet()
{
    const QString pdf = work->filePath(QStringLiteral("a.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North" }));
    // A desktop theme that fills every widget: the frames over the page must stay see-through.
    qApp->setStyleSheet(QStringLiteral("QWidget { background-color: #202124; color: #e8eaed; }"));
    {
        Rules rules;
        rules.openFile(pdf, 1);
        rules.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rules));
        QVERIFY(waitForPage(rules));
        auto *page = rules.findChild<QLabel *>(QStringLiteral("label_page"));
        // Grabbing the label draws its children too, so the picture holds the page with the frames
        // on top, as on the screen.
        const QImage shot = page->grab().toImage();
        const QColor sheet(0x20, 0x21, 0x24);
        int frames = 0;
        for (QPushButton *frame : page->findChildren<QPushButton *>()) {
            if (!frame->isVisible())
                continue;
            ++frames;
            // Leaves out three pixels on each side, so that the frame's border is not counted as
            // filling: 40 by 16 becomes 34 by 10.
            const QRect inside = frame->geometry().adjusted(3, 3, -3, -3);
            // Counts the pixels that have exactly the sheet's background colour. Coordinates are
            // scaled from the label to the picture, which is larger on a high resolution screen:
            // at twice the size, x = 50 reads pixel 100.
            int filled = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    filled += shot.pixelColor(x * shot.width() / page->width(), y * shot.height() / page->height())
                        == sheet;
            // Less than a tenth may have the sheet's colour. Of 34 by 10, or 340 pixels, 33 pass
            // and 34 do not.
            QVERIFY2(filled * 10 < inside.width() * inside.height(), qPrintable(frame->toolTip()));
        }
        // Without this the test would pass with no frame on show, as the loop would have checked
        // nothing.
        QVERIFY(frames > 0);
    }
    // Reset after the editor is gone, so that tests running later do not inherit the dark sheet.
    qApp->setStyleSheet(QString());
}

// Supplies main() with a QApplication, which widgets need. The moc include follows because the
// Q_OBJECT class is defined in a source file, so its generated code has to be compiled here.
QTEST_MAIN(TstWindowLayout)
#include "tst_windowlayout.moc"

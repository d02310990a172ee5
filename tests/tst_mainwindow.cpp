/*
 * Tests the main window, the rule store, the settings file and the about dialog by running the
 * real classes against a settings file in a scratch folder. The program finds setting.ini through
 * the current folder, so init() moves each test into a new temporary folder and cleanup() moves
 * back out. A test usually writes the file first, then builds a MainWindow or RuleStore, and
 * compares the widgets with what the file holds. Dialogs are answered by a callback that has to be
 * registered before the action that opens them, because that action returns only after the dialog
 * has closed.
 */
#include "aboutdialog/aboutdialog.h"
#include "engine/rulestore.h"
#include "engine/settings.h"
#include "window/mainwindow.h"
#include "window/progresspane.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <memory>

#include <memory>
#include <sys/stat.h>

class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function and
    // each data row, so no row sees the settings of another.
    void initTestCase();
    void init();
    void cleanup();
    void ruleChooser_data();
    void ruleChooser();
    void renameAndDeleteInTheFile();
    void renameAndDeleteFromTheChooser();
    void renameFromTheButton_data();
    void renameFromTheButton();
    void unusableSettingsReadAsDefaults_data();
    void unusableSettingsReadAsDefaults();
    void settingsThatAreNoFileAreRefused();
    void settingsDefaults();
    void windowGeometryIsCentredOnTheFirstScreen();
    void tableShowsItsFourActionsAndIsNotEditable();
    void formMatches();
    void aboutDialogHasAFixedSizeAndLinks();
    void progressPaneTakesMarkupAsPlainText();
    void panelTextStaysReadableUnderADarkPalette();

private:
    void writeSettings(const QByteArray &contents);
    // Owned by the test object: created in init(), deleted in cleanup(), null in between.
    QTemporaryDir *work = nullptr;
    QString startFolder;
};

void TstMainWindow::initTestCase()
{
    // Sends the standard locations to test folders, so a run does not touch the user's own
    // configuration.
    QStandardPaths::setTestModeEnabled(true);
    // Has to be read before init() first changes the current folder, since cleanup() returns here.
    startFolder = QDir::currentPath();
}

void TstMainWindow::init()
{
    work = new QTemporaryDir;
    QVERIFY(work->isValid());
    // From here on the relative name setting.ini means a file in the scratch folder, both for
    // writeSettings() and for the program.
    QVERIFY(QDir::setCurrent(work->path()));
}

void TstMainWindow::cleanup()
{
    // Leave the folder before deleting it: QTemporaryDir removes it from disk, and the process
    // would otherwise stand in a folder that is gone.
    QDir::setCurrent(startFolder);
    delete work;
    work = nullptr;
}

void TstMainWindow::writeSettings(const QByteArray &contents)
{
    // The file closes when this function returns, so the contents are on disk before the caller
    // builds a window. It is to be called before any object reads the settings.
    QFile file(QStringLiteral("setting.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void TstMainWindow::ruleChooser_data()
{
    // An empty array stands for no settings file at all; ruleChooser() then skips the writing.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no settings file gives an empty chooser") << QByteArray() << QStringList();
    // A name counts as a rule through its key in [tamsel]. Payslip is listed although it has no
    // section with fields.
    QTest::newRow("saved rules in the reader's order")
        << QByteArray("[tamsel]\nInvoice=1\nPayslip=1\n\n[Invoice]\nxpos=10\nypos=20\n")
        << QStringList { "Invoice", "Payslip" };
    // A rule named like the marker group writes its fields into that group.
    QTest::newRow("a rule named tamsel lists its field names")
        << QByteArray("[tamsel]\nA=1\ntamsel=1\nxpos=1\nypos=2\n") << QStringList { "A", "tamsel", "xpos", "ypos" };
    // A name with "/" is stored one group deeper (the INI file shows B\C) and is no child key of the group.
    QTest::newRow("a rule name with a slash is not listed")
        << QByteArray("[tamsel]\nA=1\nB\\C=1\n") << QStringList { "A" };
    // Without the kept order the same two markers would list Invoice first, as in the row with
    // saved rules above.
    QTest::newRow("the kept order comes first")
        << QByteArray("[ruleorder]\nnames=Payslip, Invoice\n\n[tamsel]\nInvoice=1\nPayslip=1\n")
        << QStringList { "Payslip", "Invoice" };
    // Gone has no marker and drops out, the second C adds nothing, and A and B follow by name
    // although the file has B before A: C, A, B.
    QTest::newRow("kept names that are no rules drop out, rules not kept follow in the reader's order")
        << QByteArray("[ruleorder]\nnames=Gone, C, C\n\n[tamsel]\nB=1\nA=1\nC=1\n") << QStringList { "C", "A", "B" };
    // The quotes keep the comma inside one list entry, while the marker key spells comma and space
    // as %2C and %20. Both must decode to the same name, or the rule would lose its place or
    // appear twice.
    QTest::newRow("a name with a comma in the order")
        << QByteArray("[ruleorder]\nnames=Z, \"Net, gross\"\n\n[tamsel]\nNet%2C%20gross=1\nZ=1\n")
        << QStringList { "Z", "Net, gross" };
}

void TstMainWindow::ruleChooser()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, names);
    // Writing an empty file would test something else than a missing one.
    if (!ini.isEmpty())
        writeSettings(ini);
    // Built after the file is written, because the chooser is already filled when the constructor
    // returns.
    MainWindow window;
    auto *chooser = window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    QVERIFY(chooser);
    QStringList shown;
    for (int i = 0; i < chooser->count(); ++i)
        shown << chooser->itemText(i);
    QCOMPARE(shown, names);
    // The window and a separate store reading the same file have to agree on names and order.
    QCOMPARE(shown, RuleStore().names());
}

void TstMainWindow::renameAndDeleteInTheFile()
{
    // A, B, dir and ruleorder are marked as rules. C has a section but no marker, so its name is
    // free. The sections dir and ruleorder also hold the program's own input folder and rule
    // order, which makes them the risky ones to delete.
    writeSettings("[currule]\nrule=B\n\n[dir]\ninput=/in\n\n[ruleorder]\nxpos=7\nypos=8\n\n"
                  "[tamsel]\nA=1\nB=1\ndir=1\nruleorder=1\n\n"
                  "[A]\nxpos=1\nypos=2\nwid=3\nhei=4\ntext=a\n\n[B]\nxpos=10\nypos=20\nwid=30\nhei=40\ntext=b\n\n"
                  "[C]\nxpos=99\n");
    // A refused change reports its reason; the successful rename below shows that B is still there
    // afterwards.
    QCOMPARE(RuleStore().rename(QStringLiteral("B"), QStringLiteral("A")), RuleChange::NameTaken);
    QCOMPARE(RuleStore().rename(QStringLiteral("Missing"), QStringLiteral("X")), RuleChange::NoSuchRule);
    // An unmarked section under the new name does not lend the rule a field it lacks.
    {
        // The braces end this object before the store is used, and its destructor writes out the
        // removal.
        QSettings settings = openSettings();
        settings.remove(QStringLiteral("B/text"));
    }
    // Allowed although a section C exists, since only marked names are taken. The leftover xpos=99
    // must give way to B's 10.
    QCOMPARE(RuleStore().rename(QStringLiteral("B"), QStringLiteral("C")), RuleChange::Done);
    {
        QSettings settings = openSettings();
        // C now stands where B stood, between A and dir.
        QCOMPARE(RuleStore().names(), QStringList({ "A", "C", "dir", "ruleorder" }));
        // A rule named like the order's section shares it with the order.
        QCOMPARE(settings.value(QStringLiteral("ruleorder/xpos")).toString(), QStringLiteral("7"));
        // A rename moves both the marker and the fields; a marker left behind would keep B in the
        // chooser as a rule without fields.
        QVERIFY(!settings.contains(QStringLiteral("tamsel/B")));
        QCOMPARE(settings.value(QStringLiteral("tamsel/C")).toString(), QStringLiteral("1"));
        QCOMPARE(settings.value(QStringLiteral("C/xpos")).toString(), QStringLiteral("10"));
        QCOMPARE(settings.value(QStringLiteral("C/hei")).toString(), QStringLiteral("40"));
        QVERIFY(!settings.contains(QStringLiteral("C/text")));
        QVERIFY(!settings.childGroups().contains(QStringLiteral("B")));
    }

    // A rule that shares its section with the app's own settings takes only its fields along.
    QCOMPARE(RuleStore().remove(QStringLiteral("dir")), RuleChange::Done);
    // C shares its section with nothing else, so the whole group has to disappear, as checked
    // below.
    QCOMPARE(RuleStore().remove(QStringLiteral("C")), RuleChange::Done);
    // This takes the rule's fields out of [ruleorder], but the names key in the same section is
    // the order itself and has to survive.
    QCOMPARE(RuleStore().remove(QStringLiteral("ruleorder")), RuleChange::Done);
    QSettings settings = openSettings();
    // Brings this object in step with the file, which the store has changed through objects of its
    // own.
    settings.sync();
    QCOMPARE(RuleStore().names(), QStringList { "A" });
    QCOMPARE(settings.value(settingkeys::dirInput).toString(), QStringLiteral("/in"));
    QVERIFY(!settings.childGroups().contains(QStringLiteral("C")));
    QCOMPARE(settings.value(QStringLiteral("A/xpos")).toString(), QStringLiteral("1"));
    // Read as raw text, because QSettings could not show whether the section on disk is laid out
    // as expected.
    QFile file(QStringLiteral("setting.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("[ruleorder]\nnames=A\n") && !text.contains("[C]"), text.constData());

    // The last rule gone, the order goes too.
    QCOMPARE(RuleStore().remove(QStringLiteral("A")), RuleChange::Done);
    QVERIFY(!openSettings().contains(QStringLiteral("ruleorder/names")));
    QCOMPARE(RuleStore().names(), QStringList());
}

void TstMainWindow::renameAndDeleteFromTheChooser()
{
    writeSettings("[tamsel]\nA=1\nB=1\nC=1\n\n[B]\nxpos=10\nypos=20\nwid=30\nhei=40\ntext=b\n");
    // Held by pointer so that the window can be destroyed and built again halfway through, like a
    // restart of the program.
    auto window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *chooser = window->findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    // With this policy Qt builds the context menu from the widget's own actions, so triggering an
    // action here equals choosing it in the menu.
    QCOMPARE(chooser->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(chooser->actions().size(), 2);
    // The position in the list matters: the rest of the test reaches rename as 0 and delete as 1.
    QAction *rename = chooser->actions().at(0);
    QAction *remove = chooser->actions().at(1);
    QCOMPARE(rename->text(), QStringLiteral("Rename Rule..."));
    QCOMPARE(remove->text(), QStringLiteral("Delete Rule"));
    // Captures the pointer by reference, because chooser is later set to the combo box of the
    // second window; a copy would point into the destroyed one.
    auto shown = [&chooser] {
        QStringList names;
        for (int i = 0; i < chooser->count(); ++i)
            names << chooser->itemText(i);
        return names;
    };
    // Index 1 is B, the rule that both actions work on.
    chooser->setCurrentIndex(1);

    // Registered before trigger(), which does not return while the dialog is open. The dialog must
    // come up filled with the current name.
    windowdriver::answerNextModal([](QWidget *modal) {
        auto *input = qobject_cast<QInputDialog *>(modal);
        QVERIFY(input);
        QCOMPARE(input->textValue(), QStringLiteral("B"));
        input->setTextValue(QStringLiteral("Beta"));
        input->accept();
    });
    rename->trigger();
    // The renamed rule keeps its place and stays selected, so the delete below acts on Beta
    // without a new selection.
    QCOMPARE(shown(), QStringList({ "A", "Beta", "C" }));
    QCOMPARE(chooser->currentText(), QStringLiteral("Beta"));
    // The fields moved along with the name: xpos is still the 10 that was stored under B.
    QCOMPARE(openSettings().value(QStringLiteral("Beta/xpos")).toString(), QStringLiteral("10"));
    QVERIFY(!openSettings().contains(QStringLiteral("tamsel/B")));

    // Deleting asks first; No keeps the rule.
    windowdriver::answerNextModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete the rule Beta?"));
        // Clicking the button, rather than closing the box, takes the same path as a user's
        // answer.
        box->button(QMessageBox::No)->click();
    });
    remove->trigger();
    QCOMPARE(shown(), QStringList({ "A", "Beta", "C" }));
    windowdriver::answerNextModal(
        [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click(); });
    remove->trigger();
    QCOMPARE(shown(), QStringList({ "A", "C" }));
    // Beta was at index 1; after its removal C moves up to that index and becomes the current
    // rule.
    QCOMPARE(chooser->currentText(), QStringLiteral("C"));
    QVERIFY(!openSettings().contains(QStringLiteral("tamsel/Beta")));
    QVERIFY(!openSettings().childGroups().contains(QStringLiteral("Beta")));

    // After a restart the chooser lists as before, and with no rule left there is nothing to act on.
    window.reset();
    // The first window is destroyed before this one is built, so the list can only come from the
    // file. The combo box has to be looked up again, as the old one died with its window.
    window = std::make_unique<MainWindow>();
    chooser = window->findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    QCOMPARE(shown(), QStringList({ "A", "C" }));
    // Two rules are left, and each deletion asks its own question, so an answer is registered
    // before each trigger.
    for (int i = 0; i < 2; ++i) {
        windowdriver::answerNextModal(
            [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click(); });
        chooser->actions().at(1)->trigger();
    }
    QCOMPARE(chooser->count(), 0);
    // With an empty chooser there is no current rule, so both actions have to be disabled.
    QVERIFY(!chooser->actions().at(0)->isEnabled());
    QVERIFY(!chooser->actions().at(1)->isEnabled());
}

void TstMainWindow::renameFromTheButton_data()
{
    QTest::addColumn<QString>("newName");
    // An empty refusal means that the dialog accepts the name and closes. Otherwise it is the text
    // the dialog has to show while it stays open.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("names");
    const QStringList before { "A", "B", "C" };
    QTest::newRow("empty name") << ""
                                << "Please input rule name" << before;
    // A slash separates groups in a QSettings key, so such a name would be stored one level deeper
    // and never be listed, as a row of ruleChooser_data() shows.
    QTest::newRow("slash") << "x/y"
                           << "A rule name cannot contain / or \\ or be tamsel, Please input another one" << before;
    // The group tamsel holds the rule markers; a rule of that name would mix its fields with them.
    QTest::newRow("the order section's name")
        << "tamsel"
        << "A rule name cannot contain / or \\ or be tamsel, Please input another one" << before;
    QTest::newRow("name of another rule") << "C"
                                          << "The rule name has been used, Please input another one" << before;
    // The rule's own name is no clash: the dialog closes without a complaint and nothing changes.
    QTest::newRow("unchanged name") << "B"
                                    << "" << before;
    QTest::newRow("new name") << "Beta"
                              << "" << QStringList { "A", "Beta", "C" };
}

void TstMainWindow::renameFromTheButton()
{
    QFETCH(QString, newName);
    QFETCH(QString, refusal);
    QFETCH(QStringList, names);
    writeSettings("[tamsel]\nA=1\nB=1\nC=1\n\n[B]\nxpos=10\nypos=20\nwid=30\nhei=40\ntext=b\n");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *chooser = window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"));
    // The button must lead to the same question as the context menu action.
    auto *rename = window.findChild<QPushButton *>(QStringLiteral("renameRuleButton"));
    QVERIFY(rename && window.findChild<QPushButton *>(QStringLiteral("deleteRuleButton")));
    chooser->setCurrentIndex(1);
    bool stayedOpen = false;
    QString label;
    // Capturing by reference works because the callback runs inside mouseClick() below, while
    // these locals are alive. It records what it saw, and the comparisons follow after the dialog
    // has closed.
    windowdriver::answerNextModal([&](QWidget *modal) {
        auto *input = qobject_cast<QInputDialog *>(modal);
        QVERIFY(input);
        QCOMPARE(input->textValue(), QStringLiteral("B"));
        input->setTextValue(newName);
        // For a refused name accept() must not close the dialog, which is why the visibility is
        // read straight after it.
        input->accept();
        // A refused name leaves the dialog open, the reason under the question, to correct the name.
        stayedOpen = input->isVisible();
        label = input->labelText();
        // Without this the dialog of a refused row would stay open and the click would never
        // return.
        if (stayedOpen)
            input->reject();
    });
    QTest::mouseClick(rename, Qt::LeftButton);
    QCOMPARE(stayedOpen, !refusal.isEmpty());
    // The question stays in front in every row; a refusal is added after a blank line and does not
    // replace it.
    QVERIFY2(label.startsWith(QStringLiteral("New name of the rule B:")), qPrintable(label));
    if (!refusal.isEmpty())
        QVERIFY2(label.endsWith(QStringLiteral("\n\n") + refusal), qPrintable(label));
    QStringList shown;
    for (int i = 0; i < chooser->count(); ++i)
        shown << chooser->itemText(i);
    QCOMPARE(shown, names);
    QCOMPARE(RuleStore().names(), names);
    // Index 1 is B in the refused and unchanged rows and Beta in the accepted one. Either way that
    // rule stays selected and its section holds xpos=10.
    QCOMPARE(chooser->currentText(), names.at(1));
    QCOMPARE(openSettings().value(names.at(1) + QStringLiteral("/xpos")).toString(), QStringLiteral("10"));
}

void TstMainWindow::unusableSettingsReadAsDefaults_data()
{
    QTest::addColumn<QByteArray>("contents");
    // False makes the test take away the read permission after writing the file.
    QTest::addColumn<bool>("readable");
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one.
    QTest::newRow("not INI") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0binary", 14) << true;
    // R is a properly marked rule, but 1.5 is no integer, so its xpos has to read as 0 instead of
    // being rounded.
    QTest::newRow("wrong types") << QByteArray("[file]\npage=twelve\n[R]\nxpos=1.5\n[tamsel]\nR=1\n") << true;
    QTest::newRow("unreadable") << QByteArray("[tamsel]\nR=1\n") << false;
}

void TstMainWindow::unusableSettingsReadAsDefaults()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, readable);
    writeSettings(contents);
    if (!readable) {
        QFile::setPermissions(QStringLiteral("setting.ini"), QFileDevice::WriteOwner);
        // The superuser can read the file whatever its permissions say. The row would then prove
        // nothing, so it is skipped.
        QFile probe(QStringLiteral("setting.ini"));
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running as a user who can read any file");
    }
    MainWindow window;
    QSettings settings = openSettings();
    // All rows meet here at 0: the key is missing, is not a whole number, or cannot be read.
    QCOMPARE(intSetting(settings, QStringLiteral("R/xpos")), 0);
    // No row stores an input folder, so the caller's fallback has to come back.
    QCOMPARE(settings.value(QLatin1String(settingkeys::dirInput), QStringLiteral(".")).toString(), QStringLiteral("."));
    QVERIFY(window.findChild<QComboBox *>(QStringLiteral("comboBox_rule")));
}

void TstMainWindow::settingsThatAreNoFileAreRefused()
{
    // Nobody writes to the FIFO: a window that opened it would never show.
    QCOMPARE(::mkfifo("setting.ini", 0644), 0);
    MainWindow window;
    // Reaching this line already shows that the constructor did not block.
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("comboBox_rule"))->count(), 0);
    QVERIFY(window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"))
                ->toPlainText()
                .startsWith(QStringLiteral("setting.ini is a FIFO, not a regular file: no saved rules are read")));
    QSettings settings = openSettings();
    // Writing must fail with a status instead of blocking. The last check makes sure that the FIFO
    // was not replaced by a regular file on the way.
    settings.setValue(QLatin1String(settingkeys::dirInput), QStringLiteral("/in"));
    settings.sync();
    QCOMPARE(settings.status(), QSettings::AccessError);
    QVERIFY(!QFileInfo(QStringLiteral("setting.ini")).isFile());
}

void TstMainWindow::settingsDefaults()
{
    // The scratch folder has no settings file yet, so the values read below come from defaults or
    // from this test.
    QSettings settings = openSettings();
    QCOMPARE(settings.fileName(), QDir::current().absoluteFilePath(QStringLiteral("setting.ini")));
    QCOMPARE(settings.format(), QSettings::IniFormat);
    // The fallback is 0 unless the caller passes another, like the 7 on the next line.
    QCOMPARE(intSetting(settings, QStringLiteral("Missing/ypos")), 0);
    QCOMPARE(intSetting(settings, QStringLiteral("x/y"), 7), 7);
    // Stored as strings, the way values come out of an INI file. Blanks around a number are
    // accepted, so "  34 " gives 34, but "5px" is not cut down to 5 and gives 0.
    settings.setValue(QStringLiteral("R/xpos"), QStringLiteral("120"));
    settings.setValue(QStringLiteral("R/ypos"), QStringLiteral("  34 "));
    settings.setValue(QStringLiteral("R/wid"), QStringLiteral("5px"));
    QCOMPARE(intSetting(settings, QStringLiteral("R/xpos")), 120);
    QCOMPARE(intSetting(settings, QStringLiteral("R/ypos")), 34);
    QCOMPARE(intSetting(settings, QStringLiteral("R/wid")), 0);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    // A value set through one object is visible at once through another on the same file.
    QSettings other = openSettings();
    QCOMPARE(other.value(QStringLiteral("R/xpos")).toString(), QStringLiteral("120"));
}

void TstMainWindow::windowGeometryIsCentredOnTheFirstScreen()
{
    MainWindow window;
    QCOMPARE(window.size(), QSize(840, 490));
    // The whole screen counts, not the area left over by panels. The window is not shown here, so
    // no window manager can move it before the comparison.
    const QRect screen = QGuiApplication::screens().first()->geometry();
    QCOMPARE(window.geometry().center(), screen.center());
    QCOMPARE(window.windowTitle(), QStringLiteral("Scindex"));
    QVERIFY(window.acceptDrops());
}

void TstMainWindow::tableShowsItsFourActionsAndIsNotEditable()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    QVERIFY(table);
    QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    // The order of the actions is the order of the menu entries, so it is compared too.
    for (const QAction *action : table->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList { "Add File(s)", "View PDF File", "Delete Selected Item(s)", "Delete All Item(s)" }));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);

    // With sorting on, filling a cell can move its row, and item(0, 0) might no longer be the item
    // just set.
    table->setSortingEnabled(false);
    table->insertRow(0);
    // The table takes ownership of the item.
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("/tmp/a.pdf")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The rectangle is in viewport coordinates, so the double click has to go to the viewport and
    // not to the table.
    const QRect cell = table->visualItemRect(table->item(0, 0));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // An editor opened in place would be a line edit inside the viewport; finding none proves that
    // the double click started no editing.
    QVERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty());
}

void TstMainWindow::formMatches()
{
    MainWindow window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("inputfiletableWidget"));
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList { "PDF File", "Page", "File Size", "Result" }));

    // Pairs of object name and visible text. The lookup below uses the object name, so renaming a
    // widget in the form breaks this test even if the window looks the same.
    const QList<QPair<QString, QString>> buttons { { "openfileButton", "Add" }, { "removeButton", "Romove" },
        { "removeallButton", "Clear" }, { "pushButton_up", "Up" }, { "pushButton_down", "Down" },
        { "pushButton_option", "Rule" }, { "runButton", "Split" }, { "aboutpushButton", "About" } };
    for (const auto &[name, text] : buttons) {
        auto *button = window.findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), text);
        QVERIFY(button->isFlat());
        QCOMPARE(button->iconSize(), QSize(32, 32));
        // A missing or unreadable icon yields a null pixmap without any error, so it has to be
        // asked for explicitly.
        QVERIFY2(!button->icon().pixmap(32).isNull(), qPrintable(name));
    }
    auto *methods = window.findChild<QComboBox *>(QStringLiteral("comboBox_method"));
    QCOMPARE(methods->count(), 6);
    QCOMPARE(methods->itemText(0),
        QStringLiteral("1. Split when the next page has differet text in the specified position."));
    auto *pane = window.findChild<QTextEdit *>(QStringLiteral("textEdit_process"));
    QVERIFY(pane->isReadOnly());
    // Without a settings file the window has nothing to report, unlike the FIFO case, where this
    // pane carries the message.
    QVERIFY(pane->toPlainText().isEmpty());
    auto *output = window.findChild<QPushButton *>(QStringLiteral("outputButton"));
    QCOMPARE(output->size(), QSize(28, 26));
    QVERIFY(!output->icon().pixmap(28).isNull());
    // The background image must load, through Qt's own JPEG plug-in.
    QVERIFY(!QPixmap(QStringLiteral(":/iconoption/icons/stock-ved.jpg")).isNull());
}

void TstMainWindow::aboutDialogHasAFixedSizeAndLinks()
{
    AboutDialog dialog;
    // Equal minimum, maximum and current size is what keeps the user from resizing the dialog.
    QCOMPARE(dialog.size(), QSize(320, 137));
    QCOMPARE(dialog.minimumSize(), QSize(320, 137));
    QCOMPARE(dialog.maximumSize(), QSize(320, 137));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    auto *home = dialog.findChild<QLabel *>(QStringLiteral("label_homepage"));
    auto *mail = dialog.findChild<QLabel *>(QStringLiteral("label_mail"));
    QVERIFY(home && mail);
    // Only the kind of link is checked, so the address itself can change without touching the
    // test.
    QVERIFY(home->text().contains(QStringLiteral("href=\"https://")));
    QVERIFY(mail->text().contains(QStringLiteral("href=\"mailto:")));
    // QLabel opens a link itself only with this flag; otherwise it just emits a signal.
    QVERIFY(home->openExternalLinks());
    QVERIFY(mail->openExternalLinks());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_4"))->text(), QStringLiteral("Scindex 2.0"));
}

void TstMainWindow::progressPaneTakesMarkupAsPlainText()
{
    QTextEdit pane;
    // Read as HTML, the tags would vanish from the plain text, &lt; would turn into a single
    // character, and the image would point at a device that never ends.
    const QString tricky = QStringLiteral("<b>bold</b> &lt; <img src=\"/dev/zero\">");
    appendPlainLine(&pane, QStringLiteral("first"));
    appendPlainLine(&pane, tricky);
    QCOMPARE(pane.toPlainText(), QStringLiteral("first\n") + tricky);
    // One block for each call: the markup has not created paragraphs of its own.
    QCOMPARE(pane.document()->blockCount(), 2);
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright it looks. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Puts the lighter colour on top, so the order of the arguments does not matter. Black and white
// give 1.05 / 0.05 = 21, equal colours give 1.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

} // namespace

void TstMainWindow::panelTextStaysReadableUnderADarkPalette()
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    {
        // Created after the dark palette is set, and destroyed at the closing brace before the old
        // one returns.
        MainWindow window;
        for (const char *name : { "label", "label_2", "label_3", "label_4", "outputfolderlabel" }) {
            auto *label = window.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            // Text and background both come from the label's own palette, so a panel that fixes
            // only one of them and inherits the other from the theme can fail. 4.5 is the WCAG
            // minimum for normal text.
            QVERIFY2(
                contrast(label->palette().color(QPalette::WindowText), label->palette().color(QPalette::Window)) >= 4.5,
                name);
        }
        AboutDialog about;
        // Measured against a fixed light grey. Text that merely inherited the dark theme's 0xEE
        // grey would reach a ratio of only 1.
        QVERIFY(contrast(about.palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE)) >= 4.5);
    }
    QApplication::setPalette(original);
}

// Creates the QApplication that the widgets need. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"

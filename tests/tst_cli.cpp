/*
 * Starts the built scindex command as a child process on PDFs made for the test at hand, then
 * checks its exit code, standard output, standard error and the files it left. init() gives a test
 * a new folder with a three-page sample, scindex() runs the command in it, and cleanup() deletes
 * it, so tests share no files. Rules reach the command through setting.ini in that folder, which
 * has to be on disk before the child starts. The expected exit codes are 0 for success, 2 for a
 * refused command line and 3 when an input fails or yields nothing. One test also runs the
 * suggestion engine in this process, to hold the command's answer against it.
 */
#include "documentrun.h"
#include "engine/settings.h"
#include "engine/suggestjob.h"
#include "fixtures.h"
#include "outlinepdf.h"
#include "outputcheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>
#include <memory>

namespace {

// Five pages of four invoices: a number, a customer and a date at the same places on each first
// page; page 2 continues the first invoice; the third has no customer, the fourth one that reads
// as a path. Pages carry "Page k". An outline points to pages 1 (with a child on 2) and 3; with
// `protect` the file has an owner password that forbids changing it and copying its text.
bool writeInvoices(const QString &path, bool protect)
{
    // One entry per page. A value left empty is not drawn, so the page has no text item at that
    // place.
    struct Invoice
    {
        QString number;
        QString customer;
        QString date;
    };
    // Five entries make four invoices because page 2 has no number and so belongs to page 1: pages
    // 1-2, 3, 4 and 5. The dates are written in three styles, which lets
    // namesAndFoldersFromFields() check that all of them come out in one format.
    const QList<Invoice> invoices { { "INV-0042", "ACME", "07.03.2026" }, { "", "", "" },
        { "INV-0043", "Globex", "2026-04-01" }, { "INV-0044", "", "12 March 2026" },
        { "INV-0045", "../x", "31.03.2026" } };
    QList<fixtures::RawPage> pages;
    for (qsizetype i = 0; i < invoices.size(); ++i) {
        fixtures::RawPage page;
        // The label marks the source page. Tests compare it through fixtures::labelsOf(), where "1
        // 2" means that an output holds the first two pages in order.
        page.content = fixtures::showText("Page " + QByteArray::number(i + 1), 72, 40);
        // Skipping the call, rather than drawing an empty string, leaves nothing for a rule or
        // field at this position to hit.
        if (!invoices.at(i).number.isEmpty())
            page.content += fixtures::showText(invoices.at(i).number.toUtf8(), 400, 720);
        if (!invoices.at(i).date.isEmpty())
            page.content += fixtures::showText(invoices.at(i).date.toUtf8(), 400, 690);
        if (!invoices.at(i).customer.isEmpty())
            page.content += fixtures::showText(invoices.at(i).customer.toUtf8(), 72, 640);
        pages.append(page);
    }
    // The pages are drawn to a side file first, because the outline and the encryption are added
    // in a second pass. QPDF reads objects from its input as it needs them, so the input must not
    // be the file being written and has to stay until write() is done.
    const QString drawn = path + QStringLiteral(".drawn.pdf");
    if (!fixtures::writeRawPdf(drawn, pages))
        return false;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(drawn).constData());
    const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    // Makes one outline item with its title, parent and target. `page` counts from 1, so page 3 is
    // all.at(2). The links between siblings and to children are left to the lines below, since
    // they need items that do not exist yet.
    const auto entry = [&](QPDFObjectHandle parent, const char *title, int page) {
        // Outline items refer to each other in both directions, parent to child and back, which
        // PDF can express only through indirect objects.
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        item.replaceKey("/Parent", parent);
        // Parsed text cannot name a page object of this file, so the array starts with a null that
        // the next line replaces by a reference to the page. /Fit shows the whole page.
        QPDFObjectHandle dest = QPDFObjectHandle::parse("[null /Fit]");
        dest.setArrayItem(0, all.at(size_t(page - 1)).getObjectHandle());
        item.replaceKey("/Dest", dest);
        return item;
    };
    QPDFObjectHandle first = entry(root, "Invoice 42", 1);
    QPDFObjectHandle terms = entry(first, "Terms", 2);
    QPDFObjectHandle second = entry(root, "Invoice 43", 3);
    // A single child is both the first and the last of its parent.
    first.replaceKey("/First", terms);
    first.replaceKey("/Last", terms);
    // A positive count marks the item as open and gives the number of entries visible below it,
    // here the one child.
    first.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    // Next and Prev join the two top-level items. "Terms" has no siblings and needs neither.
    first.replaceKey("/Next", second);
    second.replaceKey("/Prev", first);
    root.replaceKey("/First", first);
    root.replaceKey("/Last", second);
    // The root counts the visible entries of all levels: two at the top and the child of the open
    // first one, so 3.
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    // The writer follows references from the trailer, so the outline gets into the file only once
    // the catalog points to it.
    pdf.getRoot().replaceKey("/Outlines", root);
    // Kept in a variable so that the pointer handed to the writer stays valid until the function
    // returns.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    // Of the permission flags, the two that are false deny extracting text and changing the
    // content; accessibility, assembling, annotating, form filling and full printing stay allowed.
    // outputsKeepTheInputsProtection() looks for this same mix in the outputs.
    if (protect)
        writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full, true);
    writer.write();
    // The side file must be gone for the call to succeed. Errors inside QPDF arrive as exceptions,
    // so false stands for a failed drawing or a failed removal.
    return QFile::remove(drawn);
}

// An output's outline as "LEVEL PAGE TITLE" lines, and its title.
QStringList outlineOf(const QString &path, QString *title)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    // A file may have no information dictionary, or one without a string title. Both set a null
    // title, so a caller that reuses one variable for several files does not see the title of the
    // file before.
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    *title = info.isDictionary() && info.getKey("/Title").isString()
        ? QString::fromStdString(info.getKey("/Title").getUTF8Value())
        : QString();
    return fixtures::outlineOf(path);
}

// How a rule sits in setting.ini, written out as a file of an earlier release would have it.
QString markerKey(const QString &name)
{
    // The key holds a mark that the rule exists; its values sit in a group of the rule's own name.
    // That is why the group name used here is itself refused as a rule name in
    // refusesBadUsage_data().
    return QStringLiteral("tamsel/") + name;
}

// Gives the key of one value of a rule, for example "Invoice/xpos". The slash is the group
// separator of QSettings, so a rule name with a slash in it would land in a nested group.
QString fieldKey(const QString &name, const char *field)
{
    return name + QLatin1Char('/') + QLatin1String(field);
}

using Run = fixtures::CommandRun;

} // namespace

// Qt Test calls the private slots by itself: initTestCase() once, then init() and cleanup() around
// each test and around each row of a test that has a _data slot. A slot whose name ends in _data
// fills the table for the test of the same name.
class TstCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusesBadUsage_data();
    void refusesBadUsage();
    void helpAndVersionNeedNoDisplay();
    void commandHelp_data();
    void commandHelp();
    void splitsAndTellsTheOutcomeInTheManifest();
    void dryRunPrintsThePlanAndWritesNothing();
    void keepsEarlierOutputsUnlessOverwrite();
    void listsTheSavedRules();
    void namesAndFoldersFromFields();
    void outputsKeepTheInputsProtection();
    void rulesThatSurviveRealLayouts();
    void suggestsWhatTheSplitDoes();
    void noSuggestionSaysWhy_data();
    void noSuggestionSaysWhy();

private:
    /// Runs the built scindex in the work folder with no display at all.
    Run scindex(const QStringList &arguments);
    // The saved rule has a fixed box of 40 by 16, whatever the size of the item at that position.
    void saveRule(const QString &name, QPoint position, const QString &text = QString());

    // Owns the folder of the current test. It is the working folder of the child, so plain names
    // in argument lists, such as "invoices.pdf" or "o", mean files in here.
    std::unique_ptr<QTemporaryDir> work;
    // Full path of the sample with the page texts North, North and South. Split at `north`, it
    // gives two documents, pages 1-2 and page 3.
    QString pdf;
    // Where the layout reports "North", in the coordinates that --at takes.
    QPoint north;
};

// A failure in here makes Qt Test skip all the tests, so a command that was not built is reported
// once and not by each test in turn.
void TstCli::initTestCase()
{
    // Test mode moves the standard paths of this process alone. It does not carry over to the
    // child processes.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("scindex"))).isExecutable());
}

// Runs before each data row too. If a check fails here, the test itself is not run for that row.
void TstCli::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    pdf = work->filePath(QStringLiteral("invoices.pdf"));
    // Two equal texts followed by another one are the smallest input that shows both joining pages
    // and starting a new document.
    QVERIFY(fixtures::writeTextPerPage(pdf, { "North", "North", "South" }));
    north = fixtures::positionOf(pdf, QStringLiteral("North"));
    // Many tests feed this point to --at. Without this check, a text the layout did not find would
    // show up later as a puzzling split.
    QVERIFY(north.x() > 0);
}

void TstCli::cleanup()
{
    // Destroying the object deletes the folder and what the test left in it, so the files of one
    // row cannot reach the next.
    work.reset();
}

Run TstCli::scindex(const QStringList &arguments)
{
    return fixtures::runHeadless(fixtures::toolPath(QStringLiteral("scindex")), arguments, work->path(), 120000);
}

// Writes the rule to the setting.ini that the command reads when no --settings is given. The
// settings object is local, and its destructor writes the file, so the rule is on disk when the
// call returns and the command can be started right after it.
void TstCli::saveRule(const QString &name, QPoint position, const QString &text)
{
    QSettings settings(work->filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
    settings.setValue(markerKey(name), QStringLiteral("1"));
    settings.setValue(fieldKey(name, "xpos"), QString::number(position.x()));
    settings.setValue(fieldKey(name, "ypos"), QString::number(position.y()));
    // The box size is fixed, and listsTheSavedRules() expects exactly these two values as "box
    // 40,16".
    settings.setValue(fieldKey(name, "wid"), QStringLiteral("40"));
    settings.setValue(fieldKey(name, "hei"), QStringLiteral("16"));
    settings.setValue(fieldKey(name, "text"), text);
}

// Each row gives a command line and the start of the message that must follow "scindex: ". The
// comparison is by prefix, so a row may stop before a part that is long or not worth fixing, such
// as the usage text.
void TstCli::refusesBadUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // No file of this name is created. A missing input is a matter for exit code 3, so getting 2
    // shows that the command line is judged before the inputs are opened.
    const QString in = QStringLiteral("in.pdf");
    // Apart from one fault the rows for split mostly carry a complete command line. Keep that when
    // adding a row, or another complaint may come first and the row no longer tests what it is
    // named for.
    QTest::newRow("an unknown option") << QStringList { "split", "--at", "1,2", "--frob", "--output", "o", in }
                                       << "unknown option --frob";
    QTest::newRow("an unknown option without a command") << QStringList { "--frob" } << "unknown option --frob";
    // The message goes on with the usage on the next line, and the row checks just the beginning
    // of it.
    QTest::newRow("a mistyped command") << QStringList { "spilt", "--at", "1,2", "--output", "o", in }
                                        << "unknown command 'spilt'\nusage: scindex split ";
    QTest::newRow("a word that is neither a command nor a file")
        << QStringList { "frobnicate" } << "unknown command 'frobnicate'\nusage: scindex split ";
    // An option that takes a value takes the next argument even if it looks like an option. Here
    // "-h" becomes a rule name and does not ask for help, unlike in the rows of
    // commandHelp_data().
    QTest::newRow("-h as an option's value")
        << QStringList { "split", "--rule", "-h", "--output", "o", in } << "no rule named '-h'";
    // --output stands last on purpose: with any argument after it, that argument would become its
    // value.
    QTest::newRow("a missing value") << QStringList { "split", "--at", "1,2", in, "--output" }
                                     << "option --output needs a value";
    QTest::newRow("--at with one number") << QStringList { "split", "--at", "12", "--output", "o", in }
                                          << "--at takes two non-negative integers, X,Y: '12'";
    // The value is joined with an equals sign. Other rows pass a value that starts with a minus as
    // an argument of its own, so both spellings must reach the number check.
    QTest::newRow("--at with a negative number") << QStringList { "split", "--at=-1,2", "--output", "o", in }
                                                 << "--at takes two non-negative integers, X,Y: '-1,2'";
    QTest::newRow("--at with words") << QStringList { "split", "--at", "x,y", "--output", "o", in }
                                     << "--at takes two non-negative integers, X,Y: 'x,y'";
    QTest::newRow("method 4") << QStringList { "split", "--at", "1,2", "--method", "4", "--output", "o", in }
                              << "--method takes 1, 2 or 3: '4'";
    QTest::newRow("no rule") << QStringList { "split", "--output", "o", in } << "no rule: give --rule NAME or --at X,Y";
    QTest::newRow("both a rule and a position") << QStringList { "split", "--rule", "Invoice", "--at", "1,2",
        "--output", "o", in } << "give either --rule or --at, not both";
    QTest::newRow("no output folder") << QStringList { "split", "--at", "1,2", in }
                                      << "no output folder: give --output DIR";
    QTest::newRow("no input") << QStringList { "split", "--at", "1,2", "--output", "o" } << "no input files";
    // The names listed are the three rules that refusesBadUsage() saves, in alphabetical order.
    // Saving another rule there changes this message.
    QTest::newRow("a rule that is not saved") << QStringList { "split", "--rule", "Nope", "--output", "o", in }
                                              << "no rule named 'Nope'; saved rules: Broken, Invoice, Later";
    // The test stores "abc" as xpos of this rule. The rule must be refused, not run with a
    // position of 0.
    QTest::newRow("a rule whose position cannot be read") << QStringList { "split", "--rule", "Broken", "--output", "o",
        in } << "the rule 'Broken' cannot be used: xpos is not a number";
    // A value the command does not know makes the whole rule unusable. Ignoring it could split by
    // a rule that means something else.
    QTest::newRow("a rule with a field of a later release") << QStringList { "split", "--rule", "Later", "--output",
        "o", in } << "the rule 'Later' cannot be used: field 'barcode' is not known to this release";
    // In the settings file a slash separates groups, so this name would point into a group "a" and
    // not to a rule.
    QTest::newRow("a rule name with a slash")
        << QStringList { "split", "--rule", "a/b", "--output", "o", in } << "'a/b' cannot be a rule name";
    // This is the group of the marker keys, see markerKey(). A rule of this name would mix its
    // values with the marks of the others.
    QTest::newRow("the rule group's name")
        << QStringList { "split", "--rule", "tamsel", "--output", "o", in } << "'tamsel' cannot be a rule name";
    QTest::newRow("a settings file that is not there") << QStringList { "split", "--rule", "Invoice", "--settings",
        "none.ini", "--output", "o", in } << "cannot read settings file 'none.ini'";
    // refusesBadUsage() creates an empty file called "file" for this row.
    QTest::newRow("an output path that is a file")
        << QStringList { "split", "--at", "1,2", "--output", "file", in } << "output path 'file' is not a folder";
    // The offset counts characters of the pattern. "(INV" has four, and the missing parenthesis is
    // noticed at its end, so 4; "(x" in a later row gives 2 in the same way.
    QTest::newRow("an invalid pattern") << QStringList { "split", "--at", "1,2", "--pattern", "(INV", "--output", "o",
        in } << "invalid pattern: missing closing parenthesis at offset 4";
    // 201 is the first value beyond the accepted range of 0 to 200.
    QTest::newRow("a tolerance past 200") << QStringList { "split", "--at", "1,2", "--match", "area", "--tolerance",
        "201", "--output", "o", in } << "--tolerance takes 0 to 200: '201'";
    // {n} is a known placeholder, so the message must single out {x} and not reject the template
    // as a whole.
    QTest::newRow("an unknown placeholder") << QStringList { "split", "--at", "1,2", "--name", "{n} {x}", "--output",
        "o", in } << "unknown placeholder {x}";
    QTest::newRow("a match that is none") << QStringList { "split", "--at", "1,2", "--match", "nearby", "--output", "o",
        in } << "--match takes exact, area, near or anywhere: 'nearby'";
    // Matching anywhere does without a position, which leaves the pattern as the one thing to look
    // for. The row for near without a position, further down, fails for the lack of a rule
    // instead.
    QTest::newRow("anywhere without a pattern") << QStringList { "split", "--match", "anywhere", "--output", "o", in }
                                                << "match anywhere needs a pattern: the text to look for";
    QTest::newRow("an alignment of another word") << QStringList { "split", "--at", "1,2", "--box", "20,10", "--match",
        "near", "--align", "middle", "--output", "o", in }
                                                  << "--align takes left, right or center: 'middle'";
    // The right edge is the left position plus the width, so --at alone cannot give it.
    QTest::newRow("a right anchor without the box") << QStringList { "split", "--at", "1,2", "--match", "near",
        "--align", "right", "--output", "o", in } << "align right needs the item's box (its width and height)";
    // A width of 0 is refused because the smallest region is 1 by 1.
    QTest::newRow("a region of no size") << QStringList { "split", "--match", "anywhere", "--pattern", "x", "--within",
        "10,10,0,5", "--output", "o", in }
                                         << "--within takes X,Y,W,H in layout pixels, W and H 1 or more: '10,10,0,5'";
    QTest::newRow("a region that starts left of the page") << QStringList {
        "split", "--match", "anywhere", "--pattern", "x", "--within", "-5,10,20,5", "--output", "o", in
    } << "--within takes X,Y,W,H in layout pixels, W and H 1 or more: '-5,10,20,5'";
    QTest::newRow("unmatched of another word") << QStringList { "split", "--at", "1,2", "--unmatched", "skip",
        "--output", "o", in } << "--unmatched takes fail or copy: 'skip'";
    QTest::newRow("no rule and no anywhere")
        << QStringList { "split", "--match", "near", "--output", "o", in } << "no rule: give --rule NAME or --at X,Y";
    QTest::newRow("an OCR mode that is none") << QStringList { "split", "--at", "1,2", "--ocr", "maybe", "--output",
        "o", in } << "--ocr takes never, auto or always: 'maybe'";
    // Language names are checked as part of the command line, so a value with other characters is
    // refused before any page is looked at.
    QTest::newRow("OCR languages that are no names")
        << QStringList { "split", "--at", "1,2", "--ocr", "auto", "--ocr-lang", "eng;rm -rf", "--output", "o", in }
        << "OCR languages must be names like eng or eng+deu";
    // The name starts with a digit. This row spells out the whole message; the next one, refused
    // with the same message, checks just its start.
    QTest::newRow("a field name that is no identifier")
        << QStringList { "split", "--at", "1,2", "--field", "2nd=1,2", "--output", "o", in }
        << "--field takes NAME=X,Y[,W,H][:PATTERN], NAME a letter or _ then letters, digits and _, and no "
           "placeholder of the name: '2nd=1,2'";
    // A field called "text" would make {text} in a name template ambiguous.
    QTest::newRow("a field named like a placeholder") << QStringList { "split", "--at", "1,2", "--field", "text=1,2",
        "--output", "o", in } << "--field takes NAME=X,Y[,W,H][:PATTERN]";
    // Two numbers are a position and four a position with a box; three fit neither form.
    QTest::newRow("a field with three numbers") << QStringList { "split", "--at", "1,2", "--field", "a=1,2,3",
        "--output", "o", in } << "--field a takes two or four non-negative integers, X,Y or X,Y,W,H: '1,2,3'";
    QTest::newRow("two fields of one name") << QStringList { "split", "--at", "1,2", "--field", "a=1,2", "--field",
        "a=3,4", "--output", "o", in } << "--field: two fields are named 'a'";
    QTest::newRow("a field with an invalid pattern") << QStringList { "split", "--at", "1,2", "--field", "a=1,2:(x",
        "--output", "o", in } << "invalid pattern of field 'a': missing closing parenthesis at offset 2";
    // The field takes over the match mode of the key but not its pattern, so a key that is
    // complete can still leave a field without anything to look for.
    QTest::newRow("a field read anywhere, as the key is, without a pattern") << QStringList {
        "split", "--match", "anywhere", "--pattern", "INV-\\d+", "--field", "a=1,2", "--output", "o", in
    } << "field 'a': match anywhere needs a pattern: the text to look for";
    // The message lists the fields that do exist, here date, to help find a misspelled one.
    QTest::newRow("a name naming a missing field")
        << QStringList { "split", "--at", "1,2", "--field", "date=1,2", "--name", "{customer}", "--output", "o", in }
        << "unknown placeholder (fields: date) in {customer}";
    QTest::newRow("a date format that is none") << QStringList { "split", "--at", "1,2", "--field", "date=1,2",
        "--name", "{date:yyyy/MM}", "--output", "o", in }
                                                << "not a date format: ";
    // A template of blanks counts as no template.
    QTest::newRow("an empty folder template")
        << QStringList { "split", "--at", "1,2", "--folder", " ", "--output", "o", in } << "--folder needs a template";
    QTest::newRow("a folder naming a missing field") << QStringList { "split", "--at", "1,2", "--folder", "{customer}",
        "--output", "o", in } << "--folder: unknown placeholder {customer}";
    QTest::newRow("a separator kind that is none") << QStringList { "split", "--separators", "staple", "--output", "o",
        in } << "--separators takes blank, barcode, barcode:PATTERN or text:PATTERN: 'staple'";
    // Barcode separators may come without a pattern, text separators may not. A colon with nothing
    // after it is the same as none.
    QTest::newRow("text separators without a pattern") << QStringList { "split", "--separators", "text:", "--output",
        "o", in } << "--separators takes blank, barcode, barcode:PATTERN or text:PATTERN: 'text:'";
    // The offset is counted within the pattern, after the "barcode:" prefix: "(SEP" has four
    // characters.
    QTest::newRow("an invalid separator pattern") << QStringList { "split", "--separators", "barcode:(SEP", "--output",
        "o", in } << "invalid separator pattern: missing closing parenthesis at offset 4";
    // --every alone is a valid way to split, so the refusal is about the leftover option and not
    // about a missing rule.
    QTest::newRow("kept separators without separators") << QStringList { "split", "--every", "2", "--keep-separators",
        "--output", "o", in } << "--keep-separators needs --separators";
    QTest::newRow("a blank threshold for barcode separators") << QStringList { "split", "--separators", "barcode",
        "--blank-threshold", "1", "--output", "o", in } << "--blank-threshold needs --separators blank";
    QTest::newRow("a blank threshold past 100") << QStringList { "split", "--separators", "blank", "--blank-threshold",
        "101", "--output", "o", in } << "--blank-threshold takes a percentage, 0 to 100: '101'";
    // The message names the two options that exclude each other, although --at is given as well.
    QTest::newRow("two ways to split") << QStringList { "split", "--at", "1,2", "--method", "2", "--every", "3",
        "--output", "o", in } << "give one way to split, not --method and --every";
    QTest::newRow("every few pages") << QStringList { "split", "--every", "few", "--output", "o", in }
                                     << "--every takes a number of pages, 1 or more: 'few'";
    // Here the minus stands in an argument of its own. It must be read as the value and fail the
    // range check, not be reported as an unknown option.
    QTest::newRow("a negative bookmark level") << QStringList { "split", "--bookmarks", "-1", "--output", "o", in }
                                               << "--bookmarks takes an outline level, 1 or more: '-1'";
    QTest::newRow("a bookmark level that is a word") << QStringList { "split", "--bookmarks=top", "--output", "o", in }
                                                     << "--bookmarks takes an outline level, 1 or more: 'top'";
    QTest::newRow("a source that is neither") << QStringList { "split", "--at", "1,2", "--source", "qr", "--output",
        "o", in } << "--source takes text or barcode: 'qr'";
    QTest::newRow("rules with a file") << QStringList { "rules", "x.pdf" } << "rules takes no files: 'x.pdf'";
    QTest::newRow("suggest without a file") << QStringList { "suggest", "--json" } << "no input file";
    QTest::newRow("suggest with two files")
        << QStringList { "suggest", in, "b.pdf" } << "suggest takes one file: 'b.pdf'";
    QTest::newRow("suggest reading no pages")
        << QStringList { "suggest", "--pages", "0", in } << "--pages takes a number of pages, 1 or more: '0'";
    // --at is a valid option of split. The row shows that options are checked against the command
    // they are given to.
    QTest::newRow("suggest with a split option")
        << QStringList { "suggest", "--at", "1,2", in } << "unknown option --at";
}

// Every row gets the same folder with three saved rules and an empty file, though few rows use
// them. Beside the message the test checks that nothing went to standard output and that no output
// folder came into being.
void TstCli::refusesBadUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    saveRule(QStringLiteral("Invoice"), north);
    {
        // The block ends the life of the settings object, which writes the file. Without it the
        // two rules might not be on disk when the command starts.
        QSettings settings(work->filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
        settings.setValue(markerKey(QStringLiteral("Broken")), QStringLiteral("1"));
        settings.setValue(fieldKey(QStringLiteral("Broken"), "xpos"), QStringLiteral("abc"));
        settings.setValue(fieldKey(QStringLiteral("Broken"), "ypos"), QStringLiteral("12"));
        // xpos and ypos of this rule can be read, so the extra value is the one thing that can
        // make it fail.
        settings.setValue(markerKey(QStringLiteral("Later")), QStringLiteral("1"));
        settings.setValue(fieldKey(QStringLiteral("Later"), "xpos"), QStringLiteral("10"));
        settings.setValue(fieldKey(QStringLiteral("Later"), "ypos"), QStringLiteral("12"));
        settings.setValue(fieldKey(QStringLiteral("Later"), "barcode"), QStringLiteral("qr"));
    }
    // Target of the row whose output path is a file. Its content does not matter.
    QFile file(work->filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const Run run = scindex(arguments);
    QCOMPARE(run.exitCode, 2);
    const QString err = QString::fromLocal8Bit(run.err);
    // Messages start with the name of the command. On a failure the check prints the whole of
    // standard error, not just that the comparison was false.
    QVERIFY2(err.startsWith(QStringLiteral("scindex: ") + message), qPrintable(err));
    QCOMPARE(run.out, QByteArray());
    // Nothing started: no output folder, no subfolder.
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("o"))));
}

// Both options must succeed without an input and send their text to standard output, so that it
// can be piped.
void TstCli::helpAndVersionNeedNoDisplay()
{
    Run run = scindex({ QStringLiteral("--help") });
    QCOMPARE(run.exitCode, 0);
    // One usage line each for three of the commands shows that the general help covers them. The
    // text looked for doubles as the failure message.
    for (const char *usage :
        { "scindex split (--rule NAME | --at X,Y)", "scindex watch INBOX", "scindex index MANIFEST" })
        QVERIFY2(run.out.contains(usage), usage);
    QCOMPARE(run.err, QByteArray());
    run = scindex({ QStringLiteral("--version") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("scindex 2.0\n"));
    // The window's message log is left alone.
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("data/Scindex/Scindex/scindexlog.txt"))));
}

// `usage` is how the output must begin, and `otherUsage` is a text of another command that must
// not occur in it. The second catches a command that prints the general help.
void TstCli::commandHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<QByteArray>("otherUsage");

    QTest::newRow("split --help") << QStringList { "split", "--help" }
                                  << QByteArray("usage: scindex split (--rule NAME | --at X,Y)")
                                  << QByteArray("suggest");
    // Help is asked for last, after arguments that would start a real split. It has to win
    // wherever it stands.
    QTest::newRow("split -h after options and a file")
        << QStringList { "split", "--at", "1,2", "--output", "o", "invoices.pdf", "-h" }
        << QByteArray("usage: scindex split (--rule NAME | --at X,Y)") << QByteArray("suggest");
    // Method 9 and --frob would each end with exit code 2 on their own. A request for help is
    // answered in spite of them.
    QTest::newRow("split -h after a bad option")
        << QStringList { "split", "--method", "9", "--frob", "-h" }
        << QByteArray("usage: scindex split (--rule NAME | --at X,Y)") << QByteArray("suggest");
    QTest::newRow("suggest -h") << QStringList { "suggest", "-h" } << QByteArray("usage: scindex suggest FILE")
                                << QByteArray("scindex split");
    QTest::newRow("suggest --help after its file")
        << QStringList { "suggest", "invoices.pdf", "--help" } << QByteArray("usage: scindex suggest FILE")
        << QByteArray("scindex split");
    QTest::newRow("rules --help") << QStringList { "rules", "--help" } << QByteArray("usage: scindex rules")
                                  << QByteArray("scindex split");
    // Combines a required argument, an option with a value that is no number, and the request for
    // help, which again goes first.
    QTest::newRow("watch --help after its inbox and a bad value") << QStringList { "watch", "inbox", "--settle", "x",
        "--help" } << QByteArray("usage: scindex watch INBOX") << QByteArray("scindex split");
    QTest::newRow("index -h") << QStringList { "index", "a.json", "-h" }
                              << QByteArray("usage: scindex index MANIFEST...") << QByteArray("scindex split");
}

void TstCli::commandHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, usage);
    QFETCH(QByteArray, otherUsage);
    const Run run = scindex(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(usage), run.out.constData());
    // That command's usage, not the whole help.
    QVERIFY2(!run.out.contains(otherUsage), run.out.constData());
    QCOMPARE(run.err, QByteArray());
    // Nothing ran: no output folder.
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("o"))));
}

// Runs one good and two bad inputs together. A bad input must not stop the others, and standard
// error, the manifest and the files on disk have to tell the same story.
void TstCli::splitsAndTellsTheOutcomeInTheManifest()
{
    saveRule(QStringLiteral("Invoice"), north);
    const QString missing = work->filePath(QStringLiteral("missing.pdf"));
    const QString letter = work->filePath(QStringLiteral("letter.pdf"));
    {
        // The scope closes the file, so its content is written out before the command reads it.
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a PDF\n");
    }
    // Neither "new" nor "new/out" exists, so the command has to create both levels.
    const QString out = work->filePath(QStringLiteral("new/out"));
    // The sample is given by a relative name and the others by full paths. The manifest is
    // expected to give the full path in either case.
    Run run = scindex(
        { "split", "--rule", "Invoice", "--output", out, "--manifest", "m.json", "invoices.pdf", missing, letter });
    // One failed input is enough for 3, even though the first one was split.
    QCOMPARE(run.exitCode, 3);
    const QString err = QString::fromLocal8Bit(run.err);
    QVERIFY2(err.contains(QStringLiteral("scindex: ") + missing + QStringLiteral(": the file does not exist")),
        qPrintable(err));
    // For a file that exists but is not a PDF, the reason carries the name of the tool that
    // refused it. What follows is left open.
    QVERIFY2(err.contains(QStringLiteral("scindex: ") + letter + QStringLiteral(": docsmith: ")), qPrintable(err));

    QFile file(work->filePath(QStringLiteral("m.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    // No --method was given, so this is the default.
    QCOMPARE(manifest.value(QStringLiteral("method")).toInt(), 1);
    QCOMPARE(manifest.value(QStringLiteral("rule")).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("Invoice"));
    // Inputs are listed in the order of the command line, failed ones included, which is why the
    // checks below can go by index.
    const QJsonArray inputs = manifest.value(QStringLiteral("inputs")).toArray();
    QCOMPARE(inputs.size(), 3);
    const QJsonObject good = inputs.at(0).toObject();
    QCOMPARE(good.value(QStringLiteral("path")).toString(), pdf);
    QCOMPARE(good.value(QStringLiteral("pages")).toInt(), 3);
    QVERIFY(good.value(QStringLiteral("ok")).toBool());
    QCOMPARE(good.value(QStringLiteral("pageTexts")).toArray(), QJsonArray({ "North", "North", "South" }));
    QStringList written;
    for (const QJsonValue &value : good.value(QStringLiteral("outputs")).toArray()) {
        const QJsonObject output = value.toObject();
        // What the manifest claims is compared with the disk: the page count is taken from the
        // written file itself.
        QVERIFY(output.value(QStringLiteral("written")).toBool());
        const QString path = output.value(QStringLiteral("path")).toString();
        QCOMPARE(fixtures::pageCountOf(path), output.value(QStringLiteral("pages")).toInt());
        written.append(QDir(out).relativeFilePath(path));
    }
    // A default name is made of the document's number, its text, the input's base name and its
    // page range, in a folder named after the input. Pages 1-2 with the text North give "1 North
    // invoices 1-2.pdf".
    QCOMPARE(written, QStringList({ "invoices/1 North invoices 1-2.pdf", "invoices/2 South invoices 3.pdf" }));
    // The same list read from the disk shows that the failed inputs left no files behind.
    QCOMPARE(fixtures::filesBelow(out), written);
    QCOMPARE(fixtures::labelsOf(out + QStringLiteral("/invoices/1 North invoices 1-2.pdf")), QStringLiteral("1 2"));
    // Indexes 1 and 2 are the missing file and the letter. Each needs a reason and an empty list
    // of outputs.
    for (int i : { 1, 2 }) {
        const QJsonObject failed = inputs.at(i).toObject();
        QVERIFY(!failed.value(QStringLiteral("ok")).toBool());
        QVERIFY(!failed.value(QStringLiteral("reason")).toString().isEmpty());
        QCOMPARE(failed.value(QStringLiteral("outputs")).toArray(), QJsonArray());
    }

    // Progress goes to standard error as plain lines when it is no terminal, and not at all with --quiet.
    QVERIFY2(
        err.contains(QStringLiteral("scindex: wrote '") + out + QStringLiteral("/invoices/2 South invoices 3.pdf'")),
        qPrintable(err));
    // Run without the bad inputs, so the exit code is 0 and there is no error left that --quiet
    // would have to let through.
    run = scindex({ "split", "--rule", "Invoice", "--output", out, "--quiet", "--overwrite", "invoices.pdf" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray());
}

// A dry run has two forms, a plan for a reader and a manifest for a script. Both must work out the
// full output paths without creating even the output folder.
void TstCli::dryRunPrintsThePlanAndWritesNothing()
{
    const QString at = QStringLiteral("%1,%2").arg(north.x()).arg(north.y());
    const QString out = work->filePath(QStringLiteral("out"));
    Run run = scindex({ "split", "--at", at, "--method", "3", "--output", out, "--dry-run", "invoices.pdf" });
    QCOMPARE(run.exitCode, 0);
    // An input line holds the path and the page count. Each output follows on a line of its own
    // that starts with a tab and gives the range, the text and the path. With method 3 the file
    // names carry no page range, unlike the default names.
    QCOMPARE(QString::fromLocal8Bit(run.out),
        pdf + QStringLiteral("\t3 pages\n\t1-2\tNorth\t") + out
            + QStringLiteral("/invoices/1 North invoices.pdf\n\t3\tSouth\t") + out
            + QStringLiteral("/invoices/2 South invoices.pdf\n"));
    QVERIFY(!QFileInfo::exists(out));

    // A dash sends the manifest to standard output. The plan must then stay away, or the output
    // could not be parsed as JSON.
    run = scindex({ "split", "--at", at, "--output", out, "--dry-run", "--manifest", "-", "invoices.pdf" });
    QCOMPARE(run.exitCode, 0);
    const QJsonObject manifest = QJsonDocument::fromJson(run.out).object();
    QVERIFY(manifest.value(QStringLiteral("dryRun")).toBool());
    // A default QJsonValue is null, while a missing key would read as undefined and not compare
    // equal. So the key must be present and hold null when the rule comes from --at.
    QCOMPARE(manifest.value(QStringLiteral("rule")).toObject().value(QStringLiteral("name")), QJsonValue());
    const QJsonArray outputs = manifest.value(QStringLiteral("inputs"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("outputs"))
                                   .toArray();
    QCOMPARE(outputs.size(), 2);
    QVERIFY(!outputs.at(0).toObject().value(QStringLiteral("written")).toBool());
    QCOMPARE(outputs.at(0).toObject().value(QStringLiteral("reason")), QJsonValue());
    QVERIFY(!QFileInfo::exists(out));
}

// Runs the same split three times into one folder: the first fills it, the second must leave the
// earlier files alone, and the third may replace them.
void TstCli::keepsEarlierOutputsUnlessOverwrite()
{
    const QString at = QStringLiteral("%1,%2").arg(north.x()).arg(north.y());
    const QString out = work->filePath(QStringLiteral("out"));
    QCOMPARE(scindex({ "split", "--at", at, "--output", out, "invoices.pdf" }).exitCode, 0);
    const QString first = out + QStringLiteral("/invoices/1 North invoices 1-2.pdf");
    // A file that cannot be opened gives an empty array, which the next check catches. Leaving the
    // lambda closes the file before the command runs again.
    const QByteArray before = [&] {
        QFile file(first);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
    QCOMPARE(scindex({ "split", "--at", at, "--output", out, "invoices.pdf" }).exitCode, 0);
    // The second run adds " (2)" to its names. The list is sorted, and a blank sorts before a dot,
    // so the numbered copy comes before the plain name.
    QCOMPARE(fixtures::filesBelow(out),
        QStringList({ "invoices/1 North invoices 1-2 (2).pdf", "invoices/1 North invoices 1-2.pdf",
            "invoices/2 South invoices 3 (2).pdf", "invoices/2 South invoices 3.pdf" }));
    QFile kept(first);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Compared byte by byte, so rewriting the file with equal pages would be noticed as well.
    QCOMPARE(kept.readAll(), before);
    // Closed so that this process does not hold the file open while the command replaces it.
    kept.close();

    QCOMPARE(scindex({ "split", "--at", at, "--output", out, "--overwrite", "invoices.pdf" }).exitCode, 0);
    // Still four: with --overwrite the run takes names that exist and adds no third set.
    QCOMPARE(fixtures::filesBelow(out).size(), 4);
    QCOMPARE(fixtures::labelsOf(first), QStringLiteral("1 2"));
}

// Covers the listing without a settings file, with the default one, and with another one given by
// --settings.
void TstCli::listsTheSavedRules()
{
    // Without a settings file there is nothing to list, and the command says so.
    const Run none = scindex({ QStringLiteral("rules") });
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QByteArray());
    // The note goes to standard error, so a script that reads the list sees no lines.
    QVERIFY2(none.err.startsWith("scindex: no rules in ") && none.err.contains("setting.ini"), none.err.constData());

    saveRule(QStringLiteral("Invoice"), QPoint(453, 138), QStringLiteral("Invoice No: INV-7"));
    Run run = scindex({ QStringLiteral("rules") });
    QCOMPARE(run.exitCode, 0);
    // The columns are separated by tabs: name, position, box and text. The box is the one
    // saveRule() writes.
    QCOMPARE(run.out, QByteArray("Invoice\tat 453,138\tbox 40,16\tInvoice No: INV-7\n"));

    QSettings other(work->filePath(QStringLiteral("other.ini")), QSettings::IniFormat);
    other.setValue(markerKey(QStringLiteral("Payslip")), QStringLiteral("1"));
    other.setValue(fieldKey(QStringLiteral("Payslip"), "xpos"), QStringLiteral("7"));
    // `other` lives until the end of the test, so its destructor cannot write the file in time.
    // sync() puts it on disk before the child reads it.
    other.sync();
    run = scindex({ QStringLiteral("rules"), QStringLiteral("--settings"), QStringLiteral("other.ini") });
    QCOMPARE(run.exitCode, 0);
    // Only xpos was saved. The other numbers are listed as 0, and the empty text still gets its
    // tab, so the number of columns does not change.
    QCOMPARE(run.out, QByteArray("Payslip\tat 7,0\tbox 0,0\t\n"));

    // The fields that differ from the defaults follow, the new ones among them.
    other.setValue(fieldKey(QStringLiteral("Payslip"), "match"), QStringLiteral("anywhere"));
    other.setValue(fieldKey(QStringLiteral("Payslip"), "pattern"), QStringLiteral("ID: (\\S+)"));
    other.setValue(fieldKey(QStringLiteral("Payslip"), "within"), QStringLiteral("10,20,300,40"));
    other.setValue(fieldKey(QStringLiteral("Payslip"), "align"), QStringLiteral("right"));
    other.sync();
    run = scindex({ QStringLiteral("rules"), QStringLiteral("--settings"), QStringLiteral("other.ini") });
    QCOMPARE(run.exitCode, 0);
    // The extra values share one more column in a fixed order, match, align, within, pattern,
    // which is not the order in which they were set above.
    QCOMPARE(run.out,
        QByteArray("Payslip\tat 7,0\tbox 0,0\t\tmatch=anywhere align=right within=10,20,300,40 pattern=ID: (\\S+)\n"));
}

// Splits the invoices into folders by customer and month, then compares five views of the result:
// file paths, page labels, outlines, manifest and index. The last part does the same with a saved
// rule whose field is overridden.
void TstCli::namesAndFoldersFromFields()
{
    const QString input = work->filePath(QStringLiteral("march.pdf"));
    QVERIFY(writeInvoices(input, false));
    // Read from the first invoice. The others are drawn at the same places, so one position serves
    // for all.
    const QPoint number = fixtures::positionOf(input, QStringLiteral("INV-0042"));
    const QPoint customer = fixtures::positionOf(input, QStringLiteral("ACME"));
    const QPoint date = fixtures::positionOf(input, QStringLiteral("07.03.2026"));
    QVERIFY(number.x() > 0 && customer.x() > 0 && date.x() > 0);
    // Builds the NAME=X,Y form that --field takes.
    const auto at = [](const char *name, QPoint position) {
        return QStringLiteral("%1=%2,%3").arg(QLatin1String(name)).arg(position.x()).arg(position.y());
    };
    const QString out = work->filePath(QStringLiteral("out"));
    // {customer|unknown} falls back to "unknown" where the page has no customer. The slash in the
    // name template makes a further folder, so the path is customer, month, number.
    const Run run = scindex({ "split", "--at", QStringLiteral("%1,%2").arg(number.x()).arg(number.y()), "--field",
        at("customer", customer), "--field", at("date", date), "--folder", "{customer|unknown}", "--name",
        "{date:yyyy-MM}/{text}", "--output", out, "--manifest", "m.json", "--index", "index.csv", "march.pdf" });
    QCOMPARE(run.exitCode, 0);
    // The customer "../x" becomes "..-x": its slash is replaced, so it stays one folder name below
    // the output folder. "07.03.2026" and "12 March 2026" both give 2026-03, and "2026-04-01"
    // gives 2026-04.
    const QStringList expected { "..-x/2026-03/INV-0045.pdf", "ACME/2026-03/INV-0042.pdf",
        "Globex/2026-04/INV-0043.pdf", "unknown/2026-03/INV-0044.pdf" };
    QCOMPARE(fixtures::filesBelow(out), expected);
    QCOMPARE(fixtures::labelsOf(out + QStringLiteral("/ACME/2026-03/INV-0042.pdf")), QStringLiteral("1 2"));
    QCOMPARE(fixtures::labelsOf(out + QStringLiteral("/unknown/2026-03/INV-0044.pdf")), QStringLiteral("4"));

    // Each output keeps the outline entries of its pages and is titled after its text.
    QString title;
    // A line holds level, page and title, and pages count within the output. The expression is in
    // parentheses because braces do not keep the macro from splitting its arguments at the comma.
    QCOMPARE(outlineOf(out + QStringLiteral("/ACME/2026-03/INV-0042.pdf"), &title),
        (QStringList { "1 1 Invoice 42", "2 2 Terms" }));
    QCOMPARE(title, QStringLiteral("INV-0042"));
    // This entry pointed to page 3 of the input, which is page 1 of this output.
    QCOMPARE(outlineOf(out + QStringLiteral("/Globex/2026-04/INV-0043.pdf"), &title), QStringList { "1 1 Invoice 43" });
    QCOMPARE(title, QStringLiteral("INV-0043"));
    // No outline entry points to page 4, so this output has none.
    QCOMPARE(outlineOf(out + QStringLiteral("/unknown/2026-03/INV-0044.pdf"), &title), QStringList());
    QCOMPARE(title, QStringLiteral("INV-0044"));

    QFile manifestFile(work->filePath(QStringLiteral("m.json")));
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray outputs = QJsonDocument::fromJson(manifestFile.readAll())
                                   .object()
                                   .value(QStringLiteral("inputs"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("outputs"))
                                   .toArray();
    QCOMPARE(outputs.size(), 4);
    // Outputs are listed in page order, not by name, so index 2 is the invoice on page 4.
    const QJsonObject missing = outputs.at(2).toObject();
    QCOMPARE(missing.value(QStringLiteral("relativePath")).toString(), QStringLiteral("unknown/2026-03/INV-0044.pdf"));
    // The manifest reports what was read, not what the path was made of: a customer that was not
    // found is null and not "unknown", and the date keeps its written form.
    QCOMPARE(missing.value(QStringLiteral("fields")).toObject(),
        (QJsonObject { { "customer", QJsonValue::Null }, { "date", "12 March 2026" } }));

    QFile index(work->filePath(QStringLiteral("index.csv")));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(index.readAll()).split(QStringLiteral("\r\n"));
    // A header, four outputs, and an empty string after the last line end, which shows that the
    // final row is terminated too.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(0), QStringLiteral("input,range,pages,text,customer,date,path"));
    // Both paths are filled in by one arg() call, so a percent sign in the first cannot be taken
    // for the second placeholder.
    QCOMPARE(
        rows.at(1), QStringLiteral("%1,1-2,2,INV-0042,ACME,07.03.2026,%2/ACME/2026-03/INV-0042.pdf").arg(input, out));
    // The missing customer is an empty cell between two commas, which keeps the later columns in
    // place.
    QCOMPARE(
        rows.at(3), QStringLiteral("%1,4,1,INV-0044,,12 March 2026,%2/unknown/2026-03/INV-0044.pdf").arg(input, out));
    QCOMPARE(rows.at(5), QString());

    // A saved field is overridden by a --field of its name; a field at no item leaves its folder to
    // the default.
    saveRule(QStringLiteral("Invoice"), number);
    {
        QSettings settings(work->filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
        // The names of the fields are kept in one list, and the values of each sit below
        // "field/NAME/" in the rule's group.
        settings.setValue(QStringLiteral("Invoice/fieldnames"), QStringLiteral("customer"));
        settings.setValue(QStringLiteral("Invoice/field/customer/xpos"), QString::number(customer.x()));
        settings.setValue(QStringLiteral("Invoice/field/customer/ypos"), QString::number(customer.y()));
        settings.setValue(QStringLiteral("Invoice/name"), QStringLiteral("{customer|none}/{text}"));
        // As the rule store saves a template that makes folders.
        settings.setValue(QStringLiteral("Invoice/folders"), QStringLiteral("1"));
    }
    const QString again = work->filePath(QStringLiteral("again"));
    // Shows that the rule runs as saved, before the next run overrides part of it.
    QCOMPARE(scindex({ "split", "--rule", "Invoice", "--output", again, "--dry-run", "march.pdf" }).exitCode, 0);
    // No text lies at 1,1, so the customer is missing and {customer|none} gives "none". Had the
    // saved position still been used, the path would hold ACME.
    const Run moved = scindex({ "split", "--rule", "Invoice", "--field", "customer=1,1", "--output", again,
        "--manifest", "-", "--dry-run", "march.pdf" });
    QCOMPARE(moved.exitCode, 0);
    // Without --folder the default folder, the input's base name, comes before what the name
    // template adds: march, then none, then the number.
    QVERIFY2(moved.out.contains("\"relativePath\": \"march/none/INV-0042.pdf\""), moved.out.constData());
    QVERIFY(!QFileInfo::exists(again));
}

// Splits a protected file twice, once as it is and once with --decrypt. The second name template
// ends in " open", so both sets lie side by side and can be compared.
void TstCli::outputsKeepTheInputsProtection()
{
    const QString input = work->filePath(QStringLiteral("locked.pdf"));
    QVERIFY(writeInvoices(input, true));
    const QPoint number = fixtures::positionOf(input, QStringLiteral("INV-0042"));
    QVERIFY(number.x() > 0);
    const QString position = QStringLiteral("%1,%2").arg(number.x()).arg(number.y());
    const QString out = work->filePath(QStringLiteral("out"));
    QCOMPARE(scindex({ "split", "--at", position, "--name", "{text}", "--output", out, "locked.pdf" }).exitCode, 0);
    QCOMPARE(scindex({ "split", "--at", position, "--name", "{text} open", "--decrypt", "--output", out, "locked.pdf" })
                 .exitCode,
        0);
    // The first and the last invoice stand for the rest.
    for (const char *name : { "INV-0042", "INV-0045" }) {
        QPDF kept;
        kept.processFile(
            QFile::encodeName(out + QStringLiteral("/locked/%1.pdf").arg(QLatin1String(name))).constData());
        // The permissions must match what writeInvoices() set: changing and extracting denied,
        // full printing still allowed. Checking the last one keeps an output that simply forbids
        // everything from passing.
        QVERIFY(kept.isEncrypted());
        QVERIFY(!kept.allowModifyAll());
        QVERIFY(!kept.allowExtractAll());
        QVERIFY(kept.allowPrintHighRes());
        QPDF open;
        open.processFile(
            QFile::encodeName(out + QStringLiteral("/locked/%1 open.pdf").arg(QLatin1String(name))).constData());
        QVERIFY(!open.isEncrypted());
    }
    QCOMPARE(fixtures::labelsOf(out + QStringLiteral("/locked/INV-0042.pdf")), QStringLiteral("1 2"));
}

// Tries one rule under each match mode on a layout where the wanted text moves from page to page,
// and checks which invoices each finds. It ends with regions and positions that find nothing.
void TstCli::rulesThatSurviveRealLayouts()
{
    // Invoice numbers right-aligned at x = 520 pt, so longer ones start further left; the fourth sits
    // 3 px (2.25 pt) lower, as a line with a fallback font does; page 2 continues the first invoice.
    const QList<QByteArray> numbers
        = { "Invoice No: INV-7", "", "Invoice No: INV-2026-0101", "Invoice No: INV-2026-0102", "Invoice No: INV-12" };
    QList<fixtures::RawPage> pages;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        fixtures::RawPage page;
        page.content = fixtures::showText("Page " + QByteArray::number(i + 1), 72, 720);
        // Each character moves the start 6.2 pt to the left: the 17 characters of the first text
        // start at 414.6, the 25 of the third at 365. PDF measures height from the bottom, so
        // 647.75 is lower than 650.
        if (!numbers.at(i).isEmpty())
            page.content += fixtures::showText(numbers.at(i), 520 - 6.2 * numbers.at(i).size(), i == 3 ? 647.75 : 650);
        pages.append(page);
    }
    const QString scan = work->filePath(QStringLiteral("lo.pdf"));
    QVERIFY(fixtures::writeRawPdf(scan, pages));
    Subtext first;
    // Takes the item from the layout of the first page, so the rule gets the same box a user would
    // pick there.
    for (const Subtext &item : fixtures::layoutOf(scan, true).value(0)) {
        if (item.text == QLatin1String("Invoice No: INV-7"))
            first = item;
    }
    // Without a match `first` would have no usable box, and all the options built from it below
    // would be meaningless.
    QVERIFY(first.width > 0);
    const QString at = QStringLiteral("%1,%2").arg(first.left).arg(first.top);
    const QString box = QStringLiteral("%1,%2").arg(first.width).arg(first.height);

    // To the pixel, only the first invoice is found: everything lands in one file.
    const QString exact = work->filePath(QStringLiteral("exact"));
    QCOMPARE(scindex({ "split", "--at", at, "--box", box, "--output", exact, "lo.pdf" }).exitCode, 0);
    // Pages without a match join the document before them, so pages 2 to 5 all follow the first
    // invoice.
    QCOMPARE(fixtures::filesBelow(exact), QStringList({ "lo/1 Invoice No: INV-7 lo 1-5.pdf" }));

    // The same item saved as an area rule with a pattern and a name template finds every invoice.
    QSettings settings(work->filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
    const QString name = QStringLiteral("Invoice");
    settings.setValue(markerKey(name), QStringLiteral("1"));
    settings.setValue(fieldKey(name, "xpos"), QString::number(first.left));
    settings.setValue(fieldKey(name, "ypos"), QString::number(first.top));
    settings.setValue(fieldKey(name, "wid"), QString::number(first.width));
    settings.setValue(fieldKey(name, "hei"), QString::number(first.height));
    settings.setValue(fieldKey(name, "text"), first.text);
    settings.setValue(fieldKey(name, "match"), QStringLiteral("area"));
    // The part in parentheses becomes the text of the document: "Invoice No: INV-7" gives INV-7,
    // and {text} turns that into the file name.
    settings.setValue(fieldKey(name, "pattern"), QStringLiteral("Invoice No: (\\S+)"));
    settings.setValue(fieldKey(name, "name"), QStringLiteral("{text}"));
    // `settings` stays alive to the end of the test, so the values have to be written out here.
    settings.sync();
    const QString area = work->filePath(QStringLiteral("area"));
    const Run run = scindex({ "split", "--rule", name, "--output", area, "--manifest", "m.json", "lo.pdf" });
    QCOMPARE(run.exitCode, 0);
    // Sorted as text, character by character, so INV-12 comes before INV-2026 and INV-7 last.
    const QStringList expected = { "lo/INV-12.pdf", "lo/INV-2026-0101.pdf", "lo/INV-2026-0102.pdf", "lo/INV-7.pdf" };
    QCOMPARE(fixtures::filesBelow(area), expected);
    QCOMPARE(fixtures::labelsOf(area + QStringLiteral("/lo/INV-7.pdf")), QStringLiteral("1 2"));
    // Page 4 carries the text that sits 3 px lower, which the area match has to tolerate.
    QCOMPARE(fixtures::labelsOf(area + QStringLiteral("/lo/INV-2026-0102.pdf")), QStringLiteral("4"));

    // The manifest keeps the item's whole text beside the text the pattern took from it.
    QFile file(work->filePath(QStringLiteral("m.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject input
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("inputs")).toArray().at(0).toObject();
    // Page 2 has no number and is listed as null, which keeps the list in step with the pages.
    QCOMPARE(input.value(QStringLiteral("pageTexts")).toArray(),
        QJsonArray({ "INV-7", QJsonValue(), "INV-2026-0101", "INV-2026-0102", "INV-12" }));
    QCOMPARE(input.value(QStringLiteral("pageItems")).toArray().at(2).toString(),
        QStringLiteral("Invoice No: INV-2026-0101"));

    const Run rules = scindex({ QStringLiteral("rules") });
    // The values that differ from the defaults end the line, with the name template after the
    // pattern.
    QVERIFY2(rules.out.endsWith("\tmatch=area pattern=Invoice No: (\\S+) name={text}\n"), rules.out.constData());

    // The saved rule's fields overridden: anchored at the right edge, within 4 px, every invoice is
    // found without a pattern, the one 3 px lower too; a left anchor finds only the numbers as wide
    // as the first.
    for (const QString &align : { QStringLiteral("right"), QStringLiteral("left") }) {
        // Each alignment gets its own folder, so files of the first run cannot hide a gap in the
        // second.
        const QString near = work->filePath(QStringLiteral("near-") + align);
        // Options on the command line replace the saved area match and its pattern. The outputs
        // are therefore named after the whole text, not after the number alone.
        QCOMPARE(scindex({ "split", "--rule", name, "--match", "near", "--align", align, "--tolerance", "4",
                             "--pattern", "", "--output", near, "lo.pdf" })
                     .exitCode,
            0);
        const QStringList all { "lo/Invoice No: INV-12.pdf", "lo/Invoice No: INV-2026-0101.pdf",
            "lo/Invoice No: INV-2026-0102.pdf", "lo/Invoice No: INV-7.pdf" };
        // With a left anchor even the shortest change is too much: INV-12 is one character longer
        // and starts 6.2 pt, about 8 px, further left, beyond the tolerance of 4. The other pages
        // then join the first invoice.
        QCOMPARE(fixtures::filesBelow(near),
            align == QLatin1String("right") ? all : QStringList { "lo/Invoice No: INV-7.pdf" });
    }
    // Anywhere on the page, by the pattern alone.
    const QString anywhere = work->filePath(QStringLiteral("anywhere"));
    // Neither --rule nor --at is given. The pattern covers only part of the text, and still the
    // files are the same as with the area rule.
    QCOMPARE(scindex({ "split", "--match", "anywhere", "--pattern", "No: (\\S+)", "--name", "{text}", "--output",
                         anywhere, "lo.pdf" })
                 .exitCode,
        0);
    QCOMPARE(fixtures::filesBelow(anywhere), expected);
    // A region off the page is refused before anything starts.
    const Run offPage = scindex({ "split", "--match", "anywhere", "--pattern", "No: (\\S+)", "--within",
        "5000,5000,10,10", "--output", work->filePath(QStringLiteral("off")), "lo.pdf" });
    // The page size must be known to see this, yet it counts as bad usage, as the region can never
    // match.
    QCOMPARE(offPage.exitCode, 2);
    QVERIFY2(offPage.err.startsWith("scindex: --within 5000,5000,10,10 lies outside the page of 'lo.pdf' ("),
        offPage.err.constData());
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("off"))));
    // A region that leaves the numbers out finds nothing.
    const Run outside = scindex({ "split", "--match", "anywhere", "--pattern", "No: (\\S+)", "--within", "0,0,200,200",
        "--output", work->filePath(QStringLiteral("outside")), "lo.pdf" });
    // This region lies on the page, so it is accepted, and finding nothing in it is a failed
    // split: 3 and not 2.
    QCOMPARE(outside.exitCode, 3);

    // A rule that finds no text on any page splits nothing, and says why; asked to, it copies the input.
    const QString none = work->filePath(QStringLiteral("none"));
    const Run unmatched = scindex({ "split", "--at", "1,1", "--output", none, "lo.pdf" });
    QCOMPARE(unmatched.exitCode, 3);
    QVERIFY2(unmatched.err.contains("lo.pdf: no page has text at the rule's position"), unmatched.err.constData());
    // The failed run must not leave a file behind, or the list after the next run would have more
    // than one entry.
    QCOMPARE(fixtures::filesBelow(none), QStringList());
    QCOMPARE(scindex({ "split", "--at", "1,1", "--unmatched", "copy", "--output", none, "lo.pdf" }).exitCode, 0);
    // There is no text to put between the number 1 and the input's name, so blanks stand in its
    // place.
    QCOMPARE(fixtures::filesBelow(none), QStringList { "lo/1   lo 1-5.pdf" });
}

// Checks suggestions from three sides: the JSON of the command against the engine run in this
// process, the options of each candidate against a real dry run, and the text meant for a reader.
void TstCli::suggestsWhatTheSplitDoes()
{
    fixtures::DocumentRun run = fixtures::invoiceRun();
    // Right-aligned keys start at a different place on each document, so a suggestion based on the
    // left edge alone would not fit.
    run.rightAligned = true;
    run.keyX = 540;
    QVERIFY(fixtures::writeDocumentRun(work->filePath(QStringLiteral("run.pdf")), run));
    Run suggestion = scindex({ "suggest", "--json", "run.pdf" });
    QCOMPARE(suggestion.exitCode, 0);
    QCOMPARE(suggestion.err, QByteArray());
    const QJsonArray listed
        = QJsonDocument::fromJson(suggestion.out).object().value(QStringLiteral("candidates")).toArray();
    QVERIFY(!listed.isEmpty());

    // The engine's job, as a window runs it on the same file, lists the same candidates.
    SuggestRequest request;
    // The engine gets the same file and the tools from the same build as the command, so a
    // difference can come only from how the command presents the result.
    request.path = work->filePath(QStringLiteral("run.pdf"));
    request.tools.pagescope = fixtures::toolPath(QStringLiteral("pagescope"));
    request.tools.docsmith = fixtures::toolPath(QStringLiteral("docsmith"));
    SuggestJob job(request);
    // The spy is set up before the job starts, so the signal cannot be missed. wait() runs the
    // event loop and gives up after two minutes.
    QSignalSpy finished(&job, &SuggestJob::finished);
    job.start();
    QVERIFY(finished.wait(120000));
    const QList<suggest::Candidate> candidates = job.outcome().candidates;
    QCOMPARE(listed.size(), candidates.size());
    // The best candidate has to find the documents exactly as the fixture made them, not merely
    // agree with the command.
    QCOMPARE(candidates.first().split.ranges, fixtures::documentRanges(run));

    const QString out = work->filePath(QStringLiteral("out"));
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const suggest::Candidate &candidate = candidates.at(i);
        const QJsonObject shown = listed.at(i).toObject();
        QJsonArray pages;
        for (const int page : candidate.pages)
            pages.append(page);
        // Alignment and tolerance mean nothing when the text may stand anywhere, so the JSON gives
        // null for both.
        const bool anywhere = candidate.match == layout::MatchMode::Anywhere;
        const QStringList arguments = suggest::argumentsOf(candidate);
        // Whole objects are compared, so a key that is added, dropped or renamed in the output
        // fails here and has to be changed in this list too.
        QCOMPARE(shown,
            QJsonObject({ { "left", candidate.box.left() }, { "top", candidate.box.top() },
                { "width", candidate.box.width() }, { "height", candidate.box.height() }, { "page", candidate.page },
                { "text", candidate.text }, { "pages", pages }, { "distinct", candidate.distinct },
                { "documents", candidate.documents }, { "match", layout::matchModeName(candidate.match) },
                { "align", anywhere ? QJsonValue() : QJsonValue(layout::alignName(candidate.align)) },
                { "tolerance", anywhere ? QJsonValue() : QJsonValue(candidate.tolerance) }, { "within", QJsonValue() },
                { "pattern", candidate.pattern.isEmpty() ? QJsonValue() : QJsonValue(candidate.pattern) },
                { "ocr", false }, { "name", "{text}" }, { "barcode", false },
                { "arguments", QJsonArray::fromStringList(arguments) } }));
        QVERIFY(arguments.contains(QStringLiteral("--match")));
        // The candidate leaves the output folder to the caller, which is why the run below can add
        // its own.
        QVERIFY(!arguments.contains(QStringLiteral("--output")));

        // What a user runs with the candidate's options splits as the candidate says.
        {
            // Each candidate is run, not just the first. The dry run sends its manifest to
            // standard output, so nothing is written.
            const Run dry = scindex(QStringList { "split" } + arguments
                + QStringList { "--dry-run", "--manifest", "-", "--output", out, "run.pdf" });
            QCOMPARE(dry.exitCode, 0);
            QStringList ranges;
            for (const QJsonValue &output : QJsonDocument::fromJson(dry.out)
                                                .object()
                                                .value(QStringLiteral("inputs"))
                                                .toArray()
                                                .at(0)
                                                .toObject()
                                                .value(QStringLiteral("outputs"))
                                                .toArray())
                ranges.append(output.toObject().value(QStringLiteral("range")).toString());
            // The ranges come from the split itself, so a candidate whose options miss something
            // it relied on is noticed here.
            QCOMPARE(ranges, candidate.split.ranges);
            QCOMPARE(int(ranges.size()), shown.value(QStringLiteral("documents")).toInt());
            // The first suggestion names each output after its number.
            if (i == 0) {
                // The suggested name template is {text}, and the pattern leaves the number alone,
                // hence INV-7.pdf in the folder of run.pdf.
                const QJsonArray outputs = QJsonDocument::fromJson(dry.out)
                                               .object()
                                               .value(QStringLiteral("inputs"))
                                               .toArray()
                                               .at(0)
                                               .toObject()
                                               .value(QStringLiteral("outputs"))
                                               .toArray();
                QCOMPARE(outputs.at(0).toObject().value(QStringLiteral("path")).toString(),
                    out + QStringLiteral("/run/INV-7.pdf"));
            }
        }
    }

    // For a reader: each candidate with the split options that take it.
    const suggest::Candidate &top = candidates.first();
    suggestion = scindex({ "suggest", "run.pdf" });
    QCOMPARE(suggestion.exitCode, 0);
    const QString text = QString::fromLocal8Bit(suggestion.out);
    // Neighbouring pages are joined to ranges: 1, 3, 4, 7 and 8 read as "1, 3–4, 7–8". These are
    // first pages, so the nine pages form documents of 2, 1, 3, 1 and 2 pages, which gives "1–3
    // pages".
    QVERIFY2(text.startsWith(QStringLiteral("run.pdf: 9 pages read\n\n1. \"Invoice No: INV-7\" on page 1, at %1,%2, "
                                            "box %3,%4\n   found on 5 of 9 pages (1, 3–4, 7–8), 5 distinct texts\n"
                                            "   5 documents of 1–3 pages\n   pattern: Invoice No: (.+)\n")
                                 .arg(top.box.left())
                                 .arg(top.box.top())
                                 .arg(top.box.width())
                                 .arg(top.box.height())),
        qPrintable(text));
    // The line can be pasted into a shell: the pattern and the name template are quoted, as
    // parentheses and blanks would otherwise be taken by the shell. DIR is left for the user to
    // fill in.
    QVERIFY2(text.contains(QStringLiteral("   scindex split --at %1,%2 --box %3,%4 --match near --align right "
                                          "--tolerance 4 --pattern 'Invoice No: (.+)' --name '{text}' --output DIR "
                                          "run.pdf\n")
                               .arg(top.box.left())
                               .arg(top.box.top())
                               .arg(top.box.width())
                               .arg(top.box.height())),
        qPrintable(text));

    // The first pages alone.
    suggestion = scindex({ "suggest", "--pages=4", "--json", "run.pdf" });
    QCOMPARE(suggestion.exitCode, 0);
    const QJsonObject first = QJsonDocument::fromJson(suggestion.out)
                                  .object()
                                  .value(QStringLiteral("candidates"))
                                  .toArray()
                                  .at(0)
                                  .toObject();
    // Of the first pages 1, 3, 4, 7 and 8, three lie within the four pages read, so three
    // documents are found.
    QCOMPARE(first.value(QStringLiteral("pages")).toArray(), QJsonArray({ 1, 3, 4 }));
    QCOMPARE(first.value(QStringLiteral("documents")).toInt(), 3);
}

// Each row gives the start of the reason. The row's name matters as well, since the test picks the
// input to build by it.
void TstCli::noSuggestionSaysWhy_data()
{
    QTest::addColumn<QString>("reason");

    QTest::newRow("a file without text") << "the pages hold no text, and OCR read none from them";
    QTest::newRow("a one-page file") << "the file has only one page: nothing to split";
    QTest::newRow("a file that is one document")
        << "no text item changes from document to document at one place: the pages look like one document";
    // The file cannot be read at all, so the reason names the file and the tool. The rest of the
    // tool's message is left open.
    QTest::newRow("a file that is no PDF") << "in.pdf: docsmith: ";
}

void TstCli::noSuggestionSaysWhy()
{
    QFETCH(QString, reason);
    const QString input = work->filePath(QStringLiteral("in.pdf"));
    // The comparisons below must match the row names letter for letter. A name not listed there
    // falls through to the last branch and gets a four-page document.
    const QByteArray row = QTest::currentDataTag();
    if (row == "a file that is no PDF") {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a PDF\n");
    } else if (row == "a file without text") {
        // What a scan without text recognition holds: pictures, here a filled square per page.
        fixtures::RawPage page;
        // Sets a grey fill and paints a rectangle, without any text operator. Three such pages
        // keep the one-page reason from applying.
        page.content = "0.5 g 100 100 400 600 re f\n";
        QVERIFY(fixtures::writeRawPdf(input, { page, page, page }));
    } else {
        fixtures::DocumentRun run;
        // Both remaining rows use a single document, of one page or of four. With four pages there
        // is something to split, but no second document to tell apart.
        run.documents
            = { { "Invoice No: INV-7", "Baker Street Bakery", row == "a one-page file" ? 1 : 4, "Date: 2026-03-02" } };
        QVERIFY(fixtures::writeDocumentRun(input, run));
    }
    Run run = scindex({ "suggest", "--json", "in.pdf" });
    QCOMPARE(run.exitCode, 3);
    const QString err = QString::fromLocal8Bit(run.err);
    // Exactly one line end means that the reason is one line with nothing before or after it.
    QVERIFY2(err.startsWith(QStringLiteral("scindex: No suggestion: ") + reason) && err.count(QLatin1Char('\n')) == 1,
        qPrintable(err));
    // A file that was read and holds no key still gives scripts an empty list.
    if (row != "a file that is no PDF")
        QCOMPARE(QJsonDocument::fromJson(run.out).object().value(QStringLiteral("candidates")).toArray(), QJsonArray());
    else
        QCOMPARE(run.out, QByteArray());
    // Without --json there is no empty list to print, so standard output has nothing for any of
    // the rows.
    run = scindex({ "suggest", "in.pdf" });
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.out, QByteArray());
}

// Creates a QCoreApplication, which needs no display but gives the event loop that the wait for
// the suggestion job depends on. The generated moc file is included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"

/*
 * Follows a split from drawn input to written output. Most tests build a PDF whose page contents
 * are known, run scindex on it as a separate process, and compare the file names, the pages inside
 * them and the manifest with what that input must give. Pages are told apart afterwards by the
 * codes drawSheet() put on them, which idsOf() reads back through pagescope, or by their labels in
 * the PDFs made of text. The last test runs no tool: it compares the options planned for pagescope
 * directly. Inputs and results lie in a temporary directory that init() makes anew, and the
 * helpers need it to exist.
 */
#include "engine/separators.h"
#include "fixtures.h"
#include "layout/layoutparser.h"
#include "outlinepdf.h"
#include "outputcheck.h"
#include "paperscan.h"
#include "scanpdf.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Stacks split at separator sheets, barcodes, bookmarks and page counts, end to end through
// `scindex split` and the real tools, each output checked page by page against what was drawn.
namespace {

using Run = fixtures::CommandRun;

constexpr double scanDpi = 200;
// Layout pixels are 96 to the inch.
constexpr double layoutPerMm = 96 / 25.4;

// What a sheet of a drawn stack holds. Pages with an id carry it as a small Data Matrix code in their
// lower right corner, so that an output's pages can be told by their codes.
struct Sheet
{
    // Ids start with P, and idsOf() relies on that to tell them from invoice numbers and separator
    // codes.
    QString id;
    // Drawn twice: as a Code 128 at (120, 20) mm, which the barcode rules read, and as printed
    // text.
    QString invoice;
    QString separatorCode;
    enum Noise { None, Holes, Specks, ShowThrough } noise = None;
    // A sheet with this text and no id appears as "-" in idsOf().
    QString onlyText;
};

// The stacks below give a sheet's values in the order id, invoice, separator code, noise, text, so
// { "P04", "INV-1002", {}, Sheet::None, {} } is page P04 with an invoice code. An empty value
// draws nothing, and a sheet with no values at all is bare paper.
QImage drawSheet(const Sheet &sheet, quint32 seed)
{
    QImage image = fixtures::paperSheet(scanDpi, seed);
    if (!sheet.invoice.isEmpty()) {
        fixtures::drawBarcode(image, scanDpi, QStringLiteral("Code128"), sheet.invoice, { 120, 20 }, 0.35);
        fixtures::drawText(image, scanDpi, QStringLiteral("Invoice ") + sheet.invoice, 25, 60, 14);
    }
    if (!sheet.id.isEmpty()) {
        fixtures::drawText(image, scanDpi, QStringLiteral("Terms and conditions apply to every delivery."), 25, 90, 11);
        fixtures::drawBarcode(image, scanDpi, QStringLiteral("DataMatrix"), sheet.id, { 170, 255 }, 0.5);
    }
    if (!sheet.separatorCode.isEmpty())
        fixtures::drawBarcode(image, scanDpi, QStringLiteral("QRCode"), sheet.separatorCode, { 80, 120 }, 0.6);
    if (!sheet.onlyText.isEmpty())
        fixtures::drawText(image, scanDpi, sheet.onlyText, 25, 40, 12);
    // The kinds of noise overlap: Holes gives holes and specks, ShowThrough gives the back side,
    // holes and specks, and Specks gives specks alone.
    if (sheet.noise == Sheet::Holes)
        fixtures::addPunchedHoles(image, scanDpi);
    if (sheet.noise == Sheet::ShowThrough) {
        fixtures::addShowThrough(image, scanDpi);
        fixtures::addPunchedHoles(image, scanDpi);
    }
    if (sheet.noise != Sheet::None)
        fixtures::addSpecks(image, scanDpi, 300, seed);
    return image;
}

// The pages are A4: 595.28 x 841.89 points is 210 x 297 mm, so the drawing positions in
// millimetres, up to (170, 255), fall on the sheet.
bool writeStack(const QString &path, const QList<Sheet> &sheets)
{
    QList<fixtures::ScanPage> pages;
    // A fixed start and one step per sheet: the sheets of a stack get different seeds, and a
    // repeated run gets the same ones.
    quint32 seed = 11;
    for (const Sheet &sheet : sheets)
        pages.append({ drawSheet(sheet, seed++), QSizeF(595.28, 841.89) });
    return fixtures::writeScannedPdf(path, pages, true);
}

} // namespace

class TstSeparators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void invoicesAtBarcodeSeparators_data();
    void invoicesAtBarcodeSeparators();
    void fieldsReadBarcodes();
    void blankSheetsWithScannerNoise();
    void chaptersAtBookmarks_data();
    void chaptersAtBookmarks();
    void outlinesThatCannotSplit_data();
    void outlinesThatCannotSplit();
    void everyNPages();
    void suggestionsIncludeBarcodes();
    void scannedSeparatorSheetsReadByOcr();
    void pagescopeIsAskedOnlyForWhatTheSplitReads_data();
    void pagescopeIsAskedOnlyForWhatTheSplitReads();

private:
    Run scindex(const QStringList &arguments);
    /// The ids of an output's pages, in page order: "P01 P02"; a page without one gives "-".
    QString idsOf(const QString &pdf);
    QJsonObject manifest() const;

    // Holds the inputs, outputs and manifest of the running test. Data rows use the same file
    // names again, so the directory must be a new one for each row.
    std::unique_ptr<QTemporaryDir> work;
};

void TstSeparators::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A failure in initTestCase() keeps the test functions from running, so a missing scindex
    // shows as one failure here and not as one in each test.
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("scindex"))).isExecutable());
}

void TstSeparators::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
}

void TstSeparators::cleanup()
{
    work.reset();
}

Run TstSeparators::scindex(const QStringList &arguments)
{
    return fixtures::runHeadless(fixtures::toolPath(QStringLiteral("scindex")), arguments, work->path());
}

// Has pagescope write a layout file per page into a directory of its own, then takes the id from
// each. Because the directory is new for each call, pages of a longer PDF read earlier cannot be
// counted again.
QString TstSeparators::idsOf(const QString &pdf)
{
    QTemporaryDir read;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
    const fixtures::ToolRun run = fixtures::runTool(QStringLiteral("pagescope"),
        { QStringLiteral("-htmlformat"), QStringLiteral("-barcodes"), pdf, read.filePath(QStringLiteral("p.xml")) },
        120000, environment);
    // This word matches no expected list of ids, so a PDF that pagescope cannot read fails the
    // caller's comparison and says why.
    if (run.exitCode != 0)
        return QStringLiteral("unreadable");
    QStringList ids;
    // The page count is not known beforehand, so the loop ends at the first file that does not
    // open. The number is padded to four digits: page 1 is p_pg_0001.htm and page 12 is
    // p_pg_0012.htm.
    for (int k = 1;; ++k) {
        QFile page(read.filePath(QStringLiteral("p_pg_%1.htm").arg(k, 4, 10, QLatin1Char('0'))));
        if (!page.open(QIODevice::ReadOnly))
            break;
        QString id = QStringLiteral("-");
        for (const Subtext &item : layout::parseLayout(page.readAll())) {
            // Page P01 may also carry the code INV-1001, which the test for P passes over. Printed
            // text starting with P does not count either, as it is no barcode.
            if (item.barcode && item.text.startsWith(QLatin1Char('P')))
                id = item.text;
        }
        ids.append(id);
    }
    return ids.join(QLatin1Char(' '));
}

// A manifest that is missing or cannot be parsed gives an empty object. Lookups in it yield
// defaults, such as 0 for a number, so the comparisons fail without a check of their own.
QJsonObject TstSeparators::manifest() const
{
    QFile file(work->filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TstSeparators::invoicesAtBarcodeSeparators_data()
{
    QTest::addColumn<QStringList>("options");
    // Per output: its file name, then its pages' ids.
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("trigger");

    // Sheets 3 and 5 are the separators. INV-1004 on page 8 starts nothing here, because no
    // separator stands before it: the page stays in the third document, which is named by the code
    // on page 6.
    QTest::newRow("separator sheets left out, named by the invoice's code")
        << QStringList { "--separators", "barcode:^SEPARATOR$" }
        << QStringList { "1 INV-1001 invoices 1-2.pdf", "P01 P02", "2 INV-1002 invoices 4.pdf", "P04",
               "3 INV-1003 invoices 6-8.pdf", "P06 P07 P08" }
        << "separator";
    // The kept sheet opens its document, so the second one now covers pages 3-4 and its first id
    // is "-". Its name still comes from INV-1002, the code on page 4.
    QTest::newRow("separator sheets kept as their documents' first pages")
        << QStringList { "--separators", "barcode:^SEPARATOR$", "--keep-separators" }
        << QStringList { "1 INV-1001 invoices 1-2.pdf", "P01 P02", "2 INV-1002 invoices 3-4.pdf", "- P04",
               "3 INV-1003 invoices 5-8.pdf", "- P06 P07 P08" }
        << "separator";
    // Without separators named, sheets 3 and 5 are ordinary pages lacking an invoice code and stay
    // with the document before them. Page 8 has a code and opens a fourth document.
    QTest::newRow("a new document wherever a page has an invoice code")
        << QStringList { "--method", "2" }
        << QStringList { "1 INV-1001 invoices 1-3.pdf", "P01 P02 -", "2 INV-1002 invoices 4-5.pdf", "P04 -",
               "3 INV-1003 invoices 6-7.pdf", "P06 P07", "4 INV-1004 invoices 8.pdf", "P08" }
        << "barcode";
}

void TstSeparators::invoicesAtBarcodeSeparators()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, outputs);
    QFETCH(QString, trigger);

    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    // One stack serves the three rows. It has a separator with specks and one without, and an
    // invoice that follows another with no separator between, which is where the ways of splitting
    // differ.
    QVERIFY(writeStack(pdf,
        { { "P01", "INV-1001", {}, Sheet::None, {} }, { "P02", {}, {}, Sheet::None, {} },
            { {}, {}, "SEPARATOR", Sheet::Specks, {} }, { "P04", "INV-1002", {}, Sheet::None, {} },
            { {}, {}, "SEPARATOR", Sheet::None, {} }, { "P06", "INV-1003", {}, Sheet::None, {} },
            { "P07", {}, {}, Sheet::None, {} }, { "P08", "INV-1004", {}, Sheet::None, {} } }));
    // The rule a user takes from the code drawn at (120 mm, 20 mm): its area, grown, holds the code.
    const QStringList rule { "--at",
        QStringLiteral("%1,%2").arg(qRound(120 * layoutPerMm)).arg(qRound(20 * layoutPerMm)), "--box",
        QStringLiteral("%1,%2").arg(qRound(40 * layoutPerMm)).arg(qRound(15 * layoutPerMm)), "--match", "area",
        "--tolerance", "20", "--source", "barcode" };
    // In layout pixels the rule comes to --at 454,76 and --box 151,57: 120 mm x 96 / 25.4 is
    // 453.5, rounded to 454.
    const Run run = scindex(QStringList { "split" } + rule + options
        + QStringList { "--output", work->filePath("out"), "--manifest", work->filePath("manifest.json"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());

    const QString folder = work->filePath(QStringLiteral("out/invoices"));
    QStringList names;
    for (qsizetype i = 0; i < outputs.size(); i += 2)
        names.append(outputs.at(i));
    // The whole listing is compared, so an output too many fails as well as one that is missing.
    QCOMPARE(fixtures::filesBelow(folder), names);
    for (qsizetype i = 0; i < outputs.size(); i += 2)
        QCOMPARE(idsOf(folder + QLatin1Char('/') + outputs.at(i)), outputs.at(i + 1));
    const QJsonArray written = manifest().value("inputs").toArray().first().toObject().value("outputs").toArray();
    // The count is checked first, since the loop below would pass without testing anything if the
    // manifest listed no outputs.
    QCOMPARE(written.size(), names.size());
    for (const QJsonValue &output : written)
        QCOMPARE(output.toObject().value("trigger").toString(), trigger);
}

void TstSeparators::fieldsReadBarcodes()
{
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(writeStack(pdf,
        { { "P01", "INV-1001", {}, Sheet::None, {} }, { "P02", {}, {}, Sheet::None, {} },
            { {}, {}, "SEPARATOR", Sheet::Specks, {} }, { "P04", "INV-1002", {}, Sheet::None, {} },
            { "P05", {}, {}, Sheet::None, {} } }));
    // The key is the invoice's Code 128; a field "id" reads the Data Matrix in the lower right corner.
    const QString settingsFile = work->filePath(QStringLiteral("stack.ini"));
    {
        // The block ends the life of settings before scindex starts: QSettings writes its changes
        // out when it is destroyed, and the other process reads them from the file.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("tamsel/Stack"), QStringLiteral("1"));
        // The rule and its field use the same key names under different prefixes, so one lambda
        // writes both. Positions and sizes go from millimetres to whole layout pixels.
        const auto put = [&settings](const QString &prefix, double xMm, double yMm, double wMm, double hMm) {
            settings.setValue(prefix + QStringLiteral("xpos"), QString::number(qRound(xMm * layoutPerMm)));
            settings.setValue(prefix + QStringLiteral("ypos"), QString::number(qRound(yMm * layoutPerMm)));
            settings.setValue(prefix + QStringLiteral("wid"), QString::number(qRound(wMm * layoutPerMm)));
            settings.setValue(prefix + QStringLiteral("hei"), QString::number(qRound(hMm * layoutPerMm)));
            settings.setValue(prefix + QStringLiteral("match"), QStringLiteral("area"));
            settings.setValue(prefix + QStringLiteral("tolerance"), QStringLiteral("20"));
            settings.setValue(prefix + QStringLiteral("source"), QStringLiteral("barcode"));
        };
        put(QStringLiteral("Stack/"), 120, 20, 40, 15);
        settings.setValue(QStringLiteral("Stack/text"), QString());
        settings.setValue(QStringLiteral("Stack/name"), QStringLiteral("{text} {id|none}"));
        // The field has to be listed here; keys under field/id/ without it would count as unknown
        // to the rule.
        settings.setValue(QStringLiteral("Stack/fieldnames"), QStringLiteral("id"));
        // In layout pixels this is a box of 38 x 38 at (643, 964), from 170, 255 and 10 mm.
        put(QStringLiteral("Stack/field/id/"), 170, 255, 10, 10);
    }
    const Run run = scindex({ "split", "--rule", "Stack", "--settings", settingsFile, "--separators",
        "barcode:^SEPARATOR$", "--output", work->filePath("out"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/invoices"));
    // The rule's own name template replaces the numbered names of the other tests: the invoice
    // code, then the id found on the document's first page.
    QCOMPARE(fixtures::filesBelow(folder), (QStringList { "INV-1001 P01.pdf", "INV-1002 P04.pdf" }));
    // P05 has no invoice code and no separator before it, so it stays with P04, and its own id
    // does not reach the name.
    QCOMPARE(idsOf(folder + QStringLiteral("/INV-1002 P04.pdf")), QStringLiteral("P04 P05"));
}

void TstSeparators::blankSheetsWithScannerNoise()
{
    const QString pdf = work->filePath(QStringLiteral("stack.pdf"));
    // A page with nothing but "Notes:" is a document's page, and blank sheets with holes, specks and
    // the back side showing through are separators, one after another too.
    QVERIFY(writeStack(pdf,
        { { "P01", {}, {}, Sheet::None, {} }, { {}, {}, {}, Sheet::ShowThrough, {} },
            { {}, {}, {}, Sheet::None, "Notes:" }, { "P04", {}, {}, Sheet::None, {} },
            { {}, {}, {}, Sheet::Specks, {} }, { {}, {}, {}, Sheet::Holes, {} }, { "P07", {}, {}, Sheet::None, {} } }));
    // Pages 2, 5 and 6 are the blank ones. Pages 5 and 6 follow each other, and the expected files
    // show that no empty document comes out between them.
    Run run = scindex({ "split", "--separators", "blank", "--output", work->filePath("out"), "--manifest",
        work->filePath("manifest.json"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/stack"));
    QCOMPARE(fixtures::filesBelow(folder), (QStringList { "1 stack 1.pdf", "2 stack 3-4.pdf", "3 stack 7.pdf" }));
    QCOMPARE(idsOf(folder + "/1 stack 1.pdf"), QStringLiteral("P01"));
    QCOMPARE(idsOf(folder + "/2 stack 3-4.pdf"), QStringLiteral("- P04"));
    QCOMPARE(idsOf(folder + "/3 stack 7.pdf"), QStringLiteral("P07"));
    const QJsonObject input = manifest().value("inputs").toArray().first().toObject();
    QCOMPARE(input.value("separatorPages").toArray(), (QJsonArray { 2, 5, 6 }));
    // The key has to be present with the value null. A missing key would give an undefined value,
    // which is not equal to null.
    QCOMPARE(manifest().value("rule"), QJsonValue(QJsonValue::Null));

    // A threshold above what the "Notes:" page covers takes it for blank as well; the dry run says so
    // and writes nothing.
    run = scindex({ "split", "--separators", "blank", "--blank-threshold", "0.06", "--dry-run", "--output",
        work->filePath("dry"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // With page 3 blank as well, the second document is page 4 alone, so the lines show pages 1, 4
    // and 7 where the first run had 3-4 in the middle.
    QVERIFY2(run.out.contains("\t1\t\t") && run.out.contains("\t4\t\t") && run.out.contains("\t7\t\t"), run.out);
    QVERIFY(!QFileInfo::exists(work->filePath("dry")));
}

void TstSeparators::chaptersAtBookmarks_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("loop");
    // Per output: its file name, its pages' labels, and its outline joined by "|".
    QTest::addColumn<QStringList>("outputs");

    // An outline entry reads level, page, title, with the page counted within the output: Section
    // 1.2 is on page 3 of the manual and so on page 3 - 2 + 1 = 2 of the file that starts at page
    // 2. "Chapter 2 again" points to the same page as Chapter 2, so it starts no further document
    // but stays in the outline. The first file has no title in its name, as no bookmark reaches
    // page 1.
    const QStringList chapters { "1   manual 1.pdf", "1", "", "2 Chapter 1 manual 2-4.pdf", "2 3 4",
        "1 1 Chapter 1|2 1 Section 1.1|2 2 Section 1.2", "3 Chapter 2 manual 5-8.pdf", "5 6 7 8",
        "1 1 Chapter 2|2 2 Section 2.1|1 1 Chapter 2 again" };
    QTest::newRow("chapters, the pages before the first one on their own")
        << QStringList { "--bookmarks" } << false << chapters;
    // The level is given as 1 here and left out in the row before, yet the outputs are the same,
    // so 1 is what a bare --bookmarks means.
    QTest::newRow("an outline that loops back splits as far as it reads")
        << QStringList { "--bookmarks", "1" } << true << chapters;
    // Chapter 2 on page 5 does not split at this level and stays inside pages 3-5, on page 5 - 3 +
    // 1 = 3. Section 1.2 moves up to level 1, because its parent Chapter 1 points to a page
    // outside this document.
    QTest::newRow("sections") << QStringList { "--bookmarks", "2" } << false
                              << QStringList { "1   manual 1.pdf", "1", "", "2 Section 1.1 manual 2.pdf", "2",
                                     "1 1 Chapter 1|2 1 Section 1.1", "3 Section 1.2 manual 3-5.pdf", "3 4 5",
                                     "1 1 Section 1.2|1 3 Chapter 2|1 3 Chapter 2 again",
                                     "4 Section 2.1 manual 6-8.pdf", "6 7 8", "1 1 Section 2.1" };
}

void TstSeparators::chaptersAtBookmarks()
{
    QFETCH(QStringList, options);
    QFETCH(bool, loop);
    QFETCH(QStringList, outputs);

    const QString pdf = work->filePath(QStringLiteral("manual.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, QStringList(8, QString())));
    // Entries are level, page and title. "Nowhere" has page 0, which the file does not have, and
    // appears in none of the expected outlines.
    QVERIFY(fixtures::addOutline(pdf,
        { { 1, 2, "Chapter 1" }, { 2, 2, "Section 1.1" }, { 2, 3, "Section 1.2" }, { 1, 5, "Chapter 2" },
            { 2, 6, "Section 2.1" }, { 1, 5, "Chapter 2 again" }, { 1, 0, "Nowhere" } },
        loop));
    const Run run = scindex(QStringList { "split" } + options
        + QStringList { "--output", work->filePath("out"), "--manifest", work->filePath("manifest.json"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/manual"));
    QStringList names;
    // The outputs column is flat, three strings to a document, so the names stand at 0, 3, 6 and
    // so on.
    for (qsizetype i = 0; i < outputs.size(); i += 3)
        names.append(outputs.at(i));
    QCOMPARE(fixtures::filesBelow(folder), names);
    for (qsizetype i = 0; i < outputs.size(); i += 3) {
        const QString output = folder + QLatin1Char('/') + outputs.at(i);
        QCOMPARE(fixtures::labelsOf(output), outputs.at(i + 1));
        QCOMPARE(fixtures::outlineOf(output).join(QLatin1Char('|')), outputs.at(i + 2));
    }
    // The pages before the first bookmark carry this trigger too, although no bookmark starts
    // them.
    for (const QJsonValue &output : manifest().value("inputs").toArray().first().toObject().value("outputs").toArray())
        QCOMPARE(output.toObject().value("trigger").toString(), QStringLiteral("bookmark"));
}

void TstSeparators::outlinesThatCannotSplit_data()
{
    // The rows tell two kinds of failure apart: 3 when the option is valid but the file cannot be
    // split that way, 2 when the option's value is wrong whatever the file holds.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("outlined");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("a level deeper than the outline")
        << QStringList { "--bookmarks", "3" } << true << 3 << "the bookmarks go 2 levels deep, not 3";
    QTest::newRow("a file without bookmarks")
        << QStringList { "--bookmarks" } << false << 3 << "the file has no bookmarks that point to its pages";
    QTest::newRow("level 0") << QStringList { "--bookmarks", "0" } << true << 2
                             << "--bookmarks takes an outline level, 1 or more: '0'";
    QTest::newRow("every 0 pages") << QStringList { "--every", "0" } << true << 2
                                   << "--every takes a number of pages, 1 or more: '0'";
}

void TstSeparators::outlinesThatCannotSplit()
{
    QFETCH(QStringList, options);
    QFETCH(bool, outlined);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString pdf = work->filePath(QStringLiteral("manual.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, QStringList(4, QString())));
    // The outline has two levels, so --bookmarks 3 asks for one more than there is. Left out, the
    // file has four pages and no bookmarks.
    if (outlined)
        QVERIFY(fixtures::addOutline(pdf, { { 1, 1, "Chapter 1" }, { 2, 2, "Section 1.1" }, { 1, 3, "Chapter 2" } }));
    const Run run = scindex(QStringList { "split" } + options + QStringList { "--output", work->filePath("out"), pdf });
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    // No page goes anywhere when the file cannot be split.
    QCOMPARE(fixtures::filesBelow(work->filePath("out")), QStringList());
}

void TstSeparators::everyNPages()
{
    const QString pdf = work->filePath(QStringLiteral("forms.pdf"));
    // Seven pages do not divide by three, so the last document has one page. The letters stand on
    // pages 1, 4 and 7, the first pages of the three documents.
    QVERIFY(fixtures::writeTextPerPage(pdf, { "A", "", "", "B", "", "", "C" }));
    Run run = scindex({ "split", "--every", "3", "--output", work->filePath("out"), "--manifest",
        work->filePath("manifest.json"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/forms"));
    QCOMPARE(fixtures::filesBelow(folder), (QStringList { "1 forms 1-3.pdf", "2 forms 4-6.pdf", "3 forms 7.pdf" }));
    QCOMPARE(fixtures::labelsOf(folder + "/1 forms 1-3.pdf"), QStringLiteral("1 2 3"));
    QCOMPARE(fixtures::labelsOf(folder + "/2 forms 4-6.pdf"), QStringLiteral("4 5 6"));
    QCOMPARE(fixtures::labelsOf(folder + "/3 forms 7.pdf"), QStringLiteral("7"));
    QCOMPARE(manifest().value("every").toInt(), 3);

    // With a rule, the text on each document's first page names it.
    const QPoint a = fixtures::positionOf(pdf, QStringLiteral("A"));
    // Makes sure that the letter was found before its position goes into a rule, so a failed
    // lookup shows here and not as a wrongly named file.
    QVERIFY(a.x() > 0);
    run = scindex({ "split", "--every", "3", "--at", QStringLiteral("%1,%2").arg(a.x()).arg(a.y()), "--output",
        work->filePath("named"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The rule's position comes from A on page 1 and must find B and C too, which works because
    // the letters stand at the same place on their pages.
    QCOMPARE(fixtures::filesBelow(work->filePath("named/forms")),
        (QStringList { "1 A forms 1-3.pdf", "2 B forms 4-6.pdf", "3 C forms 7.pdf" }));
}

void TstSeparators::suggestionsIncludeBarcodes()
{
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    // These sheets have no id codes, so the invoice numbers are the only barcodes in the stack.
    // Pages 2 and 5 have none and follow an invoice.
    QVERIFY(writeStack(pdf,
        { { {}, "INV-1001", {}, Sheet::None, {} }, { {}, {}, {}, Sheet::Specks, {} },
            { {}, "INV-1002", {}, Sheet::None, {} }, { {}, "INV-1003", {}, Sheet::None, {} },
            { {}, {}, {}, Sheet::None, {} } }));
    // Without being asked, no code is read: what is proposed is text, read by OCR.
    Run run = scindex({ "suggest", "--json", pdf });
    for (const QJsonValue &candidate : QJsonDocument::fromJson(run.out).object().value("candidates").toArray())
        QCOMPARE(candidate.toObject().value("barcode").toBool(), false);
    run = scindex({ "suggest", "--json", "--barcodes", pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonArray candidates = QJsonDocument::fromJson(run.out).object().value("candidates").toArray();
    // first() needs an array that is not empty, so this check has to come before it.
    QVERIFY(!candidates.isEmpty());
    const QJsonObject best = candidates.first().toObject();
    QCOMPARE(best.value("text").toString(), QStringLiteral("INV-1001"));
    QCOMPARE(best.value("barcode").toBool(), true);
    QCOMPARE(best.value("pages").toArray(), (QJsonArray { 1, 3, 4 }));
    QCOMPARE(best.value("documents").toInt(), 3);

    // Its options split the file as proposed, reading the codes.
    QStringList arguments;
    // The proposal lists its options as separate strings. They are passed on one by one, with no
    // quoting to undo, and so the test runs just what a user would be offered.
    for (const QJsonValue &argument : best.value("arguments").toArray())
        arguments.append(argument.toString());
    QVERIFY2(arguments.join(' ').contains(QStringLiteral("--source barcode")), qPrintable(arguments.join(' ')));
    run = scindex(QStringList { "split" } + arguments + QStringList { "--output", work->filePath("out"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/invoices"));
    // The five pages divide as 1-2, 3 and 4-5, following the codes on pages 1, 3 and 4, which
    // gives the page counts 2, 1 and 2 below.
    QCOMPARE(fixtures::filesBelow(folder), (QStringList { "INV-1001.pdf", "INV-1002.pdf", "INV-1003.pdf" }));
    QCOMPARE(fixtures::pageCountOf(folder + "/INV-1001.pdf"), 2);
    QCOMPARE(fixtures::pageCountOf(folder + "/INV-1002.pdf"), 1);
    QCOMPARE(fixtures::pageCountOf(folder + "/INV-1003.pdf"), 2);
}

void TstSeparators::scannedSeparatorSheetsReadByOcr()
{
    const QString pdf = work->filePath(QStringLiteral("scans.pdf"));
    // The middle sheet reads "NEXT DOCUMENT" while the option says NEXT DOC, so part of the
    // sheet's text is enough for a match.
    QVERIFY(writeStack(pdf,
        { { "P01", {}, {}, Sheet::None, {} }, { {}, {}, {}, Sheet::Specks, "NEXT DOCUMENT" },
            { "P03", {}, {}, Sheet::None, {} } }));
    // A scan has no text layer: without OCR no sheet reads as a separator, and the stack stays whole.
    Run run = scindex({ "split", "--separators", "text:NEXT DOC", "--output", work->filePath("plain"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Finding no separator is no error: the run succeeds and gives one document with the three
    // pages.
    QCOMPARE(fixtures::filesBelow(work->filePath("plain/scans")), QStringList { "1 scans 1-3.pdf" });
    run = scindex(
        { "split", "--separators", "text:NEXT DOC", "--ocr", "auto", "--output", work->filePath("out"), pdf });
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = work->filePath(QStringLiteral("out/scans"));
    QCOMPARE(fixtures::filesBelow(folder), (QStringList { "1 scans 1.pdf", "2 scans 3.pdf" }));
    QCOMPARE(idsOf(folder + "/1 scans 1.pdf"), QStringLiteral("P01"));
    QCOMPARE(idsOf(folder + "/2 scans 3.pdf"), QStringLiteral("P03"));
}

void TstSeparators::pagescopeIsAskedOnlyForWhatTheSplitReads_data()
{
    // Method and separator kind are plain numbers here, turned into their types in the test. From
    // the row names, method 3 splits at separators, 4 at bookmarks and 5 by page count, while
    // kinds 0, 1 and 2 are blank, barcode and text.
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasRule");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("layouts");

    // The rule at (100, 50), 80 x 20, tolerance 6: its area grows by 6 + 24 on every side.
    const QStringList area { "-barcodes", "-barcode-area", "70,20,140,80" };
    QTest::newRow("a text rule reads no codes") << 0 << "text" << 0 << true << QStringList() << true;
    // The kind is 0 here as well, but -blank is not expected: the separator kind has no effect
    // when the method does not split at separators.
    QTest::newRow("a barcode rule reads its area") << 1 << "barcode" << 0 << true << area << true;
    QTest::newRow("blank separators") << 3 << "text" << 0 << false << QStringList { "-blank" } << true;
    // A separator's code may stand anywhere on its sheet, so the area of the rule must not narrow
    // the reading and -barcode-area is left out.
    QTest::newRow("barcode separators read whole pages, a barcode rule too")
        << 3 << "barcode" << 1 << true << QStringList { "-barcodes" } << true;
    QTest::newRow("text separators") << 3 << "text" << 2 << false << QStringList() << true;
    // The page layouts are not read at all for bookmarks, so the barcode rule adds no options
    // either.
    QTest::newRow("bookmarks read no page, whatever the rule") << 4 << "barcode" << 0 << true << QStringList() << false;
    // This row and the next differ in the rule: counting pages needs no layout, but naming
    // documents by a code does.
    QTest::newRow("every N pages without a rule reads no page") << 5 << "text" << 0 << false << QStringList() << false;
    QTest::newRow("every N pages named by a barcode") << 5 << "barcode" << 0 << true << area << true;
}

void TstSeparators::pagescopeIsAskedOnlyForWhatTheSplitReads()
{
    QFETCH(int, method);
    QFETCH(QString, source);
    QFETCH(int, kind);
    QFETCH(bool, hasRule);
    QFETCH(QStringList, options);
    QFETCH(bool, layouts);
    // Position and box are filled in for every row, also those with hasRule false, so those rows
    // show that the flag decides and not the contents of the rule.
    SplitRequest request;
    request.method = methodOfIndex(method);
    request.hasRule = hasRule;
    // The tolerance is not set, so the expected area rests on the default in Rule. Growing by 30
    // on each side gives x 100 - 30 = 70, y 50 - 30 = 20, width 80 + 60 = 140 and height 20 + 60 =
    // 80; another default would change these numbers.
    request.rule.position = QPoint(100, 50);
    request.rule.box = QSize(80, 20);
    request.rule.source = source;
    request.breaks.separators = SeparatorKind(kind);
    QCOMPARE(pagescopeScanOptions(request), options);
    QCOMPARE(readsLayouts(request), layouts);
}

// QTEST_MAIN and not the guiless form, since drawing text into a QImage needs the fonts of a
// QGuiApplication.
QTEST_MAIN(TstSeparators)
#include "tst_separators.moc"

/*
 * Pins down how output paths are built from a number, a text, a base name and page ranges, first
 * by the fixed pattern and then by templates with placeholders. Most checks come in pairs: a _data
 * slot fills a table of rows, and Qt Test calls the slot of the same name once per row, where
 * QFETCH reads the columns by name and type. Expected paths are written out, so a changed blank or
 * dash fails a row. Two tests have no table, because they call one JobOutputPaths several times
 * and each result depends on the claims before it.
 */
#include "engine/fields.h"
#include "engine/outputname.h"

#include <QDir>
#include <QTest>

class TstOutputName : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots in the order declared and takes a name ending in _data as the
    // table of its partner, so the two must be renamed together.
    void names_data();
    void names();
    void longNames_data();
    void longNames();
    void claimedPathsGetANumber();
    void baseNames_data();
    void baseNames();
    void templates_data();
    void templates();
    void fieldPaths_data();
    void fieldPaths();
    void badTemplates_data();
    void badTemplates();
    void foldersAreClaimedCaseFolded();
};

// The method column is a zero-based index for methodOfIndex, while the row names count from one:
// "method 3" is index 2.
void TstOutputName::names_data()
{
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("path");

    QTest::newRow("method 1 names the range") << "invoices" << 1 << "North"
                                              << "1-2" << 0 << "/out/invoices/1 North invoices 1-2.pdf";
    QTest::newRow("a slash in the text becomes a dash") << "invoices" << 2 << "Bolt/Nut"
                                                        << "3" << 0 << "/out/invoices/2 Bolt-Nut invoices 3.pdf";
    QTest::newRow("method 2 names the range") << "a" << 12 << "X"
                                              << "7-9" << 1 << "/out/a/12 X a 7-9.pdf";
    QTest::newRow("method 3 leaves the ranges out") << "invoices" << 1 << "North"
                                                    << "1-2 5" << 2 << "/out/invoices/1 North invoices.pdf";
    // A text of one blank stands between the two separating blanks, hence three in a row. The
    // empty text in the next row leaves just the two separators.
    QTest::newRow("the no-text marker gives three blanks in a row") << "b" << 1 << " "
                                                                    << "1-3" << 0 << "/out/b/1   b 1-3.pdf";
    QTest::newRow("an empty text gives two blanks") << "b" << 1 << ""
                                                    << "1" << 0 << "/out/b/1  b 1.pdf";
    QTest::newRow("control characters become dashes") << "c" << 1 << QStringLiteral("Tab\tNew\nline\r\x01\x7f\u0085end")
                                                      << "1" << 0 << "/out/c/1 Tab-New-line----end c 1.pdf";
    QTest::newRow("other characters stay as they are") << "d" << 1 << QStringLiteral("a\\b:c*?\"<>|. é 😀 ..") << "1"
                                                       << 0 << QStringLiteral("/out/d/1 a\\b:c*?\"<>|. é 😀 .. d 1.pdf");
}

void TstOutputName::names()
{
    QFETCH(QString, baseName);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, range);
    QFETCH(int, method);
    QFETCH(QString, path);

    QCOMPARE(outputFilePath(QStringLiteral("/out"), baseName, number, text, range, methodOfIndex(method)), path);
    // The copy number goes in front of the extension: chopped(4) takes ".pdf" off the expected
    // path, so "1 North invoices 1-2.pdf" becomes "1 North invoices 1-2 (2).pdf".
    QCOMPARE(outputFilePath(QStringLiteral("/out"), baseName, number, text, range, methodOfIndex(method), 2),
        path.chopped(4) + QStringLiteral(" (2).pdf"));
}

// The limit counts UTF-8 bytes while QString counts UTF-16 units, so the rows use characters of
// different widths to tell the two apart. The text is shortened first; the base name is cut when
// even an empty text leaves the name too long.
void TstOutputName::longNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedBase");

    // "1 " + text + " " + base + " 1-2.pdf": with base "inv" the text has 255 - 14 = 241 bytes.
    const QString ascii241 = QString(241, QLatin1Char('x'));
    QTest::newRow("a name of exactly 255 bytes stays") << ascii241 << "inv" << ascii241 << "inv";
    QTest::newRow("one byte more cuts one letter") << ascii241 + "y"
                                                   << "inv" << ascii241 << "inv";
    // 120 two-byte letters are 240 bytes: the 121st does not fit whole.
    const QString umlauts = QString(130, QChar(0xE4));
    // Using the 241st byte would take half a letter, so this name ends at 254 bytes.
    QTest::newRow("a two-byte letter is not cut in half") << umlauts << "inv" << QString(120, QChar(0xE4)) << "inv";
    // An emoji is a surrogate pair of four bytes: 60 of them are 240 bytes.
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QStringLiteral("😀");
    // left() counts UTF-16 units: 60 emoji of two units each make 120.
    QTest::newRow("a surrogate pair stays whole") << emoji << "inv" << emoji.left(120) << "inv";
    // "e" + combining acute is one character of three bytes: 80 of them are 240 bytes.
    const QString combining = QStringLiteral("e\u0301").repeated(90);
    // 80 accented letters of two units each make 160. A bare "e" would still fit into the 241st
    // byte, so the byte limit alone does not stop the cut between letter and accent.
    QTest::newRow("an accent stays with its letter") << combining << "inv" << combining.left(160) << "inv";
    const QString longBase = QString(251, QLatin1Char('b'));
    // The fixed parts "1 ", " " and " 1-2.pdf" take 11 bytes, so a base of 251 makes 262 even
    // without a text. The text goes entirely and the base is cut to 255 - 11 = 244.
    QTest::newRow("a base name too long for any text shortens too")
        << "Text" << longBase << QString() << QString(244, QLatin1Char('b'));
}

void TstOutputName::longNames()
{
    QFETCH(QString, text);
    QFETCH(QString, baseName);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedBase);

    const QString path
        = outputFilePath(QStringLiteral("/out"), baseName, 1, text, QStringLiteral("1-2"), SplitMethod::TextChanges);
    // The limit holds for a single path component, so the folders are taken off before measuring.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QCOMPARE(name, QStringLiteral("1 ") + expectedText + QLatin1Char(' ') + expectedBase + QStringLiteral(" 1-2.pdf"));
    QVERIFY(name.toUtf8().size() <= maxFileNameBytes);
    // The subfolder keeps the full base name: it is a name the file system took already.
    QCOMPARE(path.left(path.lastIndexOf(QLatin1Char('/'))), QStringLiteral("/out/") + baseName);
}

// The claims build on each other: paths remembers what it handed out, and a clash gets the next
// free number. Moving or dropping a claim changes the numbers expected further down.
void TstOutputName::claimedPathsGetANumber()
{
    JobOutputPaths paths;
    // Captured by reference so that the claims add up in one object. Number, range and method are
    // fixed, which leaves text and base name to make the difference.
    const auto claim = [&paths](const QString &text, const QString &baseName = QStringLiteral("a")) {
        return paths.claim(QStringLiteral("/out"), baseName, 1, text, QStringLiteral("1-2"), SplitMethod::TextChanges);
    };
    QCOMPARE(claim(QStringLiteral("A")), QStringLiteral("/out/a/1 A a 1-2.pdf"));
    QCOMPARE(claim(QStringLiteral("A")), QStringLiteral("/out/a/1 A a 1-2 (2).pdf"));
    QCOMPARE(claim(QStringLiteral("A")), QStringLiteral("/out/a/1 A a 1-2 (3).pdf"));
    QCOMPARE(claim(QStringLiteral("B")), QStringLiteral("/out/a/1 B a 1-2.pdf"));
    // "A/B" and "A-B" come out alike once the slash is replaced.
    QCOMPARE(claim(QStringLiteral("A-B")), QStringLiteral("/out/a/1 A-B a 1-2.pdf"));
    QCOMPARE(claim(QStringLiteral("A/B")), QStringLiteral("/out/a/1 A-B a 1-2 (2).pdf"));
    // Case is ignored when looking for a clash, so "b" meets the "B" claimed above, yet the path
    // returned keeps its own spelling. On a file system that ignores case the two would be one
    // file.
    QCOMPARE(claim(QStringLiteral("b")), QStringLiteral("/out/a/1 b a 1-2 (2).pdf"));
    // Folder and base name are compared without case as well. The plain name went to "B" and (2)
    // to "b", so this one is (3).
    QCOMPARE(claim(QStringLiteral("B"), QStringLiteral("A")), QStringLiteral("/out/A/1 B A 1-2 (3).pdf"));

    // A text that just fits is shortened further to make room for the copy number.
    const QString fits = QString(243, QLatin1Char('x'));
    // With base "a" the fixed parts "1 ", " a" and " 1-2.pdf" take 12 bytes, and 243 + 12 = 255.
    QCOMPARE(claim(fits), QStringLiteral("/out/a/1 ") + fits + QStringLiteral(" a 1-2.pdf"));
    // The suffix " (2)" takes four bytes, so 243 letters become 239.
    QCOMPARE(
        claim(fits), QStringLiteral("/out/a/1 ") + QString(239, QLatin1Char('x')) + QStringLiteral(" a 1-2 (2).pdf"));
    // Uses up the one-digit numbers. The next suffix, " (10)", is five bytes long and costs one
    // more letter.
    for (int copy = 3; copy <= 9; ++copy)
        claim(fits);
    QCOMPARE(
        claim(fits), QStringLiteral("/out/a/1 ") + QString(238, QLatin1Char('x')) + QStringLiteral(" a 1-2 (10).pdf"));

    // Once cleared, the same claim gets its plain name back.
    paths.clear();
    QCOMPARE(claim(QStringLiteral("A")), QStringLiteral("/out/a/1 A a 1-2.pdf"));
}

// The extension goes first, then leading dots are skipped, and the rest is cut at its first dot:
// "..a.b.PDF" gives "a". An empty remainder becomes "unnamed".
void TstOutputName::baseNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::newRow("everything from the first dot goes") << "/in/minutes.final.pdf"
                                                        << "minutes";
    QTest::newRow("a plain name") << "/in/invoices.pdf"
                                  << "invoices";
    QTest::newRow("a hidden file keeps its name") << "/in/.hidden.pdf"
                                                  << "hidden";
    QTest::newRow("leading dots and a second dot") << "/in/..a.b.PDF"
                                                   << "a";
    QTest::newRow("a line break and a tab in the name become dashes") << QStringLiteral("/in/a\n1\tb.pdf") << "a-1-b";
    QTest::newRow("control characters of a hidden name become dashes") << QStringLiteral("/in/.x\ry.pdf") << "x-y";
    // The single dot belongs to the extension here. Skipping it as for a hidden file would give
    // "pdf" as the base name.
    QTest::newRow("nothing but the extension") << "/in/.pdf"
                                               << "unnamed";
    QTest::newRow("nothing but dots") << "/in/..."
                                      << "unnamed";
}

void TstOutputName::baseNames()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    QCOMPARE(outputBaseName(input), base);
}

// The number 7 and the base name "lo" come from templates(). The templates here name just the
// file, and the base name still forms the subfolder.
void TstOutputName::templates_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("path");

    QTest::newRow("the text alone") << "{text}"
                                    << "INV-2026-0101"
                                    << "1-2" << false << "/out/lo/INV-2026-0101.pdf";
    // The range "1-2 5" starts at 1 and ends at 5, which gives {first} and {last}; {pages} counts
    // pages 1, 2 and 5 as three.
    QTest::newRow("every placeholder") << "{n} {text} {base} {range} {first} {last} {pages}"
                                       << "A"
                                       << "1-2 5" << false << "/out/lo/7 A lo 1-2 5 1 5 3.pdf";
    // The 3 is a width, filled with zeros from the left: 7 becomes 007.
    QTest::newRow("zero padding") << "{n:3}-{text}"
                                  << "A"
                                  << "4" << false << "/out/lo/007-A.pdf";
    QTest::newRow("a slash always becomes a dash") << "{text}"
                                                   << "Bolt/Nut"
                                                   << "1" << false << "/out/lo/Bolt-Nut.pdf";
    QTest::newRow("a colon stays without safe names") << "{text}"
                                                      << "No: 7"
                                                      << "1" << false << "/out/lo/No: 7.pdf";
    // Each refused character becomes a dash of its own. The dot and the blank at the end count
    // too, as Windows does not keep them at the end of a name; they make the last two dashes.
    QTest::newRow("safe names lose what Windows refuses")
        << "{text}" << QStringLiteral("a\\b:c*d?e\"f<g>h|i. ") << "1" << true << "/out/lo/a-b-c-d-e-f-g-h-i--.pdf";
    // These characters are removed, not replaced by a dash. U+202E shows what follows from right
    // to left, so "fdp.exe" would be displayed as "exe.pdf".
    QTest::newRow("safe names lose bidirectional controls and other format characters")
        << "{text}" << QStringLiteral("invoice\u202Efdp.exe\u200B\u2066x\u00AD") << "1" << true
        << "/out/lo/invoicefdp.exex.pdf";
    QTest::newRow("format characters stay without safe names")
        << "{text}" << QStringLiteral("a\u202Eb") << "1" << false << QStringLiteral("/out/lo/a\u202Eb.pdf");
    QTest::newRow("a name of nothing but blanks is the number")
        << "{text}" << noTextMarker << "1" << false << "/out/lo/7.pdf";
}

void TstOutputName::templates()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QString, text);
    QFETCH(QString, range);
    QFETCH(bool, safe);
    QFETCH(QString, path);
    // An empty string means no problem, so a mistyped template in a row fails here before a path
    // is built.
    QCOMPARE(nameTemplateProblem(nameTemplate), QString());
    QCOMPARE(
        templatedFilePath(QStringLiteral("/out"), nameTemplate, { 7, text, QStringLiteral("lo"), range, {}, {} }, safe),
        path);
    // The default templates give the names outputs have always had.
    for (SplitMethod method : { SplitMethod::TextChanges, SplitMethod::GroupedTextChanges })
        QCOMPARE(templatedFilePath(QStringLiteral("/out"), defaultNameTemplate(method),
                     { 7, text, QStringLiteral("lo"), range, {}, {} }, false),
            outputFilePath(QStringLiteral("/out"), QStringLiteral("lo"), 7, text, range, method));
    // These checks do not depend on the row. A misspelt name, a width of zero and an unclosed
    // brace are each reported with the placeholder as typed, instead of landing in the file name
    // as plain text.
    QCOMPARE(nameTemplateProblem(QStringLiteral("{n} {txet}")), QStringLiteral("unknown placeholder {txet}"));
    QCOMPARE(nameTemplateProblem(QStringLiteral("{n:0}")), QStringLiteral("unknown placeholder {n:0}"));
    QCOMPARE(nameTemplateProblem(QStringLiteral("{text")), QStringLiteral("unknown placeholder {text"));
}

// Fields "customer", "date" (a date in dd.mm.yyyy) and "no"; `customer` may be given as null
// for a customer not found.
void TstOutputName::fieldPaths_data()
{
    QTest::addColumn<QString>("folderTemplate");
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("path");

    // An empty folder template falls back to the base name "lo". The slashes of the name template
    // then open folders below it.
    QTest::newRow("three fields name folders and file") << ""
                                                        << "{customer}/{date:yyyy-MM}/{no}"
                                                        << "ACME" << false << "lo/ACME/2026-03/INV-0042.pdf";
    QTest::newRow("the folder template replaces the input's subfolder")
        << "{customer}"
        << "{date:yyyy-MM} {customer} {no}"
        << "ACME" << false << "ACME/2026-03 ACME INV-0042.pdf";
    // The single d drops the leading zero that dd keeps: 7 against 07.
    QTest::newRow("a month name in English and the day") << "{date:yyyy}"
                                                         << "{date:d MMMM}, {date:dd.MM.yy}"
                                                         << "ACME" << false << "2026/7 March, 07.03.26.pdf";
    // The blank before {customer} belongs to the template and stays, hence "INV-0042 .pdf".
    QTest::newRow("a customer not found reads as empty")
        << ""
        << "{no} {customer}" << QString() << false << "lo/INV-0042 .pdf";
    QTest::newRow("a default stands for a customer not found")
        << "{customer|unknown}"
        << "{no}" << QString() << false << "unknown/INV-0042.pdf";
    QTest::newRow("a default stands for a customer of blanks")
        << "{customer|unknown}"
        << "{no}" << QStringLiteral(" ") << false << "unknown/INV-0042.pdf";
    QTest::newRow("a folder of nothing is unnamed") << "{customer}"
                                                    << "{no}" << QString() << false << "unnamed/INV-0042.pdf";
    // With its slash replaced the value stays one folder with an ordinary name, where "../x" would
    // lead out of the output folder.
    QTest::newRow("a slash in a value is a character") << "{customer}"
                                                       << "{no}"
                                                       << "../x" << false << "..-x/INV-0042.pdf";
    // The value ".." has no slash to replace, so a folder of dots alone needs its own rule: it
    // becomes "unnamed" at each level.
    QTest::newRow("only dots name no folder above") << "{customer}/{customer}"
                                                    << "{no}"
                                                    << ".." << false << "unnamed/unnamed/INV-0042.pdf";
    QTest::newRow("one dot names no folder either") << ""
                                                    << "{customer}/{no}"
                                                    << " . " << false << "lo/unnamed/INV-0042.pdf";
    QTest::newRow("a control character becomes a dash")
        << "{customer}"
        << "{no}" << QStringLiteral("A\nB") << false << "A-B/INV-0042.pdf";
    QTest::newRow("safe names make folders safe too") << "{customer}"
                                                      << "{no}"
                                                      << "A:B." << true << "A-B-/INV-0042.pdf";
    // The slash inside the braces does not split the template into folders. It belongs to the
    // default and turns into a dash, as one in a value does.
    QTest::newRow("a slash of the template in a default is a character")
        << "{customer|a/b}"
        << "{no}" << QString() << false << "a-b/INV-0042.pdf";
    // The trailing slash leaves nothing for the file name, so the number 7 steps in, where an
    // empty folder would become "unnamed".
    QTest::newRow("an empty last part is the number") << ""
                                                      << "{customer}/"
                                                      << "ACME" << false << "lo/ACME/7.pdf";
}

void TstOutputName::fieldPaths()
{
    QFETCH(QString, folderTemplate);
    QFETCH(QString, nameTemplate);
    QFETCH(QString, customer);
    QFETCH(bool, safe);
    QFETCH(QString, path);
    const QStringList fieldNames { "customer", "date", "no" };
    QCOMPARE(nameTemplateProblem(folderTemplate, fieldNames), QString());
    QCOMPARE(nameTemplateProblem(nameTemplate, fieldNames), QString());
    NameFields fields { 7, QStringLiteral("K"), QStringLiteral("lo"), QStringLiteral("1-2"), {}, {} };
    QList<RuleField> ruleFields;
    for (const QString &name : fieldNames) {
        RuleField field;
        field.name = name;
        ruleFields.append(field);
    }
    // The date still carries its label: {date:yyyy-MM} has to find 07.03.2026 behind "Date: " and
    // read the day first to give 2026-03.
    setFieldValues(fields, ruleFields,
        { { "customer", customer }, { "date", QStringLiteral("Date: 07.03.2026") }, { "no", "INV-0042" } });
    // The result lacks the output folder, so "/out/" can be put in front below. cleanPath resolves
    // "..", "." and doubled slashes, so a path with one of these comes back changed and fails the
    // comparison.
    const QString relative = templatedRelativePath(folderTemplate, nameTemplate, fields, safe);
    QCOMPARE(relative, path);
    // Nothing a value holds leads out of the output folder.
    QCOMPARE(QDir::cleanPath(QStringLiteral("/out/") + relative), QStringLiteral("/out/") + relative);
}

void TstOutputName::badTemplates_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a field the rule lacks") << "{customer}/{total}"
                                            << "unknown placeholder (fields: customer, date) in {total}";
    QTest::newRow("a field without fields") << "{customer}"
                                            << "unknown placeholder {customer}";
    // Case matters in a format: MM is accepted, while hh and mm are not.
    QTest::newRow("a time is no date format") << "{date:hh-mm}"
                                              << "not a date format: use yyyy, yy, MMMM, MMM, MM, M, dd, d and - . _ "
                                                 "or blanks in {date:hh-mm}";
    QTest::newRow("a slash in a date format") << "{date:yyyy/MM}"
                                              << "not a date format: use yyyy, yy, MMMM, MMM, MM, M, dd, d and - . _ "
                                                 "or blanks in {date:yyyy/MM}";
    // Separators may stand beside date parts, but on their own they would give the same name for
    // every date.
    QTest::newRow("separators only") << "{date:--}"
                                     << "not a date format: use yyyy, yy, MMMM, MMM, MM, M, dd, d and - . _ or "
                                        "blanks in {date:--}";
    QTest::newRow("a format of the text") << "{text:yyyy}"
                                          << "only {n} and fields take a format in {text:yyyy}";
    QTest::newRow("a default of the number") << "{n|1}"
                                             << "only {text} and fields take a default in {n|1}";
}

void TstOutputName::badTemplates()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QString, problem);
    QStringList fieldNames;
    // The field list follows from the expected message: the row whose problem contains
    // "placeholder {customer}" is checked without fields, the others with customer and date. A new
    // row meant to run without fields must contain that phrase too.
    if (!problem.contains(QLatin1String("placeholder {customer}")))
        fieldNames = QStringList { "customer", "date" };
    QCOMPARE(nameTemplateProblem(nameTemplate, fieldNames), problem);
}

// The first spelling of a folder wins, level by level, so that "ACME" and "acme" do not become two
// folders on one system and one on another.
void TstOutputName::foldersAreClaimedCaseFolded()
{
    JobOutputPaths paths;
    QCOMPARE(paths.folderSpelling(QStringLiteral("ACME/2026")), QStringLiteral("ACME/2026"));
    // "acme" takes over the spelling "ACME" seen first, while 2027 is new below it and stays as
    // given.
    QCOMPARE(paths.folderSpelling(QStringLiteral("acme/2027")), QStringLiteral("ACME/2027"));
    QCOMPARE(paths.folderSpelling(QStringLiteral("Acme/2027/Q1")), QStringLiteral("ACME/2027/Q1"));
    QCOMPARE(paths.folderSpelling(QStringLiteral("Other")), QStringLiteral("Other"));
    paths.clear();
    QCOMPARE(paths.folderSpelling(QStringLiteral("acme")), QStringLiteral("acme"));
}

QTEST_APPLESS_MAIN(TstOutputName)
#include "tst_outputname.moc"

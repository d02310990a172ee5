#include "documentrun.h"
#include "engine/candidates.h"
#include "engine/suggestjob.h"
#include "fixtures.h"
#include "outputcheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

// Pages of items as a layout gives them, for the searches that need no PDF: per page its items.
using Pages = QList<QList<Subtext>>;

// Test data columns hold their values by meta-type, so addColumn() and QFETCH need these types
// declared. The macro specialises a Qt template and therefore has to stay in the global namespace,
// outside the anonymous one below.
Q_DECLARE_METATYPE(QList<suggest::Occurrence>)
Q_DECLARE_METATYPE(Pages)
Q_DECLARE_METATYPE(fixtures::DocumentRun)

namespace {

// Milliseconds a test waits for a job's finished signal. It must stay below the 200.5 s limit that
// hangingToolIsStoppedByTheRealPageCount() starts from, or that test could pass without the limit
// being lowered.
const int jobTimeout = 120000;

// Coordinates are pixels from the top left corner of the page. The default height of 16 suits the
// body text; dense grids and larger headers pass their own.
Subtext item(int left, int top, int width, const QString &text, int height = 16)
{
    Subtext subtext;
    subtext.left = left;
    subtext.top = top;
    subtext.width = width;
    subtext.height = height;
    subtext.text = text;
    return subtext;
}

// Documents of `lengths` pages: a header on every page, a key "Invoice No: N-k" on each first page,
// a page number at the bottom, and body lines that differ on every page.
Pages invoicePages(const QList<int> &lengths, int itemsPerPage = 0)
{
    // For lengths { 2, 1 } this gives three pages: page 1 with key N-1000, page 2 without a key,
    // and page 3 with N-1007. The header has the same text and place on all of them, so it cannot
    // mark a border.
    Pages pages;
    for (qsizetype d = 0; d < lengths.size(); ++d) {
        for (int k = 1; k <= lengths.at(d); ++k) {
            QList<Subtext> page { item(96, 40, 220, QStringLiteral("ACME Supplies Ltd")) };
            if (k == 1)
                page.append(item(450, 98, 180, QStringLiteral("Invoice No: N-%1").arg(1000 + 7 * d)));
            // The page is appended to `pages` last, so pages.size() is its zero-based index here.
            // It keeps growing across documents, which keeps the body lines different even between
            // pages at the same position in their documents.
            for (int line = 0; line < 8; ++line)
                page.append(item(96, 300 + 20 * line, 500,
                    QStringLiteral("Line %1 of page %2 says something else than the others do")
                        .arg(line)
                        .arg(pages.size())));
            // Dense pages: small words in a grid below the body, each at its own place.
            for (int i = 0; i < itemsPerPage; ++i)
                page.append(item(20 + (i % 200) * 4, 500 + (i / 200) * 5, 3, QString::number(i), 4));
            // The count starts again at 1 in each document, so this item changes from page to page
            // inside a document and must not be taken for a key.
            page.append(item(380, 1060, 90, QStringLiteral("Page %1 of %2").arg(k).arg(lengths.at(d))));
            pages.append(page);
        }
    }
    return pages;
}

// Turns document lengths into one-based page ranges in the form the split gives them: { 2, 1, 3, 1
// } becomes "1-2", "3", "4-6", "7". A single page is written without a dash, and a length of 0
// would give a reversed range.
QStringList rangesOf(const QList<int> &lengths)
{
    QStringList ranges;
    int first = 1;
    for (const int length : lengths) {
        ranges.append(
            length == 1 ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(first + length - 1));
        first += length;
    }
    return ranges;
}

// The split a rule gives over `pages`, computed as the split computes it.
QStringList splitBy(const Pages &pages, const layout::TextRule &rule)
{
    // One text per page in page order, because the ranges are counted from the position in this
    // list. A page must add its text even when the rule finds nothing on it, or all later ranges
    // would shift.
    QStringList texts;
    for (const QList<Subtext> &page : pages)
        texts.append(layout::pageText(page, rule).text);
    return buildRanges(texts, SplitMethod::TextChanges).ranges;
}

// The rule a user makes of a candidate by hand: its match mode, box, alignment, tolerance, region
// and pattern.
layout::TextRule ruleByHand(const suggest::Candidate &candidate)
{
    // Built field by field from what the candidate shows, so that the tests prove these values
    // alone are enough to repeat its split. A new field that affects matching has to be copied
    // here too.
    layout::TextRule rule;
    rule.position = candidate.box.topLeft();
    rule.box = candidate.box.size();
    rule.match = candidate.match;
    rule.align = candidate.align;
    rule.tolerance = candidate.tolerance;
    rule.within = candidate.within;
    rule.pattern = QRegularExpression(candidate.pattern, QRegularExpression::UseUnicodePropertiesOption);
    return rule;
}

// True when the candidate's first page holds what it stands for: an item with exactly its box and
// text, or for anywhere matching a line with its box whose text its pattern reads as its text.
bool hasItem(const Pages &pages, const suggest::Candidate &candidate)
{
    // Candidate pages count from 1, the list from 0. Boxes are compared exactly, without the
    // rule's tolerance: the candidate has to be a real item and not merely lie near one.
    const QList<Subtext> &items = pages.at(candidate.page - 1);
    if (candidate.match == layout::MatchMode::Anywhere) {
        const QRegularExpression pattern(candidate.pattern, QRegularExpression::UseUnicodePropertiesOption);
        const QList<layout::Line> lines = layout::readingLines(items);
        return std::any_of(lines.begin(), lines.end(), [&](const layout::Line &line) {
            return line.box == candidate.box && layout::patternText(pattern, line.text) == candidate.text;
        });
    }
    return std::any_of(items.begin(), items.end(), [&](const Subtext &found) {
        return QRect(found.left, found.top, found.width, found.height) == candidate.box && found.text == candidate.text;
    });
}

// A request with the real tools. Everything else keeps its default, and tests then change the page
// limit, the number of candidates, the timeouts or a tool's path as they need.
SuggestRequest requestFor(const QString &path)
{
    SuggestRequest request;
    request.path = path;
    request.tools.pagescope = fixtures::toolPath(QStringLiteral("pagescope"));
    request.tools.docsmith = fixtures::toolPath(QStringLiteral("docsmith"));
    return request;
}

// Runs `job` to its end and returns its outcome; an outcome with "timed out" when it did not end.
SuggestOutcome runToEnd(SuggestJob &job)
{
    // The spy has to be connected before start(), and wait() counts only signals that arrive while
    // it runs. The job must therefore emit finished from the event loop, even for a failure it
    // notices at once; emitted inside start(), it would end here as "timed out".
    QSignalSpy finished(&job, &SuggestJob::finished);
    job.start();
    if (!finished.wait(jobTimeout)) {
        SuggestOutcome outcome;
        outcome.reason = QStringLiteral("timed out");
        return outcome;
    }
    return finished.first().first().value<SuggestOutcome>();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a function once for
// each row of its `_data` partner. init() and cleanup() surround each of those calls, so no row
// sees the files of another.
class TstSuggest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void labelsAndPatterns_data();
    void labelsAndPatterns();
    void pageCounters_data();
    void pageCounters();
    void findsTheKeyInMadeUpRuns_data();
    void findsTheKeyInMadeUpRuns();
    void candidatesAreItemsOnTheirFirstPage_data();
    void candidatesAreItemsOnTheirFirstPage();
    void keysAmongTables_data();
    void keysAmongTables();
    void cellsLabelsAndShapes();
    void noSuggestionSaysWhy_data();
    void noSuggestionSaysWhy();
    void denseAndSlicedSearchesFindTheSame();
    void jobReadsOnlyTheFirstPages();
    void jobIsTheSameHoweverTheToolsTakeTheirTime_data();
    void jobIsTheSameHoweverTheToolsTakeTheirTime();
    void jobFailuresCarryTheirReason_data();
    void jobFailuresCarryTheirReason();
    void stopEndsTheJob();
    void hangingToolIsStoppedByTheRealPageCount();

private:
    // The folder of the current row, valid from init() to cleanup(). Destroying it removes the
    // folder with all that was written there, so jobs using its files are local to the test
    // function and are gone before cleanup() runs.
    std::unique_ptr<QTemporaryDir> work;
};

void TstSuggest::initTestCase()
{
    // Sends QStandardPaths to test locations, so that a run does not touch the user's own settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
    // When a check in initTestCase() fails, Qt Test runs none of the test functions. A tool that
    // was not built is thus reported once here instead of as a series of failed jobs.
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("pagescope"))).isExecutable());
    QVERIFY(QFileInfo(fixtures::toolPath(QStringLiteral("docsmith"))).isExecutable());
}

void TstSuggest::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
}

void TstSuggest::cleanup()
{
    work.reset();
}

void TstSuggest::labelsAndPatterns_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("pattern");

    // The two texts agree as far as "Invoice No: INV-2026-010", well into the number. The label
    // has to stop after the colon and its space, or the pattern would cut off part of the key.
    QTest::newRow("a label and numbers") << QStringList { "Invoice No: INV-2026-0101", "Invoice No: INV-2026-0102" }
                                         << "Invoice No: (.+)";
    QTest::newRow("a hash sign ends the label") << QStringList { "Order # 12", "Order # 345" } << "Order # (.+)";
    // From here on, an empty pattern means that no label may be found. The texts do share a start
    // in this row, but nothing in it closes a label.
    QTest::newRow("no label, only a shared start") << QStringList { "INV-2026-0101", "INV-2026-0102" } << "";
    QTest::newRow("labels that differ") << QStringList { "Invoice No: 1", "Order No: 2" } << "";
    QTest::newRow("a text that is only the label") << QStringList { "Total: 12", "Total: " } << "";
    QTest::newRow("a label without a letter") << QStringList { "12: north", "12: south" } << "";
    // The label is put into a regular expression and so has to be escaped. Left as it is, "(A)+"
    // would be a group of its own, ahead of the one that takes the value.
    QTest::newRow("characters a pattern reads specially")
        << QStringList { "Ref. (A)+ No: 1", "Ref. (A)+ No: 22" } << "Ref\\. \\(A\\)\\+ No: (.+)";
}

void TstSuggest::labelsAndPatterns()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, pattern);
    // The label keeps its trailing space: for "Order # 345" it is the 8 characters "Order # ", and
    // what remains is "345". The comparison below relies on that.
    const QString label = suggest::sharedLabel(texts);
    QCOMPARE(suggest::labelPattern(label), pattern);
    if (pattern.isEmpty())
        return;
    // The pattern takes exactly what follows the label, so the texts stay as distinct as they were.
    const QRegularExpression expression(pattern);
    QVERIFY(expression.isValid());
    for (const QString &text : texts)
        QCOMPARE(layout::patternText(expression, text), text.mid(label.size()));
}

void TstSuggest::pageCounters_data()
{
    QTest::addColumn<QList<suggest::Occurrence>>("occurrences");
    QTest::addColumn<bool>("counter");

    // Pairs page numbers with texts by index, so both lists need the same length. The pages are
    // given in rising order.
    const auto on = [](const QList<int> &pages, const QStringList &texts) {
        QList<suggest::Occurrence> occurrences;
        for (qsizetype i = 0; i < pages.size(); ++i)
            occurrences.append({ pages.at(i), texts.at(i) });
        return occurrences;
    };
    QTest::newRow("page numbers that start again in each document")
        << on({ 1, 2, 3, 4, 5 }, { "Page 1 of 2", "Page 2 of 2", "Page 1 of 3", "Page 2 of 3", "Page 3 of 3" }) << true;
    QTest::newRow("page numbers of one document")
        << on({ 1, 2, 3, 4 }, { "Page 1 of 4", "Page 2 of 4", "Page 3 of 4", "Page 4 of 4" }) << true;
    QTest::newRow("page numbers after a cover sheet") << on({ 2, 3, 4 }, { "- 2 -", "- 3 -", "- 4 -" }) << true;
    // These numbers rise by one from page to page just as page numbers do. If that alone made a
    // counter, the key of a batch of one-page invoices would be thrown away.
    QTest::newRow("numbers of one-page invoices in a row")
        << on({ 1, 2, 3, 4 }, { "INV-0101", "INV-0102", "INV-0103", "INV-0104" }) << false;
    QTest::newRow("a key repeated on each page of its document")
        << on({ 1, 2, 3, 4 }, { "INV-7", "INV-7", "INV-8", "INV-8" }) << false;
    // The numbers rise by one while the pages rise by two, so the text does not count pages.
    QTest::newRow("numbers on pages that are not consecutive")
        << on({ 1, 3, 5 }, { "Page 1", "Page 2", "Page 3" }) << false;
}

void TstSuggest::pageCounters()
{
    QFETCH(QList<suggest::Occurrence>, occurrences);
    QFETCH(bool, counter);
    QCOMPARE(suggest::isPageCounter(occurrences), counter);
}

void TstSuggest::findsTheKeyInMadeUpRuns_data()
{
    QTest::addColumn<fixtures::DocumentRun>("run");
    QTest::addColumn<QString>("pattern");

    // The base for the variants below. Each starts from a fresh copy, because a setting left over
    // from the row before, such as the right alignment, would mix two cases into one.
    const fixtures::DocumentRun invoices = fixtures::invoiceRun();
    QTest::newRow("a left-aligned key") << invoices << "Invoice No: (.+)";
    fixtures::DocumentRun run = invoices;
    run.rightAligned = true;
    run.keyX = 540;
    QTest::newRow("a right-aligned key of varying width") << run << "Invoice No: (.+)";
    run = invoices;
    run.movedPage = 6;
    QTest::newRow("a key that moved 3 px on one page") << run << "Invoice No: (.+)";
    run = invoices;
    run.keyOnEveryPage = true;
    run.coverSheet = true;
    QTest::newRow("a key on every page, after a cover sheet") << run << "Invoice No: (.+)";
    // Table rows change from page to page as well; the key still stands out.
    run = invoices;
    for (fixtures::RunDocument &document : run.documents)
        document.pages = 1;
    QTest::newRow("one-page invoices") << run << "Invoice No: (.+)";

    // The three kinds of run, each as another program would lay it out.
    run = fixtures::DocumentRun();
    // Lengths of 1, 2, 1, 1 and 1 pages. The customer of the first payslip comes back on the
    // fourth, which the test needs for its check that a returning name ranks below the key. The
    // key's words end in no colon, and the expected pattern is empty: the whole item is compared.
    run.documents = { { "Personnel No. 4711", "Anna Schmidt", 1, "" }, { "Personnel No. 4712", "Ben Okafor", 2, "" },
        { "Personnel No. 4719", "Chen Li", 1, "" }, { "Personnel No. 4720", "Anna Schmidt", 1, "" },
        { "Personnel No. 4801", "Dara Novak", 1, "" } };
    run.header = "Payslip March 2026";
    run.keyX = 72;
    run.keyY = 680;
    run.pageNumbers = false;
    run.qtWriter = true;
    QTest::newRow("payslips drawn by the toolkit's PDF writer") << run << "";
    run = fixtures::DocumentRun();
    // The customer is empty in these documents, so the check on the customer's rank is skipped for
    // this row. The key stands on each page and has to stay equal within a statement.
    run.documents = { { "Account: DE12 3456 7890 0000 0001", "", 3, "" },
        { "Account: DE12 3456 7890 0000 0417", "", 2, "" }, { "Account: DE12 3456 7890 0000 0002", "", 4, "" } };
    run.header = "Statement of account 3/2026";
    run.keyOnEveryPage = true;
    run.rightAligned = true;
    run.keyX = 560;
    run.keyY = 760;
    run.rows = 12;
    QTest::newRow("bank statements with the account on every page") << run << "Account: (.+)";
}

void TstSuggest::findsTheKeyInMadeUpRuns()
{
    QFETCH(fixtures::DocumentRun, run);
    QFETCH(QString, pattern);
    const QString pdf = work->filePath(QStringLiteral("run.pdf"));
    QVERIFY(fixtures::writeDocumentRun(pdf, run));
    // More than the five a user sees, so that the customer's name is among them.
    SuggestRequest request = requestFor(pdf);
    request.limit = 20;
    SuggestJob job(request);
    const SuggestOutcome outcome = runToEnd(job);
    QVERIFY2(outcome.read, qPrintable(outcome.reason));
    QVERIFY(!outcome.candidates.isEmpty());

    const suggest::Candidate &top = outcome.candidates.first();
    // The candidate's text is the whole item including its label, even where the pattern picks out
    // the part after it.
    QCOMPARE(top.text, QString::fromLatin1(run.documents.first().key));
    QCOMPARE(top.split.ranges, fixtures::documentRanges(run));
    QCOMPARE(top.documents, int(top.split.ranges.size()));
    QCOMPARE(top.pattern, pattern);

    // The rule is the item a user would click on the candidate's first page, and over the real layouts
    // it splits as the candidate says, with its pattern too.
    const Pages pages = fixtures::layoutOf(pdf);
    // The fixture's layouts and the job's pages have to be the same set before ranges can be
    // compared. It also shows that the job read the file to its end.
    QCOMPARE(pages.size(), outcome.pagesRead);
    for (const suggest::Candidate &candidate : outcome.candidates) {
        QVERIFY(hasItem(pages, candidate));
        QCOMPARE(splitBy(pages, ruleByHand(candidate)), candidate.split.ranges);
        // A header is no key, and a page counter never leads.
        QVERIFY2(candidate.text != QString::fromLatin1(run.header), qPrintable(candidate.text));
    }
    QVERIFY(!top.text.startsWith(QLatin1String("Page ")));
    // A name that comes back in a later document is found, and ranks below the document's own key.
    const QString customer = QString::fromLatin1(run.documents.first().customer);
    if (!customer.isEmpty()) {
        // The name is looked up by its exact text. The check against end() must stay ahead of the
        // score comparison, since QVERIFY leaves the function when the name was not found and so
        // keeps the iterator from being dereferenced.
        const auto named = std::find_if(outcome.candidates.begin(), outcome.candidates.end(),
            [&](const suggest::Candidate &candidate) { return candidate.text == customer; });
        QVERIFY(named != outcome.candidates.end());
        QVERIFY(named->score < top.score);
    }
}

void TstSuggest::candidatesAreItemsOnTheirFirstPage_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QStringList>("ranges");

    const QList<int> lengths { 2, 1, 3, 1 };
    Pages pages = invoicePages(lengths);
    // Page 4's key sits a line lower, past its box but within the tolerance.
    for (Subtext &subtext : pages[3]) {
        // With lengths 2, 1, 3, 1 the keys are on pages 1, 3, 4 and 7, and pages[3] is page 4. The
        // key's box normally covers y 98 to 114; moved by 20 it starts at 118, so the plain box no
        // longer meets it.
        if (subtext.text.startsWith(QLatin1String("Invoice")))
            subtext.top += 20;
    }
    QTest::newRow("a key a line lower on one page") << pages << rangesOf(lengths);
    // A cover sheet whose title just touches the key's place: the key's rule finds the title there, so
    // the rule is made from the title, which is what a user clicks on page 1.
    pages = invoicePages(lengths);
    // The title covers x 400 to 456 and y 80 to 96, and the key starts at x 450, y 98. They share
    // 6 px across and are 2 px apart downwards.
    pages.prepend({ item(400, 80, 56, QStringLiteral("Invoices of March")) });
    // The cover sheet pushes each document one page on: "1-2", "3", "4-6", "7" become "2-3", "4",
    // "5-7", "8", with "1" for the cover in front. Both bounds of a range are moved, and a single
    // page has just one.
    QTest::newRow("a cover title that touches the key's place") << pages << QStringList { "1" } + [&] {
        QStringList later;
        for (const QString &range : rangesOf(lengths)) {
            const QStringList bounds = range.split(QLatin1Char('-'));
            QStringList moved;
            for (const QString &bound : bounds)
                moved.append(QString::number(bound.toInt() + 1));
            later.append(moved.join(QLatin1Char('-')));
        }
        return later;
    }();
}

void TstSuggest::candidatesAreItemsOnTheirFirstPage()
{
    QFETCH(Pages, pages);
    QFETCH(QStringList, ranges);
    const QList<suggest::Candidate> candidates = suggest::findCandidates(pages);
    QVERIFY(!candidates.isEmpty());
    QCOMPARE(candidates.first().split.ranges, ranges);
    for (const suggest::Candidate &candidate : candidates) {
        QVERIFY(hasItem(pages, candidate));
        // The page a candidate is shown on has to be the first one it occurs on, because its box
        // and text are taken from there.
        QCOMPARE(candidate.pages.first(), candidate.page);
        QCOMPARE(splitBy(pages, ruleByHand(candidate)), candidate.split.ranges);
    }
}

// Documents of `lengths` pages as table-heavy templates lay them out: a running header, on each
// first page "Invoice No:" and its number drawn apart (the number right-aligned, of varying width),
// the date and a customer number that comes back below it, then line items whose rows run on over
// the continuation pages from just below the header, so that a row's amount sits where the number
// is on a first page; "Page k of n" at the foot.
Pages tablePages(const QList<int> &lengths, bool secondTemplate = false)
{
    Pages pages;
    // Counts on over pages and documents and is never reset, so the amounts keep changing and no
    // continuation page repeats the rows of another.
    int row = 0;
    for (qsizetype d = 0; d < lengths.size(); ++d) {
        // The numbers grow unevenly: 100, 137, 248, 433, 692, 1025. The step to four digits makes
        // the sixth one 64 px wide instead of 56, so its left edge moves while the right edge
        // stays at x 714.
        const QString number = QStringLiteral("INV-%1").arg(100 + 37 * d * d);
        // The second half of the documents uses the other template: with six documents, those with
        // d of 3, 4 and 5.
        const bool other = secondTemplate && d >= lengths.size() / 2;
        for (int k = 1; k <= lengths.at(d); ++k) {
            QList<Subtext> page { item(80, 49, 197, QStringLiteral("ACME Supplies Ltd"), 23) };
            int top = 134;
            if (k == 1 && !other) {
                const int width = 8 * int(number.size());
                page << item(480, 134, 85, QStringLiteral("Invoice No:")) << item(714 - width, 134, width, number)
                     << item(480, 155, 37, QStringLiteral("Date:"))
                     << item(635, 155, 79, QStringLiteral("2026-03-%1").arg(10 + d))
                     << item(480, 176, 92, QStringLiteral("Customer No:"))
                     << item(682, 176, 32, QStringLiteral("K-0%1").arg(d % 2));
                top = 300;
            } else if (k == 1) {
                // The second template: the label and number lower down at the left.
                page << item(80, 260, 85, QStringLiteral("Invoice No:")) << item(172, 260, 70, number);
                top = 320;
            }
            // A first page from y 300 holds 34 rows, so page 2 opens with row 34 at y 134, the
            // height of the invoice number. Its amount "EUR 338.44" is 80 px wide and covers x 634
            // to 714, right over the place of "INV-100" at 658 to 714.
            for (; top < 1000; top += 21, ++row) {
                const QString amount = QStringLiteral("EUR %1.%2").arg(100 + row * 7).arg(row % 90 + 10);
                page << item(80, top, 20, QString::number(row % 30 + 1))
                     << item(146, top, 120, row % 2 ? QStringLiteral("Widget A") : QStringLiteral("Cable 2 m"))
                     << item(714 - 8 * int(amount.size()), top, 8 * int(amount.size()), amount);
            }
            page << item(380, 1060, 90, QStringLiteral("Page %1 of %2").arg(k).arg(lengths.at(d)));
            pages.append(page);
        }
    }
    return pages;
}

void TstSuggest::keysAmongTables_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<int>("match");
    QTest::addColumn<QString>("text");

    const QList<int> lengths { 2, 1, 3, 2, 1, 2 };
    // Area matching took the row's amount on page 2 for a new number.
    QTest::newRow("a continuation page's row where the number is")
        << tablePages(lengths) << rangesOf(lengths) << int(layout::MatchMode::Near) << "INV-100";
    // No single place holds the number in both templates, so the expected rule goes by the label
    // anywhere on the page instead of by a position.
    QTest::newRow("two templates with the number in different places")
        << tablePages(lengths, true) << rangesOf(lengths) << int(layout::MatchMode::Anywhere) << "INV-100";
    const QList<int> many { 3, 3, 2, 3, 3, 2, 3, 3, 1, 2 };
    QTest::newRow("rows that change on every page of long documents")
        << tablePages(many) << rangesOf(many) << int(layout::MatchMode::Near) << "INV-100";
}

void TstSuggest::keysAmongTables()
{
    QFETCH(Pages, pages);
    QFETCH(QStringList, ranges);
    QFETCH(int, match);
    QFETCH(QString, text);
    const QList<suggest::Candidate> candidates = suggest::findCandidates(pages);
    QVERIFY(!candidates.isEmpty());
    const suggest::Candidate &top = candidates.first();
    QCOMPARE(top.split.ranges, ranges);
    // The match mode is stored and compared as an int, which needs no meta-type declaration and is
    // printed by QCOMPARE when it differs.
    QCOMPARE(int(top.match), match);
    QCOMPARE(top.text, text);
    QVERIFY2(top.reasons.contains(QStringLiteral("a label")), qPrintable(top.reasons.join(", ")));
    for (const suggest::Candidate &candidate : candidates) {
        QVERIFY(hasItem(pages, candidate));
        QCOMPARE(splitBy(pages, ruleByHand(candidate)), candidate.split.ranges);
        // No table cell, amount or page counter is proposed at all, nor the customer above the key.
        QVERIFY2(!candidate.text.startsWith(QLatin1String("EUR")) && !candidate.text.startsWith(QLatin1String("Page"))
                && candidate.text != QLatin1String("Widget A"),
            qPrintable(candidate.text));
        // The customer number alternates between K-00 and K-01, so it changes from one document to
        // the next just as the invoice number does. The ranges cannot tell the two apart; the
        // score has to.
        if (candidate.text.startsWith(QLatin1String("K-0")))
            QVERIFY(candidate.score < top.score);
    }
}

void TstSuggest::cellsLabelsAndShapes()
{
    // All three values end at x 714 (612 + 102, 635 + 79, 682 + 32) and stand 21 px apart like
    // table rows. They are a number, a date and a customer number, though, and such a block must
    // not count as a column.
    const QList<Subtext> header { item(612, 134, 102, "INV-2026-1000"), item(635, 155, 79, "2026-06-03"),
        item(682, 176, 32, "K-06") };
    QVERIFY(!suggest::isTableCell(header, 0, layout::Align::Right));
    // The amounts share the right edge at x 714, while their left edges are 660, 652 and 660. The
    // same item is therefore a cell when seen right-aligned and none when seen left-aligned.
    const QList<Subtext> column { item(660, 300, 54, "12.00"), item(652, 321, 62, "224.03"), item(660, 342, 54, "7.50"),
        item(80, 321, 20, "2") };
    QVERIFY(suggest::isTableCell(column, 1, layout::Align::Right));
    QVERIFY(!suggest::isTableCell(column, 1, layout::Align::Left));
    const QList<Subtext> words { item(146, 300, 60, "Salary"), item(146, 321, 90, "Card payment"),
        item(146, 342, 50, "Fee"), item(146, 363, 80, "Transfer") };
    QVERIFY(suggest::isTableCell(words, 1, layout::Align::Left));

    // The expected labels are those followed by a word with a digit in it, such as "INV-7" or
    // "E-31000". "Total:" is followed by "EUR" and "Pay period:" by "March", and neither is
    // listed.
    QCOMPARE(suggest::lineLabels(QStringLiteral("INVOICE Invoice No: INV-7 Date: 2026-01-02 Total: EUR")),
        (QStringList { "INVOICE Invoice No:", "Date:" }));
    QCOMPARE(suggest::lineLabels(QStringLiteral("Employee ID E-31000")), QStringList { "Employee ID" });
    QCOMPARE(suggest::lineLabels(QStringLiteral("Pay period: March 2026")), QStringList());

    // The shape has to be looser than the sample: a number with fewer parts still fits, while an
    // amount must not, with or without a currency in front.
    const QRegularExpression shape(suggest::shapePattern(suggest::textShape(QStringLiteral("INV-2026-0101"))));
    QVERIFY(shape.isValid());
    QVERIFY(shape.match(QStringLiteral("INV-7")).hasMatch());
    QVERIFY(!shape.match(QStringLiteral("-99.53")).hasMatch());
    QVERIFY(!shape.match(QStringLiteral("EUR 224.03")).hasMatch());
    // Plain amounts give no key shape at all. In the mixed list below, two of the three texts look
    // like an account number, and the one stray amount must not keep their shape from being found.
    const QList<suggest::Occurrence> amounts { { 1, "12.50" }, { 2, "7.00" } };
    QCOMPARE(suggest::keyShapePattern(amounts), QString());
    QCOMPARE(suggest::keyShapePattern({ { 1, "DE12 3456" }, { 2, "-9.53" }, { 4, "DE98 7654" } }),
        suggest::shapePattern(QStringLiteral("a9")));
}

void TstSuggest::noSuggestionSaysWhy_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QString>("reason");

    // Three ways for a page to hold no usable text: no items, an item of zero width, and an item
    // of blanks.
    QTest::newRow("no text") << Pages { {}, { item(10, 10, 0, QStringLiteral("no box")) }, { item(10, 10, 40, " ") } }
                             << "the pages hold no text, and OCR read none from them";
    QTest::newRow("one page") << invoicePages({ 1 }) << "there is only one page: nothing to split";
    QTest::newRow("every page one document") << invoicePages(
        { 4 }) << "no text item changes from document to document at one place: the pages look like one document";
    QTest::newRow("a key on some pages only, with one text") << [] {
        Pages pages = invoicePages({ 1, 1, 1 });
        for (QList<Subtext> &page : pages) {
            for (Subtext &subtext : page) {
                if (subtext.text.startsWith(QLatin1String("Invoice")))
                    subtext.text = QStringLiteral("Invoice");
            }
        }
        return pages;
    }() << "no text item changes from document to document at one place: the pages look like one document";
}

void TstSuggest::noSuggestionSaysWhy()
{
    QFETCH(Pages, pages);
    QFETCH(QString, reason);
    suggest::CandidateSearch search;
    for (const QList<Subtext> &page : std::as_const(pages))
        search.addPage(page);
    // Without a deadline, rank() has to finish in one call. The candidates and the reason are read
    // after it, once all pages have been added.
    QVERIFY(search.rank());
    QCOMPARE(search.candidates().size(), 0);
    QCOMPARE(search.noneReason(), reason);
}

void TstSuggest::denseAndSlicedSearchesFindTheSame()
{
    const QList<int> lengths { 2, 1, 3, 1, 2 };
    const Pages plain = invoicePages(lengths);
    const QList<suggest::Candidate> once = suggest::findCandidates(plain);
    QVERIFY(!once.isEmpty());
    QCOMPARE(once.first().split.ranges, rangesOf(lengths));
    QCOMPARE(once.first().pattern, QStringLiteral("Invoice No: (.+)"));

    // In slices that end at once, the search goes on where it stopped and ends as in one go.
    suggest::CandidateSearch sliced;
    for (const QList<Subtext> &page : plain)
        sliced.addPage(page);
    // The deadline has already passed at each call, so rank() returns false until the work is
    // done. Each call must still do at least one step, or this loop would not end. More than one
    // slice proves that the search really was interrupted.
    int slices = 0;
    while (!sliced.rank(QDeadlineTimer(0)))
        ++slices;
    QVERIFY(slices > 1);
    QCOMPARE(sliced.candidates().size(), once.size());
    // Compared by index, so the order must agree as well as the content. A search that lost or
    // repeated work between slices would show up in the scores.
    for (qsizetype i = 0; i < once.size(); ++i) {
        QCOMPARE(sliced.candidates().at(i).box, once.at(i).box);
        QCOMPARE(sliced.candidates().at(i).split.ranges, once.at(i).split.ranges);
        QCOMPARE(sliced.candidates().at(i).pattern, once.at(i).pattern);
        QCOMPARE(sliced.candidates().at(i).score, once.at(i).score);
    }

    // 20,000 items on every page, most of them next to each other: the key still leads.
    const QList<suggest::Candidate> dense = suggest::findCandidates(invoicePages(lengths, 20000));
    QVERIFY(!dense.isEmpty());
    QCOMPARE(dense.first().box, once.first().box);
    QCOMPARE(dense.first().split.ranges, rangesOf(lengths));
}

void TstSuggest::jobReadsOnlyTheFirstPages()
{
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeDocumentRun(pdf, fixtures::invoiceRun()));
    SuggestRequest request = requestFor(pdf);
    request.maxPages = 4;
    SuggestJob job(request);
    QSignalSpy progress(&job, &SuggestJob::progress);
    const SuggestOutcome outcome = runToEnd(job);
    QVERIFY2(outcome.read, qPrintable(outcome.reason));
    QCOMPARE(outcome.pageCount, 9);
    QCOMPARE(outcome.pagesRead, 4);
    // The file has 9 pages, but the split covers the 4 that were read, so the last range ends at
    // page 4.
    QCOMPARE(outcome.candidates.first().split.ranges, QStringList({ "1-2", "3", "4" }));
    QVERIFY(outcome.candidates.first().pages.last() <= 4);

    // Every step is reported in order, the pages against the four to read.
    QList<SuggestJob::Step> steps;
    // Arguments 0, 1 and 2 of the signal are the step, the pages done and the pages in total.
    // Repeated reports of one step are folded into one entry, so the list shows just the order of
    // the steps; a step that came back later would appear twice and fail the comparison.
    for (const QList<QVariant> &signal : std::as_const(progress)) {
        const auto step = signal.at(0).value<SuggestJob::Step>();
        if (steps.isEmpty() || steps.last() != step)
            steps.append(step);
        if (step == SuggestJob::Step::Extracting || step == SuggestJob::Step::Reading)
            QCOMPARE(signal.at(2).toInt(), 4);
    }
    QCOMPARE(steps,
        QList<SuggestJob::Step>({ SuggestJob::Step::Counting, SuggestJob::Step::Extracting, SuggestJob::Step::Reading,
            SuggestJob::Step::Ranking }));
    // The reports have to reach the full count at least once, so that a progress display does not
    // stop short of 4 of 4.
    bool allRead = false;
    for (const QList<QVariant> &signal : std::as_const(progress))
        allRead = allRead || (signal.at(0).value<SuggestJob::Step>() == SuggestJob::Step::Reading && signal.at(1) == 4);
    QVERIFY(allRead);
}

void TstSuggest::jobIsTheSameHoweverTheToolsTakeTheirTime_data()
{
    QTest::addColumn<bool>("slowPages");
    QTest::addColumn<bool>("slowCount");
    QTest::addColumn<int>("maxPages");

    // Here the layouts are ready while the count still sleeps for a second. The limit of 2000 lies
    // far above the 9 pages, so the whole file is read.
    QTest::newRow("a count that comes after the layouts") << false << true << 2000;
    QTest::newRow("a file longer than the pages to read, counted late") << true << true << 4;
}

void TstSuggest::jobIsTheSameHoweverTheToolsTakeTheirTime()
{
    QFETCH(bool, slowPages);
    QFETCH(bool, slowCount);
    QFETCH(int, maxPages);
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeDocumentRun(pdf, fixtures::invoiceRun()));
    const auto standIn = [&](const QString &name, const QByteArray &body) {
        const QString path = work->filePath(name);
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return QString();
        script.write("#!/bin/sh\n" + body);
        // Closing writes the script out and is needed before it is started: Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    SuggestRequest request = requestFor(pdf);
    request.maxPages = maxPages;
    // The script saves the real tool's output and passes it on in pieces of 1500 bytes with a
    // pause after each. An output of 4000 bytes comes as 1500, 1500 and 1000, and the loop ends at
    // i = 3 because 4500 is past the size. A failure of the real tool is passed on as the script's
    // exit code.
    if (slowPages) {
        // The layouts come a piece at a time, cut anywhere, so that the count comes while the tool still
        // works and pages arrive in parts.
        request.tools.pagescope = standIn(QStringLiteral("slowscope"),
            "stream=$(mktemp) || exit 2\n\"" + QFile::encodeName(fixtures::toolPath(QStringLiteral("pagescope")))
                + "\" \"$@\" >\"$stream\" || exit $?\n"
                  "size=$(wc -c <\"$stream\"); i=0\n"
                  "while [ $((i * 1500)) -lt \"$size\" ]; do\n"
                  "  dd if=\"$stream\" bs=1500 skip=$i count=1 2>/dev/null; sleep 0.05; i=$((i + 1))\n"
                  "done\n"
                  "rm -f \"$stream\"\n");
    }
    // `exec` replaces the shell with the real tool, so its output, its exit code and a signal to
    // end it go through unchanged.
    if (slowCount)
        request.tools.docsmith = standIn(QStringLiteral("slowsmith"),
            "sleep 1\nexec \"" + QFile::encodeName(fixtures::toolPath(QStringLiteral("docsmith"))) + "\" \"$@\"\n");
    SuggestJob job(request);
    const SuggestOutcome outcome = runToEnd(job);
    QVERIFY2(outcome.read, qPrintable(outcome.reason));
    QCOMPARE(outcome.pagesRead, qMin(9, maxPages));

    // The same request with the undelayed tools serves as the reference, so timing is the one
    // thing that differs between the two runs.
    SuggestRequest plain = requestFor(pdf);
    plain.maxPages = maxPages;
    SuggestJob direct(plain);
    const SuggestOutcome expected = runToEnd(direct);
    QVERIFY(!expected.candidates.isEmpty());
    QCOMPARE(outcome.candidates.size(), expected.candidates.size());
    for (qsizetype i = 0; i < expected.candidates.size(); ++i) {
        QCOMPARE(outcome.candidates.at(i).box, expected.candidates.at(i).box);
        QCOMPARE(outcome.candidates.at(i).split.ranges, expected.candidates.at(i).split.ranges);
    }
}

void TstSuggest::jobFailuresCarryTheirReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // The reasons are compared as a start of the text. That matters for the last row, where the
    // tool's own message follows its name and is left open here.
    QTest::newRow("a missing file") << "missing.pdf"
                                    << "the file does not exist";
    QTest::newRow("a folder") << "folder"
                              << "it is a folder, not a PDF file";
    QTest::newRow("a file that is no PDF") << "letter.pdf"
                                           << "docsmith: ";
}

void TstSuggest::jobFailuresCarryTheirReason()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // All three inputs are prepared for each row, and the row picks one by name; "missing.pdf" is
    // deliberately not created. mkdir() fails for a folder that exists, so this relies on the
    // fresh folder from init().
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("folder")));
    QFile letter(work->filePath(QStringLiteral("letter.pdf")));
    QVERIFY(letter.open(QIODevice::WriteOnly));
    letter.write("not a PDF\n");
    letter.close();

    SuggestJob job(requestFor(work->filePath(name)));
    const SuggestOutcome outcome = runToEnd(job);
    QVERIFY(!outcome.read);
    QVERIFY(outcome.candidates.isEmpty());
    QVERIFY2(outcome.reason.startsWith(reason), qPrintable(outcome.reason));
}

void TstSuggest::stopEndsTheJob()
{
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeDocumentRun(pdf, fixtures::invoiceRun()));
    // A pagescope that never finishes by itself.
    const QString hanging = work->filePath(QStringLiteral("pagescope"));
    QFile script(hanging);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // With `exec` the process the job started is the sleep itself. Without it, ending the shell
    // could leave the sleep running as an orphan.
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SuggestRequest request = requestFor(pdf);
    request.tools.pagescope = hanging;
    SuggestJob job(request);
    QSignalSpy finished(&job, &SuggestJob::finished);
    // Stopped once the tool runs, so that it is the tool that has to end.
    connect(&job, &SuggestJob::progress, &job, [&job](SuggestJob::Step step) {
        // Each report of this step starts a timer, so stop() may be called more than once. The job
        // is the timer's context object, so a timer still pending when the job is destroyed does
        // not fire.
        if (step == SuggestJob::Step::Extracting)
            QTimer::singleShot(300, &job, &SuggestJob::stop);
    });
    QElapsedTimer clock;
    clock.start();
    job.start();
    QVERIFY(finished.wait(jobTimeout));
    // The bound is half of the tool's 60 s, so passing it means the job ended the tool and did not
    // just wait for it.
    QVERIFY(clock.elapsed() < 30000);
    const SuggestOutcome outcome = finished.first().first().value<SuggestOutcome>();
    // A stopped job still emits finished, marked as stopped and not as read, and has left its
    // running state by the time the test looks.
    QVERIFY(outcome.stopped);
    QVERIFY(!outcome.read);
    QVERIFY(!job.isRunning());
}

void TstSuggest::hangingToolIsStoppedByTheRealPageCount()
{
    const QString pdf = work->filePath(QStringLiteral("invoices.pdf"));
    QVERIFY(fixtures::writeDocumentRun(pdf, fixtures::invoiceRun()));
    const QString hanging = work->filePath(QStringLiteral("pagescope"));
    QFile script(hanging);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 600\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Before the count the limit is that of the 2000 pages asked for, 200 s here; the file has 9.
    SuggestRequest request = requestFor(pdf);
    request.tools.pagescope = hanging;
    // The limit is 500 ms plus 100 ms for each page: 200.5 s for 2000 pages, but 1.4 s for 9. The
    // test waits 120 s at most and the tool sleeps for 600 s, so the job can end in time only if
    // the real count shortens the limit while the tool is already running.
    request.tools.layoutTimeoutMs = 500;
    request.tools.layoutTimeoutPerPageMs = 100;
    SuggestJob job(request);
    QSignalSpy finished(&job, &SuggestJob::finished);
    job.start();
    QVERIFY(finished.wait(jobTimeout));
    const SuggestOutcome outcome = finished.first().first().value<SuggestOutcome>();
    QVERIFY(!outcome.read);
    // For 9 pages the text says 1.4 s. The page count has to be in the outcome although the
    // reading failed.
    QCOMPARE(outcome.reason,
        QStringLiteral("pagescope did not finish within %1 s and was stopped")
            .arg((500 + 100 * outcome.pageCount) / 1000.0));
}

// The include below brings in the meta-object code of the class. It is needed because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstSuggest)
#include "tst_suggest.moc"

/*
 * Checks how page texts, separator flags, outline entries or a fixed page count become page ranges
 * with one text per range. Most tests are tables: a _data function fills the rows, and the
 * function of the same name runs once per row and compares both lists of the RangeSet. Ranges are
 * strings with pages counted from 1, such as "1-2 5" for a group, and the list of texts runs
 * parallel to the list of ranges. Pages without text carry a marker, which differs from an empty
 * text. No PDF is read; the input is built in memory.
 */
#include "engine/ranges.h"

#include <QTest>

// "-" in a row stands for a page without text at the rule's position.
static QStringList pages(const QStringList &texts)
{
    // Keeps the length and order of the row, since a text's place in the list is its page number
    // less one.
    QStringList out;
    for (const QString &text : texts)
        out.append(text == QLatin1String("-") ? noTextMarker : text);
    return out;
}

static void compareWithTable()
{
    // QFETCH looks up the current row by column name, so a table that uses this helper needs these
    // four columns with these types. A failed comparison leaves this helper only, which is enough
    // because its callers do nothing after it.
    QFETCH(QStringList, pageTexts);
    QFETCH(int, method);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, texts);

    const RangeSet set = buildRanges(pageTexts, method);
    QCOMPARE(set.ranges, ranges);
    QCOMPARE(set.texts, texts);
}

// Qt Test pairs a slot with the one named the same plus _data, so renaming one of a pair cuts the
// test off from its rows.
class TstRanges : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void edgeCases_data();
    void edgeCases();
    void chooserIndex();
    void manyPagesStayInStep();
    void pageCountsAndLists_data();
    void pageCountsAndLists();
    void atSeparators_data();
    void atSeparators();
    void atBookmarks_data();
    void atBookmarks();
    void everyNPages_data();
    void everyNPages();
    void outlineList();
};

void TstRanges::workedExamples_data()
{
    QTest::addColumn<QStringList>("pageTexts");
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");

    // Seven pages. Read in order, the text changes after pages 2, 4, 5 and 6, which gives the five
    // ranges of method 1. The method column counts from 0 while the row names count from 1.
    const QStringList abbaxb = { "A", "A", "B", "B", "A", "X", "B" };
    QTest::newRow("method 1 splits where the text changes")
        << abbaxb << 0 << QStringList { "1-2", "3-4", "5", "6", "7" } << QStringList { "A", "B", "A", "X", "B" };
    QTest::newRow("method 2 splits at every page with text")
        << abbaxb << 1 << QStringList { "1", "2", "3", "4", "5", "6", "7" } << abbaxb;
    // The five ranges of method 1 are merged by equal text: A has 1-2 and 5, B has 3-4 and 7, X
    // has 6. Groups stand in the order in which their text first appears.
    QTest::newRow("method 3 groups the method 1 ranges by text")
        << abbaxb << 2 << QStringList { "1-2 5", "3-4 7", "6" } << QStringList { "A", "B", "X" };

    // Pages 2, 3 and 5 have no text. They extend the range before them and do not count as a
    // change, so page 6 with B still belongs to 4-6 under method 1 but starts its own range under
    // method 2.
    const QStringList gaps = pages({ "A", "-", "-", "B", "-", "B" });
    QTest::newRow("method 1 joins pages without text to the range before")
        << gaps << 0 << QStringList { "1-3", "4-6" } << QStringList { "A", "B" };
    QTest::newRow("method 2 joins pages without text to the range before")
        << gaps << 1 << QStringList { "1-3", "4-5", "6" } << QStringList { "A", "B", "B" };

    // A first page without text has no range before it to join, so it opens one that bears the
    // marker. Page 2 then starts a new range because A differs from the marker.
    const QStringList blankFirst = pages({ "-", "A", "A" });
    QTest::newRow("method 1 starts with a range of the no-text marker")
        << blankFirst << 0 << QStringList { "1", "2-3" } << QStringList { noTextMarker, "A" };
    QTest::newRow("method 2 starts with a range of the no-text marker")
        << blankFirst << 1 << QStringList { "1", "2", "3" } << QStringList { noTextMarker, "A", "A" };

    // addRow builds the row name from a format, so the three rows carry the names of methods 1 to
    // 3 for the indexes 0 to 2.
    for (int method = 0; method < 3; ++method)
        QTest::addRow("one page gives one range by method %d", method + 1)
            << QStringList { "A" } << method << QStringList { "1" } << QStringList { "A" };

    // With no text at all the opening marker range takes in each later page, so even method 2
    // yields one range and not three.
    const QStringList noText = pages({ "-", "-", "-" });
    QTest::newRow("method 1 without any text gives one range")
        << noText << 0 << QStringList { "1-3" } << QStringList { noTextMarker };
    QTest::newRow("method 2 without any text gives one range")
        << noText << 1 << QStringList { "1-3" } << QStringList { noTextMarker };
}

void TstRanges::workedExamples()
{
    compareWithTable();
}

void TstRanges::edgeCases_data()
{
    QTest::addColumn<QStringList>("pageTexts");
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("no pages give no ranges") << QStringList() << 0 << QStringList() << QStringList();
    // An empty input must give empty lists also when the grouping step runs, not one empty group.
    QTest::newRow("no pages give no groups") << QStringList() << 2 << QStringList() << QStringList();
    QTest::newRow("a change on the last page gives that page alone")
        << QStringList { "A", "A", "A", "B" } << 0 << QStringList { "1-3", "4" } << QStringList { "A", "B" };
    QTest::newRow("case counts") << QStringList { "Nord", "nord" } << 0 << QStringList { "1", "2" }
                                 << QStringList { "Nord", "nord" };
    // Texts are compared as they are, without trimming: "A" and "A " belong to different ranges.
    QTest::newRow("a trailing blank counts")
        << QStringList { "A", "A " } << 0 << QStringList { "1", "2" } << QStringList { "A", "A " };
    // An empty string is a text of its own: it ends the range of A, and the two empty pages form
    // 2-3. The marker would have joined them to page 1.
    QTest::newRow("an empty text is text, not the marker")
        << QStringList { "A", "", "" } << 0 << QStringList { "1", "2-3" } << QStringList { "A", "" };
    QTest::newRow("an empty text starts a range by method 2")
        << QStringList { "A", "" } << 1 << QStringList { "1", "2" } << QStringList { "A", "" };
    QTest::newRow("two blanks are text") << QStringList { "A", "  " } << 0 << QStringList { "1", "2" }
                                         << QStringList { "A", "  " };
    QTest::newRow("method 3 without any text gives one group")
        << pages({ "-", "-" }) << 2 << QStringList { "1-2" } << QStringList { noTextMarker };
    // The leading marker page forms a group of its own, in first place. The two ranges of A, pages
    // 2 and 4, are joined around page 3.
    QTest::newRow("method 3 keeps a leading no-text range apart")
        << pages({ "-", "A", "B", "A" }) << 2 << QStringList { "1", "2 4", "3" }
        << QStringList { noTextMarker, "A", "B" };
    // Gaps are joined before the grouping: page 2 goes to A and page 5 to the second A, so the
    // group reads 1-2 4-5.
    QTest::newRow("method 3 joins pages without text to the range before, also in groups")
        << pages({ "A", "-", "B", "A", "-" }) << 2 << QStringList { "1-2 4-5", "3" } << QStringList { "A", "B" };
    QTest::newRow("method 3 lists a group's ranges in page order") << QStringList { "A", "B", "A", "C", "A",
        "B" } << 2 << QStringList { "1 3 5", "2 6", "4" } << QStringList { "A", "B", "C" };
    QTest::newRow("method 2 gives a page of its own to equal texts in a row")
        << QStringList { "A", "A", "A" } << 1 << QStringList { "1", "2", "3" } << QStringList { "A", "A", "A" };
    // The parentheses make "B" an eleventh list element; without them it would be streamed into
    // the row as the next column.
    QTest::newRow("page numbers past 9 are written in full")
        << (QStringList(10, "A") << "B") << 0 << QStringList { "1-10", "11" } << QStringList { "A", "B" };
}

void TstRanges::edgeCases()
{
    compareWithTable();
}

void TstRanges::chooserIndex()
{
    const QStringList texts = { "A", "A", "B" };
    // Indexes outside the known methods, here -1 and 6, fall back to splitting at text changes and
    // raise no error.
    QCOMPARE(buildRanges(texts, -1).ranges, buildRanges(texts, SplitMethod::TextChanges).ranges);
    QCOMPARE(buildRanges(texts, 6).ranges, QStringList({ "1-2", "3" }));
    QCOMPARE(methodOfIndex(1), SplitMethod::TextStarts);
    QCOMPARE(methodOfIndex(2), SplitMethod::GroupedTextChanges);
    QCOMPARE(methodOfIndex(3), SplitMethod::Separators);
    QCOMPARE(methodOfIndex(4), SplitMethod::Bookmarks);
    QCOMPARE(methodOfIndex(5), SplitMethod::Every);
    QCOMPARE(methodOfIndex(6), SplitMethod::TextChanges);
}

void TstRanges::manyPagesStayInStep()
{
    // 12000 pages in runs of three: the ranges must cover every page once, in order.
    QStringList texts;
    // The text is the number of the run of three modulo 7, so it repeats every 21 pages and
    // neighbouring runs always differ.
    for (int page = 0; page < 12000; ++page)
        texts.append(QString::number(page / 3 % 7));
    const RangeSet byChange = buildRanges(texts, SplitMethod::TextChanges);
    // 12000 pages in runs of three make 4000 ranges, as no two neighbouring runs can merge.
    QCOMPARE(byChange.ranges.size(), 4000);
    QCOMPARE(byChange.texts.size(), byChange.ranges.size());
    QCOMPARE(byChange.ranges.last(), QStringLiteral("11998-12000"));
    const RangeSet grouped = buildRanges(texts, SplitMethod::GroupedTextChanges);
    QCOMPARE(grouped.ranges.size(), 7);
    QCOMPARE(grouped.texts, QStringList({ "0", "1", "2", "3", "4", "5", "6" }));
    // Text 0 returns with the eighth run, which starts at zero-based page 21, so its second range
    // is 22-24.
    QVERIFY(grouped.ranges.first().startsWith(QStringLiteral("1-3 22-24 ")));
    // 4000 runs are 571 full rounds of seven and three more, so the texts 0, 1 and 2 occur 572
    // times each.
    QCOMPARE(grouped.ranges.first().split(QLatin1Char(' ')).size(), 572);
}

void TstRanges::pageCountsAndLists_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QString>("text");
    QTest::newRow("one page") << "7" << 1 << QList<int> { 7 } << "7";
    // The readable form uses an en dash where the range string has a hyphen, and a comma where the
    // string has a space.
    QTest::newRow("a range") << "3-5" << 3 << QList<int> { 3, 4, 5 } << QStringLiteral("3\u20135");
    QTest::newRow("a group") << "1-2 5" << 3 << QList<int> { 1, 2, 5 } << QStringLiteral("1\u20132, 5");
    // A range whose end lies before its start counts as zero pages, so the count cannot go
    // negative.
    QTest::newRow("a backward range counts nothing") << "5-3" << 0 << QList<int>() << QString();
}

void TstRanges::pageCountsAndLists()
{
    QFETCH(QString, spec);
    QFETCH(int, pages);
    QFETCH(QList<int>, list);
    QFETCH(QString, text);
    // The two functions are tested side by side and do not feed each other: one takes the range
    // string, the other the list of page numbers.
    QCOMPARE(rangePageCount(spec), pages);
    QCOMPARE(pageListText(list), text);
}

void TstRanges::atSeparators_data()
{
    QTest::addColumn<QStringList>("pageTexts");
    // "S" marks a separator page.
    QTest::addColumn<QString>("separators");
    // With keep set, a separator page becomes the first page of the range after it; without it,
    // the page belongs to no range.
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");

    // The separator pages 2 and 5 have no text. "B" and "b" differ, yet they stay in one range,
    // since text changes play no part in this method.
    const QStringList six = pages({ "A", "-", "B", "b", "-", "C" });
    QTest::newRow("separators left out") << six << "_S__S_" << false << QStringList { "1", "3-4", "6" }
                                         << QStringList { "A", "B", "C" };
    // Page 2 opens 2-4 but has no text, so the range is named by page 3, B. In the same way 5-6 is
    // named by page 6, C.
    QTest::newRow("separators kept, named by the page after")
        << six << "_S__S_" << true << QStringList { "1", "2-4", "5-6" } << QStringList { "A", "B", "C" };
    // Pages 2 and 3 are both left out without an empty range between them, and page 6 at the end
    // opens none.
    QTest::newRow("separators one after another")
        << six << "_SS__S" << false << QStringList { "1", "4-5" } << QStringList { "A", "b" };
    // Page 2 is directly followed by another separator, so it stands alone and has no page after
    // it to be named by: it gets the marker. Range 3-6 takes its name from page 4.
    QTest::newRow("kept separators one after another")
        << six << "_SS___" << true << QStringList { "1", "2", "3-6" } << QStringList { "A", noTextMarker, "b" };
    // The range starts at page 2, which has no text. Its name is the marker, although B follows on
    // page 3: later pages are not searched for a text.
    QTest::newRow("a separator first and last")
        << six << "S____S" << false << QStringList { "2-5" } << QStringList { noTextMarker };
    QTest::newRow("no separator") << six << "______" << false << QStringList { "1-6" } << QStringList { "A" };
    QTest::newRow("nothing but separators") << pages({ "-", "-" }) << "SS" << false << QStringList() << QStringList();
    // Pages beyond the end of the flag list count as ordinary pages, so 3-6 stays whole.
    QTest::newRow("a flag list shorter than the pages")
        << six << "_S" << false << QStringList { "1", "3-6" } << QStringList { "A", "B" };
}

void TstRanges::atSeparators()
{
    QFETCH(QStringList, pageTexts);
    QFETCH(QString, separators);
    QFETCH(bool, keep);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, texts);
    QList<bool> flags;
    for (QChar c : separators)
        flags.append(c == QLatin1Char('S'));
    const RangeSet set = separatorRanges(pageTexts, flags, keep);
    QCOMPARE(set.ranges, ranges);
    QCOMPARE(set.texts, texts);
}

void TstRanges::atBookmarks_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");

    // One entry per line: level, page and title, separated by tabs. At level 1 the entries on
    // pages 2 and 5 start ranges, which leaves page 1 as front matter with the marker.
    const QByteArray manual = "1\t2\tIntro\n2\t3\tPart a\n1\t5\tMain\n2\t5\tPart b\n2\t7\tPart c\n";
    QTest::newRow("chapters, front matter on its own")
        << 8 << manual << 1 << QStringList { "1", "2-4", "5-8" } << QStringList { noTextMarker, "Intro", "Main" };
    // At level 2 only the entries on pages 3, 5 and 7 cut. The level 1 entry on page 2 does not,
    // so the front matter is 1-2.
    QTest::newRow("sections") << 8 << manual << 2 << QStringList { "1-2", "3-4", "5-6", "7-8" }
                              << QStringList { noTextMarker, "Part a", "Part b", "Part c" };
    // Without an entry at the level asked for there is no cut, and the answer is no ranges, not
    // one range for the whole file.
    QTest::newRow("a level deeper than the outline") << 8 << manual << 3 << QStringList() << QStringList();
    // Two entries on page 1 would make an empty range between them; the first title wins and the
    // second is dropped.
    QTest::newRow("entries on the same page make one document")
        << 4 << QByteArray("1\t1\tA\n1\t1\tA again\n1\t3\tB\n") << 1 << QStringList { "1-2", "3-4" }
        << QStringList { "A", "B" };
    // Pages 0 and 9 lie outside the six pages and are dropped. The rest are put in page order, so
    // Earlier comes before Later.
    QTest::newRow("entries out of page order, and pointing nowhere or past the end")
        << 6 << QByteArray("1\t4\tLater\n1\t0\tNowhere\n1\t2\tEarlier\n1\t9\tPast\n") << 1
        << QStringList { "1", "2-3", "4-6" } << QStringList { noTextMarker, "Earlier", "Later" };
    QTest::newRow("no outline") << 3 << QByteArray() << 1 << QStringList() << QStringList();
}

void TstRanges::atBookmarks()
{
    QFETCH(int, pageCount);
    QFETCH(QByteArray, list);
    QFETCH(int, level);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, texts);
    const RangeSet set = bookmarkRanges(pageCount, parseOutlineList(list), level);
    QCOMPARE(set.ranges, ranges);
    QCOMPARE(set.texts, texts);
    // Every page in exactly one range.
    int covered = 0;
    for (const QString &range : set.ranges)
        covered += rangePageCount(range);
    // No ranges cover no pages; in any other case the range sizes must add up to the page count,
    // so a gap or an overlap shows as a wrong sum.
    QCOMPARE(covered, set.ranges.isEmpty() ? 0 : pageCount);
}

void TstRanges::everyNPages_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("every");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("a shorter last one") << 7 << 3 << QStringList { "1-3", "4-6", "7" } << QStringList { "A", "D", "G" };
    QTest::newRow("one page each") << 2 << 1 << QStringList { "1", "2" } << QStringList { "A", "B" };
    QTest::newRow("more than the file") << 3 << 10 << QStringList { "1-3" } << QStringList { "A" };
    // There are eight texts for nine pages, so the last range starts on a page without an entry
    // and gets the marker.
    QTest::newRow("texts only for some pages")
        << 9 << 4 << QStringList { "1-4", "5-8", "9" } << QStringList { "A", "E", noTextMarker };
    // A step of zero cannot advance; the result is empty.
    QTest::newRow("zero") << 3 << 0 << QStringList() << QStringList();
    // The largest int as step: added to a page number it would overflow, so the end of a range has
    // to be bounded without such a sum.
    QTest::newRow("past the integers") << 3 << 2147483647 << QStringList { "1-3" } << QStringList { "A" };
}

void TstRanges::everyNPages()
{
    QFETCH(int, pageCount);
    QFETCH(int, every);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, texts);
    const QStringList pageTexts = QStringList { "A", "B", "C", "D", "E", "F", "G", "H" }.mid(0, pageCount);
    const RangeSet set = everyRanges(pageCount, every, pageTexts);
    QCOMPARE(set.ranges, ranges);
    QCOMPARE(set.texts, texts);
}

void TstRanges::outlineList()
{
    // Three of the six entries survive: a level that is no number, a negative page and level 0 are
    // dropped along with the blank line, while page 0 is kept as an entry that points nowhere. The
    // bytes at the end are UTF-8 and must be decoded as such.
    const QList<OutlineMark> marks = parseOutlineList("1\t3\tChapter\t1\n\nx\t1\tBad level\n2\t-1\tBad page\n"
                                                      "0\t1\tLevel zero\n3\t0\tNowhere\n2\t4\t\xc3\xa9t\xc3\xa9");
    QCOMPARE(marks.size(), 3);
    // Only the first two tabs separate fields; a later one belongs to the title.
    QCOMPARE(marks.at(0).title, QStringLiteral("Chapter\t1"));
    QCOMPARE(marks.at(0).page, 3);
    QCOMPARE(marks.at(1).level, 3);
    QCOMPARE(marks.at(1).page, 0);
    QCOMPARE(marks.at(2).title, QStringLiteral("\u00e9t\u00e9"));
    // The entry that points nowhere is not counted among the levels.
    QCOMPARE(deepestOutlineLevel(marks, 10), 2);
    // With three pages the level 2 entry on page 4 lies past the end, so level 1 is the deepest
    // one left.
    QCOMPARE(deepestOutlineLevel(marks, 3), 1);
}

// No application object is created, as the functions under test need neither an event loop nor a
// screen.
QTEST_APPLESS_MAIN(TstRanges)
#include "tst_ranges.moc"

#include "engine/ranges.h"

#include <QTest>

// "-" in a row stands for a page without text at the rule's position.
static QStringList pages(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        out.append(text == QLatin1String("-") ? noTextMarker : text);
    return out;
}

static void compareWithTable()
{
    QFETCH(QStringList, pageTexts);
    QFETCH(int, method);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, texts);

    const RangeSet set = buildRanges(pageTexts, method);
    QCOMPARE(set.ranges, ranges);
    QCOMPARE(set.texts, texts);
}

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
};

void TstRanges::workedExamples_data()
{
    QTest::addColumn<QStringList>("pageTexts");
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("texts");

    const QStringList abbaxb = { "A", "A", "B", "B", "A", "X", "B" };
    QTest::newRow("method 1 splits where the text changes")
        << abbaxb << 0 << QStringList { "1-2", "3-4", "5", "6", "7" } << QStringList { "A", "B", "A", "X", "B" };
    QTest::newRow("method 2 splits at every page with text")
        << abbaxb << 1 << QStringList { "1", "2", "3", "4", "5", "6", "7" } << abbaxb;
    QTest::newRow("method 3 groups the method 1 ranges by text")
        << abbaxb << 2 << QStringList { "1-2 5", "3-4 7", "6" } << QStringList { "A", "B", "X" };

    const QStringList gaps = pages({ "A", "-", "-", "B", "-", "B" });
    QTest::newRow("method 1 joins pages without text to the range before")
        << gaps << 0 << QStringList { "1-3", "4-6" } << QStringList { "A", "B" };
    QTest::newRow("method 2 joins pages without text to the range before")
        << gaps << 1 << QStringList { "1-3", "4-5", "6" } << QStringList { "A", "B", "B" };

    const QStringList blankFirst = pages({ "-", "A", "A" });
    QTest::newRow("method 1 starts with a range of the no-text marker")
        << blankFirst << 0 << QStringList { "1", "2-3" } << QStringList { noTextMarker, "A" };
    QTest::newRow("method 2 starts with a range of the no-text marker")
        << blankFirst << 1 << QStringList { "1", "2", "3" } << QStringList { noTextMarker, "A", "A" };

    for (int method = 0; method < 3; ++method)
        QTest::addRow("one page gives one range by method %d", method + 1)
            << QStringList { "A" } << method << QStringList { "1" } << QStringList { "A" };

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
    QTest::newRow("no pages give no groups") << QStringList() << 2 << QStringList() << QStringList();
    QTest::newRow("a change on the last page gives that page alone")
        << QStringList { "A", "A", "A", "B" } << 0 << QStringList { "1-3", "4" } << QStringList { "A", "B" };
    QTest::newRow("case counts") << QStringList { "Nord", "nord" } << 0 << QStringList { "1", "2" }
                                 << QStringList { "Nord", "nord" };
    QTest::newRow("a trailing blank counts")
        << QStringList { "A", "A " } << 0 << QStringList { "1", "2" } << QStringList { "A", "A " };
    QTest::newRow("an empty text is text, not the marker")
        << QStringList { "A", "", "" } << 0 << QStringList { "1", "2-3" } << QStringList { "A", "" };
    QTest::newRow("an empty text starts a range by method 2")
        << QStringList { "A", "" } << 1 << QStringList { "1", "2" } << QStringList { "A", "" };
    QTest::newRow("two blanks are text") << QStringList { "A", "  " } << 0 << QStringList { "1", "2" }
                                         << QStringList { "A", "  " };
    QTest::newRow("method 3 without any text gives one group")
        << pages({ "-", "-" }) << 2 << QStringList { "1-2" } << QStringList { noTextMarker };
    QTest::newRow("method 3 keeps a leading no-text range apart")
        << pages({ "-", "A", "B", "A" }) << 2 << QStringList { "1", "2 4", "3" }
        << QStringList { noTextMarker, "A", "B" };
    QTest::newRow("method 3 joins pages without text to the range before, also in groups")
        << pages({ "A", "-", "B", "A", "-" }) << 2 << QStringList { "1-2 4-5", "3" } << QStringList { "A", "B" };
    QTest::newRow("method 3 lists a group's ranges in page order") << QStringList { "A", "B", "A", "C", "A",
        "B" } << 2 << QStringList { "1 3 5", "2 6", "4" } << QStringList { "A", "B", "C" };
    QTest::newRow("method 2 gives a page of its own to equal texts in a row")
        << QStringList { "A", "A", "A" } << 1 << QStringList { "1", "2", "3" } << QStringList { "A", "A", "A" };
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
    QCOMPARE(buildRanges(texts, -1).ranges, buildRanges(texts, SplitMethod::TextChanges).ranges);
    QCOMPARE(buildRanges(texts, 3).ranges, QStringList({ "1-2", "3" }));
    QCOMPARE(methodOfIndex(1), SplitMethod::TextStarts);
    QCOMPARE(methodOfIndex(2), SplitMethod::GroupedTextChanges);
}

void TstRanges::manyPagesStayInStep()
{
    // 12000 pages in runs of three: the ranges must cover every page once, in order.
    QStringList texts;
    for (int page = 0; page < 12000; ++page)
        texts.append(QString::number(page / 3 % 7));
    const RangeSet byChange = buildRanges(texts, SplitMethod::TextChanges);
    QCOMPARE(byChange.ranges.size(), 4000);
    QCOMPARE(byChange.texts.size(), byChange.ranges.size());
    QCOMPARE(byChange.ranges.last(), QStringLiteral("11998-12000"));
    const RangeSet grouped = buildRanges(texts, SplitMethod::GroupedTextChanges);
    QCOMPARE(grouped.ranges.size(), 7);
    QCOMPARE(grouped.texts, QStringList({ "0", "1", "2", "3", "4", "5", "6" }));
    QVERIFY(grouped.ranges.first().startsWith(QStringLiteral("1-3 22-24 ")));
    QCOMPARE(grouped.ranges.first().split(QLatin1Char(' ')).size(), 572);
}

void TstRanges::pageCountsAndLists_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QString>("text");
    QTest::newRow("one page") << "7" << 1 << QList<int> { 7 } << "7";
    QTest::newRow("a range") << "3-5" << 3 << QList<int> { 3, 4, 5 } << QStringLiteral("3\u20135");
    QTest::newRow("a group") << "1-2 5" << 3 << QList<int> { 1, 2, 5 } << QStringLiteral("1\u20132, 5");
    QTest::newRow("a backward range counts nothing") << "5-3" << 0 << QList<int>() << QString();
}

void TstRanges::pageCountsAndLists()
{
    QFETCH(QString, spec);
    QFETCH(int, pages);
    QFETCH(QList<int>, list);
    QFETCH(QString, text);
    QCOMPARE(rangePageCount(spec), pages);
    QCOMPARE(pageListText(list), text);
}

QTEST_APPLESS_MAIN(TstRanges)
#include "tst_ranges.moc"

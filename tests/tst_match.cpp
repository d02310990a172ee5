/*
 * Checks how a layout rule picks a text from the items of a page. The items are built by hand with
 * at(), so each case is plain arithmetic on edges and centres in pixels and needs no document.
 * Near and Anywhere rules go through layout::pageText(), which answers noTextMarker when nothing
 * fits. The remaining tests cover the parts around it: joining items into lines, turning modes and
 * alignments into names and back, and guessing an alignment from the neighbouring items.
 */
#include "layout/match.h"

#include <QElapsedTimer>
#include <QTest>

// Test columns travel as QVariant, so both types have to be known to Qt's meta type system before
// addColumn() and QFETCH can use them.
Q_DECLARE_METATYPE(QList<Subtext>)
Q_DECLARE_METATYPE(layout::Align)

namespace {

// Height comes last because most rows keep 16. Fields not set here, such as isItem, keep their
// defaults.
Subtext at(int left, int top, int width, const QString &text, int height = 16)
{
    Subtext item;
    item.left = left;
    item.top = top;
    item.width = width;
    item.height = height;
    item.text = text;
    return item;
}

} // namespace

// Near and anywhere matching on items placed as continuation pages, right-aligned keys and labels
// drawn apart from their values place them.
class TstMatch : public QObject
{
    Q_OBJECT

private slots:
    void near_data();
    void near();
    void anywhere_data();
    void anywhere();
    void linesInReadingOrder();
    void names();
    void inferredAlignment_data();
    void inferredAlignment();
    void longLinesKeepThePatternShort();
};

void TstMatch::near_data()
{
    QTest::addColumn<QList<Subtext>>("items");
    QTest::addColumn<layout::Align>("align");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");

    // The rule was taken from "INV-0042" at (400, 100), 80 x 16; tolerance 4.
    const Subtext header = at(72, 40, 200, QStringLiteral("ACME Ltd"));
    // One pixel to the right and three down are both within 4, and the greater width does not
    // matter for left alignment.
    QTest::newRow("the same left edge a little lower counts")
        << QList<Subtext> { header, at(401, 103, 120, "INV-10042") } << layout::Align::Left << QString() << "INV-10042";
    // The cell spans 380 to 470 and overlaps the box from 400 to 480, but its left edge is 20 off.
    QTest::newRow("a table cell overlapping the box does not count")
        << QList<Subtext> { header, at(380, 96, 90, "EUR 224.03") } << layout::Align::Left << QString() << noTextMarker;
    QTest::newRow("a line five pixels lower is beyond the tolerance")
        << QList<Subtext> { at(400, 105, 80, "INV-0043") } << layout::Align::Left << QString() << noTextMarker;
    // The right edges agree: 360 + 120 = 480 = 400 + 80.
    QTest::newRow("right-aligned: a longer value keeps its right edge")
        << QList<Subtext> { at(360, 101, 120, "INV-2026-0042") } << layout::Align::Right << QString()
        << "INV-2026-0042";
    // Here the right edge is 400 + 120 = 520, which is 40 beyond the expected 480.
    QTest::newRow("right-aligned: the same left edge is not enough")
        << QList<Subtext> { at(400, 100, 120, "INV-2026-0042") } << layout::Align::Right << QString() << noTextMarker;
    // The centres agree: 420 + 20 = 440 = 400 + 40.
    QTest::newRow("centred: a shorter value keeps its centre")
        << QList<Subtext> { at(420, 100, 40, "N-7") } << layout::Align::Center << QString() << "N-7";
    // The winner is one pixel off and the other three in both directions. It is listed second, so
    // distance decides and not the order.
    QTest::newRow("the nearest of two wins") << QList<Subtext> { at(403, 103, 80, "far"), at(401, 100, 80, "near") }
                                             << layout::Align::Left << QString() << "near";
    // Both are one pixel off, on opposite sides, so the order in the list breaks the tie.
    QTest::newRow("of two as near the earlier wins")
        << QList<Subtext> { at(401, 100, 80, "first"), at(399, 100, 80, "second") } << layout::Align::Left << QString()
        << "first";
    // Total sits exactly on the position but fails the pattern, so the item two pixels away is
    // taken.
    QTest::newRow("the pattern passes over a nearer item it does not take")
        << QList<Subtext> { at(400, 100, 80, "Total"), at(402, 102, 80, "INV-9") } << layout::Align::Left << "INV-\\d+"
        << "INV-9";
}

void TstMatch::near()
{
    QFETCH(QList<Subtext>, items);
    QFETCH(layout::Align, align);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    layout::TextRule rule;
    rule.position = QPoint(400, 100);
    rule.box = QSize(80, 16);
    rule.match = layout::MatchMode::Near;
    rule.align = align;
    rule.tolerance = 4;
    // With Near an empty pattern accepts any text, which most rows rely on. The option lets \d and
    // \w match digits and letters beyond ASCII.
    rule.pattern = QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    QCOMPARE(layout::pageText(items, rule).text, text);
}

void TstMatch::anywhere_data()
{
    QTest::addColumn<QList<Subtext>>("items");
    QTest::addColumn<QString>("pattern");
    // A null rectangle means the whole page.
    QTest::addColumn<QRect>("within");
    // The item is the whole line that matched, while the text is what the first group of the
    // pattern captured from it.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");

    const Subtext label = at(400, 100, 70, QStringLiteral("Invoice No:"), 14);
    const Subtext value = at(476, 99, 60, QStringLiteral("INV-0042"), 15);
    // The value is listed first and sits one pixel higher, yet the line reads from left to right,
    // with one space for the gap of 6 pixels.
    QTest::newRow("a label and its value drawn apart are one line")
        << QList<Subtext> { value, label } << "Invoice No: (\\S+)" << QRect() << "Invoice No: INV-0042"
        << "INV-0042";
    QTest::newRow("the key elsewhere on the page is found too")
        << QList<Subtext> { at(72, 40, 200, "ACME Ltd"), at(60, 700, 70, "Invoice No:", 14),
               at(136, 699, 60, "INV-7", 15) }
        << "Invoice No: (\\S+)" << QRect() << "Invoice No: INV-7"
        << "INV-7";
    // B-2 comes first in the list but lies at 900, below A-1 at 80, so the position on the page
    // decides.
    QTest::newRow("the first line in reading order wins")
        << QList<Subtext> { at(72, 900, 120, "Ref: B-2"), at(72, 80, 120, "Ref: A-1") } << "Ref: (\\S+)" << QRect()
        << "Ref: A-1"
        << "A-1";
    // The region covers 400 to 700 across and 200 to 400 down. Only the centre of B-2, at (560,
    // 308), lies in it.
    QTest::newRow("the region leaves out a match outside it")
        << QList<Subtext> { at(72, 80, 120, "Ref: A-1"), at(500, 300, 120, "Ref: B-2") } << "Ref: (\\S+)"
        << QRect(400, 200, 300, 200) << "Ref: B-2"
        << "B-2";
    // The centre of the label is 380 + 20 = 400, left of the region's edge at 420. Only C-3
    // remains, and the pattern needs the label.
    QTest::newRow("an item whose centre is outside the region does not take part")
        << QList<Subtext> { at(380, 210, 40, "Ref:"), at(430, 210, 60, "C-3") } << "Ref: (\\S+)"
        << QRect(420, 200, 300, 200) << noTextMarker << noTextMarker;
    QTest::newRow("no line matches") << QList<Subtext> { label } << "Order (\\d+)" << QRect() << noTextMarker
                                     << noTextMarker;
    // The opposite of Near: without a pattern there is nothing to search for, so no line may be
    // returned.
    QTest::newRow("without a pattern nothing matches")
        << QList<Subtext> { label, value } << QString() << QRect() << noTextMarker << noTextMarker;
}

void TstMatch::anywhere()
{
    QFETCH(QList<Subtext>, items);
    QFETCH(QString, pattern);
    QFETCH(QRect, within);
    QFETCH(QString, item);
    QFETCH(QString, text);
    layout::TextRule rule;
    // No item in the rows lies here; the position must not influence an Anywhere rule.
    rule.position = QPoint(1, 1);
    rule.match = layout::MatchMode::Anywhere;
    rule.within = within;
    rule.pattern = QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    const layout::PageText found = layout::pageText(items, rule);
    QCOMPARE(found.item, item);
    QCOMPARE(found.text, text);
}

void TstMatch::linesInReadingOrder()
{
    // Two table rows 20 px apart, a bold value one pixel lower than its label, a line with no item
    // and a blank item.
    Subtext head;
    // Text that is not an item must not show up in any line, nor may the blank item at 260 form a
    // line of its own.
    head.isItem = false;
    head.text = QStringLiteral("<head>");
    const QList<Subtext> items { at(300, 220, 60, "12.00"), at(72, 220, 100, "Widget"), head,
        at(72, 200, 100, "Gadget"), at(300, 200, 60, "7.50"), at(500, 201, 40, "EUR", 17), at(72, 260, 30, " ") };
    const QList<layout::Line> lines = layout::readingLines(items);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).text, QStringLiteral("Gadget 7.50 EUR"));
    // The box encloses all three items: 500 + 40 - 72 = 468 wide, and down to 201 + 17 = 218, so
    // 18 high.
    QCOMPARE(lines.at(0).box, QRect(72, 200, 468, 18));
    QCOMPARE(lines.at(1).text, QStringLiteral("Widget 12.00"));
    // Items 9 pixels high whose bottoms are 4 apart are two lines; with 2 apart, as in the next
    // check, they are one.
    QVERIFY(!layout::onOneBaseline(at(0, 100, 10, "a", 9), at(20, 104, 10, "b", 9)));
    QVERIFY(layout::onOneBaseline(at(0, 100, 10, "a", 9), at(20, 102, 10, "b", 9)));
}

void TstMatch::names()
{
    for (const layout::MatchMode mode :
        { layout::MatchMode::Exact, layout::MatchMode::Area, layout::MatchMode::Near, layout::MatchMode::Anywhere }) {
        layout::MatchMode read = layout::MatchMode::Exact;
        // Every name written has to be read back as the same value, or a stored rule would change
        // its meaning.
        QVERIFY(layout::parseMatchMode(layout::matchModeName(mode), &read));
        QCOMPARE(read, mode);
    }
    for (const layout::Align align : { layout::Align::Left, layout::Align::Right, layout::Align::Center }) {
        layout::Align read = layout::Align::Left;
        QVERIFY(layout::parseAlign(layout::alignName(align), &read));
        QCOMPARE(read, align);
    }
    // Starts from values that the failing calls could not produce by chance from the names given.
    // Names are case sensitive, and a failed parse leaves the output as it was.
    layout::MatchMode mode = layout::MatchMode::Area;
    QVERIFY(!layout::parseMatchMode(QStringLiteral("Near"), &mode));
    QVERIFY(!layout::parseMatchMode(QString(), &mode));
    QCOMPARE(mode, layout::MatchMode::Area);
    layout::Align align = layout::Align::Right;
    QVERIFY(!layout::parseAlign(QStringLiteral("centre"), &align));
    QCOMPARE(align, layout::Align::Right);
}

void TstMatch::inferredAlignment_data()
{
    QTest::addColumn<QList<Subtext>>("items");
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<layout::Align>("align");

    // The key is always the first item.
    QTest::newRow("a value in a column of right-aligned values") << QList<Subtext> { at(640, 100, 80, "INV-0042"),
        at(600, 120, 120, "2026-03-01") } << 816 << layout::Align::Right;
    // Both items start at 500, while their right edges, 580 and 620, differ. In the row above it
    // is the right edges that agree, at 720.
    QTest::newRow("a value in a left-aligned column") << QList<Subtext> { at(500, 100, 80, "INV-0042"),
        at(500, 120, 120, "2026-03-01") } << 816 << layout::Align::Left;
    // The centre of the title is 358 + 50 = 408, half of the page width 816.
    QTest::newRow("a title in the middle of the page") << QList<Subtext> { at(358, 60, 100, "Delivery note"),
        at(72, 120, 300, "To: Someone") } << 816 << layout::Align::Center;
    // The centre at 140 is far from 408 and no edge agrees with the other item, so the answer
    // falls back to Left.
    QTest::newRow("a line on its own away from the middle") << QList<Subtext> { at(90, 60, 100, "Statement"),
        at(300, 120, 300, "Account 1") } << 816 << layout::Align::Left;
    // Both right edges are at 720, but tops of 100 and 101 put the items on one line, and a column
    // needs another line.
    QTest::newRow("an item on the same line does not make a column")
        << QList<Subtext> { at(640, 100, 80, "INV-0042"), at(600, 101, 120, "x") } << 0 << layout::Align::Left;
}

void TstMatch::inferredAlignment()
{
    QFETCH(QList<Subtext>, items);
    QFETCH(int, pageWidth);
    QFETCH(layout::Align, align);
    QCOMPARE(layout::inferAlign(items, 0, pageWidth), align);
}

void TstMatch::longLinesKeepThePatternShort()
{
    // 5000 items on one baseline make a line of 40,000 characters. The pattern reads its first
    // maxPatternInput characters only: a key at the start is found, one past the cut is not.
    QList<Subtext> items { at(10, 100, 40, "Key:"), at(60, 100, 40, "K-1") };
    // Seven letters and the joining space make 8 characters for each item, so 5000 of them give
    // the 40,000.
    for (int i = 0; i < 5000; ++i)
        items.append(at(100 + i * 2, 100, 1, QStringLiteral("aaaaaaa")));
    // Placed far to the right so that it ends the line, well past the cut.
    items.append(at(20000, 100, 40, "Late: L-2"));
    layout::TextRule rule;
    rule.match = layout::MatchMode::Anywhere;
    rule.pattern = QRegularExpression(QStringLiteral("^Key: (\\S+)"));
    QCOMPARE(layout::pageText(items, rule).text, QStringLiteral("K-1"));
    rule.pattern = QRegularExpression(QStringLiteral("Late: (\\S+)"));
    QCOMPARE(layout::pageText(items, rule).text, noTextMarker);
    // Takes away the key and its value. With L-1 in front the unchanged pattern matches, so the
    // failure before was due to the distance and not to the pattern.
    items.removeFirst();
    items.removeFirst();
    items.insert(0, at(10, 100, 40, "Late: L-1"));
    QCOMPARE(layout::pageText(items, rule).text, QStringLiteral("L-1"));
}

// Runs without an application object, since the tests handle only plain values and no widgets.
QTEST_APPLESS_MAIN(TstMatch)
#include "tst_match.moc"

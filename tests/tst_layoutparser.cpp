/*
 * Checks how the bytes of a page layout become items, how a text is looked up among them, and how
 * a stream of many layouts is cut back into pages. The first tests read a single number or text
 * from one line; later ones parse whole layouts and compare two ways of searching them. The last
 * part feeds LayoutStreamReader and LayoutStore in pieces and looks at their state after the
 * pieces. Most tests are tables: a method whose name ends in _data fills named columns, and QFETCH
 * in its partner reads them back by the same names.
 */
#include "layout/layoutparser.h"
#include "layout/layoutstore.h"
#include "layout/layoutstream.h"
#include "layout/match.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// QTest keeps table cells as QVariant, so a list of items needs this declaration to serve as the
// column "items" of textInArea_data.
Q_DECLARE_METATYPE(QList<Subtext>)

class TstLayoutParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. A slot ending in _data runs first, and its partner then
    // runs once for each row, so the two names must change together.
    void numbers_data();
    void numbers();
    void texts_data();
    void texts();
    void lines();
    void zeroByteEndsTheLayout();
    void lineWithoutItemIsAnItemAtTheOrigin();
    void textAtPosition_data();
    void textAtPosition();
    void byteSearchAgreesWithTheParser();
    void pageSize();
    void textInArea_data();
    void textInArea();
    void layoutStream_data();
    void layoutStream();
    void layoutStore();
    void barcodeItemsAndBlankPages();
};

void TstLayoutParser::numbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");

    // The last value, height, is followed by the closing quote and not by a semicolon, so one line
    // covers both ways a number can end.
    const QString span
        = QStringLiteral("<span style=\"position:absolute;left:72;top:96;width:120;height:14\">A</span>");
    QTest::newRow("left of a span") << "left" << span << 72;
    QTest::newRow("top of a span") << "top" << span << 96;
    QTest::newRow("width of a span") << "width" << span << 120;
    QTest::newRow("height read up to the closing double quote") << "height" << span << 14;
    // The whole text up to the semicolon or quote must be a number: "72px" is not cut to 72 but
    // gives 0, the same answer as for a missing name.
    QTest::newRow("a value with a unit gives 0") << "left"
                                                 << "<p style=\"left:72px;\">" << 0;
    QTest::newRow("a negative value gives 0") << "left"
                                              << "left:-5;" << 0;
    QTest::newRow("zero gives 0") << "left"
                                  << "left:0;" << 0;
    QTest::newRow("a fraction gives 0") << "left"
                                        << "left:7.5;" << 0;
    QTest::newRow("a missing name gives 0") << "top"
                                            << "<html>" << 0;
    QTest::newRow("blanks around the digits are allowed") << "left"
                                                          << "left: 12 ;" << 12;
    QTest::newRow("a plus sign is allowed") << "left"
                                            << "left:+12;" << 12;
    QTest::newRow("the value may end the line") << "left"
                                                << "left:33" << 33;
    // The search is for the bare letters: "top" is found inside "stop", the colon is skipped and 9
    // is read, so the 40 is not reached. Whatever writes a layout line must therefore keep these
    // names out of it before the style.
    QTest::newRow("the first occurrence counts, also inside a word")
        << "top"
        << "<div class=\"stop:9;\" style=\"top:40;\">" << 9;
    QTest::newRow("names are case-sensitive") << "left"
                                              << "LEFT:5;left:6;" << 6;
    QTest::newRow("a name at the very end of the line") << "left"
                                                        << "left" << 0;
    // 99999999999 does not fit an int (at most 2147483647), so the conversion fails and gives 0.
    // The next row's 2147483647 does fit and is lowered to maxLayoutPixels instead.
    QTest::newRow("too large for an int gives 0") << "left"
                                                  << "left:99999999999;" << 0;
    QTest::newRow("more than any page has is held at the largest page") << "width"
                                                                        << "width:2147483647;" << maxLayoutPixels;
}

void TstLayoutParser::numbers()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(int, value);
    QCOMPARE(layout::getpos(name, line), value);
}

void TstLayoutParser::texts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain text") << "<span style=\"left:1\">Invoice 0042</span>"
                                << "Invoice 0042";
    QTest::newRow("blanks are kept") << "<span> a b </span>"
                                     << " a b ";
    QTest::newRow("no closing span gives empty text") << "<span>abc"
                                                      << "";
    // The text runs from the last ">" before the closing span. Here that is the end of "</b>",
    // with nothing after it; in the next row " Name" follows it.
    QTest::newRow("a text wrapped in an inner tag is empty") << "<span><b>Bold</b></span>"
                                                             << "";
    QTest::newRow("text after an inner closing tag counts") << "<span><b>Bold</b> Name</span>"
                                                            << " Name";
    QTest::newRow("only the first span of a line is read") << "<span>One</span><span>Two</span>"
                                                           << "One";
    QTest::newRow("references are decoded")
        << "<span>M&#252;ller &amp; S&#xF6;hne &lt;AG&gt;</span>" << QStringLiteral("Müller & Söhne <AG>");
    // Decoding is one pass: "&amp;lt;" becomes "&lt;" and stops there. A second pass would turn it
    // into "<" and change what the page said.
    QTest::newRow("references are decoded once") << "<span>&amp;lt;</span>"
                                                 << "&lt;";
    QTest::newRow("quotes and apostrophes") << "<span>&quot;x&quot; &#39;y&apos;</span>"
                                            << "\"x\" 'y'";
    // Code 0 and the lone surrogate D800 stand for no character, and "&bogus" has no semicolon, so
    // these pieces stay as written and are not dropped.
    QTest::newRow("unknown references stay") << "<span>&nbsp;&#0;&#xD800;&bogus</span>"
                                             << "&nbsp;&#0;&#xD800;&bogus";
    QTest::newRow("a closing span without a tag before it reads from the line start") << "abc</span>"
                                                                                      << "abc";
    QTest::newRow("a carriage return before the line feed is not part of the text") << "<span>x</span>\r"
                                                                                    << "x";
    // The closing tag is looked for before references are decoded. In the other order the text
    // would be cut at the "</span>" it spells.
    QTest::newRow("an entity spells no closing tag") << "<span>&lt;/span&gt;tail</span>"
                                                     << "</span>tail";
}

void TstLayoutParser::texts()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QCOMPARE(layout::gettext(line), text);
}

void TstLayoutParser::lines()
{
    // The empty line between the two spans makes no item, which is why two items are expected and
    // the second sits at index 1.
    const QByteArray bytes = "<span style=\"left:5;top:6;width:7;height:8\">A</span>\n\n"
                             "<span style=\"left:9;top:10;width:11;height:12\">B</span>\r\n";
    const QList<Subtext> items = layout::parseLayout(bytes);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).left, 5);
    QCOMPARE(items.at(0).top, 6);
    QCOMPARE(items.at(0).width, 7);
    QCOMPARE(items.at(0).height, 8);
    QCOMPARE(items.at(0).text, QStringLiteral("A"));
    QCOMPARE(items.at(1).left, 9);
    QCOMPARE(items.at(1).height, 12);
    QCOMPARE(items.at(1).text, QStringLiteral("B"));
    QVERIFY(layout::layoutLines(QString::fromUtf8(bytes)).at(1).endsWith(QLatin1Char('\r')));
}

void TstLayoutParser::zeroByteEndsTheLayout()
{
    // The zero byte is added on its own because a string literal handed to QByteArray ends at the
    // first zero, which would lose the second span before the test began.
    QByteArray bytes("<span style=\"left:5\">A</span>\n");
    bytes += '\0';
    bytes += "<span style=\"left:6\">B</span>\n";
    const QList<Subtext> items = layout::parseLayout(bytes);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).text, QStringLiteral("A"));
    QVERIFY(layout::parseLayout(QByteArray()).isEmpty());
}

void TstLayoutParser::lineWithoutItemIsAnItemAtTheOrigin()
{
    // The doctype line holds none of the four names, so its numbers read as 0, but it still takes
    // index 0 and moves the span to index 1.
    const QList<Subtext> items = layout::parseLayout("<!DOCTYPE html>\n<span style=\"left:3;top:4\">T</span>\n");
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).left, 0);
    QCOMPARE(items.at(0).top, 0);
    QCOMPARE(items.at(0).width, 0);
    QCOMPARE(items.at(0).height, 0);
    QVERIFY(items.at(0).text.isEmpty());
    // It keeps its place, but is marked as no text item, so no rule position can match it.
    QVERIFY(!items.at(0).isItem);
    QVERIFY(items.at(1).isItem);
}

void TstLayoutParser::textAtPosition_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");

    // Both items share top 96, so left alone decides between them, and a search that compared just
    // one coordinate would fail in some row.
    const QByteArray two
        = "<span style=\"position:absolute;left:72;top:96;width:120;height:14\">North</span>\n"
          "<span style=\"position:absolute;left:300;top:96;width:40;height:14\">Bolt &amp; Nut</span>\n";
    QTest::newRow("the item that starts at the position") << two << QPoint(300, 96) << "Bolt & Nut";
    QTest::newRow("left must be equal, not near") << two << QPoint(301, 96) << noTextMarker;
    QTest::newRow("top must be equal, not near") << two << QPoint(72, 95) << noTextMarker;
    QTest::newRow("inside an item is not its start") << two << QPoint(100, 100) << noTextMarker;
    QTest::newRow("the earlier of two items at one position")
        << QByteArray("<span style=\"left:5;top:5;width:1;height:1\">first</span>\n"
                      "<span style=\"left:5;top:5;width:9;height:9\">second</span>\n")
        << QPoint(5, 5) << "first";
    QTest::newRow("an item of one blank reads as no text")
        << QByteArray("<span style=\"left:5;top:5;width:1;height:1\"> </span>\n") << QPoint(5, 5) << noTextMarker;
    // An item with empty text is expected to give an empty string and a position without an item
    // noTextMarker, so a caller can tell the two cases apart.
    QTest::newRow("an empty text is text")
        << QByteArray("<span style=\"left:5;top:5;width:1;height:1\"></span>\n") << QPoint(5, 5) << QString();
    QTest::newRow("an empty layout has no text") << QByteArray() << QPoint(0, 0) << noTextMarker;
    // The character between name and number is the two-byte "ä". The byte search must skip both
    // bytes, as the parser skips one character. The literal is split because "\xa4" followed
    // directly by 7 would be read as one longer hex escape.
    QTest::newRow("the character after the name is skipped whatever its width") << QByteArray(
        "<span style=\"left\xc3\xa4"
        "7;top:5\">T</span>\n") << QPoint(7, 5) << "T";
    // "7x" reads as 0, so the item lies at (0, 5) and a lookup at (7, 5) misses it.
    QTest::newRow("a value with a letter in it reads as 0")
        << QByteArray("<span style=\"left:7x;top:5\">T</span>\n") << QPoint(7, 5) << noTextMarker;
    QTest::newRow("the head of a layout is no item at the origin")
        << QByteArray("<!DOCTYPE html>\n<title>Page 1</title>\n<body>\n") + two << QPoint(0, 0) << noTextMarker;
}

void TstLayoutParser::textAtPosition()
{
    QFETCH(QByteArray, layout);
    QFETCH(QPoint, position);
    QFETCH(QString, text);
    // The same question is put to the parsed items and to the raw bytes. Both must give the
    // expected text, or a split would depend on which way it searched.
    QCOMPARE(layout::textAt(layout::parseLayout(layout), position), text);
    QCOMPARE(layout::textAtInLayout(layout, position), text);
}

void TstLayoutParser::byteSearchAgreesWithTheParser()
{
    // Layouts of random pieces: whatever the bytes, the split's byte search must find what the
    // parser and textAt find.
    const QList<QByteArray> pieces = { "<span style=\"", "left:", "top:", "left", "top", "width:3;", "1", "7", "0", "-",
        "+", " ", ";", "\"", ">", "</span>", "\n", "\xc3\xa4", "\xe2\x82\xac", "\xff", "x", "&amp;", "\0",
        "<span class=\"barcode\" data-format=\"QRCode\" style=\"" };
    // A fixed seed gives the same 3000 layouts in each run, so a failing round can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so 8 are dropped. The first
        // call turns 12345 into 3554416254; shifted that is 13884438, and modulo 40 it is 38, so
        // the first layout has 39 pieces.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        QByteArray layout;
        const quint32 length = 1 + next(40);
        for (quint32 i = 0; i < length; ++i)
            layout += pieces.at(qsizetype(next(quint32(pieces.size()))));
        // Coordinates run from 0 to 8 because the pieces hold few digits (0, 1, 3 and 7). With a
        // wider range the lookups would hardly hit an item.
        const QPoint position(int(next(9)), int(next(9)));
        // The byte search passes over barcode items, so the parsed list must be narrowed to text
        // items first, or a barcode at the position would make the two differ.
        const QList<Subtext> items = layout::itemsOfSource(layout::parseLayout(layout), layout::ItemSource::Text);
        QCOMPARE(layout::textAtInLayout(layout, position), layout::textAt(items, position));
        // Several positions in one pass read what each does alone, a position given twice too.
        const QList<QPoint> positions { QPoint(int(next(9)), int(next(9))), position, position };
        QStringList alone;
        for (const QPoint &each : positions)
            alone.append(layout::textAt(items, each));
        QCOMPARE(layout::textsAtInLayout(layout, positions), alone);
    }
}

void TstLayoutParser::textInArea_data()
{
    QTest::addColumn<QList<Subtext>>("items");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");

    // The rule was taken from "Invoice No: INV-7" at (400, 100), 120 x 16; tolerance 6.
    const auto at = [](int left, int top, int width, const QString &text) {
        // Each item is 16 high, like the rule's box, so the rows differ just in place, width and
        // text.
        Subtext item;
        item.left = left;
        item.top = top;
        item.width = width;
        item.height = 16;
        item.text = text;
        return item;
    };
    const Subtext header = at(72, 40, 200, QStringLiteral("ACME Ltd"));
    // 352 + 168 = 520 = 400 + 120: the right edge is the one the rule was taken from, though the
    // left edge has moved 48 pixels.
    QTest::newRow("a right-aligned longer value starts further left")
        << QList<Subtext> { header, at(352, 100, 168, "Invoice No: INV-2026-0101") } << QString()
        << "Invoice No: INV-2026-0101"
        << "Invoice No: INV-2026-0101";
    QTest::newRow("a centred shorter value starts further right")
        << QList<Subtext> { header, at(430, 100, 60, "No: 7") } << QString() << "No: 7"
        << "No: 7";
    QTest::newRow("a line three pixels lower")
        << QList<Subtext> { header, at(400, 103, 120, "Invoice No: INV-8") } << QString() << "Invoice No: INV-8"
        << "Invoice No: INV-8";
    // The rule's box grown by 6 spans 394 to 526 across and 94 to 122 down. The wide item reaches
    // 132 x 10 = 1320 pixels into it, the later one lies in it whole with 118 x 16 = 1888, so the
    // later one wins.
    QTest::newRow("of two candidates the larger overlap")
        << QList<Subtext> { at(300, 112, 400, "Total due"), at(402, 99, 118, "Invoice No: INV-9") } << QString()
        << "Invoice No: INV-9"
        << "Invoice No: INV-9";
    QTest::newRow("equal overlaps: the earlier item")
        << QList<Subtext> { at(400, 100, 60, "first"), at(460, 100, 60, "second") } << QString() << "first"
        << "first";
    QTest::newRow("nothing in the area") << QList<Subtext> { header, at(400, 300, 120, "Footer") } << QString()
                                         << noTextMarker << noTextMarker;
    // The grown box ends at 100 + 16 + 6 = 122, exactly where this item starts, so they share an
    // edge but no pixel.
    QTest::newRow("an item that only touches the grown box")
        << QList<Subtext> { at(400, 122, 120, "below") } << QString() << noTextMarker << noTextMarker;
    QTest::newRow("the pattern's group is the text")
        << QList<Subtext> { at(352, 100, 168, "Invoice No: INV-2026-0101") } << "Invoice No: (\\S+)"
        << "Invoice No: INV-2026-0101"
        << "INV-2026-0101";
    QTest::newRow("without a group the whole match")
        << QList<Subtext> { at(352, 100, 168, "Invoice No: INV-2026-0101") } << "INV-\\d+-\\d+"
        << "Invoice No: INV-2026-0101"
        << "INV-2026-0101";
    // "Customer copy" covers the rule's box fully and would win by overlap, but it does not match
    // the pattern and is out before overlaps are compared.
    QTest::newRow("the pattern filters before the overlap")
        << QList<Subtext> { at(400, 100, 120, "Customer copy"), at(380, 110, 40, "INV-3") } << "INV-\\d+"
        << "INV-3"
        << "INV-3";
    QTest::newRow("no item matches the pattern")
        << QList<Subtext> { at(400, 100, 120, "Customer copy") } << "INV-\\d+" << noTextMarker << noTextMarker;
}

void TstLayoutParser::textInArea()
{
    QFETCH(QList<Subtext>, items);
    QFETCH(QString, pattern);
    QFETCH(QString, item);
    QFETCH(QString, text);
    layout::TextRule rule;
    rule.position = QPoint(400, 100);
    rule.box = QSize(120, 16);
    rule.match = layout::MatchMode::Area;
    rule.tolerance = 6;
    rule.pattern = QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // item is the whole text of the chosen item, text is what the pattern took from it, so a rule
    // can show where its value came from.
    const layout::PageText found = layout::pageText(items, rule);
    QCOMPARE(found.item, item);
    QCOMPARE(found.text, text);
}

namespace {

QByteArray record(int k, int page, const QByteArray &layout)
{
    // record(1, 7, "HELLO") gives "page 1 7 5", a line feed and HELLO. The size counts bytes, and
    // nothing separates the layout from the next header.
    return "page " + QByteArray::number(k) + ' ' + QByteArray::number(page) + ' ' + QByteArray::number(layout.size())
        + '\n' + layout;
}

} // namespace

void TstLayoutParser::layoutStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("broken");
    const QByteArray start = "pagescope-layouts 1\n";
    const QByteArray two = start + record(1, 7, "HELLO") + "skipped 2 8\n" + "end 2\n";
    const QStringList twoPages { "1 7 HELLO", "2 8 skipped" };
    QTest::newRow("a layout and a skipped page at once") << two << 0 << twoPages << true << false;
    QTest::newRow("the same, one byte at a time") << two << 1 << twoPages << true << false;
    const QByteArray forged = "<p>end 1\npage 2 2 3\nskipped 2 2\n</p>\n";
    // Pieces of 7 bytes cut headers and layouts alike. The reader must count out the announced
    // size and not look for headers inside a layout.
    QTest::newRow("a layout whose lines read like headers")
        << start + record(1, 1, forged) + record(2, 2, "B") + "end 2\n"
        << 7 << QStringList { "1 1 " + QString::fromLatin1(forged), "2 2 B" } << true << false;
    // A stream that just stops is neither complete nor broken: more bytes could still come. The
    // caller must ask isComplete once its input has ended.
    QTest::newRow("cut short after a page")
        << start + record(1, 3, "ABC") << 0 << QStringList { "1 3 ABC" } << false << false;
    QTest::newRow("cut inside a layout") << start + "page 1 1 10\nABC" << 0 << QStringList {} << false << false;
    QTest::newRow("an end with the wrong count") << start + record(1, 1, "A") + "end 2\n"
                                                 << 0 << QStringList { "1 1 A" } << false << true;
    QTest::newRow("pages out of order") << start + record(2, 2, "A") << 0 << QStringList {} << false << true;
    QTest::newRow("a size with a sign") << start + "page 1 1 +1\nA" << 0 << QStringList {} << false << true;
    // A stream can be complete and broken at once, so isComplete alone does not tell that the
    // input was good; error must be asked too.
    QTest::newRow("bytes after the end") << start + "end 0\nx" << 0 << QStringList {} << true << true;
    QTest::newRow("a layout file, not a stream")
        << QByteArray("<!DOCTYPE html>\n<html>\n") << 0 << QStringList {} << false << true;
    // The reader gives up on a header line that grows too long, so input without a line feed
    // cannot make it gather bytes without end.
    QTest::newRow("no line feed where a header should end")
        << start + QByteArray(100, 'x') << 0 << QStringList {} << false << true;
}

void TstLayoutParser::layoutStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(QStringList, pages);
    QFETCH(bool, complete);
    QFETCH(bool, broken);
    layout::LayoutStreamReader reader;
    QStringList read;
    // A chunk of 0 means the whole stream in one piece.
    const qsizetype step = chunk > 0 ? chunk : stream.size();
    for (qsizetype at = 0; at < stream.size(); at += step) {
        for (const layout::LayoutStreamReader::Page &page : reader.feed(stream.mid(at, step)))
            read.append(QStringLiteral("%1 %2 %3")
                            .arg(page.k)
                            .arg(page.pageNumber)
                            .arg(page.skipped ? QStringLiteral("skipped") : QString::fromLatin1(page.layout)));
    }
    QCOMPARE(read, pages);
    QCOMPARE(reader.isComplete(), complete);
    QCOMPARE(!reader.error().isEmpty(), broken);
}

// The store gives back each page's layout as the stream brought it, across pieces cut anywhere, at
// once and later, and takes nothing more once the stream breaks.
void TstLayoutParser::layoutStore()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 45 bytes with lines that read like stream headers. With the 20 bytes of the first line, both
    // headers and the skipped page, pages 1 and 2 end at byte 89, inside the first piece of 333.
    const QByteArray first = "<html>\n<span>end 1\npage 9 9 9</span>\n</html>\n";
    const QByteArray third = QByteArray(5000, 'x') + "\n";
    const QByteArray stream = "pagescope-layouts 1\n" + record(1, 4, first) + "skipped 2 5\n" + record(3, 6, third);
    layout::LayoutStore store(dir.filePath("layouts"));
    QString error;
    QVERIFY(store.open(&error));
    const QList<QByteArray> layouts { first, QByteArray(), third };
    for (qsizetype at = 0; at < stream.size(); at += 333) {
        QVERIFY(store.append(stream.mid(at, 333)));
        // Pages read as soon as they have come, and those that came with earlier pieces.
        for (int k = 1; k <= store.pageCount(); ++k)
            QCOMPARE(store.layout(k), layouts.at(k - 1));
    }
    QCOMPARE(store.pageCount(), 3);
    QVERIFY(!store.isComplete());
    QVERIFY(store.append("end 3\n"));
    QVERIFY(store.isComplete());
    QCOMPARE(store.layout(1), first);
    // A skipped page counts in pageCount but has no layout, so hasLayout tells it from a page
    // whose layout is there.
    QVERIFY(!store.hasLayout(2));
    QCOMPARE(store.layout(2), QByteArray());
    QCOMPARE(store.layout(3), third);
    QVERIFY(!store.hasLayout(4));
    // The file holds the layouts alone, 45 + 5001 bytes, without headers or the skipped page's
    // line.
    QCOMPARE(QFileInfo(dir.filePath("layouts")).size(), first.size() + third.size());
    QVERIFY(store.isOnDisk());
    QVERIFY(QFile::remove(dir.filePath("layouts")));
    QVERIFY(!store.isOnDisk());

    layout::LayoutStore broken(dir.filePath("broken"));
    QVERIFY(broken.open(&error));
    QVERIFY(!broken.append("pagescope-layouts 1\npage 2 2 1\nA"));
    QVERIFY(!broken.error().isEmpty());
    // After an error even a well-formed line is refused, so nothing read past the break can pass
    // for a page.
    QVERIFY(!broken.append("end 0\n"));
    QCOMPARE(broken.pageCount(), 0);
    QVERIFY(!broken.isComplete());
}

void TstLayoutParser::barcodeItemsAndBlankPages()
{
    const QByteArray page
        = "<html>\n<head>\n<meta name=\"barcodes\" content=\"1\">\n<meta name=\"blank\" content=\"0\">\n"
          "</head>\n<body>\n"
          "<span style=\"position:absolute;left:40;top:20;width:90;height:14\">INV-7 text</span>\n"
          "<span class=\"barcode\" data-format=\"Code128\" style=\"position:absolute;left:40;top:20;"
          "width:120;height:30\">INV-&amp;7</span>\n</body>\n";
    const QList<Subtext> items = layout::parseLayout(page);
    const QList<Subtext> codes = layout::itemsOfSource(items, layout::ItemSource::Barcode);
    const QList<Subtext> texts = layout::itemsOfSource(items, layout::ItemSource::Text);
    QCOMPARE(codes.size(), items.size());
    // Either source keeps the other's items in their places, as no items.
    QCOMPARE(layout::textAt(codes, QPoint(40, 20)), QStringLiteral("INV-&7"));
    QCOMPARE(layout::textAt(texts, QPoint(40, 20)), QStringLiteral("INV-7 text"));
    // The code stands last but one because the "</body>" line after it also keeps a place in the
    // list.
    QCOMPARE(codes.at(codes.size() - 2).width, 120);
    QVERIFY(codes.at(codes.size() - 2).barcode);
    // The byte search of a text rule passes over a code at the same place; a code alone there is no text.
    QCOMPARE(layout::textAtInLayout(page, QPoint(40, 20)), QStringLiteral("INV-7 text"));
    // The width in the search string picks out the text item alone. Moved to 41, it leaves just
    // the code at (40, 20).
    QByteArray codeFirst = page;
    codeFirst.replace("left:40;top:20;width:90", "left:41;top:20;width:90");
    QCOMPARE(layout::textAtInLayout(codeFirst, QPoint(40, 20)), noTextMarker);

    QCOMPARE(layout::blankVerdict(page), layout::BlankVerdict::NotBlank);
    QCOMPARE(
        layout::blankVerdict("<head><meta name=\"blank\" content=\"1\"></head><body>"), layout::BlankVerdict::Blank);
    QCOMPARE(layout::blankVerdict("<head></head><body>"), layout::BlankVerdict::Unknown);
    // Only the head tells: a text item that reads like the meta is text.
    QCOMPARE(layout::blankVerdict("<head></head><body>\n<span>&lt;meta name=\"blank\" content=\"1\"&gt;</span>"),
        layout::BlankVerdict::Unknown);
    QCOMPARE(layout::blankVerdict("<head></head><body>\n<meta name=\"blank\" content=\"1\">"),
        layout::BlankVerdict::Unknown);
}

void TstLayoutParser::pageSize()
{
    // The head is left open so that a case can add a meta line before it closes the head itself.
    const QByteArray head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    const QByteArray body = "<body>\n<span style=\"position:absolute;left:1;top:2;width:3;height:4\">x</span>\n";
    QCOMPARE(
        layout::pageSizeOf(head + "<meta name=\"page\" content=\"816x1056\">\n</head>\n" + body), QSize(816, 1056));
    // Layouts written before pagescope gave the size, a damaged value, and one in the body.
    QCOMPARE(layout::pageSizeOf(head + "</head>\n" + body), QSize());
    QCOMPARE(layout::pageSizeOf(head + "<meta name=\"page\" content=\"816x\">\n</head>\n" + body), QSize());
    QCOMPARE(layout::pageSizeOf(head + "</head>\n" + body + "<meta name=\"page\" content=\"8x9\">\n"), QSize());
}

// Nothing here needs an application object or an event loop, so the test runs without one.
QTEST_APPLESS_MAIN(TstLayoutParser)
#include "tst_layoutparser.moc"

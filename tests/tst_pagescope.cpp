/*
 * Runs the pagescope program on PDFs built for each case and checks its layouts, images, stream,
 * messages and exit codes; smaller tests call its functions directly. The usual path is: a fixture
 * writes a PDF into a temporary folder, runPagescope starts the tool on it, and readItems or
 * readCodes reads the layout back for comparison with known positions. Rendered images serve as a
 * second witness, since verifyOverInk checks that an item's box lies over its ink. For OCR and
 * barcodes the reference is the same page's text layer or the box the code was drawn in.
 */
#include "fixtures.h"
#include "paperscan.h"
#include "scanpdf.h"

#include "arguments.h"
#include "blank.h"
#include "layout/layoutparser.h"
#include "layout/layoutstream.h"
#include "layoutwriter.h"
#include "pagescan.h"
#include "pngwriter.h"
#include "scanimage.h"
#include "textlayer.h"
#include "textruns.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace pagescope;

using fixtures::ScanPage;

namespace {

// Pixels for each point of page size. A page of 612 x 792 points gives the 816 x 1056 pixels
// expected below, so a point is 4/3 pixel and x = 72 lands at 96.
constexpr double pxPerPt = imageDpi / 72.0;

// poppler sizes a Helvetica word box from the font's ascent and descent (0.718 and 0.207 em).
constexpr double helveticaAscent = 0.718;

using ToolRun = fixtures::ToolRun;

// DejaVu Sans to embed where a test needs the same glyphs on every machine.
const fixtures::EmbeddedFont &embeddedFont()
{
    // Loaded at the first call and shared by the tests. It is null where the font is not
    // installed, so tests check isNull first and report noEmbeddedFont.
    static const fixtures::EmbeddedFont font = fixtures::dejaVuSans();
    return font;
}

constexpr char noEmbeddedFont[] = "DejaVuSans.ttf is not installed (fonts-dejavu-core)";

// Tests that need the tool's standard output or have to stop it midway start a QProcess of their
// own instead.
ToolRun runPagescope(const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    return fixtures::runTool(QStringLiteral("pagescope"), arguments, 300000, environment);
}

// The items of a layout file as the app reads them; lines without a text (the document's head) are left out.
QList<Subtext> readItems(const QString &path)
{
    // A file that cannot be opened gives the same empty list as a layout without text, so an empty
    // result alone does not prove that the tool wrote the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Subtext> items;
    for (const Subtext &item : layout::parseLayout(file.readAll())) {
        if (!item.text.isEmpty())
            items.append(item);
    }
    return items;
}

QStringList itemTexts(const QList<Subtext> &items)
{
    QStringList texts;
    for (const Subtext &item : items)
        texts.append(item.text);
    return texts;
}

const Subtext *findItem(const QList<Subtext> &items, const QString &text)
{
    // The pointer leads into the caller's list and holds just as long as that list lives
    // unchanged. Of several items with the same text the first is returned, and without a match
    // the result is null.
    for (const Subtext &item : items) {
        if (item.text == text)
            return &item;
    }
    return nullptr;
}

QRect rectOf(const Subtext &item)
{
    // QRect counts its last pixel as inside: left 96 and width 134 give right() = 229. The edge
    // sums further down depend on this.
    return QRect(item.left, item.top, item.width, item.height);
}

// Bounding box of the dark pixels inside area.
QRect inkBounds(const QImage &image, const QRect &area)
{
    // Cutting the area to the image keeps pixel() from being asked for a point outside, since
    // callers grow an item's box and may pass the border.
    const QRect clipped = area & image.rect();
    // The start values lie beyond any pixel, so the first dark one sets all four edges. right
    // stays -1 when no pixel is dark, and that is what the return line tests.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // Greys of 160 and above count as paper, which leaves the palest antialiased edges out
            // of the box.
            if (qGray(image.pixel(x, y)) < 160) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

enum class Font { Embedded, Substituted };

// The item's rectangle lies over its text in the image: all ink near it falls inside it, and the
// rectangle ends where the ink ends along the direction of the text. A font that the PDF does not
// embed (the raw fixtures' Helvetica) is drawn with a substitute whose glyphs may stand a little
// taller than the metrics that size the box, so across the line that case gets two pixels more. Along
// the line the box ends at the last glyph's advance: a substitute with Helvetica's own metrics (Nimbus
// Sans, where fontconfig has it) leaves the side bearing of a "1" blank, four pixels at 12 pt.
void verifyOverInk(const QImage &image, const Subtext &item, Font font, bool vertical = false)
{
    // QVERIFY2 returns from this helper alone. After a failure the caller's loop goes on with the
    // next item, and the test is still reported as failed.
    const QRect rect = rectOf(item);
    // The search reaches 6 pixels beyond the box so that ink sticking out is seen at all. Another
    // text closer than that would be counted as this item's ink, so test pages must keep their
    // texts apart.
    const QRect ink = inkBounds(image, rect.adjusted(-6, -6, 6, 6));
    QVERIFY2(!ink.isNull(), qPrintable(item.text + QStringLiteral(": no ink under the item")));
    const int across = font == Font::Substituted ? 3 : 1;
    // The larger allowance belongs across the line: left and right for text that runs down the
    // page, above and below otherwise.
    const QRect allowed = vertical ? rect.adjusted(-across, -1, across, 1) : rect.adjusted(-1, -across, 1, across);
    QVERIFY2(allowed.contains(ink),
        qPrintable(QStringLiteral("%1: ink %2,%3 %4x%5 outside item %6,%7 %8x%9")
                       .arg(item.text)
                       .arg(ink.x())
                       .arg(ink.y())
                       .arg(ink.width())
                       .arg(ink.height())
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height())));
    // Along the line the ink must also come near both ends of the box. A box that is much too long
    // would pass the check for ink outside but fails here.
    const int along = font == Font::Substituted ? 5 : 3;
    if (vertical) {
        QVERIFY2(qAbs(ink.top() - rect.top()) <= along && qAbs(ink.bottom() - rect.bottom()) <= along,
            qPrintable(item.text));
    } else {
        QVERIFY2(qAbs(ink.left() - rect.left()) <= along && qAbs(ink.right() - rect.right()) <= along,
            qPrintable(item.text));
    }
}

QString pageFile(const QString &dir, int k, const char *extension)
{
    // "out" has to match the out.xml that the tests hand to the tool, because the page files take
    // their names from it.
    return pageFileName(dir + QStringLiteral("/out"), k, extension);
}

bool setCropBox(const QString &path, int pageIndex, double x0, double y0, double x1, double y1)
{
    // pageIndex counts from 0, and the corners are in points from the page's lower left. An index
    // past the last page makes at() throw, which ends as false like any error from qpdf.
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        QPDFObjectHandle page = pdf.getAllPages().at(size_t(pageIndex));
        page.replaceKey("/CropBox",
            QPDFObjectHandle::newArray(
                std::vector<QPDFObjectHandle> { QPDFObjectHandle::newReal(x0, 2), QPDFObjectHandle::newReal(y0, 2),
                    QPDFObjectHandle::newReal(x1, 2), QPDFObjectHandle::newReal(y1, 2) }));
        // qpdf still reads from the source file while it writes, so the result goes to a second
        // file that takes the old name afterwards.
        const QByteArray target = QFile::encodeName(path + QStringLiteral(".cropped"));
        QPDFWriter writer(pdf, target.constData());
        writer.write();
    } catch (const std::exception &) {
        return false;
    }
    // QFile::rename does not replace an existing file, so the original has to go first.
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".cropped"), path);
}

// Puts a note on page pageIndex (from 0) whose appearance shows text: an annotation's own drawing,
// which the page's content does not hold. flags are the annotation's /F.
bool addNote(const QString &path, int pageIndex, const QByteArray &text, int flags)
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        // The text goes between the brackets of a PDF string as it is, so it must hold no bracket
        // or backslash. It starts at (4, 6) in the note's own coordinates.
        QPDFObjectHandle appearance
            = QPDFObjectHandle::newStream(&pdf, "BT /F1 12 Tf 4 6 Td (" + text.toStdString() + ") Tj ET");
        QPDFObjectHandle appearanceDict = appearance.getDict();
        appearanceDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        appearanceDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        // The box is as large as the note's /Rect (300 - 100 by 624 - 600), so the drawing is
        // placed at its own scale and the text starts at (104, 606) on an upright page.
        appearanceDict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 24]"));
        appearanceDict.replaceKey("/Resources",
            QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
        QPDFObjectHandle note = QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /FreeText /Rect [100 600 300 624] /DA (/Helv 12 Tf 0 g) /F "
            + std::to_string(flags) + " >>");
        note.replaceKey("/Contents", QPDFObjectHandle::newString(text.toStdString()));
        note.replaceKey("/AP", QPDFObjectHandle::newDictionary({ { "/N", appearance } }));
        QPDFObjectHandle page = pdf.getAllPages().at(size_t(pageIndex));
        // This sets the page's list of annotations anew: a second call for the same page would
        // replace the first note.
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({ pdf.makeIndirectObject(note) }));
        const QByteArray target = QFile::encodeName(path + QStringLiteral(".noted"));
        QPDFWriter writer(pdf, target.constData());
        writer.write();
    } catch (const std::exception &) {
        return false;
    }
    // As in setCropBox, the new file can take the name only once the old one is gone.
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".noted"), path);
}

// AES-256; an empty user password opens the file without asking for one.
bool encryptWithUserPassword(const QString &plain, const QString &encrypted, const char *userPassword = "view")
{
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        const QByteArray target = QFile::encodeName(encrypted);
        QPDFWriter writer(pdf, target.constData());
        // Every permission is granted, so opening the file is the one thing the encryption can get
        // in the way of.
        writer.setR6EncryptionParameters(
            userPassword, "master", true, true, true, true, true, true, qpdf_r3p_full, true);
        writer.write();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// A few invoice-like pages in several fonts, so that workers load fonts at the same time.
QList<fixtures::RawPage> invoicePages(int count)
{
    QList<fixtures::RawPage> pages;
    for (int i = 1; i <= count; ++i) {
        // The number after "Invoice:" is 1000 + i / 3 in whole numbers: pages 1 and 2 show
        // INV-1000, pages 3 to 5 INV-1001. Neighbouring pages thus share an invoice as in a real
        // batch.
        fixtures::RawPage page;
        page.content = fixtures::showText("ACME Supplies Ltd", 72, 740, 16, true)
            + fixtures::showText("Page " + QByteArray::number(i), 500, 740, 9)
            + fixtures::showText("Invoice:", 72, 680, 12, true)
            + fixtures::showText("INV-" + QByteArray::number(1000 + i / 3), 130, 680, 12);
        for (int row = 0; row < 8; ++row) {
            const double y = 600 - row * 18;
            // Prices are multiples of 12.5 with two decimals: row 0 shows "12.50 EUR", row 7
            // "100.00 EUR". The rows run from y = 600 down to 474.
            page.content += fixtures::showText("Article " + QByteArray::number(row * 7 + i), 72, y, 10)
                + fixtures::showText(QByteArray::number(row + 1), 300, y, 10)
                + fixtures::showText(QByteArray::number((row + 1) * 12.5, 'f', 2) + " EUR", 450, y, 10);
        }
        pages.append(page);
    }
    return pages;
}

// The pages of a PDF as a greyscale scanner at dpi sees them.
QList<fixtures::ScanPage> scanOf(const QString &pdf, double dpi)
{
    QList<fixtures::ScanPage> pages;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    // A PDF that does not load gives no pages, so the tests that take first() rely on their check
    // that the file was written.
    if (!document)
        return pages;
    // Smoothed edges give the greys a scanner would see; without the hints the letters would be
    // hard black steps.
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        // The page's size in points travels with its pixels, since an image alone does not say how
        // large the sheet was. The size is what fixes the resolution of the scan written from it.
        pages.append({ page->renderToImage(dpi, dpi).convertToFormat(QImage::Format_Grayscale8), page->pageSizeF() });
    }
    return pages;
}

// Invoices whose numbers a split would look for, in DejaVu Sans at 11 and 12 pt.
QList<fixtures::Page> numberedPages()
{
    QList<fixtures::Page> pages;
    for (int i = 0; i < 2; ++i) {
        fixtures::Page page;
        // Page 1 holds INV-40213, Customer 58214 and Total 1,234.50 EUR, page 2 INV-40984,
        // Customer 54297 and Total 1,345.50 EUR. They stand from top to bottom in this order,
        // which makes the customer number item 1 of its layout.
        page.items = { { QStringLiteral("INV-%1").arg(40213 + i * 771), 72, 120, 12 },
            { QStringLiteral("Customer %1").arg(58214 - i * 3917), 340, 300, 12 },
            { QStringLiteral("Total 1,%1.50 EUR").arg(234 + i * 111), 72, 520, 11 } };
        pages.append(page);
    }
    return pages;
}

// Whether two items' edges lie within tolerance pixels of each other.
bool nearlySameBox(const Subtext &a, const Subtext &b, int tolerance)
{
    // The four edges are compared, not place and size: a box 4 pixels too far left and 4 too wide
    // passes a tolerance of 5, because no single edge is further off than that.
    return qAbs(a.left - b.left) <= tolerance && qAbs(a.top - b.top) <= tolerance
        && qAbs(a.left + a.width - b.left - b.width) <= tolerance
        && qAbs(a.top + a.height - b.top - b.height) <= tolerance;
}

QString boxText(const Subtext &item)
{
    return QStringLiteral("'%1' at %2,%3 %4x%5")
        .arg(item.text)
        .arg(item.left)
        .arg(item.top)
        .arg(item.width)
        .arg(item.height);
}

QByteArray readAll(const QString &path)
{
    // An unreadable file gives an empty array, so two missing files would compare as equal. Tests
    // that compare files also look for something the content must hold.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A barcode item of a layout: its format, value and box in layout pixels.
struct ReadCode
{
    QString format;
    QString text;
    QRect box;
};

QList<ReadCode> readCodes(const QString &path)
{
    QList<ReadCode> codes;
    for (const QByteArray &line : readAll(path).split('\n')) {
        // The class must follow directly after "<span ", which is how the tool writes barcode
        // items; text items start with their style and are passed over.
        if (!line.startsWith("<span class=\"barcode\""))
            continue;
        const Subtext item = layout::getSubtextInfo(QString::fromUtf8(line));
        // 13 is the length of data-format=" with its quote, so the format runs from there to the
        // next quote: data-format="QRCode" gives QRCode.
        const qsizetype from = line.indexOf("data-format=\"") + 13;
        codes.append({ QString::fromUtf8(line.mid(from, line.indexOf('"', from) - from)), item.text, rectOf(item) });
    }
    return codes;
}

// What a layout's head says under a meta name: "<meta name="blank" content="1">" gives "1"; nothing
// when it says nothing.
QByteArray metaContent(const QString &path, const QByteArray &name)
{
    const QByteArray html = readAll(path);
    const QByteArray tag = "<meta name=\"" + name + "\" content=\"";
    const qsizetype at = html.indexOf(tag);
    // A tag after <body> is part of the page and not of the head. A layout without <body> gives
    // nothing either, since any position is greater than the -1 of a failed search.
    if (at < 0 || at > html.indexOf("<body>"))
        return {};
    const qsizetype from = at + tag.size();
    return html.mid(from, html.indexOf('"', from) - from);
}

// Millimetres on a drawn sheet in layout pixels.
QRect layoutRectOf(const QRectF &mm)
{
    // An inch is 25.4 mm. The result grows outwards to whole pixels: a left edge at 20 mm is 75.6
    // pixels and becomes 75.
    const double scale = imageDpi / 25.4;
    return QRectF(mm.x() * scale, mm.y() * scale, mm.width() * scale, mm.height() * scale).toAlignedRect();
}

// An A4 page of a scan at dpi, as writeScannedPdf takes it.
fixtures::ScanPage a4Scan(const QImage &sheet)
{
    // 595.28 x 841.89 points are the 210 x 297 mm of A4, whatever the resolution of the sheet.
    return { sheet, QSizeF(595.28, 841.89) };
}

} // namespace

// The class has no fields and no set-up or clean-up slots. Tests that write files make their own
// temporary folder, so a single test can be run by itself.
class TstPagescope : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void helpOnStandardOutput();
    void ocrArguments_data();
    void ocrArguments();
    void pageRange_data();
    void pageRange();
    void outputNames();
    void textRuns_data();
    void textRuns();
    void layoutFile();
    void pngImages();
    void imagesForAScreensPixelRatio();
    void knownPositions();
    void labelsHeadersAndColumns();
    void rotatedCroppedAndLandscapePages();
    void annotationsAsPopplerShowsThem();
    void nonLatinAndLigatures();
    void emptyPage();
    void singlePageEqualsWholeDocument();
    void rangeNaming();
    void badInput_data();
    void badInput();
    void scannedPages_data();
    void scannedPages();
    void scanAfterATextPage();
    void ocrLeavesTextPagesAlone();
    void ocrOfOddPages();
    void repairableDamage();
    void awkwardPaths();
    void stress_data();
    void stress();
    void layoutStream_data();
    void layoutStream();
    void stoppedStreamLeavesNothing_data();
    void stoppedStreamLeavesNothing();
    void scanArguments_data();
    void scanArguments();
    void barcodeItemLines();
    void barcodes_data();
    void barcodes();
    void barcodeArea();
    void scanImages();
    void scanOptionsLeaveTextLayoutsAlone();
    void blankSheets_data();
    void blankSheets();
};

void TstPagescope::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");

    // The actions are stored as plain int, so the table needs no declared type for them;
    // arguments() converts the parsed action the same way.
    const int convert = ParsedArguments::Convert;
    const int error = ParsedArguments::Error;
    const int help = ParsedArguments::Help;
    // A first and last page of 0 mean that no range was given. resolvePageRange later turns them
    // into page 1 and the last page.
    QTest::newRow("whole document") << QStringList { "-htmlformat", "in.pdf", "/tmp/split.xml" } << convert << 0 << 0
                                    << "in.pdf"
                                    << "/tmp/split.xml";
    QTest::newRow("one page") << QStringList { "-htmlformat", "-f", "7", "-l", "7", "in.pdf", "text.xml" } << convert
                              << 7 << 7 << "in.pdf"
                              << "text.xml";
    QTest::newRow("range options in any order")
        << QStringList { "-l", "9", "-htmlformat", "-f", "2", "in.pdf", "o.xml" } << convert << 2 << 9 << "in.pdf"
        << "o.xml";
    QTest::newRow("-f 0 is the whole document")
        << QStringList { "-htmlformat", "-f", "0", "in.pdf", "o.xml" } << convert << 0 << 0 << "in.pdf"
        << "o.xml";
    // The last two arguments are the paths whatever they look like. Here the first -f and -l are
    // options with the value 1, and the second pair are file names.
    QTest::newRow("paths that begin with a dash")
        << QStringList { "-htmlformat", "-f", "1", "-l", "1", "-f", "-l" } << convert << 1 << 1 << "-f"
        << "-l";
    QTest::newRow("double dash before the paths")
        << QStringList { "-htmlformat", "--", "-in.pdf", "-out.xml" } << convert << 0 << 0 << "-in.pdf"
        << "-out.xml";
    // The tool gets its arguments as a list, so no character in a path separates or quotes
    // anything.
    QTest::newRow("blanks, quotes, commas and equals signs stay in the paths")
        << QStringList { "-htmlformat", "my \"big\" file, v=2.pdf", "out dir/x.xml" } << convert << 0 << 0
        << "my \"big\" file, v=2.pdf"
        << "out dir/x.xml";
    QTest::newRow("help") << QStringList { "--help" } << help << 0 << 0 << QString() << QString();
    QTest::newRow("no arguments") << QStringList {} << error << 0 << 0 << QString() << QString();
    QTest::newRow("paths without -htmlformat")
        << QStringList { "-f", "1", "in.pdf", "o.xml" } << error << 0 << 0 << QString() << QString();
    QTest::newRow("only one path") << QStringList { "-htmlformat", "in.pdf" } << error << 0 << 0 << QString()
                                   << QString();
    // The two paths are set aside first, which leaves -f with nothing after it. Taking in.pdf as
    // its value would give a misleading message.
    QTest::newRow("-f without a number before the paths")
        << QStringList { "-htmlformat", "-f", "in.pdf", "o.xml" } << error << 0 << 0 << QString() << QString();
    QTest::newRow("negative page") << QStringList { "-htmlformat", "-f", "-3", "in.pdf", "o.xml" } << error << 0 << 0
                                   << QString() << QString();
    QTest::newRow("page with a unit") << QStringList { "-htmlformat", "-l", "3px", "in.pdf", "o.xml" } << error << 0
                                      << 0 << QString() << QString();
    QTest::newRow("page number too large for an int") << QStringList { "-htmlformat", "-l", "99999999999", "in.pdf",
        "o.xml" } << error << 0 << 0 << QString() << QString();
    QTest::newRow("first after last") << QStringList { "-htmlformat", "-f", "5", "-l", "3", "in.pdf", "o.xml" } << error
                                      << 0 << 0 << QString() << QString();
    QTest::newRow("option twice") << QStringList { "-htmlformat", "-f", "1", "-f", "2", "in.pdf", "o.xml" } << error
                                  << 0 << 0 << QString() << QString();
    QTest::newRow("unknown option") << QStringList { "-htmlformat", "-xml", "in.pdf", "o.xml" } << error << 0 << 0
                                    << QString() << QString();
    QTest::newRow("three paths") << QStringList { "-htmlformat", "a.pdf", "b.pdf", "o.xml" } << error << 0 << 0
                                 << QString() << QString();
    // The message repeats the bad argument. A line feed in it would make two lines of one error,
    // which arguments() forbids.
    QTest::newRow("an unknown option with a line feed is shown on one line")
        << QStringList { "-htmlformat", "-x\ny", "in.pdf", "o.xml" } << error << 0 << 0 << QString() << QString();
    QTest::newRow("a page number with a line feed is shown on one line")
        << QStringList { "-htmlformat", "-f", "1\n", "in.pdf", "o.xml" } << error << 0 << 0 << QString() << QString();
    QTest::newRow("empty input path") << QStringList { "-htmlformat", "", "o.xml" } << error << 0 << 0 << QString()
                                      << QString();
    // Without its ending this name is empty, so the page files would have nothing before
    // "_pg_0001".
    QTest::newRow("output name that is only .xml")
        << QStringList { "-htmlformat", "in.pdf", ".xml" } << error << 0 << 0 << QString() << QString();
}

void TstPagescope::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    const ParsedArguments parsed = parseArguments(arguments);
    QCOMPARE(int(parsed.action), action);
    // Rows that fail stop here: their zeros and empty strings just fill the columns and are not
    // compared.
    if (action == ParsedArguments::Error) {
        QVERIFY(!parsed.error.isEmpty());
        QVERIFY(!parsed.error.contains(QLatin1Char('\n')));
        return;
    }
    if (action != ParsedArguments::Convert)
        return;
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(parsed.options.first, first);
    QCOMPARE(parsed.options.last, last);
    QCOMPARE(parsed.options.input, input);
    QCOMPARE(parsed.options.output, output);
}

void TstPagescope::helpOnStandardOutput()
{
    QProcess process;
    process.start(fixtures::toolPath("pagescope"), { "--help" });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Help that was asked for is a result and not an error: it goes to standard output, with
    // nothing on the error stream and exit code 0.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray help = process.readAllStandardOutput();
    QVERIFY(help.startsWith("Usage: pagescope -htmlformat"));
    QVERIFY(help.contains("-ocr-area"));
}

void TstPagescope::ocrArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QRect>("area");
    const int never = int(OcrMode::Never);
    QTest::newRow("no OCR unless asked for") << QStringList {} << true << never << "eng" << QRect();
    QTest::newRow("auto") << QStringList { "-ocr", "auto" } << true << int(OcrMode::Auto) << "eng" << QRect();
    QTest::newRow("always, with languages and an area, in any order")
        << QStringList { "-ocr-area", "10,20,300,40", "-ocr", "always", "-ocr-lang", "eng+deu" } << true
        << int(OcrMode::Always) << "eng+deu" << QRect(10, 20, 300, 40);
    // A slash is allowed inside a language name, so the check cannot simply refuse slashes. The
    // row with "../../etc/x" shows the limit: a name must not lead out of the data folder.
    QTest::newRow("a language named with its script")
        << QStringList { "-ocr-lang", "chi_sim+script/Latin" } << true << never << "chi_sim+script/Latin" << QRect();
    QTest::newRow("an unknown mode") << QStringList { "-ocr", "sometimes" } << false << 0 << QString() << QRect();
    QTest::newRow("a mode missing before the paths") << QStringList { "-ocr" } << false << 0 << QString() << QRect();
    QTest::newRow("-ocr twice") << QStringList { "-ocr", "auto", "-ocr", "never" } << false << 0 << QString()
                                << QRect();
    // Split at the plus sign, "eng+" has an empty second part. Each part must be a name.
    QTest::newRow("an empty language in the list")
        << QStringList { "-ocr-lang", "eng+" } << false << 0 << QString() << QRect();
    QTest::newRow("a language that climbs out of the data folder")
        << QStringList { "-ocr-lang", "../../etc/x" } << false << 0 << QString() << QRect();
    QTest::newRow("an area of three numbers")
        << QStringList { "-ocr-area", "1,2,3" } << false << 0 << QString() << QRect();
    // An area needs a width above 0, while its corner may be 0 but not negative, as the next row
    // shows.
    QTest::newRow("an area without width")
        << QStringList { "-ocr-area", "1,2,0,4" } << false << 0 << QString() << QRect();
    QTest::newRow("an area with a negative corner")
        << QStringList { "-ocr-area", "-1,2,3,4" } << false << 0 << QString() << QRect();
    QTest::newRow("an area with blanks") << QStringList { "-ocr-area", "1, 2,3,4" } << false << 0 << QString()
                                         << QRect();
}

void TstPagescope::ocrArguments()
{
    QFETCH(QStringList, options);
    QFETCH(bool, valid);
    // The options stand right before the paths, so an option without its value meets in.pdf next,
    // the case in which it could swallow a path.
    const ParsedArguments parsed
        = parseArguments(QStringList { "-htmlformat" } + options + QStringList { "in.pdf", "out.xml" });
    QCOMPARE(parsed.action == ParsedArguments::Convert, valid);
    if (!valid) {
        // The message must name the option at fault. In the failing rows that is the first one
        // given.
        QVERIFY(parsed.error.startsWith(options.first()));
        return;
    }
    // QTEST compares with the column of the given name in the current row, so these three need no
    // QFETCH.
    QTEST(int(parsed.options.ocr), "mode");
    QTEST(parsed.options.ocrLanguages, "languages");
    QTEST(parsed.options.ocrArea, "area");
    QCOMPARE(parsed.options.input, QStringLiteral("in.pdf"));
}

void TstPagescope::pageRange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("valid");
    QTest::newRow("no range is every page") << 0 << 0 << 12 << 1 << 12 << true;
    // A last page of 0 is filled in: 5 and 0 in 12 pages give 5 to 12.
    QTest::newRow("first only runs to the end") << 5 << 0 << 12 << 5 << 12 << true;
    QTest::newRow("last only starts at page 1") << 0 << 3 << 12 << 1 << 3 << true;
    QTest::newRow("the last page alone") << 12 << 12 << 12 << 12 << 12 << true;
    QTest::newRow("first page past the end") << 13 << 13 << 12 << 0 << 0 << false;
    // A range that runs over the end is refused and not shortened: 2 to 13 of 12 pages is an
    // error, not 2 to 12.
    QTest::newRow("last page past the end") << 2 << 13 << 12 << 0 << 0 << false;
    QTest::newRow("first only, past the end") << 13 << 0 << 12 << 0 << 0 << false;
    QTest::newRow("a document without pages") << 0 << 0 << 0 << 0 << 0 << false;
}

void TstPagescope::pageRange()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, pageCount);
    QFETCH(bool, valid);
    const PageRange range = resolvePageRange(first, last, pageCount);
    QCOMPARE(range.error.isEmpty(), valid);
    // from and to are looked at just for valid ranges; a failed one is judged by its error alone.
    if (valid) {
        QTEST(range.from, "from");
        QTEST(range.to, "to");
    }
}

void TstPagescope::outputNames()
{
    QCOMPARE(outputBase(QStringLiteral("/tmp/split.xml")), QStringLiteral("/tmp/split"));
    // One ending is taken off, not all of them, so split.xml.xml still gives a name that differs
    // from split.xml's.
    QCOMPARE(outputBase(QStringLiteral("/tmp/split.xml.xml")), QStringLiteral("/tmp/split.xml"));
    QCOMPARE(outputBase(QStringLiteral("/tmp/split")), QStringLiteral("/tmp/split"));
    QCOMPARE(pageFileName(QStringLiteral("/tmp/split"), 1, "htm"), QStringLiteral("/tmp/split_pg_0001.htm"));
    QCOMPARE(pageFileName(QStringLiteral("/tmp/text"), 9999, "png"), QStringLiteral("/tmp/text_pg_9999.png"));
    // Four digits are the least, not the most: page 12001 takes five. Cutting it to four would
    // make it collide with another page's file.
    QCOMPARE(pageFileName(QStringLiteral("/tmp/split"), 12001, "htm"), QStringLiteral("/tmp/split_pg_12001.htm"));
}

void TstPagescope::textRuns_data()
{
    QTest::addColumn<QList<Word>>("words");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<QRectF>>("boxes");

    const QRectF name(72, 100, 36, 11);
    const QRectF john(110, 100, 26, 11);
    const QRectF smith(139, 100, 31, 11);
    // A word carries its text, its box, whether a blank follows it, and the index of the next word
    // of its line, -1 at the end. The joined box runs from 72 to 139 + 31 = 170, so it is 98 wide.
    QTest::newRow("words of a line join with blanks across a font change")
        << QList<Word> { { "Name:", name, true, 1 }, { "John", john, true, 2 }, { "Smith", smith, false, -1 } }
        << QStringList { "Name: John Smith" } << QList<QRectF> { QRectF(72, 100, 98, 11) };
    // No blank follows "K", so the half point between the boxes is not read as one. The union runs
    // from 72 to 110.5.
    QTest::newRow("boxes of one split word join without a blank")
        << QList<Word> { { "K", QRectF(72, 100, 8, 11), false, 1 }, { "erned", QRectF(80.5, 100, 30, 11), false, -1 } }
        << QStringList { "Kerned" } << QList<QRectF> { QRectF(72, 100, 38.5, 11) };
    // "Report" ends at 148 and "17" starts at 520. The gap of 372 is far more than the text height
    // of 11, so the line is cut although the words are linked.
    QTest::newRow("a column gap inside a line cuts it")
        << QList<Word> { { "Annual", QRectF(72, 60, 37, 11), true, 1 }, { "Report", QRectF(112, 60, 36, 11), false, 2 },
               { "17", QRectF(520, 60, 13, 11), false, -1 } }
        << QStringList { "Annual Report", "17" } << QList<QRectF> { QRectF(72, 60, 76, 11), QRectF(520, 60, 13, 11) };
    // "a" ends at 78, so the gap is 10.9 against a height of 11. The next row moves "b" by 0.2 to
    // a gap of 11.1, and the two rows together fix where a line is cut.
    QTest::newRow("a gap just under the text height stays in the line")
        << QList<Word> { { "a", QRectF(72, 60, 6, 11), true, 1 }, { "b", QRectF(88.9, 60, 6, 11), false, -1 } }
        << QStringList { "a b" } << QList<QRectF> { QRectF(72, 60, 22.9, 11) };
    QTest::newRow("a gap just over the text height cuts")
        << QList<Word> { { "a", QRectF(72, 60, 6, 11), true, 1 }, { "b", QRectF(89.1, 60, 6, 11), false, -1 } }
        << QStringList { "a", "b" } << QList<QRectF> { QRectF(72, 60, 6, 11), QRectF(89.1, 60, 6, 11) };
    QTest::newRow("separate lines stay separate, in the given order") << QList<Word> {
        { "second", QRectF(72, 200, 30, 11), false, -1 }, { "first", QRectF(72, 100, 30, 11), false, -1 }
    } << QStringList { "second", "first" } << QList<QRectF> { QRectF(72, 200, 30, 11), QRectF(72, 100, 30, 11) };
    // The boxes are stacked along y, so gaps are measured downwards: 3 between the first two
    // words, 372 before "17". Measured across, every gap here would be 0 and nothing would be cut.
    QTest::newRow("a line that runs down the page (turned page) cuts at a gap along it")
        << QList<Word> { { "Annual", QRectF(717, 72, 11, 37), true, 1 },
               { "Report", QRectF(717, 112, 11, 36), false, 2 }, { "17", QRectF(717, 520, 11, 13), false, -1 } }
        << QStringList { "Annual Report", "17" } << QList<QRectF> { QRectF(717, 72, 11, 76), QRectF(717, 520, 11, 13) };
    // The second word lies to the left of the first. The gap is 300 - 295 = 5 and the union runs
    // from 260 to 330; taking the next word's left minus the last one's right would give a
    // negative number.
    QTest::newRow("right-to-left words join")
        << QList<Word> { { "שלום", QRectF(300, 60, 30, 11), true, 1 }, { "עולם", QRectF(260, 60, 35, 11), false, -1 } }
        << QStringList { "שלום עולם" } << QList<QRectF> { QRectF(260, 60, 70, 11) };
    // One character, U+FB03, becomes the three letters "ffi" so that a search for "office" finds
    // the word. The carriage return at the very end leaves no blank behind. The literal is split
    // so that "ce" is not read as more hex digits.
    QTest::newRow("ligatures are spelled out, line breaks and tabs become blanks")
        << QList<Word> { { QString::fromUtf8("o\xef\xac\x83"
                                             "ce"),
                             QRectF(72, 60, 30, 11), true, 1 },
               { "a\nb\tc\r", QRectF(105, 60, 20, 11), false, -1 } }
        << QStringList { "office a b c" } << QList<QRectF> { QRectF(72, 60, 53, 11) };
    // The word of one blank leaves a single blank between x and y and not two, and the line that
    // holds just a tab gives no run.
    QTest::newRow("blank words add nothing and lines of blanks vanish")
        << QList<Word> { { "x", QRectF(72, 60, 6, 11), false, 1 }, { " ", QRectF(78, 60, 3, 11), true, 2 },
               { "y", QRectF(81, 60, 6, 11), false, -1 }, { "\t", QRectF(72, 90, 3, 11), false, -1 } }
        << QStringList { "x y" } << QList<QRectF> { QRectF(72, 60, 15, 11) };
    // These words are not all linked: "date:" ends its line at 130 and the date starts at 140.
    // They join because they share a row and a height and the gap of 10 is below the height of 12.
    QTest::newRow("pieces of one row that poppler left as separate lines join")
        << QList<Word> { { "Invoice", QRectF(56, 100, 40, 12), true, 1 },
               { "date:", QRectF(99, 100, 31, 12), false, -1 }, { "2024-10-06", QRectF(140, 100, 59, 12), false, -1 } }
        << QStringList { "Invoice date: 2024-10-06" } << QList<QRectF> { QRectF(56, 100, 143, 12) };
    // "99" stands 4 points after "Total" but is twice as high, and "next" lies a row lower.
    // Closeness alone must not join them.
    QTest::newRow("pieces of one row in other sizes, or on the next row, stay apart")
        << QList<Word> { { "Total", QRectF(56, 100, 30, 12), false, -1 }, { "99", QRectF(90, 96, 20, 24), false, -1 },
               { "next", QRectF(88, 110, 20, 12), false, -1 } }
        << QStringList { "Total", "99", "next" }
        << QList<QRectF> { QRectF(56, 100, 30, 12), QRectF(90, 96, 20, 24), QRectF(88, 110, 20, 12) };
    // Side by side and 3 points apart, these would join if they ran across the page. As they run
    // down it they are two neighbouring lines.
    QTest::newRow("lines that run down the page never join side by side")
        << QList<Word> { { "17", QRectF(700, 72, 11, 13), false, -1, Direction::Down },
               { "18", QRectF(714, 72, 11, 13), false, -1, Direction::Down } }
        << QStringList { "17", "18" } << QList<QRectF> { QRectF(700, 72, 11, 13), QRectF(714, 72, 11, 13) };
    // "b" points back to "a". Words already used must end the chain, or the walk would not stop.
    QTest::newRow("a next chain that loops ends")
        << QList<Word> { { "a", QRectF(72, 60, 6, 11), true, 1 }, { "b", QRectF(80, 60, 6, 11), true, 0 } }
        << QStringList { "a b" } << QList<QRectF> { QRectF(72, 60, 14, 11) };
    // Index 7 in a list of one word must be checked before it is followed.
    QTest::newRow("next beyond the list is a line end")
        << QList<Word> { { "a", QRectF(72, 60, 6, 11), true, 7 } } << QStringList { "a" }
        << QList<QRectF> { QRectF(72, 60, 6, 11) };
}

void TstPagescope::textRuns()
{
    QFETCH(QList<Word>, words);
    QFETCH(QStringList, texts);
    QFETCH(QList<QRectF>, boxes);
    const QList<TextRun> runs = buildTextRuns(words);
    QStringList gotTexts;
    for (const TextRun &run : runs)
        gotTexts.append(run.text);
    // Comparing the texts first also settles the number of runs: a mismatch returns here, so
    // boxes.at(i) below stays inside its list.
    QCOMPARE(gotTexts, texts);
    for (int i = 0; i < runs.size(); ++i) {
        const QRectF got = runs.at(i).box;
        const QRectF want = boxes.at(i);
        // The box edges are sums of fractions, so they are compared with a tiny margin and not for
        // exact equality.
        QVERIFY2(qAbs(got.left() - want.left()) < 1e-6 && qAbs(got.top() - want.top()) < 1e-6
                && qAbs(got.width() - want.width()) < 1e-6 && qAbs(got.height() - want.height()) < 1e-6,
            qPrintable(runs.at(i).text));
    }
}

void TstPagescope::layoutFile()
{
    const QList<TextRun> runs { { "A & B <c> \"d\" 'e'", QRectF(72.4, 90.2, 100.0, 11.1) },
        { "top left width height", QRectF(72, 10, 100, 11) }, { "off the page", QRectF(900, 10, 50, 11) },
        { "partly off", QRectF(-3, 700, 50, 11) } };
    const QList<PixelItem> items = toPixelItems(runs, pxPerPt, QSize(816, 1056));
    // The run at x = 900 would start at pixel 1200 of 816 and is dropped. The fractional one goes
    // from 72.4 to 172.4 points, pixels 96.5 to 229.9, which grow to 96 and 230: a width of 134.
    QCOMPARE(items.size(), 3);
    // Top to bottom; boxes grow outwards to whole pixels and are clipped to the image.
    QCOMPARE(items.at(0), (PixelItem { 96, 13, 134, 15, "top left width height" }));
    QCOMPARE(items.at(1), (PixelItem { 96, 120, 134, 16, "A & B <c> \"d\" 'e'" }));
    QCOMPARE(items.at(2), (PixelItem { 0, 933, 63, 15, "partly off" }));

    const QByteArray html = layoutHtml(3, items, false, {}, QSize(816, 1056));
    // The page's size goes in the head, where no reader takes it for an item.
    QCOMPARE(layout::pageSizeOf(html), QSize(816, 1056));
    // The apostrophe stays as it is; the other four characters would end a tag, an attribute or
    // the text.
    QVERIFY(html.contains("A &amp; B &lt;c&gt; &quot;d&quot; 'e'"));
    const QList<QByteArray> lines = html.split('\n');
    int spanLines = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("<span")) {
            ++spanLines;
            // The reader takes the first occurrence of each name: the declaration must be the first.
            QVERIFY(line.startsWith("<span style=\"position:absolute;left:"));
        } else {
            // The parser takes numbers from any line that holds one of these names, so a head or
            // body line with one in it could pass for an item with a position.
            for (const char *name : { "left", "top", "width", "height" })
                QVERIFY2(!line.contains(name), line.constData());
        }
    }
    QCOMPARE(spanLines, 3);

    const QList<Subtext> parsed = layout::parseLayout(html);
    QList<Subtext> withText;
    for (const Subtext &item : parsed) {
        if (!item.text.isEmpty())
            withText.append(item);
    }
    // One run's text is itself "top left width height". It survives the round trip with its right
    // position because the style stands before the text on the line.
    QCOMPARE(withText.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(withText.at(i).left, items.at(i).left);
        QCOMPARE(withText.at(i).top, items.at(i).top);
        QCOMPARE(withText.at(i).width, items.at(i).width);
        QCOMPARE(withText.at(i).height, items.at(i).height);
        QCOMPARE(withText.at(i).text, items.at(i).text);
    }
}

void TstPagescope::pngImages()
{
    // A grey page is written as greyscale, a coloured one as RGB; both decode to the same pixels.
    QImage grey(37, 21, QImage::Format_RGB32);
    // At 37 pixels a row is no multiple of four bytes in greyscale, and QImage pads such rows, so
    // an encoder that took rows as packed would shift the picture.
    grey.fill(Qt::white);
    grey.setPixel(3, 4, qRgb(0, 0, 0));
    grey.setPixel(36, 20, qRgb(128, 128, 128));
    QImage colour = grey.copy();
    // The one coloured pixel is the very last, so the choice between greyscale and RGB is right
    // just when the whole image is looked at.
    colour.setPixel(36, 20, qRgb(200, 30, 40));
    for (const QImage &image : { grey, colour }) {
        const QByteArray png = encodePng(image);
        QVERIFY(png.startsWith("\x89PNG"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "PNG"));
        QCOMPARE(decoded.isGrayscale(), image.pixel(36, 20) == qRgb(128, 128, 128));
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);
    }
    // An image without pixels gives no bytes instead of a PNG that cannot be opened.
    QVERIFY(encodePng(QImage()).isEmpty());
}

void TstPagescope::imagesForAScreensPixelRatio()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fixtures::RawPage page;
    page.content = fixtures::showText("Invoice 4711", 300, 700);
    const QString pdf = dir.filePath("a.pdf");
    QVERIFY(fixtures::writeRawPdf(pdf, { page }));
    // The variable is added to the environment of the test itself, so the tool still finds its
    // libraries and fonts.
    QProcessEnvironment twice = QProcessEnvironment::systemEnvironment();
    twice.insert("PAGESCOPE_IMAGE_SCALE", "2");
    QCOMPARE(runPagescope({ "-htmlformat", pdf, dir.filePath("one.xml") }).exitCode, 0);
    QCOMPARE(runPagescope({ "-htmlformat", pdf, dir.filePath("two.xml") }, twice).exitCode, 0);
    const QImage one(dir.filePath("one_pg_0001.png"));
    const QImage two(dir.filePath("two_pg_0001.png"));
    QCOMPARE(one.size(), QSize(816, 1056));
    // Scale 2 doubles both sides, so the picture has four times the pixels of the 816 x 1056 one.
    QCOMPARE(two.size(), one.size() * 2);
    // The layout stays in pixels of the 1x image, whatever the image's resolution.
    QFile first(dir.filePath("one_pg_0001.htm"));
    QFile second(dir.filePath("two_pg_0001.htm"));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), first.readAll());
}

void TstPagescope::knownPositions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Drawn in an embedded font, to the pixel: a font the PDF only names is drawn with whatever the
    // machine substitutes, whose glyphs end where they like ("4711" ends 4 px short of its box in
    // ghostscript's Nimbus Sans).
    const fixtures::EmbeddedFont &font = embeddedFont();
    QVERIFY2(!font.isNull(), noEmbeddedFont);
    // x and y are where the text's baseline starts, in points from the page's lower left, as the
    // PDF's own operators count. Layout positions count from the top, hence the 792 - y further
    // down.
    struct Placed
    {
        QByteArray text;
        double x, y, size;
    };
    const QList<QList<Placed>> pagesText {
        { { "Customer 4711", 72, 720, 12 }, { "Total due", 300, 400, 14 } },
        { { "Second page", 100, 650, 10 }, { "Bottom line", 72, 60, 12 } },
        { { "Third", 400, 500, 20 } },
    };
    QList<fixtures::RawPage> pages;
    for (const auto &placed : pagesText) {
        fixtures::RawPage page;
        for (const Placed &p : placed)
            page.content += fixtures::showTextIn("F3", p.text, p.x, p.y, p.size);
        pages.append(page);
    }
    const QString pdf = dir.filePath("known.pdf");
    QVERIFY(fixtures::writeRawPdf(pdf, pages, font));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.standardError.isEmpty());

    for (int k = 1; k <= pagesText.size(); ++k) {
        const QList<Subtext> items = readItems(pageFile(dir.path(), k, "htm"));
        const QImage image(pageFile(dir.path(), k, "png"));
        QCOMPARE(image.size(), QSize(816, 1056));
        // The same count as was placed means that no text was split or joined with its neighbour;
        // findItem then checks that each is there.
        QCOMPARE(items.size(), pagesText.at(k - 1).size());
        for (const Placed &p : pagesText.at(k - 1)) {
            const Subtext *item = findItem(items, QString::fromLatin1(p.text));
            QVERIFY2(item, p.text.constData());
            QVERIFY(qAbs(item->left - p.x * pxPerPt) <= 1);
            // The box begins one ascent above the baseline, and the font gives its ascent in
            // thousandths of its size. For "Customer 4711" the baseline is 792 - 720 = 72 points
            // from the top, and the ascent at 12 points is taken off that.
            QVERIFY(qAbs(item->top - (792 - p.y - font.ascent / 1000.0 * p.size) * pxPerPt) <= 2);
            verifyOverInk(image, *item, Font::Embedded);
        }
    }
}

void TstPagescope::labelsHeadersAndColumns()
{
    QTemporaryDir dir;
    fixtures::RawPage page;
    page.content = fixtures::showText("Annual Report 2024", 72, 740, 10) + fixtures::showText("17", 530, 740, 10)
        + fixtures::showText("Name:", 72, 600, 12, true) + fixtures::showText("John Smith", 110, 600, 12)
        + fixtures::showText("Item", 72, 500, 10) + fixtures::showText("Qty", 250, 500, 10)
        + fixtures::showText("Price", 400, 500, 10)
        + fixtures::showText("A & B <c> \"d\"", 72, 300, 12)
        // Per-glyph positioning and kerning, as some producers write words.
        + "BT /F1 12 Tf 72 200 Td [(K) 80 (erned) -250 (w) 30 (ord)] TJ ET\n"
          "BT /F1 12 Tf 72 150 Td (S) Tj ET BT /F1 12 Tf 80.004 150 Td (p) Tj ET BT /F1 12 Tf 86.676 150 Td (l) Tj ET "
          "BT /F1 12 Tf 89.34 150 Td (it) Tj ET\n";
    const QString pdf = dir.filePath("labels.pdf");
    QVERIFY(fixtures::writeRawPdf(pdf, { page }));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);

    const QList<Subtext> items = readItems(pageFile(dir.path(), 1, "htm"));
    // "Annual Report 2024" and "17" share a row but stand far apart, while the bold "Name:" joins
    // the text after it. In the TJ array, 80 pulls "erned" back by 0.96 points and must not split
    // the word; -250 opens 3 points and reads as a blank. "Split" comes from four pieces set one
    // by one.
    QCOMPARE(itemTexts(items),
        (QStringList { "Annual Report 2024", "17", "Name: John Smith", "Item", "Qty", "Price", "A & B <c> \"d\"",
            "Kerned word", "Split" }));
    QFile file(pageFile(dir.path(), 1, "htm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(">A &amp; B &lt;c&gt; &quot;d&quot;</span>"));
    const QImage image(pageFile(dir.path(), 1, "png"));
    for (const Subtext &item : items)
        verifyOverInk(image, item, Font::Substituted);
}

void TstPagescope::rotatedCroppedAndLandscapePages()
{
    QTemporaryDir dir;
    fixtures::RawPage turned;
    turned.content = fixtures::showText("Turned page", 72, 720, 12);
    turned.rotate = 90;
    fixtures::RawPage landscape;
    landscape.width = 792;
    landscape.height = 612;
    landscape.content = fixtures::showText("Wide page", 500, 100, 12);
    fixtures::RawPage cropped;
    cropped.content = fixtures::showText("Inside the crop box", 150, 500, 12);
    const QString pdf = dir.filePath("turned.pdf");
    QVERIFY(fixtures::writeRawPdf(pdf, { turned, landscape, cropped }));
    // The third page, index 2, now shows 400 x 500 points from the corner (100, 200).
    QVERIFY(setCropBox(pdf, 2, 100, 200, 500, 700));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);

    // /Rotate 90 turns the page clockwise: the text runs down the right-hand side.
    QImage image(pageFile(dir.path(), 1, "png"));
    QCOMPARE(image.size(), QSize(1056, 816));
    QList<Subtext> items = readItems(pageFile(dir.path(), 1, "htm"));
    QCOMPARE(itemTexts(items), QStringList { "Turned page" });
    QVERIFY(qAbs(items.at(0).top - 72 * pxPerPt) <= 1);
    // On the turned page the old height above the lower edge becomes the distance from the left.
    // The letters' tops lie at 720 + 0.718 x 12 = 728.6 points, so the box must end near pixel
    // 971.
    QVERIFY(qAbs(items.at(0).left + items.at(0).width - (720 + helveticaAscent * 12) * pxPerPt) <= 2);
    QVERIFY(items.at(0).height > items.at(0).width);
    verifyOverInk(image, items.at(0), Font::Substituted, true);

    image.load(pageFile(dir.path(), 2, "png"));
    QCOMPARE(image.size(), QSize(1056, 816));
    items = readItems(pageFile(dir.path(), 2, "htm"));
    QCOMPARE(itemTexts(items), QStringList { "Wide page" });
    QVERIFY(qAbs(items.at(0).left - 500 * pxPerPt) <= 1);
    // From the top of a page 612 points high: 612 - 100 - 8.6 = 503.4 points, about pixel 671.
    QVERIFY(qAbs(items.at(0).top - (612 - 100 - helveticaAscent * 12) * pxPerPt) <= 2);
    verifyOverInk(image, items.at(0), Font::Substituted);

    // Only the crop box is shown, and positions count from its corner.
    image.load(pageFile(dir.path(), 3, "png"));
    // 400 x 500 points give 533.3 x 666.7 pixels, rounded to the nearest: 533 x 667.
    QCOMPARE(image.size(), QSize(qRound(400 * pxPerPt), qRound(500 * pxPerPt)));
    items = readItems(pageFile(dir.path(), 3, "htm"));
    QCOMPARE(itemTexts(items), QStringList { "Inside the crop box" });
    // The text's x of 150 is 50 points from the crop box's left edge. Its top is counted from the
    // crop box's upper edge at 700 and not from the page's 792.
    QVERIFY(qAbs(items.at(0).left - 50 * pxPerPt) <= 1);
    QVERIFY(qAbs(items.at(0).top - (700 - 500 - helveticaAscent * 12) * pxPerPt) <= 2);
    verifyOverInk(image, items.at(0), Font::Substituted);
}

// An annotation's drawing belongs to its page's layout, placed as poppler's own frontend places it,
// also where it keeps upright (/F 16) on a page that turns unlike the first.
void TstPagescope::annotationsAsPopplerShowsThem()
{
    QTemporaryDir dir;
    fixtures::RawPage first;
    first.content = fixtures::showText("Cover", 72, 720, 12);
    fixtures::RawPage plain;
    plain.content = fixtures::showText("Plain", 72, 720, 12);
    fixtures::RawPage turned = plain;
    turned.rotate = 90;
    const QString pdf = dir.filePath("notes.pdf");
    // Pages 3 and 4 are alike, turned by 90 degrees. They differ in their notes' flags alone, so
    // the pair shows what keeping upright changes.
    QVERIFY(fixtures::writeRawPdf(pdf, { first, plain, turned, turned }));
    // 4 is the flag for printing and 16 the one that keeps a note from turning with its page. This
    // page is not turned, so the flag should change nothing here.
    QVERIFY(addNote(pdf, 1, "NoteTwo", 4 | 16));
    QVERIFY(addNote(pdf, 2, "NoteThree", 4 | 16));
    QVERIFY(addNote(pdf, 3, "NoteFour", 4));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PAGESCOPE_NO_IMAGES"), QStringLiteral("1"));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") }, environment);
    QCOMPARE(run.exitCode, 0);

    const std::unique_ptr<Poppler::Document> reference = Poppler::Document::load(pdf);
    QVERIFY(reference);
    const QStringList notes { QString(), "NoteTwo", "NoteThree", "NoteFour" };
    // The cover has no note, so the check starts at page 2; its entry in the list just keeps the
    // index k - 1 in step.
    for (int k = 2; k <= 4; ++k) {
        const QList<Subtext> items = readItems(pageFile(dir.path(), k, "htm"));
        const Subtext *item = findItem(items, notes.at(k - 1));
        QVERIFY2(item, qPrintable(QStringLiteral("page %1: %2").arg(k).arg(itemTexts(items).join(", "))));
        const std::unique_ptr<Poppler::Page> page = reference->page(k - 1);
        // Stays null if poppler's own list does not hold the note, and that is reported before
        // boxes are compared.
        QRectF expected;
        for (const auto &box : page->textList()) {
            if (box->text() == notes.at(k - 1))
                expected = box->boundingBox();
        }
        QVERIFY2(!expected.isNull(), qPrintable(QStringLiteral("page %1").arg(k)));
        // The item goes back from pixels to points. The tolerance of 1 point, 4/3 pixel, covers
        // the rounding outwards to whole pixels.
        const QRectF shown(item->left / pxPerPt, item->top / pxPerPt, item->width / pxPerPt, item->height / pxPerPt);
        QVERIFY2(qAbs(shown.left() - expected.left()) <= 1 && qAbs(shown.top() - expected.top()) <= 1
                && qAbs(shown.right() - expected.right()) <= 1 && qAbs(shown.bottom() - expected.bottom()) <= 1,
            qPrintable(QStringLiteral("page %1: (%2, %3, %4 x %5) against (%6, %7, %8 x %9)")
                           .arg(k)
                           .arg(shown.left())
                           .arg(shown.top())
                           .arg(shown.width())
                           .arg(shown.height())
                           .arg(expected.left())
                           .arg(expected.top())
                           .arg(expected.width())
                           .arg(expected.height())));
    }
}

void TstPagescope::nonLatinAndLigatures()
{
    QTemporaryDir dir;
    fixtures::Page page;
    // The third text is typed with the ligature characters for "fi" and "ffi". The layout must
    // give plain letters, "finance office", or a search for the words would miss them.
    page.items
        = { { QString::fromUtf8("Привет, мир"), 72, 100, 14 }, { QString::fromUtf8("Καλημέρα κόσμε"), 72, 200, 14 },
              { QString::fromUtf8("\xef\xac\x81nance o\xef\xac\x83"
                                  "ce"),
                  72, 300, 14 },
              { QString::fromUtf8("Müller & Söhne"), 72, 400, 14, true } };
    fixtures::Page landscape;
    landscape.orientation = QPageLayout::Landscape;
    landscape.items = { { QStringLiteral("Landscape"), 600, 500, 14 } };
    const QString pdf = dir.filePath("scripts.pdf");
    QVERIFY(fixtures::writePdf(pdf, { page, landscape }));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);

    QList<Subtext> items = readItems(pageFile(dir.path(), 1, "htm"));
    QCOMPARE(itemTexts(items),
        (QStringList { QString::fromUtf8("Привет, мир"), QString::fromUtf8("Καλημέρα κόσμε"),
            QStringLiteral("finance office"), QString::fromUtf8("Müller & Söhne") }));
    QImage image(pageFile(dir.path(), 1, "png"));
    for (const Subtext &item : items) {
        // The four texts start at the same 72 points, so one check of the left edge fits them all,
        // whatever their script.
        QVERIFY(qAbs(item.left - 72 * pxPerPt) <= 2);
        verifyOverInk(image, item, Font::Embedded);
    }

    image.load(pageFile(dir.path(), 2, "png"));
    QCOMPARE(image.width() > image.height(), true);
    items = readItems(pageFile(dir.path(), 2, "htm"));
    QCOMPARE(itemTexts(items), QStringList { "Landscape" });
    QVERIFY(qAbs(items.at(0).left - 600 * pxPerPt) <= 2);
    verifyOverInk(image, items.at(0), Font::Embedded);
}

void TstPagescope::emptyPage()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("empty-page.pdf");
    QVERIFY(fixtures::writeRawPdf(pdf, { fixtures::RawPage() }));
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);
    QFile file(pageFile(dir.path(), 1, "htm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // The closing tag shows that the layout was written to its end, so the missing spans mean an
    // empty page and not a file cut short. The page still gets its image.
    QVERIFY(html.contains("</html>"));
    QVERIFY(!html.contains("<span"));
    QCOMPARE(QImage(pageFile(dir.path(), 1, "png")).size(), QSize(816, 1056));
}

void TstPagescope::singlePageEqualsWholeDocument()
{
    QTemporaryDir dir;
    QList<fixtures::Page> pages;
    for (int i = 1; i <= 6; ++i) {
        fixtures::Page page;
        // The fractional positions make rounding matter: a page converted alone has to round just
        // as it does within the whole document. Every second page is landscape, so a size kept
        // over from the page before would show.
        page.items = { { QStringLiteral("Heading %1").arg(i), 72, 80, 18, true },
            { QStringLiteral("Field value %1").arg(i * 37), 300.3 + i, 200.7, 11 },
            { QString::fromUtf8("Ärger & Co. – %1").arg(i), 72, 700, 9 } };
        if (i % 2 == 0)
            page.orientation = QPageLayout::Landscape;
        pages.append(page);
    }
    const QString pdf = dir.filePath("six.pdf");
    QVERIFY(fixtures::writePdf(pdf, pages));
    QVERIFY(QDir(dir.path()).mkdir("whole"));
    QCOMPARE(runPagescope({ "-htmlformat", pdf, dir.filePath("whole/split.xml") }).exitCode, 0);
    for (int k = 1; k <= 6; ++k) {
        const QString single = dir.filePath(QStringLiteral("single%1").arg(k));
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(single).fileName()));
        const QString n = QString::number(k);
        // A range of one page writes its file as number 1 whatever the page is, so the file for
        // page k of the whole document is compared with _pg_0001 here.
        QCOMPARE(runPagescope({ "-htmlformat", "-f", n, "-l", n, pdf, single + "/text.xml" }).exitCode, 0);
        QFile alone(single + "/text_pg_0001.htm");
        QFile whole(pageFileName(dir.filePath("whole/split"), k, "htm"));
        QVERIFY(alone.open(QIODevice::ReadOnly));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray aloneBytes = alone.readAll();
        // Without this, two layouts that both lost their text would count as equal.
        QVERIFY(aloneBytes.contains("<span"));
        QCOMPARE(aloneBytes, whole.readAll());
    }
}

void TstPagescope::rangeNaming()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("four.pdf");
    QVERIFY(fixtures::writeTextPerPage(pdf, { "", "", "", "" }));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    // The numbers in the file names count from the start of the range: pages 2 and 3 become 0001
    // and 0002. The items below show that the content is still that of pages 2 and 3.
    const ToolRun run = runPagescope({ "-htmlformat", "-f", "2", "-l", "3", pdf, dir.filePath("out/split.xml") });
    QCOMPARE(run.exitCode, 0);
    QStringList files = QDir(dir.filePath("out")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(
        files, (QStringList { "split_pg_0001.htm", "split_pg_0001.png", "split_pg_0002.htm", "split_pg_0002.png" }));
    QCOMPARE(itemTexts(readItems(dir.filePath("out/split_pg_0001.htm"))), QStringList { "Page 2" });
    QCOMPARE(itemTexts(readItems(dir.filePath("out/split_pg_0002.htm"))), QStringList { "Page 3" });
}

void TstPagescope::badInput_data()
{
    // kind tells badInput which input to build. reason is a part of the message, or the whole line
    // when it begins with "pagescope: ".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing" << QStringList {} << "no such file";
    QTest::newRow("a folder") << "folder" << QStringList {} << "folder";
    QTest::newRow("not a PDF") << "text" << QStringList {} << "not a PDF";
    QTest::newRow("damaged beyond repair") << "garbage" << QStringList {} << "damaged";
    QTest::newRow("encrypted with a user password") << "encrypted" << QStringList {} << "encrypted";
    QTest::newRow("a document without pages") << "nopages" << QStringList {} << "no pages";
    QTest::newRow("range outside the document") << "good" << QStringList { "-f", "3", "-l", "4" } << "outside";
    QTest::newRow("first page past the end") << "good" << QStringList { "-f", "9" } << "outside";
    QTest::newRow("first after last") << "good" << QStringList { "-f", "2", "-l", "1" } << "after";
    QTest::newRow("unknown option") << "good" << QStringList { "-png" } << "unknown option";
    QTest::newRow("output folder missing") << "good-missing-folder" << QStringList {} << "no such folder";
    QTest::newRow("stream into a missing folder")
        << "good-missing-folder" << QStringList { "-stream" } << "no such folder";
    // Opening a FIFO that nobody writes to would wait without end, and the device in the next row
    // gives bytes without end. The tool has to look at the kind of file before it reads.
    QTest::newRow("a FIFO named like a PDF") << "fifo" << QStringList {} << "not a regular file";
    QTest::newRow("a device named like a PDF") << "device" << QStringList {} << "not a regular file";
    // Of the two languages the message must name the missing one, not the whole list that was
    // asked for.
    QTest::newRow("OCR in a language without data") << "good" << QStringList { "-ocr", "auto", "-ocr-lang", "eng+xyz" }
                                                    << "pagescope: no OCR data for language 'xyz'";
    QTest::newRow("OCR with an empty data folder")
        << "good-no-ocr-data" << QStringList { "-ocr", "always" } << "pagescope: no OCR data for language 'eng'";
    // An area of one pixel leaves nothing worth reading, yet the language is still checked, so a
    // wrong option shows up whatever the document holds.
    QTest::newRow("a language without data is named even without OCR to do")
        << "good" << QStringList { "-ocr", "always", "-ocr-lang", "deu", "-ocr-area", "1,1,1,1" }
        << "pagescope: no OCR data for language 'deu'";
}

void TstPagescope::badInput()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(QString, reason);
    // Inputs and outputs have a folder each, so the last check can ask for an output folder with
    // nothing at all in it.
    QTemporaryDir inputs;
    QTemporaryDir outputs;
    QString input = inputs.filePath("input.pdf");
    const auto writeBytes = [&](const QByteArray &bytes) {
        QFile file(input);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (kind == "folder") {
        QVERIFY(QDir(inputs.path()).mkdir("input.pdf"));
    } else if (kind == "text") {
        QVERIFY(writeBytes("This is a letter, not a PDF.\n"));
    } else if (kind == "garbage") {
        // The header makes it look like a PDF, but the text stops inside its first object and
        // there is nothing to rebuild a page from.
        QVERIFY(writeBytes("%PDF-1.4\n1 0 obj << /Type /Catalog /Pa"));
    } else if (kind == "encrypted") {
        const QString plain = inputs.filePath("plain.pdf");
        QVERIFY(fixtures::writeTextPerPage(plain, { "secret" }));
        QVERIFY(encryptWithUserPassword(plain, input));
    } else if (kind == "nopages") {
        try {
            QPDF pdf;
            pdf.emptyPDF();
            const QByteArray target = QFile::encodeName(input);
            QPDFWriter writer(pdf, target.constData());
            writer.write();
        } catch (const std::exception &) {
            QFAIL("qpdf could not write an empty document");
        }
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    } else if (kind == "device") {
        // The link has an ordinary PDF name but leads to a device, so the check must follow links.
        QVERIFY(QFile::link("/dev/zero", input));
    } else if (kind.startsWith("good")) {
        QVERIFY(fixtures::writeTextPerPage(input, { "one", "two" }));
    }
    QProcessEnvironment environment;
    if (kind == "good-no-ocr-data") {
        environment = QProcessEnvironment::systemEnvironment();
        // The inputs folder exists but holds no OCR data, which is a different case from a folder
        // that is not there.
        environment.insert("TESSDATA_PREFIX", inputs.path());
    }
    const QString output
        = kind == "good-missing-folder" ? outputs.filePath("nowhere/out.xml") : outputs.filePath("out.xml");
    const ToolRun run
        = runPagescope(QStringList { "-htmlformat" } + options + QStringList { input, output }, environment);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 2);
    const QList<QByteArray> lines = run.standardError.trimmed().split('\n');
    // One line, whatever went wrong, so that a program that runs the tool can show the message as
    // it is.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("pagescope: "), lines.first().constData());
    if (reason.startsWith("pagescope: "))
        QCOMPARE(QString::fromUtf8(lines.first()), reason);
    else
        QVERIFY2(lines.first().contains(reason.toUtf8()), lines.first().constData());
    // Hidden entries count too, so a temporary file left behind by a failed run is found as well.
    QCOMPARE(QDir(outputs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TstPagescope::scannedPages_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("a 200 dpi grey scan") << 200.0 << false;
    QTest::newRow("a 100 dpi grey JPEG scan") << 100.0 << true;
}

void TstPagescope::scannedPages()
{
    QFETCH(double, dpi);
    QFETCH(bool, jpeg);
    QTemporaryDir dir;
    const QString textPdf = dir.filePath("text.pdf");
    QVERIFY(fixtures::writePdf(textPdf, numberedPages()));
    const QString scanPdf = dir.filePath("scan.pdf");
    QVERIFY(fixtures::writeScannedPdf(scanPdf, scanOf(textPdf, dpi), jpeg));
    // The runs use the same output name, so each needs a folder of its own.
    for (const char *folder : { "text", "never", "auto", "area" })
        QVERIFY(QDir(dir.path()).mkdir(folder));
    // The text PDF's layout is the reference: OCR of the scan must give the same texts in nearly
    // the same boxes.
    QCOMPARE(runPagescope({ "-htmlformat", textPdf, dir.filePath("text/out.xml") }).exitCode, 0);
    QCOMPARE(runPagescope({ "-htmlformat", "-ocr", "never", scanPdf, dir.filePath("never/out.xml") }).exitCode, 0);
    const ToolRun run = runPagescope({ "-htmlformat", "-ocr", "auto", scanPdf, dir.filePath("auto/out.xml") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());

    for (int k = 1; k <= 2; ++k) {
        // readItems gives an empty list for a missing file too, so the file's existence is checked
        // before its lack of items.
        QVERIFY(QFile::exists(pageFileName(dir.filePath("never/out"), k, "htm")));
        QCOMPARE(readItems(pageFileName(dir.filePath("never/out"), k, "htm")).size(), 0);
        const QList<Subtext> expected = readItems(pageFileName(dir.filePath("text/out"), k, "htm"));
        const QList<Subtext> read = readItems(pageFileName(dir.filePath("auto/out"), k, "htm"));
        QCOMPARE(itemTexts(read), itemTexts(expected));
        // The head says which pages were read by OCR; a page of text never says so.
        const auto headOf = [&dir, k](const char *folder) {
            QFile file(pageFileName(dir.filePath(QLatin1String(folder) + QStringLiteral("/out")), k, "htm"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(layout::readByOcr(headOf("auto")));
        QVERIFY(!layout::readByOcr(headOf("never")));
        QVERIFY(!layout::readByOcr(headOf("text")));
        // A text layer's box is the font's, a little taller than the ink that OCR sees.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(nearlySameBox(read.at(i), expected.at(i), 5),
                qPrintable(boxText(read.at(i)) + QStringLiteral(" for ") + boxText(expected.at(i))));
    }

    // An area OCRs that part of the page alone: the customer number's box grown by a margin.
    const Subtext customer = readItems(pageFileName(dir.filePath("text/out"), 1, "htm")).at(1);
    // The box grows by 12 pixels on each side, so the corner moves by 12 and the sizes by 24. The
    // area is in layout pixels, the same unit as the items.
    const QString area = QStringLiteral("%1,%2,%3,%4")
                             .arg(customer.left - 12)
                             .arg(customer.top - 12)
                             .arg(customer.width + 24)
                             .arg(customer.height + 24);
    QCOMPARE(runPagescope({ "-htmlformat", "-f", "1", "-l", "1", "-ocr", "auto", "-ocr-area", area, scanPdf,
                              dir.filePath("area/out.xml") })
                 .exitCode,
        0);
    const QList<Subtext> zone = readItems(dir.filePath("area/out_pg_0001.htm"));
    QCOMPARE(itemTexts(zone), QStringList { customer.text });
    // The box is compared with the one from the whole page: positions count from the page's corner
    // and not from the area's.
    QVERIFY2(nearlySameBox(zone.first(), customer, 5), qPrintable(boxText(zone.first())));
}

// A first page with text makes a run work in threads; the scan after it is read by OCR all the same,
// on a thread that loads the OCR engine when that page needs it.
void TstPagescope::scanAfterATextPage()
{
    QTemporaryDir dir;
    const QString textPdf = dir.filePath("text.pdf");
    QVERIFY(fixtures::writePdf(textPdf, numberedPages()));
    const QString scanPdf = dir.filePath("scan.pdf");
    QVERIFY(fixtures::writeScannedPdf(scanPdf, scanOf(textPdf, 200), false));
    const QString mixed = dir.filePath("mixed.pdf");
    try {
        QPDF text;
        text.processFile(QFile::encodeName(textPdf).constData());
        QPDF scan;
        scan.processFile(QFile::encodeName(scanPdf).constData());
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        // false adds the page at the end. The result is page 1 as text and page 2 as a scan, taken
        // from the same pair of pages.
        pages.addPage(QPDFPageDocumentHelper(text).getAllPages().at(0), false);
        pages.addPage(QPDFPageDocumentHelper(scan).getAllPages().at(1), false);
        const QByteArray target = QFile::encodeName(mixed);
        // qpdf fetches the copied pages' streams from their own documents while writing, so text
        // and scan have to stay alive until write() is done.
        QPDFWriter writer(out, target.constData());
        writer.write();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    for (const char *folder : { "text", "mixed" })
        QVERIFY(QDir(dir.path()).mkdir(folder));
    QCOMPARE(runPagescope({ "-htmlformat", textPdf, dir.filePath("text/out.xml") }).exitCode, 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sets the number of threads to two, so the test does not depend on how many processors the
    // machine has.
    environment.insert(QStringLiteral("PAGESCOPE_THREADS"), QStringLiteral("2"));
    const ToolRun run
        = runPagescope({ "-htmlformat", "-ocr", "auto", mixed, dir.filePath("mixed/out.xml") }, environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());

    const QByteArray first = readAll(pageFileName(dir.filePath("mixed/out"), 1, "htm"));
    QVERIFY(!layout::readByOcr(first));
    // The scan in the same document must not change how the text page is written.
    QCOMPARE(first, readAll(pageFileName(dir.filePath("text/out"), 1, "htm")));
    const QString second = pageFileName(dir.filePath("mixed/out"), 2, "htm");
    QVERIFY(layout::readByOcr(readAll(second)));
    QCOMPARE(itemTexts(readItems(second)), itemTexts(readItems(pageFileName(dir.filePath("text/out"), 2, "htm"))));
}

void TstPagescope::ocrLeavesTextPagesAlone()
{
    // auto finds text on every page (or inside the area), so the layouts are those of a run without
    // OCR, byte for byte; always reads the rendered page in place of the text layer.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("text.pdf");
    QVERIFY(fixtures::writePdf(pdf, numberedPages()));
    // Run r uses the options at the same index, so the two lists have to grow together.
    const QStringList runs { "plain", "auto", "auto-area", "always" };
    // The area covers x 80 to 280 and y 140 to 200. The invoice number starts at 72 points, which
    // is pixel 96, with its baseline at 120 points, pixel 160, so auto finds text inside it and
    // has no reason for OCR.
    const QList<QStringList> options { {}, { "-ocr", "auto" }, { "-ocr", "auto", "-ocr-area", "80,140,200,60" },
        { "-ocr", "always" } };
    for (int r = 0; r < runs.size(); ++r) {
        QVERIFY(QDir(dir.path()).mkdir(runs.at(r)));
        const ToolRun run = runPagescope(
            QStringList { "-htmlformat" } + options.at(r) + QStringList { pdf, dir.filePath(runs.at(r) + "/out.xml") });
        QCOMPARE(run.exitCode, 0);
    }
    for (int k = 1; k <= 2; ++k) {
        const QByteArray plain = readAll(pageFileName(dir.filePath("plain/out"), k, "htm"));
        // Makes sure the comparisons below are made with a layout that has text in it.
        QVERIFY(plain.contains("INV-"));
        QCOMPARE(readAll(pageFileName(dir.filePath("auto/out"), k, "htm")), plain);
        QCOMPARE(readAll(pageFileName(dir.filePath("auto-area/out"), k, "htm")), plain);
        QCOMPARE(readAll(pageFileName(dir.filePath("auto/out"), k, "png")),
            readAll(pageFileName(dir.filePath("plain/out"), k, "png")));
        const QList<Subtext> expected = readItems(pageFileName(dir.filePath("plain/out"), k, "htm"));
        const QList<Subtext> read = readItems(pageFileName(dir.filePath("always/out"), k, "htm"));
        QCOMPARE(itemTexts(read), itemTexts(expected));
        QVERIFY(nearlySameBox(read.first(), expected.first(), 5));
    }
}

void TstPagescope::ocrOfOddPages()
{
    QTemporaryDir dir;
    const QString textPdf = dir.filePath("text.pdf");
    QVERIFY(fixtures::writePdf(textPdf, { numberedPages().first() }));
    const ScanPage upright = scanOf(textPdf, 150).first();
    QCOMPARE(runPagescope({ "-htmlformat", textPdf, dir.filePath("text.xml") }).exitCode, 0);
    const Subtext number = readItems(dir.filePath("text_pg_0001.htm")).first();
    QCOMPARE(number.text, QStringLiteral("INV-40213"));

    QImage blank(upright.image.size(), QImage::Format_Grayscale8);
    blank.fill(255);
    QImage noise(upright.image.size(), QImage::Format_Grayscale8);
    // A fixed seed gives the same noise each time, so a text found in it by mistake can be found
    // again.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        uchar *line = noise.scanLine(y);
        for (int x = 0; x < noise.width(); ++x)
            line[x] = uchar(random.bounded(256));
    }
    // Dark specks over a tenth of a 300 dpi page: Tesseract's layout analysis of them, which cannot be
    // interrupted, outlasted the run's time limit.
    QImage specks(2480, 3508, QImage::Format_Grayscale8);
    for (int y = 0; y < specks.height(); ++y) {
        uchar *line = specks.scanLine(y);
        for (int x = 0; x < specks.width(); ++x)
            line[x] = random.bounded(100) < 8 ? 0 : 255;
    }
    // Pages turned by a quarter need their sides swapped in points as well, or the image would be
    // stretched to the wrong shape.
    const QSizeF turnedPoints(upright.points.height(), upright.points.width());
    // The order carries the checks: pages 1 to 3 must give no text, and pages 4 to 6 are the same
    // sheet turned by 90, 180 and 270 degrees.
    const QList<ScanPage> pages { { blank, upright.points }, { noise, upright.points }, { specks, upright.points },
        { upright.image.transformed(QTransform().rotate(90)), turnedPoints },
        { upright.image.transformed(QTransform().rotate(180)), upright.points },
        { upright.image.transformed(QTransform().rotate(270)), turnedPoints } };
    const QString scanPdf = dir.filePath("odd.pdf");
    QVERIFY(fixtures::writeScannedPdf(scanPdf, pages, false));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    const ToolRun run = runPagescope({ "-htmlformat", "-ocr", "auto", scanPdf, dir.filePath("out/out.xml") });
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(itemTexts(readItems(pageFileName(dir.filePath("out/out"), k, "htm"))), QStringList());

    // A turned page is read straightened, each item's box on its ink in the page as shown.
    const int width = qRound(upright.points.width() * pxPerPt);
    const int height = qRound(upright.points.height() * pxPerPt);
    const QRect box = rectOf(number);
    // Turned by 90 degrees clockwise, the lower edge becomes the left one. bottom() is the last
    // row inside, hence the - 1: on a page 1123 high, a box at 150 with height 16 has bottom 165
    // and starts at 1123 - 165 - 1 = 957, and 957 + 16 = 1123 - 150.
    const QList<QRect> turnedBoxes { QRect(height - box.bottom() - 1, box.left(), box.height(), box.width()),
        QRect(width - box.right() - 1, height - box.bottom() - 1, box.width(), box.height()),
        QRect(box.top(), width - box.right() - 1, box.height(), box.width()) };
    for (int k = 4; k <= 6; ++k) {
        const QList<Subtext> items = readItems(pageFileName(dir.filePath("out/out"), k, "htm"));
        const Subtext *read = findItem(items, number.text);
        QVERIFY2(read, qPrintable(QStringLiteral("page %1: %2").arg(k).arg(itemTexts(items).join(" | "))));
        // Page 4 is the first turned one, so it goes with entry 0.
        const QRect want = turnedBoxes.at(k - 4);
        const QRect got = rectOf(*read);
        QVERIFY2(qAbs(got.left() - want.left()) <= 5 && qAbs(got.top() - want.top()) <= 5
                && qAbs(got.right() - want.right()) <= 5 && qAbs(got.bottom() - want.bottom()) <= 5,
            qPrintable(QStringLiteral("page %1: %2 for %3,%4 %5x%6")
                           .arg(k)
                           .arg(boxText(*read))
                           .arg(want.x())
                           .arg(want.y())
                           .arg(want.width())
                           .arg(want.height())));
    }

    // A page of 20000 x 20000 layout pixels would be 3.9 billion pixels at 300 dpi: it is read smaller.
    // In an embedded font: Tesseract reads a substitute's "4711" as "4/711" on some machines.
    QVERIFY2(!embeddedFont().isNull(), noEmbeddedFont);
    fixtures::RawPage huge;
    huge.width = 15000;
    huge.height = 15000;
    huge.content = fixtures::showTextIn("F3", "INV 4711", 3000, 9000, 600);
    const QString hugePdf = dir.filePath("huge.pdf");
    QVERIFY(fixtures::writeRawPdf(hugePdf, { huge }, embeddedFont()));
    QProcessEnvironment layoutsOnly = QProcessEnvironment::systemEnvironment();
    // Without this the tool would also draw the page, and at 20000 x 20000 pixels that is 400
    // million pixels for a test that needs just the text.
    layoutsOnly.insert("PAGESCOPE_NO_IMAGES", "1");
    const ToolRun hugeRun
        = runPagescope({ "-htmlformat", "-ocr", "always", hugePdf, dir.filePath("huge.xml") }, layoutsOnly);
    QCOMPARE(hugeRun.exitCode, 0);
    const QList<Subtext> hugeItems = readItems(dir.filePath("huge_pg_0001.htm"));
    QCOMPARE(itemTexts(hugeItems), QStringList { "INV 4711" });
    // The box is the ink's: it starts a side bearing right of the text's origin and ends on the baseline.
    const Subtext &hugeItem = hugeItems.first();
    // 3000 points are pixel 4000. The baseline is 15000 - 9000 = 6000 points from the top, pixel
    // 8000. The left edge gets more room because the letters are 800 pixels high and their side
    // bearing grows with them.
    QVERIFY2(qAbs(hugeItem.left - 3000 * pxPerPt) <= 100 && qAbs(hugeItem.top + hugeItem.height - 6000 * pxPerPt) <= 20,
        qPrintable(boxText(hugeItem)));
}

void TstPagescope::repairableDamage()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("damaged.pdf");
    QVERIFY(fixtures::writeTextPerPage(pdf, { "kept", "also kept" }));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // A wrong start of the cross-reference table: poppler rebuilds it by scanning the file.
    const int at = bytes.lastIndexOf("startxref");
    QVERIFY(at > 0);
    // Byte 12 lies in the first lines of the file and not at a cross-reference table.
    bytes = bytes.left(at) + "startxref\n12\n%%EOF\n";
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const ToolRun run = runPagescope({ "-htmlformat", pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);
    // A repair that works is no reason for a message: exit code 0 goes with an empty error stream.
    QVERIFY(run.standardError.isEmpty());
    QCOMPARE(itemTexts(readItems(pageFile(dir.path(), 2, "htm"))), (QStringList { "Page 2", "also kept" }));
}

void TstPagescope::awkwardPaths()
{
    QTemporaryDir dir;
    // Quotes, a comma, an equals sign, blanks and letters outside ASCII stand in both paths, so a
    // step that quoted, split or re-encoded a name would miss the file.
    const QString folder = dir.filePath(QString::fromUtf8("out \"dir\", a=b Жук"));
    QVERIFY(QDir().mkpath(folder));
    const QString pdf = dir.filePath(QString::fromUtf8("-in \"quoted\", v=2 Ärger.pdf"));
    QVERIFY(fixtures::writeTextPerPage(pdf, { "x" }));
    const ToolRun run = runPagescope({ "-htmlformat", "-f", "1", "-l", "1", pdf, folder + "/-text.xml" });
    QCOMPARE(run.exitCode, 0);
    // Hidden files are listed too, so a leftover under another name would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList { "-text_pg_0001.htm", "-text_pg_0001.png" }));
}

void TstPagescope::stress_data()
{
    QTest::addColumn<bool>("images");
    QTest::newRow("layouts and images") << true;
    QTest::newRow("layouts alone, the threads reading shared documents") << false;
}

void TstPagescope::stress()
{
    // Starting poppler cold on many threads at once aborted about one run in 75 to 150 ("double free
    // or corruption"); runs are many and short, since the danger lies at the start. Every run must
    // finish cleanly with the same output.
    QFETCH(bool, images);
    QProcessEnvironment environment;
    if (!images) {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PAGESCOPE_NO_IMAGES", "1");
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath("invoices.pdf");
    const int pageCount = 16;
    QVERIFY(fixtures::writeRawPdf(pdf, invoicePages(pageCount)));
    QByteArray reference;
    // At one failure in 75 to 150 runs, 150 runs would show the fault in about 63 to 87 of 100
    // executions of this test. Fewer runs would let it slip through more often.
    const int runs = 150;
    for (int i = 0; i < runs; ++i) {
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(i));
        QVERIFY(QDir().mkdir(folder));
        const ToolRun run = runPagescope({ "-htmlformat", pdf, folder + "/split.xml" }, environment);
        QVERIFY2(!run.crashed && run.exitCode == 0,
            qPrintable(QStringLiteral("run %1: exit %2 %3").arg(i).arg(run.exitCode).arg(run.standardError)));
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // 32 files with images and 16 without: a missing page and a leftover temporary file both
        // change the count.
        QCOMPARE(files.size(), (images ? 2 : 1) * pageCount);
        // The pages are joined in their order, so one comparison covers the whole run.
        QByteArray all;
        for (int k = 1; k <= pageCount; ++k) {
            QFile htm(pageFileName(folder + "/split", k, "htm"));
            QVERIFY(htm.open(QIODevice::ReadOnly));
            all += htm.readAll();
            if (images) {
                QFile png(pageFileName(folder + "/split", k, "png"));
                QVERIFY(png.open(QIODevice::ReadOnly));
                all += png.readAll();
            }
        }
        // The first run sets the measure. The test asks for the same output each time; whether
        // that output is right is left to the other tests.
        if (i == 0)
            reference = all;
        else
            QVERIFY2(all == reference, qPrintable(QStringLiteral("run %1 differs").arg(i)));
        // Each run's files go once they are compared, so 150 runs take up the space of one.
        QDir(folder).removeRecursively();
    }
}

void TstPagescope::layoutStream_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("to standard output") << "-" << QStringList {} << false;
    QTest::newRow("to a file") << "layouts.stream" << QStringList {} << false;
    // Pages 3 to 9 are seven layouts, the least number the test accepts. Their k runs from 1 to 7
    // while the page number runs from 3 to 9.
    QTest::newRow("a range, k counted from its first page") << "-" << QStringList { "-f", "3", "-l", "9" } << false;
    QTest::newRow("an AES-256 file that opens without a password") << "-" << QStringList {} << true;
}

// The stream holds each page's layout byte for byte as its per-page file, in order, even where the
// text on a page reads like the stream's own lines.
void TstPagescope::layoutStream()
{
    QFETCH(QString, target);
    QFETCH(QStringList, range);
    QFETCH(bool, encrypted);
    const ParsedArguments parsed = parseArguments({ "-htmlformat", "-stream", "in.pdf", "-" });
    QCOMPARE(int(parsed.action), int(ParsedArguments::Convert));
    QVERIFY(parsed.options.stream);
    // Like the other options, -stream may be given just once.
    QCOMPARE(int(parseArguments({ "-stream", "-htmlformat", "-stream", "in.pdf", "-" }).action),
        int(ParsedArguments::Error));

    QTemporaryDir dir;
    QStringList texts;
    const QStringList forged { "end 1", "page 2 2 10", "skipped 3 3", "pagescope-layouts 1", "page 1 1 999999" };
    // Odd i take a text that reads like a stream line: i = 1 gives "end 1", i = 3 gives "page 2 2
    // 10" on page 4. That page lies inside the range 3 to 9, so the last check holds for the range
    // row too.
    for (int i = 0; i < 24; ++i)
        texts.append(i % 2 ? forged.at(i / 2 % forged.size()) : QStringLiteral("Invoice %1").arg(i));
    const QString plain = dir.filePath("plain.pdf");
    QVERIFY(fixtures::writeTextPerPage(plain, texts));
    QString input = plain;
    if (encrypted) {
        input = dir.filePath("encrypted.pdf");
        // With an empty user password the tool must open the file by itself. The comparison files
        // come from the plain PDF, so encryption must not change a byte of the layouts.
        QVERIFY(encryptWithUserPassword(plain, input, ""));
    }
    QVERIFY(QDir(dir.path()).mkdir("files"));
    QProcessEnvironment noImages = QProcessEnvironment::systemEnvironment();
    noImages.insert("PAGESCOPE_NO_IMAGES", "1");
    const ToolRun perPage = runPagescope(
        QStringList { "-htmlformat" } + range + QStringList { plain, dir.filePath("files/split.xml") }, noImages);
    QCOMPARE(perPage.exitCode, 0);

    QVERIFY(QDir(dir.path()).mkdir("stream"));
    QByteArray stream;
    const QStringList arguments = QStringList { "-htmlformat", "-stream" } + range;
    if (target == "-") {
        QProcess process;
        // Started directly because the stream arrives on standard output, which is read apart from
        // the error stream here.
        process.start(fixtures::toolPath("pagescope"), arguments + QStringList { input, "-" });
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardError(), QByteArray());
        stream = process.readAllStandardOutput();
    } else {
        const QString path = dir.filePath("stream/" + target);
        const ToolRun run = runPagescope(arguments + QStringList { input, path });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.standardError, QByteArray());
        stream = readAll(path);
        // The target must be the one file in the folder: no page files beside it and no temporary
        // file left over.
        QCOMPARE(QDir(dir.filePath("stream")).entryList(QDir::Files | QDir::Hidden), QStringList { target });
    }

    layout::LayoutStreamReader reader;
    const QList<layout::LayoutStreamReader::Page> layouts = reader.feed(stream);
    QVERIFY2(reader.isComplete(), qPrintable(reader.error()));
    const QStringList files = QDir(dir.filePath("files")).entryList({ "*.htm" }, QDir::Files, QDir::Name);
    QCOMPARE(layouts.size(), files.size());
    QVERIFY(layouts.size() >= 7);
    // range is "-f", "3", "-l", "9", so entry 1 is the first page.
    const int first = range.isEmpty() ? 1 : range.at(1).toInt();
    for (int k = 1; k <= layouts.size(); ++k) {
        const layout::LayoutStreamReader::Page &page = layouts.at(k - 1);
        QCOMPARE(page.k, k);
        QCOMPARE(page.pageNumber, first + k - 1);
        QVERIFY(!page.skipped);
        // Byte equality shows that a layout passes through the stream untouched, also where its
        // text looks like a header.
        QCOMPARE(page.layout, readAll(pageFileName(dir.filePath("files/split"), k, "htm")));
    }
    // Shows that a misleading line really was in the stream, so the comparison above did cover
    // that case.
    QVERIFY(stream.contains(">page 2 2 10<"));
}

void TstPagescope::stoppedStreamLeavesNothing_data()
{
    QTest::addColumn<bool>("ocr");
    QTest::newRow("layouts on one thread") << false;
    QTest::newRow("OCR in worker processes") << true;
}

void TstPagescope::stoppedStreamLeavesNothing()
{
    QFETCH(bool, ocr);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    if (ocr) {
        const QString textPdf = dir.filePath("text.pdf");
        QVERIFY(fixtures::writePdf(textPdf, numberedPages()));
        const QList<ScanPage> scans = scanOf(textPdf, 200);
        QList<ScanPage> pages;
        // The two scans twenty times over make 40 pages of OCR, enough work that the run is still
        // busy when it is stopped. The other row has 3000 light pages for the same reason.
        for (int i = 0; i < 20; ++i)
            pages += scans;
        QVERIFY(fixtures::writeScannedPdf(pdf, pages, true));
    } else {
        QVERIFY(fixtures::writeRawPdf(pdf, invoicePages(3000)));
    }
    QVERIFY(QDir(dir.path()).mkdir("out"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PAGESCOPE_THREADS", ocr ? "2" : "1");
    process.setProcessEnvironment(environment);
    QStringList arguments { "-htmlformat", "-stream" };
    if (ocr)
        arguments << "-ocr"
                  << "always";
    process.start(fixtures::toolPath("pagescope"), arguments << pdf << dir.filePath("out/layouts"));
    QVERIFY(process.waitForStarted());
    // Any name counts, hidden ones too, so the test does not depend on what the tool calls the
    // file while it is still writing it.
    const auto written = [&] { return QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden); };
    // Stopped once a page is in the stream, past its first line: the workers are at work by then.
    const auto streaming = [&] {
        // The stream's first line, "pagescope-layouts 1" with its line feed, is 20 bytes. More
        // than that means that a page has begun to arrive.
        const QStringList files = written();
        return files.size() == 1 && QFileInfo(dir.filePath("out/" + files.first())).size() > 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(streaming(), 30000);
    // Asks the process to end with SIGTERM, which it can catch to clean up; a kill would give it
    // no chance to remove its file.
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    // Qt reports a process ended by a signal as CrashExit. The tool must therefore clean up and
    // still end by the signal, so that its caller sees it was stopped and did not finish.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(written(), QStringList());
    // No worker outlives the run.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The PDF lies in this test's own temporary folder, so its path marks the processes of
        // this run. Entries of /proc without a readable command line are passed over.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly))
            QVERIFY2(!commandLine.readAll().contains(QFile::encodeName(pdf)), qPrintable(pid));
    }
}

void TstPagescope::scanArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("barcodes");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<double>("threshold");
    // Rows that give no threshold expect the program's own default, so a change of the default
    // does not break them.
    const double byDefault = defaultBlankThreshold;
    QTest::newRow("neither unless asked for") << QStringList {} << QString() << false << QRect() << false << byDefault;
    QTest::newRow("barcodes in an area and blank pages with a threshold, in any order")
        << QStringList { "-blank-threshold", "0.05", "-barcode-area", "10,20,300,40", "-blank", "-barcodes" }
        << QString() << true << QRect(10, 20, 300, 40) << true << 0.05;
    QTest::newRow("a whole-number threshold")
        << QStringList { "-blank", "-blank-threshold", "2" } << QString() << false << QRect() << true << 2.0;
    QTest::newRow("-barcodes twice") << QStringList { "-barcodes", "-barcodes" } << "-barcodes is given twice" << false
                                     << QRect() << false << byDefault;
    // An area without the option it belongs to is refused and not ignored, so a forgotten
    // -barcodes does not go unnoticed. The next row asks the same of -blank-threshold.
    QTest::newRow("an area without -barcodes")
        << QStringList { "-barcode-area", "1,2,3,4" } << "-barcode-area needs -barcodes" << false << QRect() << false
        << byDefault;
    QTest::newRow("a threshold without -blank")
        << QStringList { "-blank-threshold", "1" } << "-blank-threshold needs -blank" << false << QRect() << false
        << byDefault;
    QTest::newRow("an area without width")
        << QStringList { "-barcodes", "-barcode-area", "1,2,0,4" }
        << "-barcode-area needs an area X,Y,W,H, not '1,2,0,4'" << false << QRect() << false << byDefault;
    QTest::newRow("a negative threshold")
        << QStringList { "-blank", "-blank-threshold", "-1" }
        << "-blank-threshold needs a percentage like 0.004, not '-1'" << false << QRect() << false << byDefault;
    // The threshold is a percentage of the page, so nothing above 100 makes sense.
    QTest::newRow("a threshold over 100 %")
        << QStringList { "-blank", "-blank-threshold", "101" }
        << "-blank-threshold needs a percentage like 0.004, not '101'" << false << QRect() << false << byDefault;
    QTest::newRow("a threshold missing before the paths")
        << QStringList { "-blank", "-blank-threshold" } << "-blank-threshold needs a percentage like 0.004" << false
        << QRect() << false << byDefault;
}

void TstPagescope::scanArguments()
{
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    const ParsedArguments parsed
        = parseArguments(QStringList { "-htmlformat" } + options + QStringList { "in.pdf", "out.xml" });
    QCOMPARE(parsed.error, error);
    // No message and a conversion go together: an error text beside a conversion, or a failure
    // without a text, would both fail here.
    QCOMPARE(parsed.action == ParsedArguments::Convert, error.isEmpty());
    if (!error.isEmpty())
        return;
    QTEST(parsed.options.barcodes.read, "barcodes");
    QTEST(parsed.options.barcodes.area, "area");
    QTEST(parsed.options.blank.detect, "blank");
    QTEST(parsed.options.blank.threshold, "threshold");
    QCOMPARE(parsed.options.input, QStringLiteral("in.pdf"));
}

void TstPagescope::barcodeItemLines()
{
    // A code may hold markup, line breaks and words the reader looks for; its item stays one line that
    // gives the value back.
    const QString value = QStringLiteral("left:1;top:2 <b>&</b>\n\"width\"\theight\r\nGr\u00fc\u00dfe");
    // barcodesRead is set apart from the list, so a page where codes were looked for and none
    // found can still say so in its head.
    PageScan scan;
    scan.barcodesRead = true;
    scan.barcodes = { { QRect(72, 96, 40, 41), QStringLiteral("QRCode"), value } };
    const QByteArray html = layoutHtml(2, { PixelItem { 10, 20, 30, 12, "Invoice" } }, false, scan);
    const QList<QByteArray> lines = html.split('\n');
    QVERIFY(html.contains("<meta name=\"barcodes\" content=\"1\">\n"));
    // Line feed, tab and carriage return become number references, which keeps the item on one
    // line; the parser works line by line and would otherwise cut the value apart.
    const qsizetype at = lines.indexOf(
        "<span class=\"barcode\" data-format=\"QRCode\" "
        "style=\"position:absolute;left:72;top:96;width:40;height:41\">"
        "left:1;top:2 &lt;b&gt;&amp;&lt;/b&gt;&#10;&quot;width&quot;&#9;height&#13;&#10;Gr\xc3\xbc\xc3\x9f"
        "e</span>");
    // indexOf gives -1 when the line is not there. A position above 0 also makes the look at the
    // line before it possible.
    QVERIFY2(at > 0, html.constData());
    // After the text items.
    QVERIFY(lines.at(at - 1).contains(">Invoice</span>"));
    const Subtext item = layout::getSubtextInfo(QString::fromUtf8(lines.at(at)));
    QVERIFY(item.isItem);
    // The value begins with "left:1;top:2", but the style comes first on the line, so 72 and 96
    // are read and not 1 and 2.
    QCOMPARE(rectOf(item), QRect(72, 96, 40, 41));
    QCOMPARE(item.text, value);
}

void TstPagescope::barcodes_data()
{
    // Each code as "format|value|x mm|y mm|module mm", and "|value read" where that differs.
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("withNoise");
    // How the page is stored: a JPEG scan and a lossless one are read from their own images, a page that
    // holds text besides is rendered.
    QTest::addColumn<QString>("storage");
    QTest::newRow("a QR code that fills the page")
        << QStringList { "QRCode|SEPARATOR SHEET|5|48|9.4" } << false << "lossless";
    // The QR value holds &, < and >, so escaping is tested on a real scan too. A value must not
    // hold "|", since that separates the parts of a row.
    QTest::newRow("a Code 128 invoice number and a QR code on a scanned invoice")
        << QStringList { "Code128|INV-40213|120|20|0.3", "QRCode|https://example.org/d?id=40213&k=<1>|20|235|0.5" }
        << true << "jpeg";
    QTest::newRow("a rectangular Data Matrix and an Aztec code off the page's middle")
        << QStringList { "DataMatrix|LOT 4711/2026|20|20|0.4", "Aztec|AZ 17|170|260|0.4" } << false << "with text";
    QTest::newRow("a line break and UTF-8 in a value")
        << QStringList { "QRCode|Stra\u00dfe 12\nK\u00f6ln \u6771\u4eac|30|30|0.5" } << false << "jpeg";
    // zxing-cpp 1.4 with its default hints aborts the process on a page like this one.
    const QStringList eleven { "QRCode|BOX-0001-A|15|15|0.25", "DataMatrix|LOT 4711/2026 B17|80|15|0.25",
        "Aztec|AZTEC-REF-99|140|15|0.25", "PDF417|PDF417 sample value|15|70|0.25", "Code128|C128-000042|15|120|0.25",
        "Code39|CODE39-77|110|120|0.25", "Code93|CODE93X|15|160|0.25", "Codabar|A40156B|110|160|0.25|40156",
        "ITF|00012345678905|15|200|0.25", "EAN-13|4006381333931|110|200|0.25", "UPC-A|036000291452|15|240|0.25" };
    QTest::newRow("eleven codes of 0.25 mm modules on an A4 scan at 300 dpi") << eleven << true << "jpeg";
    QTest::newRow("eleven codes of 0.25 mm modules on an A4 page rendered at 300 dpi") << eleven << true << "with text";
}

void TstPagescope::barcodes()
{
    QFETCH(QStringList, codes);
    QFETCH(bool, withNoise);
    QFETCH(QString, storage);
    // The sheet is drawn at 300 dpi, and the later drawing calls get the same number so that their
    // millimetres fit it.
    QImage sheet = fixtures::paperSheet(300);
    if (withNoise) {
        // Text and specks go on before the codes, so the codes are drawn over them and not the
        // other way round.
        fixtures::drawText(sheet, 300, QStringLiteral("ACME Supplies Ltd"), 20, 30, 16);
        fixtures::drawText(sheet, 300, QStringLiteral("Invoice 40213, due in 30 days"), 20, 60, 11);
        fixtures::addSpecks(sheet, 300, 300);
    }
    QList<ReadCode> drawn;
    for (const QString &code : codes) {
        const QStringList parts = code.split(QLatin1Char('|'));
        const QRectF box = fixtures::drawBarcode(sheet, 300, parts.at(0), parts.at(1),
            QPointF(parts.at(2).toDouble(), parts.at(3).toDouble()), parts.at(4).toDouble());
        QVERIFY2(!box.isEmpty(), qPrintable(code));
        // The sixth part is the value as read, where it differs from the one drawn: Codabar's
        // "A40156B" is drawn with its start and stop letters and read as 40156. Without a sixth
        // part the drawn value is expected.
        drawn.append({ parts.at(0), parts.value(5, parts.at(1)), layoutRectOf(box) });
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath("scan.pdf");
    if (storage == QLatin1String("with text")) {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        // With the writer at 300 dpi, a pixel of the sheet is a unit of the page, so the image is
        // placed without scaling and fits the edge because the margins are 0.
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.drawImage(QRect(QPoint(0, 0), sheet.size()), sheet);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        // This line makes the page more than one image, so the tool has to render it.
        painter.drawText(QPointF(250, 3400), QStringLiteral("Page 1 of 1"));
    } else {
        QVERIFY(fixtures::writeScannedPdf(pdf, { a4Scan(sheet) }, storage == QLatin1String("jpeg")));
    }
    const ToolRun run = runPagescope({ "-htmlformat", "-barcodes", pdf, dir.filePath("out.xml") });
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    const QString layoutPath = dir.filePath("out_pg_0001.htm");
    QList<ReadCode> read = readCodes(layoutPath);
    // The head's number must agree with the items in the body, since a reader may rely on either.
    QCOMPARE(metaContent(layoutPath, "barcodes"), QByteArray::number(read.size()));
    for (const ReadCode &code : drawn) {
        // Codes are matched by value, as their order in the layout is not fixed here. Values
        // within one row must therefore differ.
        const auto found = std::find_if(
            read.cbegin(), read.cend(), [&code](const ReadCode &item) { return item.text == code.text; });
        QVERIFY2(found != read.cend(), qPrintable(code.format + QStringLiteral(" not read: ") + code.text));
        QCOMPARE(found->format, code.format);
        // A linear code's box covers the rows it was read on, so it lies inside the bars; a matrix
        // code's is its corners'.
        QVERIFY2(code.box.adjusted(-3, -3, 3, 3).contains(found->box) && found->box.width() * 10 > code.box.width() * 9,
            qPrintable(QStringLiteral("%1 read at %2,%3 %4x%5, drawn at %6,%7 %8x%9")
                           .arg(code.text)
                           .arg(found->box.x())
                           .arg(found->box.y())
                           .arg(found->box.width())
                           .arg(found->box.height())
                           .arg(code.box.x())
                           .arg(code.box.y())
                           .arg(code.box.width())
                           .arg(code.box.height())));
    }
    // Checked last: a code that was not read is named above, and what is left for this line is a
    // code read twice or one that was not drawn.
    QCOMPARE(read.size(), drawn.size());
}

void TstPagescope::barcodeArea()
{
    QImage sheet = fixtures::paperSheet(300);
    const QRect invoice = layoutRectOf(
        fixtures::drawBarcode(sheet, 300, QStringLiteral("Code128"), QStringLiteral("INV-7"), { 130, 20 }, 0.3));
    const QRect separator = layoutRectOf(
        fixtures::drawBarcode(sheet, 300, QStringLiteral("QRCode"), QStringLiteral("NEXT"), { 20, 200 }, 0.5));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("scan.pdf");
    QVERIFY(fixtures::writeScannedPdf(pdf, { a4Scan(sheet), a4Scan(fixtures::paperSheet(300, 7)) }, true));
    const auto areaOf = [](const QRect &r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // The area is the code's box grown by 20 pixels on each side, which leaves the blank margin a
    // reader needs around a code.
    const ToolRun run = runPagescope({ "-htmlformat", "-barcodes", "-barcode-area",
        areaOf(invoice.adjusted(-20, -20, 20, 20)), pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);
    const QList<ReadCode> read = readCodes(dir.filePath("out_pg_0001.htm"));
    // The QR code lies on the same page but outside the area, so it must not be read.
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().text, QStringLiteral("INV-7"));
    QVERIFY(invoice.adjusted(-3, -3, 3, 3).contains(read.first().box));
    // The second page has no code. Its head says 0 and does not leave the number out, so "looked
    // and found none" differs from "did not look".
    QCOMPARE(metaContent(dir.filePath("out_pg_0002.htm"), "barcodes"), QByteArray("0"));

    // A code cut by the area's edge is not read; an area off the page reads nothing.
    for (const QRect &area : { separator.adjusted(separator.width() / 2, 0, 20, 20), QRect(5000, 5000, 100, 100) }) {
        // The first area begins at the middle of the QR code, so half of it is missing; the second
        // lies far outside a page some 800 pixels wide.
        QCOMPARE(runPagescope({ "-htmlformat", "-f", "1", "-l", "1", "-barcodes", "-barcode-area", areaOf(area), pdf,
                                  dir.filePath("cut.xml") })
                     .exitCode,
            0);
        QCOMPARE(metaContent(dir.filePath("cut_pg_0001.htm"), "barcodes"), QByteArray("0"));
    }
}

void TstPagescope::scanImages()
{
    // A scan's own image comes back as it was drawn; a page that shows more than one image alone does not.
    QImage sheet = fixtures::paperSheet(200);
    fixtures::drawText(sheet, 200, QStringLiteral("Top left"), 10, 20, 14);
    QTemporaryDir dir;
    const QString lossless = dir.filePath("lossless.pdf");
    const QString jpeg = dir.filePath("jpeg.pdf");
    const QString text = dir.filePath("text.pdf");
    QVERIFY(fixtures::writeScannedPdf(lossless, { a4Scan(sheet) }, false));
    QVERIFY(fixtures::writeScannedPdf(jpeg, { a4Scan(sheet) }, true));
    QVERIFY(fixtures::writePdf(text, numberedPages()));
    const qint64 later = std::numeric_limits<qint64>::max() / 2;
    // poppler's global parameters live with a document of its Qt frontend.
    const std::unique_ptr<Poppler::Document> parameters = Poppler::Document::load(text);
    QVERIFY(parameters);

    TextLayer exact(lossless);
    ScanImage scan = readScanImage(exact, 1, later);
    // Stored without loss, the image must come back pixel for pixel, which shows it was taken from
    // the PDF and not rendered anew.
    QCOMPARE(scan.image, sheet);
    QVERIFY(qAbs(scan.dpi - 200) < 0.5);
    // A JPEG decoded smaller where that still gives the resolution asked for.
    TextLayer compressed(jpeg);
    scan = readScanImage(compressed, 1, later, 90);
    // Asked for at least 90 dpi, a 200 dpi JPEG can be decoded at half size, 100 dpi. A further
    // halving to 50 would be too coarse.
    QCOMPARE(scan.image.size(), QSize(sheet.width() / 2, sheet.height() / 2));
    QVERIFY(qAbs(scan.dpi - 100) < 0.5);
    scan = readScanImage(compressed, 1, later);
    QCOMPARE(scan.image.size(), sheet.size());
    qint64 difference = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x)
            difference += qAbs(int(scan.image.constScanLine(y)[x]) - int(sheet.constScanLine(y)[x]));
    }
    // JPEG changes pixels a little, so the sum of the differences is limited: less than 4 grey
    // levels for a pixel on average.
    QVERIFY2(difference < qint64(sheet.width()) * sheet.height() * 4, qPrintable(QString::number(difference)));
    TextLayer pageOfText(text);
    QVERIFY(readScanImage(pageOfText, 1, later).image.isNull());

    // An area gives the part of the image it covers, where it lies in the whole, and nothing else: a
    // JPEG decoded in part as it is decoded whole, at full size and smaller; an area off the page gives
    // no pixels.
    const QRect area(30, 40, 200, 60);
    // At 200 dpi a layout pixel is 200 / 96 = 2.083 image pixels. The area from (30, 40) to (230,
    // 100) becomes 62.5 to 479.2 across and 83.3 to 208.3 down, and grown outwards that is 62 to
    // 480 and 83 to 209, so 418 x 126.
    const QRect pixels(62, 83, 418, 126);
    scan = readScanImage(exact, 1, later, 0, area);
    QCOMPARE(scan.origin, pixels.topLeft());
    QCOMPARE(scan.image, sheet.copy(pixels));
    // 0 reads the JPEG at full size and 90 at half, so the cut is checked at both scales.
    for (int least : { 0, 90 }) {
        const ScanImage whole = readScanImage(compressed, 1, later, least);
        scan = readScanImage(compressed, 1, later, least, area);
        const double scale = whole.dpi / 96;
        // right() and bottom() are the last pixels inside, so 1 is added before scaling to get the
        // true edge and taken off again after rounding up.
        const QRect expected(QPoint(qFloor(area.left() * scale), qFloor(area.top() * scale)),
            QPoint(qCeil((area.right() + 1) * scale) - 1, qCeil((area.bottom() + 1) * scale) - 1));
        QCOMPARE(scan.origin, expected.topLeft());
        QCOMPARE(scan.image.size(), expected.size());
        qint64 partDifference = 0;
        const QImage cut = whole.image.copy(expected);
        for (int y = 0; y < cut.height(); ++y) {
            for (int x = 0; x < cut.width(); ++x)
                partDifference += qAbs(int(scan.image.constScanLine(y)[x]) - int(cut.constScanLine(y)[x]));
        }
        // On average one grey level for a pixel is allowed, since decoding a part may differ
        // slightly from cutting it out of the whole.
        QVERIFY2(partDifference <= qint64(cut.width()) * cut.height(), qPrintable(QString::number(partDifference)));
    }
    scan = readScanImage(exact, 1, later, 0, QRect(5000, 5000, 100, 100));
    QVERIFY(scan.image.isNull());
    // The resolution is known even when the area covers no pixels, so the page still counts as a
    // scan and not as a page without an image.
    QVERIFY(qAbs(scan.dpi - 200) < 0.5);
}

void TstPagescope::scanOptionsLeaveTextLayoutsAlone()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("text.pdf");
    // Two invoices, an empty page, a page with only "Notes:", one with only a page number in its foot
    // margin, and one of running text.
    QList<fixtures::Page> pages = numberedPages();
    pages.append(fixtures::Page());
    fixtures::Page notes;
    notes.items = { { QStringLiteral("Notes:"), 72, 100, 12 } };
    fixtures::Page folio;
    // At 815 points this number stands close to the foot of the page, which is what makes it a
    // page number and not content.
    folio.items = { { QStringLiteral("7"), 295, 815, 10 } };
    fixtures::Page prose;
    for (int line = 0; line < 6; ++line)
        prose.items.append(
            { QStringLiteral("Line %1 of a letter that goes on for a while").arg(line), 72, 100.0 + 16 * line, 11 });
    pages << notes << folio << prose;
    // One digit for each page in order: the third, empty page and the fifth with its lone page
    // number count as blank, while "Notes:" on the fourth does not.
    const QByteArray blankPages = "001010";
    QVERIFY(fixtures::writePdf(pdf, pages));
    QVERIFY(QDir(dir.path()).mkdir("plain"));
    QVERIFY(QDir(dir.path()).mkdir("scanned"));
    QCOMPARE(runPagescope({ "-htmlformat", pdf, dir.filePath("plain/out.xml") }).exitCode, 0);
    QCOMPARE(runPagescope({ "-htmlformat", "-barcodes", "-blank", pdf, dir.filePath("scanned/out.xml") }).exitCode, 0);
    for (int k = 1; k <= pages.size(); ++k) {
        const QByteArray plain = readAll(pageFileName(dir.filePath("plain/out"), k, "htm"));
        QVERIFY(!plain.contains("<meta name=\"barcodes\"") && !plain.contains("<meta name=\"blank\""));
        QVERIFY(!plain.contains("class="));
        // Without the options a layout is what it always was, with the page's size in its head: no line
        // but the items' own.
        QVERIFY(layout::pageSizeOf(plain).isValid());
        // The layout is built anew from its own items. If the tool had written any line that the
        // items do not explain, the two would differ.
        QCOMPARE(plain,
            layoutHtml(
                k,
                [&] {
                    QList<PixelItem> items;
                    for (const Subtext &item : readItems(pageFileName(dir.filePath("plain/out"), k, "htm")))
                        items.append({ item.left, item.top, item.width, item.height, item.text });
                    return items;
                }(),
                false, {}, layout::pageSizeOf(plain)));
        // Page k takes digit k - 1 of the string, which must match the blank mark in the page's
        // head.
        const QByteArray blank = blankPages.mid(k - 1, 1);
        QByteArray scanned = readAll(pageFileName(dir.filePath("scanned/out"), k, "htm"));
        QVERIFY2(scanned.contains(
                     "<meta name=\"barcodes\" content=\"0\">\n<meta name=\"blank\" content=\"" + blank + "\">\n"),
            qPrintable(QStringLiteral("page %1").arg(k)));
        // With the two meta lines taken out, nothing else may differ from the plain run. The
        // options add to the head and leave the items alone.
        scanned.replace("<meta name=\"barcodes\" content=\"0\">\n", "");
        scanned.replace("<meta name=\"blank\" content=\"" + blank + "\">\n", "");
        QCOMPARE(scanned, plain);
    }
}

void TstPagescope::blankSheets_data()
{
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("blank");
    QTest::newRow("a clean sheet") << QStringList {} << QString() << true;
    QTest::newRow("a sheet with dust and two punched-hole shadows")
        << QStringList { "specks", "holes" } << QString() << true;
    QTest::newRow("the back side's text showing through")
        << QStringList { "specks", "show-through" } << QString() << true;
    QTest::newRow("a page that holds only \"Notes:\"") << QStringList { "specks", "notes" } << QString() << false;
    QTest::newRow("\"Notes:\" on a sheet with holes and show-through")
        << QStringList { "holes", "show-through", "notes" } << QString() << false;
    // The word takes between 0.01 and 0.03 percent of the sheet, as blankSheets checks, so a
    // threshold of 0.05 calls the page blank. The same word is not blank in the rows without a
    // threshold.
    QTest::newRow("\"Notes:\" under a high threshold") << QStringList { "notes" } << "0.05" << true;
    // Even 0 leaves dust and holes blank, so they have to be set aside before ink is counted; a
    // threshold alone could not do this. The next row shows that a single printed figure still
    // counts.
    QTest::newRow("dust under a threshold of 0") << QStringList { "specks", "holes" } << "0" << true;
    QTest::newRow("a page number at the foot under a threshold of 0") << QStringList { "folio" } << "0" << false;
}

void TstPagescope::blankSheets()
{
    QFETCH(QStringList, marks);
    QFETCH(QString, threshold);
    QFETCH(bool, blank);
    QImage sheet = fixtures::paperSheet(300);
    // The marks are added in a fixed order, and the ink is measured between the steps, so each
    // measured difference belongs to one mark.
    if (marks.contains("specks"))
        fixtures::addSpecks(sheet, 300, 400);
    if (marks.contains("show-through"))
        fixtures::addShowThrough(sheet, 300);
    const double before = fixtures::darkPercent(sheet);
    if (marks.contains("holes")) {
        fixtures::addPunchedHoles(sheet, 300);
        // As much ink as the holes leave on real scans.
        const double holes = fixtures::darkPercent(sheet) - before;
        // Guards the fixture: the holes must leave between 0.07 and 0.13 percent of dark pixels.
        // With less ink the blank rows would pass without showing anything.
        QVERIFY2(holes > 0.07 && holes < 0.13, qPrintable(QString::number(holes)));
    }
    if (marks.contains("notes")) {
        const double without = fixtures::darkPercent(sheet);
        fixtures::drawText(sheet, 300, QStringLiteral("Notes:"), 25, 40, 12);
        const double notes = fixtures::darkPercent(sheet) - without;
        // The word has several times less ink than the holes, yet it must count while they must
        // not, so the amount of ink alone cannot decide.
        QVERIFY2(notes > 0.01 && notes < 0.03, qPrintable(QString::number(notes)));
    }
    if (marks.contains("folio"))
        fixtures::drawText(sheet, 300, QStringLiteral("7"), 103, 280, 10);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("scan.pdf");
    QVERIFY(fixtures::writeScannedPdf(pdf, { a4Scan(sheet) }, true));
    QStringList arguments { "-htmlformat", "-blank" };
    // Rows without a threshold leave the option out, so they test the program's default.
    if (!threshold.isEmpty())
        arguments << "-blank-threshold" << threshold;
    const ToolRun run = runPagescope(arguments + QStringList { pdf, dir.filePath("out.xml") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(metaContent(dir.filePath("out_pg_0001.htm"), "blank"), QByteArray(blank ? "1" : "0"));
}

// Fixtures and tests draw text with QPainter and QFont, which need an application object, so this
// main creates one, unlike the one for the layout parser's tests.
QTEST_MAIN(TstPagescope)
#include "tst_pagescope.moc"

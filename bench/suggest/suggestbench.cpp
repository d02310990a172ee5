// Suggestions for the rule, measured by hand; run.sh times `scindex suggest` against pagescope
// extracting the same layouts alone.
//   suggest_bench generate DIR PAGES   DIR/run.pdf, an invoice run of PAGES pages, its documents' ranges
//                                      in DIR/run.ranges; DIR/dense.pdf, 10 pages of 5,000 items, and
//                                      DIR/huge.pdf, 2 pages of 20,000 items
//   suggest_bench score PDF [REPEAT]   the layouts extracted once, then the search over them timed apart
//                                      from reading the files: best of REPEAT runs
//   suggest_bench linear               the search over made-up pages of 1,250 to 20,000 items each
#include "engine/candidates.h"
#include "layout/layoutparser.h"
#include "pdftools/pdftools.h"
#include "pdftools/toolrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>

namespace {

using Pages = QList<QList<Subtext>>;

// Wraps one string in a PDF text object; x and y are in points from the bottom left corner of the
// page. The text goes between the parentheses as it stands, so it must hold no parenthesis or
// backslash of its own.
QByteArray showText(const QByteArray &text, double x, double y, double size = 10)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td ("
        + text + ") Tj ET\n";
}

// Makes one A4 page per entry of contents, in order, all sharing one Helvetica resource under the
// name /F1 that showText selects. qpdf reports errors by throwing; they end here as a message and
// false, so callers need only test the result.
bool writePdf(const QString &path, const QList<QByteArray> &contents)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        QPDFPageDocumentHelper helper(pdf);
        for (const QByteArray &content : contents) {
            QPDFObjectHandle page
                = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
            // The false appends the page at the end; true would put each page in front and reverse
            // the run.
            helper.addPage(page, false);
        }
        const QByteArray name = QFile::encodeName(path);
        QPDFWriter writer(pdf, name.constData());
        writer.write();
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "suggest_bench: %s\n", error.what());
        return false;
    }
}

// Invoices of one to six pages for 40 customers: a header, the invoice number, the customer and the
// date on each first page, 15 table rows of goods and prices, and "Page k of n" on every page.
int generate(const QString &dir, int pages)
{
    QList<QByteArray> contents;
    QStringList ranges;
    quint32 seed = 20260301;
    int invoice = 0;
    while (contents.size() < pages) {
        // The unsigned arithmetic wraps at 32 bits, and with the fixed start value each run draws
        // the same invoices.
        seed = seed * 1103515245u + 12345u;
        // Capped by the pages still free, so the run has exactly the count asked for: with 998 of
        // 1000 pages filled, a draw of 5 becomes 2.
        const int length = qMin(1 + int((seed >> 8) % 6), pages - int(contents.size()));
        const int first = int(contents.size()) + 1;
        // Written as "7" or "7-9", 1-based. score() compares this text literally with the ranges
        // of the top candidate, so the form must stay the same as theirs.
        ranges.append(
            length == 1 ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(first + length - 1));
        ++invoice;
        for (int k = 1; k <= length; ++k) {
            // Index in the whole run, from 0, while k counts within the invoice.
            const int page = int(contents.size());
            QByteArray content = showText("ACME Supplies Ltd, 1 Harbour Road, Portsmouth", 50, 800, 9);
            if (k == 1) {
                content += showText("Invoice No: INV-2026-" + QByteArray::number(10000 + invoice), 380, 760, 11);
                content += showText("Customer " + QByteArray::number(100 + (seed >> 16) % 40), 50, 730, 11);
                // The day moves on every 40 invoices and stays within 10 to 27, so it has two
                // digits: invoice 85 gives 10 + 2 = 12.
                content += showText("Date: 2026-03-" + QByteArray::number(10 + invoice / 40 % 18), 380, 742, 10);
            }
            for (int row = 0; row < 15; ++row) {
                // Goods vary with page and row, so a table position does not keep its text from
                // page to page. Page 2, row 4 gives (14 + 12) % 23 = 3, which prints "2 x Widget
                // type 3" and the price 6.50.
                const int goods = (page * 7 + row * 3) % 23;
                content += showText(
                    QByteArray::number(1 + (page + row) % 5) + " x Widget type " + QByteArray::number(goods), 50,
                    640 - row * 18);
                content += showText(QByteArray::number(3 + goods) + ".50", 480, 640 - row * 18);
            }
            content += showText("Page " + QByteArray::number(k) + " of " + QByteArray::number(length), 270, 40, 9);
            contents.append(content);
        }
    }
    // Opened before the PDF is built, so an unusable folder ends the call early. The folder must
    // exist already; nothing here creates it.
    QFile rangeFile(dir + QStringLiteral("/run.ranges"));
    if (!rangeFile.open(QIODevice::WriteOnly) || !writePdf(dir + QStringLiteral("/run.pdf"), contents))
        return 1;
    rangeFile.write(ranges.join(QLatin1Char('\n')).toUtf8() + '\n');
    std::printf("%s/run.pdf: %d pages, %lld invoices\n", qPrintable(dir), pages, qlonglong(ranges.size()));

    // Pages of single numbers set in 1.5-point type, 100 to a row with column gaps between them, so that
    // each is an item of its own; an invoice number heads each page.
    const auto grid = [](int items, int page) {
        QByteArray content = showText("Invoice No: INV-" + QByteArray::number(500 + page), 380, 815, 11);
        // Rows are rounded up and spread over 790 points: 5,000 items make 50 rows 15.8 points
        // apart, 20,000 make 200 rows 3.95 apart, still more than the type size of 1.5. The last
        // column starts at 20 + 99 * 5.6 = 574.4, inside the page width of 595.
        const double pitch = 790.0 / ((items + 99) / 100);
        for (int i = 0; i < items; ++i)
            content += showText(
                QByteArray::number((i * 7 + page) % 1000), 20 + (i % 100) * 5.6, 800 - (i / 100) * pitch, 1.5);
        return content;
    };
    QList<QByteArray> dense;
    for (int page = 0; page < 10; ++page)
        dense.append(grid(5000, page));
    QList<QByteArray> huge;
    for (int page = 0; page < 2; ++page)
        huge.append(grid(20000, page));
    if (!writePdf(dir + QStringLiteral("/dense.pdf"), dense) || !writePdf(dir + QStringLiteral("/huge.pdf"), huge))
        return 1;
    std::printf("%s/dense.pdf: 10 pages of 5,000 items; huge.pdf: 2 pages of 20,000 items\n", qPrintable(dir));
    return 0;
}

// Runs pagescope into a temporary folder and parses the page files it leaves there. readMs covers
// reading and parsing only, as the clock starts after the tool has ended. No files give an empty
// list, which score() reports as an error.
Pages layoutsOf(const QString &pdf, qint64 *readMs)
{
    QTemporaryDir dir;
    pdftools::ToolRun tool(
        pdftools::pagescopePath(), pdftools::layoutArguments(pdf, dir.filePath(QStringLiteral("l.xml"))));
    tool.setLayoutsOnly();
    tool.runToEnd();
    QElapsedTimer clock;
    clock.start();
    Pages pages;
    // The page count is not asked for: files are numbered from 1, and the first one that does not
    // open ends the list.
    for (int k = 1;; ++k) {
        QFile file(pdftools::pageFile(dir.filePath(QStringLiteral("l.xml")), k, QStringLiteral("htm")));
        if (!file.open(QIODevice::ReadOnly))
            break;
        pages.append(layout::parseLayout(file.readAll()));
    }
    *readMs = clock.elapsed();
    return pages;
}

// The best time of `repeat` searches over `pages`, in milliseconds, and the last result.
double timeSearch(const Pages &pages, int repeat, QList<suggest::Candidate> *result)
{
    // Below zero means no time taken yet. With repeat under 1 this would be returned and result
    // left untouched, so callers pass at least 1.
    double best = -1;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer clock;
        clock.start();
        *result = suggest::findCandidates(pages);
        const double ms = clock.nsecsElapsed() / 1e6;
        // The smallest time is kept because other load on the machine can only lengthen a run.
        best = best < 0 ? ms : qMin(best, ms);
    }
    return best;
}

qint64 itemCount(const Pages &pages)
{
    qint64 items = 0;
    for (const QList<Subtext> &page : pages)
        items += page.size();
    return items;
}

int score(const QString &pdf, int repeat)
{
    qint64 readMs = 0;
    const Pages pages = layoutsOf(pdf, &readMs);
    // Also keeps the page count from being zero in the division below.
    if (pages.isEmpty()) {
        std::fprintf(stderr, "suggest_bench: no layouts of %s\n", qPrintable(pdf));
        return 1;
    }
    QList<suggest::Candidate> candidates;
    const double ms = timeSearch(pages, repeat, &candidates);
    const qint64 items = itemCount(pages);
    std::printf("%s: %lld pages, %lld items; reading and parsing the layouts %lld ms; search %.1f ms "
                "(%.1f ms per 1000 pages, %.0f ns per item)\n",
        qPrintable(pdf), qlonglong(pages.size()), qlonglong(items), qlonglong(readMs), ms, ms * 1000 / pages.size(),
        ms * 1e6 / items);
    // Finding nothing is a valid outcome of the measurement, not a failure, hence exit code 0.
    if (candidates.isEmpty()) {
        std::printf("  no candidate\n");
        return 0;
    }
    const suggest::Candidate &top = candidates.first();
    QString expected;
    // run.pdf looks for run.ranges beside it. For a PDF without such a file, as with dense.pdf and
    // huge.pdf, expected stays empty and no verdict is printed. The copy is needed because
    // replace() changes the string in place.
    QFile ranges(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".ranges")));
    if (ranges.open(QIODevice::ReadOnly))
        expected = QString::fromUtf8(ranges.readAll()).trimmed();
    // trimmed() above dropped the final newline that generate() writes, so the joined ranges can
    // match exactly. A mismatch shows in the text only; the exit code stays 0.
    std::printf("  top: \"%s\" at %d,%d: %d documents%s\n", qPrintable(top.text), top.box.left(), top.box.top(),
        top.documents,
        expected.isEmpty()                                         ? ""
            : top.split.ranges.join(QLatin1Char('\n')) == expected ? ", the invoices exactly"
                                                                   : ", NOT the invoices");
    return 0;
}

// Pages of `perPage` items: a key on every other page, a header, and a grid of small words.
Pages madeUpPages(int pageCount, int perPage)
{
    Pages pages;
    for (int p = 0; p < pageCount; ++p) {
        QList<Subtext> page;
        page.append({ 40, 20, 300, 14, QStringLiteral("ACME Supplies Ltd"), true });
        // Even pages carry the key, each with its own number: 20 pages give INV-100, INV-102 and
        // so on to INV-118.
        if (p % 2 == 0)
            page.append({ 500, 60, 160, 14, QStringLiteral("Invoice No: INV-%1").arg(100 + p), true });
        const int columns = 160;
        // The loop runs on the page's size, so header and key count towards perPage: of 1,250
        // items, an even page has 1,248 numbers and an odd one 1,249. Adding p shifts the numbers,
        // so a grid position changes its text from page to page.
        for (int i = 0; static_cast<int>(page.size()) < perPage; ++i)
            page.append(
                { 20 + (i % columns) * 5, 100 + (i / columns) * 8, 4, 6, QString::number((i * 13 + p) % 997), true });
        pages.append(page);
    }
    return pages;
}

// Each step doubles the items per page over 20 pages, from 25,000 items in all to 400,000. If the
// search time grows in proportion, the last column stays about level; quadratic growth would
// double it at each step.
int linear()
{
    std::printf("%-18s %10s %10s %12s\n", "items per page", "items", "search ms", "ns per item");
    for (const int perPage : { 1250, 2500, 5000, 10000, 20000 }) {
        const Pages pages = madeUpPages(20, perPage);
        QList<suggest::Candidate> candidates;
        const double ms = timeSearch(pages, 3, &candidates);
        const qint64 items = itemCount(pages);
        // The mark on the right shows that the top candidate was not the invoice number, so a fast
        // time with a wrong answer stands out.
        std::printf("%-18d %10lld %10.1f %12.0f%s\n", perPage, qlonglong(items), ms, ms * 1e6 / items,
            !candidates.isEmpty() && candidates.first().text.contains(QLatin1String("INV-")) ? "" : "  (key missed)");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    // A PAGES value that is not a number reads as 0 and gives a run without pages.
    if (mode == QLatin1String("generate") && arguments.size() == 3)
        return generate(arguments.at(1), arguments.at(2).toInt());
    // REPEAT is 5 when left out; zero, negative or unreadable values become 1, which timeSearch()
    // needs.
    if (mode == QLatin1String("score") && arguments.size() >= 2)
        return score(arguments.at(1), qMax(1, arguments.value(2, QStringLiteral("5")).toInt()));
    if (mode == QLatin1String("linear"))
        return linear();
    std::fprintf(stderr, "usage: suggest_bench generate DIR PAGES | score PDF [REPEAT] | linear\n");
    // 2 stands for wrong usage, apart from the 1 of a mode that failed.
    return 2;
}

/*
 * Turns the description of a run into pages of positioned texts and writes them as a PDF.
 * writeDocumentRun() lays out the pages once, in PDF coordinates, and then hands them either to
 * writePdf(), with the y axis turned over, or as content streams to writeRawPdf().
 * documentRanges() counts pages from the same description without looking at the file, so a change
 * to the page order or the cover sheet has to be made in both. invoiceRun() supplies a fixed
 * description to pass to them.
 */
#include "documentrun.h"

#include "fixtures.h"

namespace fixtures {

namespace {

// Helvetica's advance widths for the printable ASCII characters, in thousandths of the font size, so
// that right-aligned keys end at one edge as a program that sets them would place them.
const int helveticaWidths[95] = { 278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469,
    556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, 556, 556, 333, 500, 278, 556,
    500, 722, 500, 500, 500, 334, 260, 334, 584 };

// Adds up the table's widths, indexed from the space character, and scales them to the size.
// "INV-7" comes to 278 + 722 + 667 + 333 + 556 = 2556, which is 30.672 points at size 12. A byte
// outside printable ASCII counts as 556.
double helveticaWidth(const QByteArray &text, double size)
{
    double width = 0;
    for (const char c : text)
        width += (c >= 32 && c < 127 ? helveticaWidths[c - 32] : 556) * size / 1000;
    return width;
}

struct Goods
{
    const char *name;
    const char *price;
};

const Goods goods[] = { { "Hex bolt M8, zinc plated", "4.50" }, { "Washer 8 mm", "0.20" },
    { "Cordless drill", "89.00" }, { "Drill bit set", "24.90" }, { "Wood glue 250 g", "6.75" },
    { "Sanding paper, 20 sheets", "8.40" }, { "Measuring tape 5 m", "11.30" }, { "Safety goggles", "7.95" } };

struct Text
{
    QByteArray text;
    double x;
    double y;
};

} // namespace

// A cover sheet followed by documents of 2 and 1 pages gives "1", "2-3" and "4". A document needs
// at least one page, or last would fall below first.
QStringList documentRanges(const DocumentRun &run)
{
    QStringList ranges;
    int first = 1;
    if (run.coverSheet)
        ranges.append(QString::number(first++));
    for (const RunDocument &document : run.documents) {
        const int last = first + document.pages - 1;
        ranges.append(last == first ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
        first = last + 1;
    }
    return ranges;
}

bool writeDocumentRun(const QString &path, const DocumentRun &run)
{
    QList<QList<Text>> pages;
    if (run.coverSheet)
        pages.append({ { "Invoices of March 2026", 72, 500 } });
    for (const RunDocument &document : run.documents) {
        for (int k = 1; k <= document.pages; ++k) {
            // Counts through the whole file, cover sheet included, while k starts again with each
            // document; movedPage is compared with the former.
            const int page = int(pages.size()) + 1;
            QList<Text> texts;
            if (!run.header.isEmpty())
                texts.append({ run.header, 72, 780 });
            if (k == 1 || run.keyOnEveryPage) {
                // 3 pixels of the layout's 96 dpi are 2.25 points.
                const double y = run.keyY - (page == run.movedPage ? 2.25 : 0);
                // The text is placed by its left edge, so the width is taken off: with keyX at
                // 340, "INV-7" starts at 309.328.
                const double x = run.rightAligned ? run.keyX - helveticaWidth(document.key, 12) : run.keyX;
                texts.append({ document.key, x, y });
            }
            if (k == 1 && !document.customer.isEmpty())
                texts.append({ document.customer, 72, 712 });
            // Placed from keyY itself, so the date stays where it is on a page whose key is moved.
            if (k == 1 && !document.date.isEmpty())
                texts.append({ document.date, run.keyX - (run.rightAligned ? 120 : 0), run.keyY - 20 });
            for (int r = 0; r < run.rows; ++r) {
                // The factor 5 shares no divisor with the 8 goods, so up to eight rows on a page
                // show different goods; page 1 starts with entries 3, 0 and 5. The 8 must follow
                // the length of the table.
                const Goods &item = goods[(page * 3 + r * 5) % 8];
                texts.append({ QByteArray::number(1 + (page + r) % 4) + " x " + item.name, 72, 620.0 - 18 * r });
                texts.append({ item.price, 470, 620.0 - 18 * r });
            }
            if (run.pageNumbers)
                texts.append(
                    { "Page " + QByteArray::number(k) + " of " + QByteArray::number(document.pages), 280, 40 });
            pages.append(texts);
        }
    }
    // Both branches draw the same texts at the same points; a key at y 740 lies 101.89 points
    // below the top for QPainter.
    if (run.qtWriter) {
        QList<Page> drawn;
        for (const QList<Text> &texts : std::as_const(pages)) {
            Page page;
            // A4 is 841.89 points high; QPainter counts from the top.
            for (const Text &text : texts)
                page.items.append({ QString::fromLatin1(text.text), text.x, 841.89 - text.y });
            drawn.append(page);
        }
        return writePdf(path, drawn);
    }
    QList<RawPage> raw;
    for (const QList<Text> &texts : std::as_const(pages)) {
        RawPage page;
        for (const Text &text : texts)
            page.content += showText(text.text, text.x, text.y);
        raw.append(page);
    }
    return writeRawPdf(path, raw);
}

// The ranges are "1-2", "3", "4-6", "7" and "8-9". The first two documents share customer and
// date, so only the key tells them apart.
DocumentRun invoiceRun()
{
    DocumentRun run;
    run.documents = { { "Invoice No: INV-7", "Baker Street Bakery", 2, "Date: 2026-03-02" },
        { "Invoice No: INV-2026-0101", "Baker Street Bakery", 1, "Date: 2026-03-02" },
        { "Invoice No: INV-12", "Harbour Tools", 3, "Date: 2026-03-05" },
        { "Invoice No: INV-2026-10004", "Green Leaf Cafe", 1, "Date: 2026-03-09" },
        { "Invoice No: INV-305", "Harbour Tools", 2, "Date: 2026-03-09" } };
    return run;
}

} // namespace fixtures

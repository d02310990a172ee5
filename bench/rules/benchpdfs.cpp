/*
 * Draws two kinds of A4 test PDF whose content depends only on the arguments, so repeated runs
 * measure the same pages. Both writers set up a 72 dpi page without margins before opening the
 * painter, which makes coordinates and font sizes points. They then draw through one text helper,
 * one call per piece of text. The invoice varies its numbers with the page, and the grid shifts
 * its values from page to page, so a page change brings different text. A false result means the
 * painter could not be opened or ended.
 */
#include "benchpdfs.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>

namespace benchpdfs {

namespace {

// x and y give the left end of the baseline, not the top of the text. The font is set anew on each
// call, so no size or weight carries over from the call before.
void text(QPainter &painter, qreal x, qreal y, const QString &s, qreal size = 10, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    font.setBold(bold);
    painter.setFont(font);
    painter.drawText(QPointF(x, y), s);
}

// page counts from 1 and feeds the number, date, customer letter, quantities and prices.
void invoicePage(QPainter &painter, int page)
{
    text(painter, 50, 60, QStringLiteral("Northwind Office Supplies"), 16, true);
    text(painter, 50, 78, QStringLiteral("12 Harbour Road"));
    text(painter, 50, 91, QStringLiteral("Port Elwood 4410"));
    text(painter, 400, 60, QStringLiteral("INVOICE"), 20, true);
    text(painter, 400, 84, QStringLiteral("Invoice No:"));
    // Page 1 gives 2024-0042, page 3 gives 2024-0044.
    text(painter, 470, 84, QStringLiteral("2024-%1").arg(41 + page, 4, 10, QLatin1Char('0')), 10, true);
    text(painter, 400, 98, QStringLiteral("Date:"));
    text(painter, 470, 98, QStringLiteral("2024-03-%1").arg(10 + page));
    text(painter, 50, 130, QStringLiteral("Bill to:"), 10, true);
    text(painter, 50, 144, QStringLiteral("Customer %1 Ltd").arg(QChar(u'A' + page)));
    text(painter, 50, 157, QStringLiteral("7 Mill Lane"));
    text(painter, 50, 170, QStringLiteral("Brookfield 2210"));

    const qreal columns[] = { 50, 90, 330, 400, 480 };
    const char *heads[] = { "Pos", "Description", "Qty", "Price", "Amount" };
    for (int c = 0; c < 5; ++c)
        text(painter, columns[c], 210, QString::fromLatin1(heads[c]), 10, true);
    painter.drawLine(QPointF(50, 215), QPointF(545, 215));
    const char *goods[] = { "Copy paper A4 80g", "Ballpoint pens blue", "Stapler heavy duty", "Staples 24/6",
        "Ring binder 5 cm", "Sticky notes yellow", "Envelopes C5", "Printer toner black", "Desk organiser",
        "Whiteboard markers", "Archive boxes", "Scissors 21 cm" };
    // Money is kept in whole cents, so sums are exact. It is split into units and two padded
    // digits only when drawn.
    int total = 0;
    for (int row = 0; row < 18; ++row) {
        const qreal y = 232 + row * 16;
        // Quantity runs from 1 to 9 and price from 1.50 to 25.49. The first row of page 1 has
        // quantity 1 + 1 % 9 = 2 and price 150 + 17 = 167 cents, so its amount is 3.34.
        const int quantity = 1 + (row * 7 + page) % 9;
        const int price = 150 + (row * 131 + page * 17) % 2400;
        total += quantity * price;
        text(painter, columns[0], y, QString::number(row + 1));
        // There are 12 names for 18 rows, so rows 13 to 18 repeat the first six.
        text(painter, columns[1], y, QString::fromLatin1(goods[row % 12]));
        text(painter, columns[2], y, QString::number(quantity));
        text(
            painter, columns[3], y, QStringLiteral("%1.%2").arg(price / 100).arg(price % 100, 2, 10, QLatin1Char('0')));
        text(painter, columns[4], y,
            QStringLiteral("%1.%2").arg(quantity * price / 100).arg(quantity * price % 100, 2, 10, QLatin1Char('0')));
    }
    painter.drawLine(QPointF(330, 530), QPointF(545, 530));
    text(painter, 400, 548, QStringLiteral("Net"));
    text(painter, 480, 548, QStringLiteral("%1.%2").arg(total / 100).arg(total % 100, 2, 10, QLatin1Char('0')));
    text(painter, 400, 564, QStringLiteral("Tax 20%"));
    // A fifth is 20 %, with fractions of a cent cut off.
    const int tax = total / 5;
    text(painter, 480, 564, QStringLiteral("%1.%2").arg(tax / 100).arg(tax % 100, 2, 10, QLatin1Char('0')));
    text(painter, 400, 584, QStringLiteral("Total"), 11, true);
    text(painter, 480, 584,
        QStringLiteral("%1.%2").arg((total + tax) / 100).arg((total + tax) % 100, 2, 10, QLatin1Char('0')), 11, true);
    text(painter, 50, 640, QStringLiteral("Payment within 30 days to account 0042 1177 9034."));
    text(painter, 50, 654, QStringLiteral("Thank you for your order."));
    text(painter, 50, 800, QStringLiteral("Page %1 of 3").arg(page), 8);
}

} // namespace

bool writeInvoice(const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // The painter is already on the first page, so only later pages need newPage().
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            writer.newPage();
        invoicePage(painter, page);
    }
    return painter.end();
}

// items applies per page. 3000 items fill 75 rows of 40: the last baseline is 12 + 74 * 10.5 = 789
// and the last column starts at 575.5, both still on the sheet.
bool writeDenseGrid(const QString &path, int items, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // Gaps of more than twice the font size keep neighbours apart as items of their own.
    const int perRow = 40;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        // Values stay between 10 and 99, so items keep two digits and an even width. Adding the
        // page moves the sequence on by one: page 0 starts with 10, page 1 with 11.
        for (int i = 0; i < items; ++i)
            text(painter, 10 + (i % perRow) * 14.5, 12 + (i / perRow) * 10.5, QString::number(10 + (i + page) % 90), 4);
    }
    return painter.end();
}

} // namespace benchpdfs

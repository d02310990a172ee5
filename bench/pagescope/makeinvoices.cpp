// Writes the benchmark's input: an invoice run of N pages (default 1000) drawn with QPdfWriter, whose
// customer number changes every 1 to 4 pages, as a split job meets it. With a resolution after the page
// count, each page is drawn to a greyscale image at that resolution instead and the PDF holds only the
// images, as a scanner writes it.
// Usage: pagescope_makeinvoices out.pdf [pages [scan dpi]]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

// Exit codes tell the caller what failed: 2 for a missing output path, 1 when the PDF painter
// cannot end, 0 otherwise.
int main(int argc, char **argv)
{
    // Fonts and text drawing need a running Qt GUI application, even though no window opens.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pagescope_makeinvoices out.pdf [pages]\n");
        return 2;
    }
    // toInt() gives 0 for text that is not a number. A page count of 0 skips the drawing loop, and
    // a scan resolution of 0 selects direct drawing.
    const int pageCount = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    const int scanDpi = argc > 3 ? QByteArray(argv[3]).toInt() : 0;
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points on a
    // sheet of about 595 x 842.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Opening the painter starts the first page, so resolution, size and margins must be set
    // before it, and newPage() is called only from page 2 on.
    QPainter pdfPainter(&writer);
    const QSizeF pagePoints = QPageSize(QPageSize::A4).sizePoints();
    QImage scan;
    QPainter scanPainter;
    if (scanDpi > 0) {
        // Pixels are points times dpi / 72: at 300 dpi, 595 x 842 points become 2479 x 3508
        // pixels.
        scan = QImage(qRound(pagePoints.width() * scanDpi / 72), qRound(pagePoints.height() * scanDpi / 72),
            QImage::Format_Grayscale8);
        // 72 dots per inch make the fonts' point sizes painter units, as on the PDF writer.
        scan.setDotsPerMeterX(2835);
        // 72 / 0.0254 is 2834.6 dots per metre, rounded to 2835.
        scan.setDotsPerMeterY(2835);
    }
    // The drawing code below serves both modes through this reference. In scan mode it points at
    // the image, and pdfPainter only places the finished image.
    QPainter &painter = scanDpi > 0 ? scanPainter : pdfPainter;
    const QFont title(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    const QFont label(QStringLiteral("DejaVu Sans"), 10, QFont::Bold);
    const QFont body(QStringLiteral("DejaVu Sans"), 10);
    const QFont small(QStringLiteral("DejaVu Sans"), 8);

    // A fixed generator, so every run measures the same document.
    quint32 seed = 12345;
    // Returns 0 to range - 1; range must be above 0. The unsigned product wraps at 32 bits by
    // design, and the high half is used because the low bits of such a generator repeat quickly.
    // As the state is shared, one added, removed or moved call changes the values drawn after it.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(range));
    };
    int customer = 1000;
    int pagesLeft = 0;
    int pageOfInvoice = 0;
    for (int page = 1; page <= pageCount; ++page) {
        if (page > 1)
            writer.newPage();
        if (scanDpi > 0) {
            // One image is reused for all pages, so the previous page has to be wiped to white
            // first.
            scan.fill(255);
            // begin() resets the painter's state, so the render hint and the scale are set again
            // for this page. The scale maps points to pixels.
            scanPainter.begin(&scan);
            scanPainter.setRenderHint(QPainter::Antialiasing);
            scanPainter.scale(scanDpi / 72.0, scanDpi / 72.0);
        }
        // The number rises by 1 to 7, so a later invoice never repeats an earlier customer. With
        // this seed the first two draws are both 0: the first invoice is C-001001 and has one
        // page.
        if (pagesLeft == 0) {
            customer += 1 + next(7);
            pagesLeft = 1 + next(4);
            pageOfInvoice = 0;
        }
        --pagesLeft;
        ++pageOfInvoice;

        painter.setFont(title);
        painter.drawText(QPointF(56, 70), QStringLiteral("Northwind Office Supplies GmbH"));
        painter.setFont(small);
        painter.drawText(QPointF(56, 86), QStringLiteral("Hauptstraße 12 · 80331 München · VAT DE123456789"));
        painter.drawText(QPointF(500, 70), QStringLiteral("Page %1").arg(page));
        painter.drawLine(QPointF(56, 96), QPointF(539, 96));

        painter.setFont(label);
        painter.drawText(QPointF(56, 130), QStringLiteral("Customer no.:"));
        painter.drawText(QPointF(56, 146), QStringLiteral("Invoice date:"));
        painter.setFont(body);
        painter.drawText(QPointF(140, 130), QStringLiteral("C-%1").arg(customer, 6, 10, QLatin1Char('0')));
        // The day stays within 1 to 28, which is valid in any month. Customer 1001 on page 1 gives
        // 2024-06-02.
        painter.drawText(QPointF(140, 146),
            QStringLiteral("2024-%1-%2")
                .arg(1 + customer % 12, 2, 10, QLatin1Char('0'))
                .arg(1 + page % 28, 2, 10, QLatin1Char('0')));
        painter.drawText(QPointF(330, 130), QStringLiteral("Müller & Söhne Handels-KG"));
        painter.drawText(QPointF(330, 146), QStringLiteral("Lindenallee %1, 50667 Köln").arg(customer % 97 + 1));
        painter.drawText(QPointF(56, 180),
            QStringLiteral(
                "Thank you for your order. We invoice the following items as agreed, payable within 30 days."));

        // The table: ruled header, rows of article, quantity, unit price and amount.
        painter.setFont(label);
        const qreal columns[] = { 56, 300, 380, 470 };
        const char *headers[] = { "Article", "Qty", "Unit price", "Amount" };
        for (int c = 0; c < 4; ++c)
            painter.drawText(QPointF(columns[c], 214), QString::fromLatin1(headers[c]));
        painter.drawLine(QPointF(56, 220), QPointF(539, 220));
        painter.setFont(body);
        // 8 to 19 rows. Even 19 rows end at 238 + 19 * 18 = 580, well above the footer at 800.
        const int rows = 8 + next(12);
        double total = 0;
        for (int r = 0; r < rows; ++r) {
            const qreal y = 238 + r * 18;
            const int quantity = 1 + next(20);
            // Drawn in cents, from 0.50 to 99.99.
            const double price = (50 + next(9950)) / 100.0;
            total += quantity * price;
            painter.drawText(QPointF(columns[0], y),
                QStringLiteral("Article %1 – office item, grade %2")
                    .arg(next(90000) + 10000)
                    .arg(QChar('A' + next(4))));
            painter.drawText(QPointF(columns[1], y), QString::number(quantity));
            painter.drawText(QPointF(columns[2], y), QString::number(price, 'f', 2));
            painter.drawText(
                QPointF(columns[3], y), QString::number(quantity * price, 'f', 2) + QStringLiteral(" EUR"));
        }
        // The baseline a further row would have. With 8 rows it is 382, so the rule lies at 372,
        // just below the last row's baseline at 364, and the total at 388.
        const qreal end = 238 + rows * 18;
        painter.drawLine(QPointF(56, end - 10), QPointF(539, end - 10));
        painter.setFont(label);
        painter.drawText(QPointF(380, end + 6), QStringLiteral("Total:"));
        painter.drawText(QPointF(470, end + 6), QString::number(total, 'f', 2) + QStringLiteral(" EUR"));
        painter.setFont(small);
        // This number restarts with the customer, while the one in the header counts through the
        // whole document.
        painter.drawText(QPointF(56, 800),
            QStringLiteral("Invoice page %1 · Bank: Stadtsparkasse · IBAN DE89 3704 0044 0532 0130 00")
                .arg(pageOfInvoice));
        if (scanDpi > 0) {
            // The image must be complete before it is copied into the PDF, and the painter must be
            // closed before the next page can begin it again.
            scanPainter.end();
            pdfPainter.drawImage(QRectF(QPointF(0, 0), pagePoints), scan);
        }
    }
    // Ending the painter completes the PDF. It returns false if the painter never became active,
    // for instance because the output file could not be opened.
    return pdfPainter.end() ? 0 : 1;
}

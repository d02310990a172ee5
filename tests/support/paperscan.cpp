/*
 * Draws a synthetic greyscale scan step by step: paperSheet makes the blank page, and the other
 * drawing functions change it in place. Text, specks, holes and show-through go through paintOn,
 * while barcodes are written straight into the pixel rows. Paint is opaque, so a later call covers
 * an earlier one and the order of calls shapes the result. The same dpi has to be passed for a
 * sheet throughout, since millimetres are turned into pixels with it. Row access takes one byte
 * per pixel, so sheets must stay Format_Grayscale8.
 */
#include "paperscan.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

namespace fixtures {

namespace {

double pixels(double mm, double dpi)
{
    // An inch is 25.4 mm: at 300 dpi, 210 mm gives 2480.3, which paperSheet rounds to 2480.
    return mm * dpi / 25.4;
}

// QPainter draws on RGB32; the sheet is grey.
template<typename Draw> void paintOn(QImage &sheet, Draw draw)
{
    QImage canvas = sheet.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the canvas is converted back, so that all
        // drawing has reached the image.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter);
    }
    sheet = canvas.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

QImage paperSheet(double dpi, quint32 seed)
{
    QImage sheet(qRound(pixels(210, dpi)), qRound(pixels(297, dpi)), QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < sheet.height(); ++y) {
        uchar *line = sheet.scanLine(y);
        // Values run from 236 to 243, far above the 128 limit of darkPercent, so blank paper
        // counts as 0 percent dark.
        for (int x = 0; x < sheet.width(); ++x)
            line[x] = uchar(236 + random.bounded(8));
    }
    return sheet;
}

void addSpecks(QImage &sheet, double dpi, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    paintOn(sheet, [&](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            painter.setBrush(QColor::fromRgb(40 + random.bounded(60), 40, 40).darker(100));
            const double size = pixels(0.1 + random.bounded(0.1), dpi);
            painter.drawEllipse(QPointF(random.bounded(sheet.width()), random.bounded(sheet.height())), size, size);
        }
    });
}

void addPunchedHoles(QImage &sheet, double dpi)
{
    paintOn(sheet, [&](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        // 148.5 mm is half the sheet's height, which puts the centres at 108.5 and 188.5 mm.
        for (const double yMm : { 148.5 - 40, 148.5 + 40 }) {
            const QPointF centre(pixels(12, dpi), pixels(yMm, dpi));
            // The lid's grey inside, darker at the rim where the paper's edge casts its shadow.
            painter.setBrush(QColor(60, 60, 60));
            painter.drawEllipse(centre, pixels(3, dpi), pixels(3, dpi));
            painter.setBrush(QColor(25, 25, 25));
            // Moved right by 0.4 mm with a radius of 2.6 mm, this disc touches the larger one's
            // right edge and leaves a crescent up to 0.8 mm wide at the left.
            painter.drawEllipse(centre + QPointF(pixels(0.4, dpi), 0), pixels(2.6, dpi), pixels(2.6, dpi));
        }
    });
}

void addShowThrough(QImage &sheet, double dpi)
{
    paintOn(sheet, [&](QPainter &painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Points become millimetres, then pixels: 11 pt at 300 dpi is 45.8, so 46 pixels. A pixel
        // size keeps the text independent of the resolution stored in the image.
        font.setPixelSize(qRound(pixels(11 * 25.4 / 72, dpi)));
        painter.setFont(font);
        // 205 is lighter than the limit of darkPercent, so this print does not add to the dark
        // share.
        painter.setPen(QColor(205, 205, 205));
        // Mirrored, as the back of the sheet is seen through it.
        painter.translate(sheet.width(), 0);
        // Together with the shift, x becomes width - x. Scaling alone would put the text at
        // negative x, off the sheet.
        painter.scale(-1, 1);
        for (int row = 0; row < 40; ++row) {
            painter.drawText(QPointF(pixels(25, dpi), pixels(40 + row * 6, dpi)),
                QStringLiteral("Invoice %1 for services rendered in the period, net amount due").arg(4000 + row));
        }
    });
}

void drawText(QImage &sheet, double dpi, const QString &text, double xMm, double yMm, double pointSize)
{
    paintOn(sheet, [&](QPainter &painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(qRound(pixels(pointSize * 25.4 / 72, dpi)));
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(QPointF(pixels(xMm, dpi), pixels(yMm, dpi)), text);
    });
}

QRectF drawBarcode(QImage &sheet, double dpi, const QString &format, const QString &text, const QPointF &topLeftMm,
    double moduleMm, double barHeightMm)
{
    try {
        const ZXing::BarcodeFormat barcodeFormat = ZXing::BarcodeFormatFromString(format.toStdString());
        if (barcodeFormat == ZXing::BarcodeFormat::None)
            return {};
        // Asking for 1 by 1 without a margin gives the smallest matrix, one cell per module; a
        // linear code then has a single row. Scaling and quiet zone are added below.
        const ZXing::BitMatrix modules = ZXing::MultiFormatWriter(barcodeFormat)
                                             .setMargin(0)
                                             .setEncoding(ZXing::CharacterSet::UTF8)
                                             .encode(text.toStdString(), 1, 1);
        const bool linear = modules.height() <= 1;
        // Whole pixels keep all modules equally wide: 0.33 mm at 300 dpi is 3.9, so 4 pixels. The
        // minimum of 1 keeps the divisions below valid.
        const int scale = std::max(1, int(pixels(moduleMm, dpi) + 0.5));
        const QRect code(qRound(pixels(topLeftMm.x(), dpi)), qRound(pixels(topLeftMm.y(), dpi)),
            modules.width() * scale, linear ? qRound(pixels(barHeightMm, dpi)) : modules.height() * scale);
        // Clipping to the sheet keeps the row and column access below within the image when a code
        // sits near an edge.
        const QRect quiet = code.adjusted(-10 * scale, -10 * scale, 10 * scale, 10 * scale) & sheet.rect();
        for (int y = quiet.top(); y <= quiet.bottom(); ++y) {
            uchar *line = sheet.scanLine(y);
            for (int x = quiet.left(); x <= quiet.right(); ++x) {
                // contains() comes first, so that pixels of the quiet zone never index the matrix.
                // A linear code repeats row 0 over its full height.
                const bool black
                    = code.contains(x, y) && modules.get((x - code.x()) / scale, linear ? 0 : (y - code.y()) / scale);
                line[x] = black ? 15 : 245;
            }
        }
        // The box is computed back from pixels, so it includes the rounding: a module asked for as
        // 0.33 mm and drawn with 4 pixels at 300 dpi counts as 0.339 mm.
        const double mmPerPixel = 25.4 / dpi;
        return QRectF(
            code.x() * mmPerPixel, code.y() * mmPerPixel, code.width() * mmPerPixel, code.height() * mmPerPixel);
    } catch (const std::exception &) {
        return {};
    }
}

double darkPercent(const QImage &sheet)
{
    qint64 dark = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        const uchar *line = sheet.constScanLine(y);
        for (int x = 0; x < sheet.width(); ++x)
            dark += line[x] < 128;
    }
    return 100.0 * double(dark) / (double(sheet.width()) * sheet.height());
}

} // namespace fixtures

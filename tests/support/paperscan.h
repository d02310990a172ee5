#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

// Sheets of paper as a greyscale scanner sees them, drawn at test time: off-white paper with grain,
// and what a scan of a stack adds to it. Positions and sizes are in millimetres from the sheet's
// top-left corner.
namespace fixtures {

/// An A4 sheet at dpi: paper a little darker than white, with grain of a few grey levels, the same for
/// the same seed. Format_Grayscale8.
QImage paperSheet(double dpi, quint32 seed = 1);

/// Dust specks, each one or two tenths of a millimetre across, scattered over the sheet.
void addSpecks(QImage &sheet, double dpi, int count, quint32 seed = 2);

/// The shadows of two filing holes at the left edge: 6 mm across, 12 mm from the edge, 80 mm apart
/// about the middle, dark where the scanner's lid shows through.
void addPunchedHoles(QImage &sheet, double dpi);

/// The back side's print showing through faintly: lines of mirrored text in light grey.
void addShowThrough(QImage &sheet, double dpi);

/// Dark text with its baseline's left end at (xMm, yMm).
void drawText(QImage &sheet, double dpi, const QString &text, double xMm, double yMm, double pointSize);

/// A code of zxing-cpp's format name ("QRCode", "Code128", "DataMatrix") holding text, drawn in black
/// with its top-left module at topLeftMm, each module moduleMm wide (rounded to whole pixels) and a
/// linear code's bars barHeightMm high, on a white quiet zone of ten modules. Gives the code's own box
/// (quiet zone left out) in millimetres, or an empty one when the code cannot hold the text.
QRectF drawBarcode(QImage &sheet, double dpi, const QString &format, const QString &text, const QPointF &topLeftMm,
    double moduleMm, double barHeightMm = 15);

/// The share of the sheet's pixels darker than middle grey, in percent.
double darkPercent(const QImage &sheet);

} // namespace fixtures

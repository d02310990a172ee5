#pragma once

#include <QString>

/// The largest position or size in layout pixels: larger than any page, and small enough that sums
/// and products of a few of them stay far inside an int.
inline constexpr int maxLayoutPixels = 100000;

/// One positioned text item of a page layout, in the pixels of the page image that pagescope
/// renders. The parser never produces negative numbers, nor any above maxLayoutPixels.
struct Subtext
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QString text;
    /// False for a line of the layout that carries no text item (the document's head, say): it keeps
    /// its place among the items but matches no position.
    bool isItem = true;
    /// A barcode pagescope decoded (-barcodes): its box on the page and its value as the text.
    bool barcode = false;
};

/// Marks a page that has no text at the rule's position: one blank. A page whose item holds exactly
/// one blank therefore counts as a page without text.
inline const QString noTextMarker = QStringLiteral(" ");

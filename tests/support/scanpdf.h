#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

// Scanned documents made at test time: page images without a text layer, as a scanner writes them.
namespace fixtures {

/// One page of a scan: a greyscale image filling a page of the given size in points.
struct ScanPage
{
    QImage image;
    QSizeF points;
};

/// A PDF that holds nothing but page images: JPEG-compressed, or grey samples that qpdf compresses
/// without loss. Returns false on failure.
bool writeScannedPdf(const QString &path, const QList<ScanPage> &pages, bool jpeg);

} // namespace fixtures

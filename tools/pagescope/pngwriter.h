#pragma once

#include <QByteArray>
#include <QImage>

namespace pagescope {

/// The image as an 8-bit RGB PNG at zlib level 1: about four times faster than QImage::save, which
/// compresses harder than a page image shown once needs. Returns an empty array on failure.
QByteArray encodePng(const QImage &image);

} // namespace pagescope

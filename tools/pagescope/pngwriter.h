#pragma once

#include <QByteArray>
#include <QImage>

namespace pagescope {

/// The image as an 8-bit PNG at zlib level 1, greyscale when every pixel is grey (most pages of text)
/// and RGB otherwise: several times faster than QImage::save, which compresses harder than a page
/// image shown once needs. Returns an empty array on failure.
QByteArray encodePng(const QImage &image);

} // namespace pagescope

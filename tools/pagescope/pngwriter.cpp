#include "pngwriter.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace pagescope {

namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto *buffer = static_cast<QByteArray *>(png_get_io_ptr(png));
    buffer->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void noFlush(png_structp)
{ }

bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x];
            if (qRed(pixel) != qBlue(pixel) || qGreen(pixel) != qBlue(pixel))
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray encodePng(const QImage &source)
{
    if (source.isNull())
        return QByteArray();
    const QImage image
        = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    // A third of the bytes to compress; deflate is most of the cost of a page's image.
    // volatile: read after setjmp() has returned.
    const volatile bool grey = isGrey(image);
    std::vector<png_byte> greyRow(grey ? size_t(image.width()) : 0);

    QByteArray buffer;
    buffer.reserve(image.width() * image.height() / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return QByteArray();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return QByteArray();
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &buffer, appendToBuffer, noFlush);
    png_set_compression_level(png, 1);
    // No filtering: page images are mostly flat runs that deflate takes as they are; measured here, the
    // filters made files larger and slower to write.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
        grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
        PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    if (grey) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                greyRow[size_t(x)] = png_byte(qBlue(row[x]));
            png_write_row(png, greyRow.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return buffer;
    }
    // RGB32 pixels are 0xffRRGGBB words: B, G, R, pad in memory on little-endian machines.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return buffer;
}

} // namespace pagescope

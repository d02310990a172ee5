/*
 * Builds a PDF in memory whose pages each show one greyscale image and nothing else, then writes
 * it with qpdf. Every page gets its own image stream, a one-line content stream that stretches the
 * image over the page, and a media box of the same size. The output path is opened only after all
 * pages are built, so an image that cannot be encoded leaves it untouched.
 */
#include "scanpdf.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace fixtures {

bool writeScannedPdf(const QString &path, const QList<ScanPage> &pages, bool jpeg)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper helper(pdf);
        for (const ScanPage &scan : pages) {
            // One byte per pixel matches the /DeviceGray and 8 bits stated in the image
            // dictionary, whatever format came in.
            const QImage grey = scan.image.convertToFormat(QImage::Format_Grayscale8);
            QByteArray data;
            if (jpeg) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                writer.setQuality(75);
                if (!writer.write(grey))
                    return false;
            } else {
                // QImage pads its rows to a multiple of four bytes. Only the width is copied,
                // since padding would shift every following row: a row of 2481 pixels takes 2484
                // bytes in memory.
                for (int y = 0; y < grey.height(); ++y)
                    data.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
            }
            QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
            image.replaceDict(QPDFObjectHandle::parse(
                QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 >>")
                    .arg(grey.width())
                    .arg(grey.height())
                    .toStdString()));
            // JPEG data is already encoded and has to be declared with its filter. Raw samples
            // carry none, and QPDFWriter compresses such streams by default.
            image.replaceStreamData(std::string(data.constData(), size_t(data.size())),
                jpeg ? QPDFObjectHandle::newName("/DCTDecode") : QPDFObjectHandle::newNull(),
                QPDFObjectHandle::newNull());
            // PDF draws an image into a unit square, so the matrix scales it to the page: 595 by
            // 842 points gives "595 0 0 842 0 0 cm". The pixel count affects only the resolution.
            const QByteArray content = QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q\n")
                                           .arg(scan.points.width())
                                           .arg(scan.points.height())
                                           .toLatin1();
            QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
            page.replaceKey("/MediaBox",
                QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> { QPDFObjectHandle::newInteger(0),
                    QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newReal(scan.points.width(), 2),
                    QPDFObjectHandle::newReal(scan.points.height(), 2) }));
            QPDFObjectHandle objects = QPDFObjectHandle::newDictionary();
            // The name must match the /Im0 of the content stream, or the page stays blank.
            objects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", objects);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
            // false appends the page at the end, which keeps the order of the list.
            helper.addPage(page, false);
        }
        const QByteArray fileName = QFile::encodeName(path);
        QPDFWriter writer(pdf, fileName.constData());
        writer.write();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace fixtures

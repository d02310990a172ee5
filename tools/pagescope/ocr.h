#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace pagescope {

/// Pages are rendered for OCR at this resolution, unless the part to read is too large for it.
constexpr double ocrDpi = 300;

/// Lines that Tesseract is less sure of (0-100) are left out.
constexpr float ocrMinConfidence = 40;

/// Sets the process up for OCR; call once before the first engine is made: the libraries may not
/// write to stderr.
void setUpOcr();

/// Folder of Tesseract's language data: TESSDATA_PREFIX when it is set, else the installed one.
QString ocrDataFolder();

/// The first of the languages ("eng+deu"), then "osd" for orientation, that has no data file in
/// folder; empty when every one has. Example: ("eng+xyz", folder with eng and osd) gives "xyz".
QString missingOcrLanguage(const QString &languages, const QString &folder);

/// Resolution at which a part of the page, size in points, is rendered for OCR: ocrDpi, or less where
/// the image would be too large (a side over 10000 pixels, or more than 25 million pixels).
double ocrResolution(const QSizeF &points);

/// What a rendered part of a page holds, as far as OCR is concerned.
enum class Ink { None, Print, Noise };

/// Turns a greyscale image (Format_Grayscale8) at dpi into black print on white, in place: Otsu's
/// threshold, then specks too small to be print (four pixels at 300 dpi) erased. Tells whether
/// anything is left, and whether it looks like print at all: a page of noise, which keeps Tesseract's
/// layout analysis busy for many seconds, is Noise.
Ink prepareForOcr(QImage &image, double dpi);

/// One line that OCR read: words joined with single blanks; box in pixels of the image read, from
/// the first pixel's edge to the last one's far edge.
struct OcrLine
{
    QString text;
    QRectF box;
};

/// One Tesseract engine with its languages loaded, and a second one for orientation; used by one thread
/// at a time, which it keeps from starting threads of its own (pagescope runs one engine per core).
class OcrEngine
{
public:
    OcrEngine(const QString &languages, const QString &dataFolder);
    ~OcrEngine();
    OcrEngine(const OcrEngine &) = delete;
    OcrEngine &operator=(const OcrEngine &) = delete;

    /// False when the language data could not be loaded.
    bool isReady() const { return m_ready; }

    /// Reads the lines of an image made by prepareForOcr, rendered at dpi. A page that reads badly
    /// upright is read again turned the way orientation detection says (90, 180 or 270 degrees), and
    /// the better reading is kept, its boxes in the image as given. False when deadlineMs (steady
    /// clock) passed first.
    bool read(const QImage &image, double dpi, qint64 deadlineMs, QList<OcrLine> *lines);

private:
    struct Reading
    {
        QList<OcrLine> lines;
        int meanConfidence = 0;
        bool anyText = false;
    };
    bool readUpright(const QImage &image, double dpi, qint64 deadlineMs, Reading *reading);
    int detectTurn(const QImage &image, double dpi);

    QByteArray m_dataFolder;
    std::unique_ptr<tesseract::TessBaseAPI> m_text;
    std::unique_ptr<tesseract::TessBaseAPI> m_orientation;
    bool m_ready = false;
    bool m_orientationReady = false;
};

} // namespace pagescope

#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace pagescope {

/// Pages are rendered for OCR at this resolution, unless the part to read is too large for it.
constexpr double ocrDpi = 300;

/// Lines that Tesseract is less sure of (0-100) are left out.
constexpr float ocrMinConfidence = 40;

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
/// anything is left, and whether it looks like print at all: a page of noise (most ink in clusters
/// smaller than letters, or too many of them, or ink over a third of the page), which keeps
/// Tesseract's layout analysis busy for many seconds, is Noise.
Ink prepareForOcr(QImage &image, double dpi);

/// A word, or a line made of words: text, and box in pixels of the image read, from the first
/// pixel's edge to the last one's far edge.
struct OcrLine
{
    QString text;
    QRectF box;
};

/// One line as the engine read it: its words, its box and its confidence (0-100).
struct OcrTextLine
{
    QList<OcrLine> words;
    QRectF box;
    float confidence = 0;
};

struct OcrReading
{
    QList<OcrTextLine> lines;
    /// Mean confidence of the words, 0-100.
    int meanConfidence = 0;
};

/// What OCR needs of an engine; used by one thread at a time. The one on Tesseract lives in a module
/// of its own, loaded only by a run that asks for OCR: Tesseract and the libraries it brings double
/// the start-up time of every other run.
class OcrEngine
{
public:
    virtual ~OcrEngine() = default;
    /// False when the language data could not be loaded.
    virtual bool isReady() const = 0;
    /// Reads an image (Format_Grayscale8) at dpi as it stands; false when deadlineMs (steady clock)
    /// passed first.
    virtual bool read(const QImage &image, double dpi, qint64 deadlineMs, OcrReading *reading) = 0;
    /// Degrees (90, 180, 270) the image is turned clockwise from upright, as orientation detection
    /// sees it; 0 when upright or when it cannot tell.
    virtual int detectTurn(const QImage &image, double dpi) = 0;
};

/// Makes an engine for the languages ("eng+deu") with the data in dataFolder.
using OcrEngineMaker = OcrEngine *(*)(const QString &languages, const QString &dataFolder);

/// The name the OCR module exports its OcrEngineMaker under.
constexpr const char *ocrEngineMakerSymbol = "pagescope_make_ocr_engine";

/// Loads the OCR module from the executable's folder, once; null when it cannot, and *error says why.
OcrEngineMaker loadOcrModule(QString *error);

/// The items of one line: words joined with single blanks, cut where a gap parts columns as the lines
/// of a text layer are, so that a label and a far value stay two items.
QList<OcrLine> itemsOfLine(const OcrTextLine &line);

/// The items that engine reads on an image made by prepareForOcr: lines less sure than
/// ocrMinConfidence left out. An image that reads badly upright is read again turned the way
/// orientation detection says (while the time left allows a second reading), and the better reading
/// is kept, its boxes in the image as given. False when deadlineMs (steady clock) passed first.
bool readLines(OcrEngine &engine, const QImage &image, double dpi, qint64 deadlineMs, QList<OcrLine> *lines);

} // namespace pagescope

#include "ocr.h"

#include "arguments.h"
#include "darkcomponents.h"
#include "deadline.h"
#include "textruns.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace pagescope {

namespace {

// A reading whose mean word confidence is below this is tried turned.
constexpr int weakReading = 60;

// Otsu's threshold of a 256-bin histogram: the grey level that best parts dark from light.
int otsuThreshold(const std::vector<qint64> &histogram, qint64 total)
{
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += double(i) * double(histogram[size_t(i)]);
    double sumDark = 0;
    qint64 dark = 0;
    double best = -1;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        dark += histogram[size_t(t)];
        if (dark == 0)
            continue;
        const qint64 light = total - dark;
        if (light == 0)
            break;
        sumDark += double(t) * double(histogram[size_t(t)]);
        const double meanDark = sumDark / double(dark);
        const double meanLight = (sum - sumDark) / double(light);
        const double between = double(dark) * double(light) * (meanDark - meanLight) * (meanDark - meanLight);
        if (between > best) {
            best = between;
            threshold = t + 1;
        }
    }
    return threshold;
}

QList<OcrLine> acceptedItems(const OcrReading &reading)
{
    QList<OcrLine> items;
    for (const OcrTextLine &line : reading.lines) {
        if (line.confidence >= ocrMinConfidence && !line.words.isEmpty())
            items += itemsOfLine(line);
    }
    return items;
}

} // namespace

QString ocrDataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    // Tesseract ignores a TESSDATA_PREFIX that does not exist, and so do we.
    if (!prefix.isEmpty() && QFileInfo::exists(prefix))
        return prefix;
    return QStringLiteral(PAGESCOPE_TESSDATA_DIR);
}

QString missingOcrLanguage(const QString &languages, const QString &folder)
{
    QStringList names = ocrLanguageList(languages);
    if (names.isEmpty())
        return languages;
    names.append(QStringLiteral("osd"));
    for (const QString &name : names) {
        if (!QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral(".traineddata")).isFile())
            return name;
    }
    return {};
}

double ocrResolution(const QSizeF &points)
{
    const double width = points.width() * ocrDpi / 72;
    const double height = points.height() * ocrDpi / 72;
    const double maxSide = 10000;
    const double maxPixels = 25e6;
    double factor = 1;
    if (width > maxSide || height > maxSide)
        factor = maxSide / qMax(width, height);
    if (width * height * factor * factor > maxPixels)
        factor = std::sqrt(maxPixels / (width * height));
    return ocrDpi * factor;
}

Ink prepareForOcr(QImage &image, double dpi)
{
    Q_ASSERT(image.format() == QImage::Format_Grayscale8);
    const int width = image.width();
    const int height = image.height();
    if (width < 4 || height < 4)
        return Ink::None;
    std::vector<qint64> histogram(256, 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[line[x]];
    }
    const qint64 total = qint64(width) * height;
    const int threshold = otsuThreshold(histogram, total);
    qint64 darkCount = 0;
    double darkSum = 0;
    for (int i = 0; i < threshold; ++i) {
        darkCount += histogram[size_t(i)];
        darkSum += double(i) * double(histogram[size_t(i)]);
    }
    // A page of one grey, or of light shades only (paper texture), holds no print.
    if (darkCount == 0 || darkCount == total || darkSum / double(darkCount) > 160) {
        image.fill(255);
        return Ink::None;
    }

    // Dark pixels joined into 8-connected components, so that components of a few pixels can be erased.
    const DarkComponents dark = darkComponents(image, threshold);

    const double scale = dpi / ocrDpi;
    const qint64 maxSpeck = qMax<qint64>(1, qRound64(4 * scale * scale));
    const qint64 letterSize = qMax<qint64>(2, qRound64(20 * scale * scale));
    qint64 components = 0;
    qint64 ink = 0;
    qint64 inkInLetters = 0;
    for (const DarkComponent &component : dark.components) {
        if (component.area > maxSpeck) {
            ++components;
            ink += component.area;
            if (component.area >= letterSize)
                inkInLetters += component.area;
        }
    }
    image.fill(255);
    for (const DarkRun &run : dark.runs) {
        if (dark.components[size_t(run.component)].area > maxSpeck)
            std::fill(image.scanLine(run.y) + run.from, image.scanLine(run.y) + run.to + 1, uchar(0));
    }
    if (components == 0)
        return Ink::None;
    // Print covers a small part of a page, mostly in components of letter size: a letter of 6 pt text
    // has some 70 pixels at 300 dpi, dense 8 pt text some 70 components to the square inch and a tenth
    // of the pixels. Noise has its ink in clusters of a few pixels, or, dense, in too many of them or
    // in one sheet; it keeps Tesseract's layout analysis, which cannot be interrupted, busy for many
    // seconds, and no reading comes of it.
    const double squareInches = double(total) / (dpi * dpi);
    if (double(ink) / double(total) > 0.3 || double(components) / squareInches > 300 || inkInLetters * 5 < ink)
        return Ink::Noise;
    return Ink::Print;
}

OcrEngineMaker loadOcrModule(QString *error)
{
    static std::once_flag once;
    static OcrEngineMaker maker = nullptr;
    static QString failure;
    std::call_once(once, [] {
        char executable[4096];
        const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
        if (length <= 0) {
            failure = QStringLiteral("cannot find the program's folder");
            return;
        }
        const QString path = QFileInfo(QFile::decodeName(QByteArray(executable, int(length)))).absolutePath()
            + QStringLiteral("/pagescope-ocr.so");
        void *module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failure = QString::fromLocal8Bit(::dlerror());
            return;
        }
        maker = reinterpret_cast<OcrEngineMaker>(::dlsym(module, ocrEngineMakerSymbol));
        if (!maker)
            failure = QString::fromLocal8Bit(::dlerror());
    });
    if (!maker && error)
        *error = failure;
    return maker;
}

QList<OcrLine> itemsOfLine(const OcrTextLine &line)
{
    // The gap is weighed against the font's box, which a text layer knows and a scan does not: the ink
    // of a line, ascenders to descenders, is about three quarters of it.
    const double fontBox = line.box.height() * 1.3;
    const auto spanOf = [fontBox](const QRectF &word) { return QRectF(word.left(), 0, word.width(), fontBox); };
    QList<OcrLine> items;
    OcrLine item = line.words.first();
    for (int i = 1; i < line.words.size(); ++i) {
        const OcrLine &word = line.words.at(i);
        if (isColumnGap(spanOf(line.words.at(i - 1).box), spanOf(word.box))) {
            items.append(item);
            item = word;
        } else {
            item.text += QLatin1Char(' ') + word.text;
            item.box |= word.box;
        }
    }
    items.append(item);
    return items;
}

bool readLines(OcrEngine &engine, const QImage &image, double dpi, qint64 deadlineMs, QList<OcrLine> *lines)
{
    lines->clear();
    const qint64 started = nowMs();
    OcrReading upright;
    if (!engine.read(image, dpi, deadlineMs, &upright))
        return false;
    const qint64 took = nowMs() - started;
    *lines = acceptedItems(upright);
    // Well-read print, or nothing that looks like text at all, needs no second look.
    if (upright.lines.isEmpty() || (!lines->isEmpty() && upright.meanConfidence >= weakReading))
        return true;
    const int turned = engine.detectTurn(image, dpi);
    // A second reading costs about what the first did, and its layout analysis cannot be interrupted:
    // it is tried only while the time left holds it twice over, so that no page outlasts its limit.
    if (turned == 0 || deadlineMs - nowMs() < 2 * took)
        return true;
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(-turned), image.width(), image.height());
    const QImage straightened = image.transformed(turn).convertToFormat(QImage::Format_Grayscale8);
    OcrReading second;
    if (!engine.read(straightened, dpi, deadlineMs, &second))
        return false;
    if (second.meanConfidence <= upright.meanConfidence)
        return true;
    const QTransform back = turn.inverted();
    *lines = acceptedItems(second);
    for (OcrLine &line : *lines)
        line.box = back.mapRect(line.box);
    return true;
}

} // namespace pagescope

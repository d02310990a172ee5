#include "ocr.h"

#include "arguments.h"
#include "textruns.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QFileInfo>
#include <QTransform>

#include <omp.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace pagescope {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Tesseract's set-up touches global parameters (its message file among them): one engine at a time.
std::mutex initMutex;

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

// The words of one line as items: cut where a gap parts columns, as lines of a text layer are, so that
// a label and a far value stay two items. The gap is weighed against the font's box, which a text layer
// knows and a scan does not: the ink of a line, ascenders to descenders, is about three quarters of it.
void appendColumns(const QList<OcrLine> &words, const QRectF &lineBox, QList<OcrLine> *lines)
{
    const double fontBox = lineBox.height() * 1.3;
    const auto spanOf = [fontBox](const QRectF &word) { return QRectF(word.left(), 0, word.width(), fontBox); };
    OcrLine piece = words.first();
    for (int i = 1; i < words.size(); ++i) {
        const OcrLine &word = words.at(i);
        if (isColumnGap(spanOf(words.at(i - 1).box), spanOf(word.box))) {
            lines->append(piece);
            piece = word;
        } else {
            piece.text += QLatin1Char(' ') + word.text;
            piece.box |= word.box;
        }
    }
    lines->append(piece);
}

} // namespace

void setUpOcr()
{
    setMsgSeverity(L_SEVERITY_NONE);
}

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

    // Dark runs of each row, joined into 8-connected components by union-find, so that components of a
    // few pixels can be erased.
    struct Run
    {
        int y, from, to, label;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    std::vector<qint64> area;
    const auto root = [&parent](int label) {
        while (parent[size_t(label)] != label) {
            parent[size_t(label)] = parent[size_t(parent[size_t(label)])];
            label = parent[size_t(label)];
        }
        return label;
    };
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        const size_t begin = runs.size();
        for (int x = 0; x < width;) {
            while (x < width && line[x] >= threshold)
                ++x;
            if (x == width)
                break;
            const int from = x;
            while (x < width && line[x] < threshold)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            area.push_back(x - from);
            runs.push_back({ y, from, x - 1, label });
        }
        size_t above = previousBegin;
        for (size_t i = begin; i < runs.size(); ++i) {
            const Run &run = runs[i];
            while (above < previousEnd && runs[above].to < run.from - 1)
                ++above;
            for (size_t k = above; k < previousEnd && runs[k].from <= run.to + 1; ++k) {
                const int a = root(run.label);
                const int b = root(runs[k].label);
                if (a != b) {
                    parent[size_t(a)] = b;
                    area[size_t(b)] += area[size_t(a)];
                }
            }
        }
        previousBegin = begin;
        previousEnd = runs.size();
    }

    const double scale = dpi / ocrDpi;
    const qint64 maxSpeck = qMax<qint64>(1, qRound64(4 * scale * scale));
    qint64 components = 0;
    qint64 ink = 0;
    for (size_t i = 0; i < parent.size(); ++i) {
        if (parent[i] == int(i) && area[i] > maxSpeck) {
            ++components;
            ink += area[i];
        }
    }
    image.fill(255);
    for (const Run &run : runs) {
        if (area[size_t(root(run.label))] > maxSpeck)
            std::fill(image.scanLine(run.y) + run.from, image.scanLine(run.y) + run.to + 1, uchar(0));
    }
    if (components == 0)
        return Ink::None;
    // Print covers a small part of a page in components of letter size: dense 8 pt text has some 70 of
    // them to the square inch and a fifth of the pixels. Noise that passes either bound keeps
    // Tesseract's layout analysis busy for seconds, where no reading comes of it.
    const double squareInches = double(total) / (dpi * dpi);
    if (double(ink) / double(total) > 0.3 || double(components) / squareInches > 300)
        return Ink::Noise;
    return Ink::Print;
}

OcrEngine::OcrEngine(const QString &languages, const QString &dataFolder)
    : m_dataFolder(QFile::encodeName(dataFolder))
    , m_text(std::make_unique<tesseract::TessBaseAPI>())
{
    const QByteArray names = languages.toUtf8();
    std::lock_guard<std::mutex> lock(initMutex);
    m_text->SetVariable("debug_file", "/dev/null");
    m_ready = m_text->Init(m_dataFolder.constData(), names.constData(), tesseract::OEM_LSTM_ONLY) == 0;
    if (m_ready)
        m_text->SetPageSegMode(tesseract::PSM_AUTO);
}

OcrEngine::~OcrEngine() = default;

bool OcrEngine::readUpright(const QImage &image, double dpi, qint64 deadlineMs, Reading *reading)
{
    const qint64 remaining = deadlineMs - nowMs();
    if (remaining <= 0)
        return false;
    m_text->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    m_text->SetSourceResolution(qRound(dpi));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(qMin<qint64>(remaining, INT_MAX)));
    if (m_text->Recognize(&monitor) != 0 || monitor.deadline_exceeded())
        return false;
    reading->meanConfidence = m_text->MeanTextConf();
    std::unique_ptr<tesseract::ResultIterator> it(m_text->GetIterator());
    if (!it)
        return true;
    QList<OcrLine> words;
    QRectF lineBox;
    float lineConfidence = 0;
    const auto endLine = [&] {
        if (words.isEmpty())
            return;
        reading->anyText = true;
        if (lineConfidence >= ocrMinConfidence)
            appendColumns(words, lineBox, &reading->lines);
        words.clear();
    };
    int left = 0, top = 0, right = 0, bottom = 0;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            endLine();
            lineConfidence = it->Confidence(tesseract::RIL_TEXTLINE);
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                lineBox = QRectF(left, top, right - left, bottom - top);
        }
        std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!utf8 || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        const QString text = QString::fromUtf8(utf8.get()).simplified();
        // Tesseract's right and bottom lie just past the word.
        if (!text.isEmpty())
            words.append({ text, QRectF(left, top, right - left, bottom - top) });
    } while (it->Next(tesseract::RIL_WORD));
    endLine();
    return true;
}

// Degrees the image is turned clockwise from upright, as orientation detection sees it; 0 when it
// cannot tell.
int OcrEngine::detectTurn(const QImage &image, double dpi)
{
    // Most pages never need it, so its data is loaded at the first that does.
    if (!m_orientation) {
        m_orientation = std::make_unique<tesseract::TessBaseAPI>();
        std::lock_guard<std::mutex> lock(initMutex);
        m_orientation->SetVariable("debug_file", "/dev/null");
        m_orientationReady = m_orientation->Init(m_dataFolder.constData(), "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
        if (m_orientationReady)
            m_orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    if (!m_orientationReady)
        return 0;
    m_orientation->SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    m_orientation->SetSourceResolution(qRound(dpi));
    int degrees = 0;
    float confidence = 0;
    const char *script = nullptr;
    float scriptConfidence = 0;
    if (!m_orientation->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence))
        return 0;
    return degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0;
}

bool OcrEngine::read(const QImage &image, double dpi, qint64 deadlineMs, QList<OcrLine> *lines)
{
    lines->clear();
    if (!m_ready)
        return false;
    // Tesseract's network layers run OpenMP teams of their own; with an engine on every core they only
    // fight for the cores, and spin on a single one. The limit holds for the calling thread.
    omp_set_max_active_levels(0);
    Reading upright;
    if (!readUpright(image, dpi, deadlineMs, &upright))
        return false;
    // Well-read print, or nothing that looks like text at all, needs no second look.
    if (!upright.anyText || (!upright.lines.isEmpty() && upright.meanConfidence >= weakReading)) {
        *lines = upright.lines;
        return true;
    }
    const int turned = detectTurn(image, dpi);
    if (turned == 0) {
        *lines = upright.lines;
        return true;
    }
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(-turned), image.width(), image.height());
    const QImage straightened = image.transformed(turn).convertToFormat(QImage::Format_Grayscale8);
    Reading second;
    if (!readUpright(straightened, dpi, deadlineMs, &second))
        return false;
    if (second.meanConfidence <= upright.meanConfidence) {
        *lines = upright.lines;
        return true;
    }
    const QTransform back = turn.inverted();
    for (OcrLine &line : second.lines)
        line.box = back.mapRect(line.box);
    *lines = second.lines;
    return true;
}

} // namespace pagescope

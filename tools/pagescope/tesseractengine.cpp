// The OCR engine on Tesseract, built as a module of its own that pagescope loads only when a run asks
// for OCR (see OcrEngine).
#include "deadline.h"
#include "ocr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QFile>

#include <omp.h>

#include <chrono>
#include <climits>
#include <memory>
#include <mutex>

namespace pagescope {

namespace {

// Tesseract's message file is a global parameter, set once before any engine loads its data. The
// engines then load theirs at the same time: one after another, a run on many cores waited a tenth of a
// second per thread before its last engine read anything.
void quietTesseract()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        tesseract::TessBaseAPI quiet;
        quiet.SetVariable("debug_file", "/dev/null");
    });
}

class TesseractEngine final : public OcrEngine
{
public:
    TesseractEngine(const QString &languages, const QString &dataFolder)
        : m_dataFolder(QFile::encodeName(dataFolder))
        , m_text(std::make_unique<tesseract::TessBaseAPI>())
    {
        const QByteArray names = languages.toUtf8();
        m_ready = m_text->Init(m_dataFolder.constData(), names.constData(), tesseract::OEM_LSTM_ONLY) == 0;
        if (m_ready)
            m_text->SetPageSegMode(tesseract::PSM_AUTO);
    }

    bool isReady() const override { return m_ready; }

    bool read(const QImage &image, double dpi, qint64 deadlineMs, OcrReading *reading) override
    {
        *reading = OcrReading();
        const qint64 remaining = deadlineMs - nowMs();
        if (!m_ready || remaining <= 0)
            return false;
        // Tesseract's network layers run OpenMP teams of their own; with an engine on every core they
        // only fight for the cores, and spin on a single one. The limit holds for the calling thread.
        omp_set_max_active_levels(0);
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
        int left = 0, top = 0, right = 0, bottom = 0;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                OcrTextLine line;
                line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    line.box = QRectF(left, top, right - left, bottom - top);
                reading->lines.append(line);
            }
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!utf8 || reading->lines.isEmpty()
                || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            const QString text = QString::fromUtf8(utf8.get()).simplified();
            // Tesseract's right and bottom lie just past the word.
            if (!text.isEmpty())
                reading->lines.last().words.append({ text, QRectF(left, top, right - left, bottom - top) });
        } while (it->Next(tesseract::RIL_WORD));
        // A line of blanks is no line.
        reading->lines.removeIf([](const OcrTextLine &line) { return line.words.isEmpty(); });
        return true;
    }

    int detectTurn(const QImage &image, double dpi) override
    {
        // Most pages never need it, so its data is loaded at the first that does.
        if (!m_orientation) {
            m_orientation = std::make_unique<tesseract::TessBaseAPI>();
            m_orientationReady
                = m_orientation->Init(m_dataFolder.constData(), "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
            if (m_orientationReady)
                m_orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
        if (!m_orientationReady)
            return 0;
        omp_set_max_active_levels(0);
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

private:
    QByteArray m_dataFolder;
    std::unique_ptr<tesseract::TessBaseAPI> m_text;
    std::unique_ptr<tesseract::TessBaseAPI> m_orientation;
    bool m_ready = false;
    bool m_orientationReady = false;
};

} // namespace

} // namespace pagescope

extern "C" __attribute__((visibility("default"))) pagescope::OcrEngine *pagescope_make_ocr_engine(
    const QString &languages, const QString &dataFolder)
{
    // Every message of a tool is one line of its own; Tesseract's and Leptonica's would only be noise.
    pagescope::quietTesseract();
    return new pagescope::TesseractEngine(languages, dataFolder);
}

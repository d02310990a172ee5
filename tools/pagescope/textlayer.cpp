#include "textlayer.h"

#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <QFile>
#include <QHash>

#include <chrono>

namespace pagescope {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool pastDeadline(void *deadline)
{
    return nowMs() > *static_cast<const qint64 *>(deadline);
}

QRectF charBox(const TextWord *word, int index)
{
    if (index >= word->getLength())
        return QRectF();
    double xMin, yMin, xMax, yMax;
    word->getCharBBox(index, &xMin, &yMin, &xMax, &yMax);
    return QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
}

} // namespace

TextLayerReader::TextLayerReader(const QString &path)
    : m_document(std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData())))
{ }

TextLayerReader::~TextLayerReader() = default;

bool TextLayerReader::isOk() const
{
    return m_document->isOk();
}

bool TextLayerReader::words(int pageNumber, qint64 deadlineMs, QList<Word> *words)
{
    words->clear();
    TextOutputDev device(nullptr, false, 0, false, false);
    m_document->displayPageSlice(&device, pageNumber, 72, 72, 0, false, false, false, -1, -1, -1, -1, pastDeadline,
        &deadlineMs, nullptr, nullptr, false);
    if (nowMs() > deadlineMs)
        return false;
    const std::unique_ptr<TextWordList> list = device.makeWordList();
    const int count = list->getLength();
    QHash<const TextWord *, int> index;
    index.reserve(count);
    for (int i = 0; i < count; ++i)
        index.insert(list->get(i), i);
    words->reserve(count);
    for (int i = 0; i < count; ++i) {
        const TextWord *textWord = list->get(i);
        Word word;
        const std::unique_ptr<GooString> text(textWord->getText());
        word.text = QString::fromUtf8(text->c_str());
        double xMin, yMin, xMax, yMax;
        textWord->getBBox(&xMin, &yMin, &xMax, &yMax);
        word.box = QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
        word.spaceAfter = textWord->hasSpaceAfter();
        word.next = textWord->nextWord() ? index.value(textWord->nextWord(), -1) : -1;
        // Which way the letters run, from the first and the last character (counted as Qt counts them,
        // so that the layouts stay those the Qt frontend's boxes gave).
        const int last = int(word.text.size()) - 1;
        if (last > 0) {
            const QRectF first = charBox(textWord, 0);
            const QRectF end = charBox(textWord, last);
            if (!first.isNull() && !end.isNull() && first.center() != end.center()) {
                const QPointF d = end.center() - first.center();
                word.direction = qAbs(d.x()) >= qAbs(d.y()) ? Direction::Across : Direction::Down;
            }
        }
        words->append(word);
    }
    return true;
}

} // namespace pagescope

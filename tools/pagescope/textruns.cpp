#include "textruns.h"

#include <QtMath>

#include <algorithm>

namespace pagescope {

namespace {

// Words of one line may run left to right, right to left, or (on a page turned by /Rotate) top
// to bottom; the gap is measured along the axis on which the two boxes follow each other.
bool followHorizontally(const QRectF &before, const QRectF &after)
{
    const QPointF d = after.center() - before.center();
    return qAbs(d.x()) >= qAbs(d.y());
}

} // namespace

bool isColumnGap(const QRectF &before, const QRectF &after)
{
    double gap = 0;
    double textSize = 0;
    if (followHorizontally(before, after)) {
        gap = qMax(after.left() - before.right(), before.left() - after.right());
        textSize = qMax(before.height(), after.height());
    } else {
        gap = qMax(after.top() - before.bottom(), before.top() - after.bottom());
        textSize = qMax(before.width(), after.width());
    }
    // The box's height across the line is about one em (ascent plus descent). A word space is
    // a quarter to a third of an em and even a stretched justified line stays under one em, while
    // table columns and a page number set against the margin stand several ems apart. poppler
    // itself ends a line at about one em unless a wider block pulls far words together, so a gap
    // of more than one text height is a column gap.
    return gap > textSize;
}

QString cleanText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0xFB00 && u <= 0xFB06) {
            // Latin ligatures (ff, fi, fl, ffi, ffl, long st, st) carry their letters as a compatibility
            // decomposition; a split rule should see "office", not a ligature glyph.
            result += QString(c).normalized(QString::NormalizationForm_KC);
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029) {
            result += QLatin1Char(' ');
        } else {
            result += c;
        }
    }
    return result;
}

QList<TextRun> buildTextRuns(const QList<Word> &words)
{
    const int count = words.size();
    QList<bool> isContinuation(count, false);
    for (const Word &word : words) {
        if (word.next >= 0 && word.next < count)
            isContinuation[word.next] = true;
    }

    QList<TextRun> runs;
    QList<bool> used(count, false);
    auto takeLine = [&](int start) {
        TextRun run;
        int previous = -1;
        bool blankPending = false;
        auto flush = [&]() {
            if (!run.text.isEmpty())
                runs.append(run);
            run = TextRun();
        };
        // used[] also guards against a next chain that loops.
        for (int i = start; i >= 0 && i < count && !used.at(i); i = words.at(i).next) {
            used[i] = true;
            const Word &word = words.at(i);
            const QString text = cleanText(word.text).simplified();
            if (text.isEmpty()) {
                blankPending = blankPending || word.spaceAfter;
                continue;
            }
            if (previous >= 0 && isColumnGap(words.at(previous).box, word.box))
                flush();
            else if (previous >= 0 && blankPending)
                run.text += QLatin1Char(' ');
            run.box = run.text.isEmpty() ? word.box : run.box.united(word.box);
            run.text += text;
            blankPending = word.spaceAfter;
            previous = i;
        }
        flush();
    };
    // Lines start at words that no other word continues; whatever a loop left over starts a line too.
    for (int i = 0; i < count; ++i) {
        if (!isContinuation.at(i) && !used.at(i))
            takeLine(i);
    }
    for (int i = 0; i < count; ++i) {
        if (!used.at(i))
            takeLine(i);
    }
    return runs;
}

QList<PixelItem> toPixelItems(const QList<TextRun> &runs, double scale, const QSize &imageSize)
{
    QList<PixelItem> items;
    items.reserve(runs.size());
    for (const TextRun &run : runs) {
        // Outward rounding keeps the whole text inside the rectangle; the slack keeps a product that
        // should be whole (72 pt at 96 dpi) from growing by a pixel through rounding noise.
        constexpr double slack = 1e-6;
        const int left = qMax(0, int(qFloor(run.box.left() * scale + slack)));
        const int top = qMax(0, int(qFloor(run.box.top() * scale + slack)));
        const int right = qMin(imageSize.width(), int(qCeil(run.box.right() * scale - slack)));
        const int bottom = qMin(imageSize.height(), int(qCeil(run.box.bottom() * scale - slack)));
        if (right <= left || bottom <= top)
            continue;
        items.append(PixelItem { left, top, right - left, bottom - top, run.text });
    }
    std::stable_sort(items.begin(), items.end(),
        [](const PixelItem &a, const PixelItem &b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    return items;
}

} // namespace pagescope

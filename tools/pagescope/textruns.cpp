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

struct Piece
{
    TextRun run;
    Direction direction = Direction::Unknown;
};

Direction directionOf(const QList<Word> &words, const QList<int> &line)
{
    if (line.size() >= 2)
        return followHorizontally(words.at(line.first()).box, words.at(line.last()).box) ? Direction::Across
                                                                                         : Direction::Down;
    return words.at(line.first()).direction;
}

// poppler ends a line where it starts a new text block, and it may do that inside one row: a label
// and its value a little more than a word space apart, a wide justified line. Such pieces join when
// they stand on one baseline band, in sizes that match, without a column gap between them.
bool continuesRow(const TextRun &left, const TextRun &right)
{
    const double lower = qMin(left.box.height(), right.box.height());
    const double higher = qMax(left.box.height(), right.box.height());
    const double overlap = qMin(left.box.bottom(), right.box.bottom()) - qMax(left.box.top(), right.box.top());
    if (lower <= 0 || higher > 1.5 * lower || overlap < 0.7 * lower)
        return false;
    const double gap = right.box.left() - left.box.right();
    return gap > -0.2 * lower && !isColumnGap(left.box, right.box);
}

QList<TextRun> joinRows(const QList<Piece> &pieces)
{
    // A piece that does not tell its direction (one word of one letter) runs the way most of the page runs.
    int across = 0;
    int down = 0;
    for (const Piece &piece : pieces) {
        across += piece.direction == Direction::Across;
        down += piece.direction == Direction::Down;
    }
    const Direction pageDirection = down > across ? Direction::Down : Direction::Across;

    // Left to right, so each piece can only continue one that starts before it.
    QList<int> order(pieces.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [&](int a, int b) { return pieces.at(a).run.box.left() < pieces.at(b).run.box.left(); });

    QList<TextRun> runs;
    QList<int> runOfPiece(pieces.size(), -1);
    QList<bool> joinable;
    for (int index : order) {
        const Piece &piece = pieces.at(index);
        const Direction direction = piece.direction == Direction::Unknown ? pageDirection : piece.direction;
        int target = -1;
        if (direction == Direction::Across) {
            for (int r = 0; r < runs.size(); ++r) {
                if (joinable.at(r) && continuesRow(runs.at(r), piece.run)
                    && (target < 0 || runs.at(r).box.right() > runs.at(target).box.right()))
                    target = r;
            }
        }
        if (target < 0) {
            runs.append(piece.run);
            joinable.append(direction == Direction::Across);
            runOfPiece[index] = runs.size() - 1;
            continue;
        }
        TextRun &run = runs[target];
        // poppler starts a new word at a tenth of an em; a gap wider than that between two blocks is
        // a space in the text.
        if (piece.run.box.left() - run.box.right() > 0.1 * qMin(run.box.height(), piece.run.box.height()))
            run.text += QLatin1Char(' ');
        run.text += piece.run.text;
        run.box = run.box.united(piece.run.box);
        runOfPiece[index] = target;
    }
    // Back into the order poppler gave, by each run's first piece.
    QList<int> firstPiece(runs.size(), -1);
    for (int i = 0; i < pieces.size(); ++i) {
        if (firstPiece[runOfPiece.at(i)] < 0)
            firstPiece[runOfPiece.at(i)] = i;
    }
    QList<int> runOrder(runs.size());
    for (int i = 0; i < runOrder.size(); ++i)
        runOrder[i] = i;
    std::sort(runOrder.begin(), runOrder.end(), [&](int a, int b) { return firstPiece.at(a) < firstPiece.at(b); });
    QList<TextRun> ordered;
    ordered.reserve(runs.size());
    for (int r : runOrder)
        ordered.append(runs.at(r));
    return ordered;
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

    QList<Piece> pieces;
    QList<bool> used(count, false);
    auto takeLine = [&](int start) {
        QList<int> line;
        // used[] also guards against a next chain that loops.
        for (int i = start; i >= 0 && i < count && !used.at(i); i = words.at(i).next) {
            used[i] = true;
            line.append(i);
        }
        const Direction direction = directionOf(words, line);
        Piece piece;
        piece.direction = direction;
        int previous = -1;
        bool blankPending = false;
        auto flush = [&]() {
            if (!piece.run.text.isEmpty())
                pieces.append(piece);
            piece.run = TextRun();
        };
        for (int i : line) {
            const Word &word = words.at(i);
            const QString text = cleanText(word.text).simplified();
            if (text.isEmpty()) {
                blankPending = blankPending || word.spaceAfter;
                continue;
            }
            if (previous >= 0 && isColumnGap(words.at(previous).box, word.box))
                flush();
            else if (previous >= 0 && blankPending)
                piece.run.text += QLatin1Char(' ');
            piece.run.box = piece.run.text.isEmpty() ? word.box : piece.run.box.united(word.box);
            piece.run.text += text;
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
    return joinRows(pieces);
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

#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

namespace pagescope {

/// Which way a word's letters run on the shown page, when its characters tell.
enum class Direction { Unknown, Across, Down };

/// One word as poppler's text extraction gives it: box in points from the shown page's top-left
/// corner, and the index of the next word on the same line (-1 at a line's end).
struct Word
{
    QString text;
    QRectF box;
    bool spaceAfter = false;
    int next = -1;
    Direction direction = Direction::Unknown;
};

/// One text item of a page: box in points, text as shown.
struct TextRun
{
    QString text;
    QRectF box;
};

/// One text item in image pixels, as the layout file states it.
struct PixelItem
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QString text;
    bool operator==(const PixelItem &other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height
            && text == other.text;
    }
};

/// Whether the gap between two neighbouring words of a line separates columns rather than words.
/// Example: 12 pt words 3 pt apart are one run; a page number 300 pt right of a header is not.
bool isColumnGap(const QRectF &before, const QRectF &after);

/// Lines of words (following Word::next) cut at column gaps. Words join with one blank where the
/// PDF has a word space, with none where a word was split into several boxes. Pieces of one row of
/// text that poppler left as separate lines join too when no column gap parts them.
/// Example: "Name:" (space after) + "John" (space after) + "Smith" gives one run "Name: John Smith".
QList<TextRun> buildTextRuns(const QList<Word> &words);

/// A word's text made fit for one layout line: ligatures spelled out ("ﬁ" gives "fi"), line breaks,
/// tabs and other control characters as blanks.
QString cleanText(const QString &text);

/// Runs in pixels of an image of imageSize at scale pixels per point: each box grown to whole
/// pixels, clipped to the image, runs outside it dropped; ordered top to bottom, then left to right.
QList<PixelItem> toPixelItems(const QList<TextRun> &runs, double scale, const QSize &imageSize);

} // namespace pagescope

#pragma once

#include "layout/subtext.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The split methods, in the order of the method chooser.
enum class SplitMethod {
    /// A range ends before the next page whose text differs ("A A B" gives "1-2" and "3").
    TextChanges = 0,
    /// Every page with text starts a range ("A A B" gives "1", "2" and "3").
    TextStarts = 1,
    /// The ranges of TextChanges, those of equal text grouped into one ("A B A" gives "1 3" and "2").
    GroupedTextChanges = 2,
};

/// The method of a chooser index (0, 1, 2); any other index reads as the first method.
SplitMethod methodOfIndex(int index);

/// The page ranges of one file and, in step, the text of each. A range is one page number or first
/// and last page joined by "-"; a group of ranges joins them with single blanks: "1-2 5".
struct RangeSet
{
    QStringList ranges;
    QStringList texts;
};

/// The ranges of a file whose page k (from 1) has the text pageTexts[k - 1], or noTextMarker.
/// A page without text never starts a range but joins the one before it; the first page always
/// starts one. Texts are compared exactly (case and blanks count). No pages give no ranges.
RangeSet buildRanges(const QStringList &pageTexts, SplitMethod method);

/// Whether a page with `text` that follows a range whose first page has `startText` starts a range of
/// its own (for GroupedTextChanges: a range before grouping). The first page always does.
bool startsRange(const QString &text, const QString &startText, SplitMethod method);

/// The same for the index of the method chooser.
RangeSet buildRanges(const QStringList &pageTexts, int methodIndex);

/// The number of pages that page ranges name: "1-2 5" gives 3, "7" gives 1. Parts that are
/// not ranges count nothing.
int rangePageCount(const QString &spec);

/// The pages that page ranges name, in their order: "1-2 5" gives 1, 2, 5. Parts that are not
/// ranges give nothing.
QList<int> rangePages(const QString &spec);

/// Page numbers in ascending order as a user reads them: {2, 5, 6, 7} gives "2, 5–7".
QString pageListText(const QList<int> &pages);

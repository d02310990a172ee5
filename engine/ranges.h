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
    /// A separator sheet ends the document before it (separatorRanges()).
    Separators = 3,
    /// A new document at each outline entry of a level (bookmarkRanges()).
    Bookmarks = 4,
    /// A new document every N pages (everyRanges()).
    Every = 5,
};

/// The method of a chooser index (0 to 5); any other index reads as the first method.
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

/// Ranges at separator sheets: page k is one when separators[k - 1] is true (pages past the list are
/// not). A separator ends the document before it and the next page starts a new one; separator pages
/// are in no range, unless `keepSeparators`: then each is the first page of its document. A range's
/// text is that of its first page that is no separator. Separators 2 and 5 of 6 pages give "1", "3-4",
/// "6"; kept, "1", "2-4", "5-6". Pages that are all separators give no ranges.
RangeSet separatorRanges(const QStringList &pageTexts, const QList<bool> &separators, bool keepSeparators);

/// One entry of an input's outline, as docsmith -outline lists it: its depth from 1, the page it
/// points to (0: none of the file's) and its title.
struct OutlineMark
{
    int level = 1;
    int page = 0;
    QString title;
};

/// The lines "LEVEL<TAB>PAGE<TAB>TITLE" of docsmith -outline: "1\t3\tChapter 1\n" is level 1, page 3.
/// Lines that do not read so are left out.
QList<OutlineMark> parseOutlineList(const QByteArray &list);

/// The deepest level among `marks` that points to one of pages 1 to pageCount; 0 when none does.
int deepestOutlineLevel(const QList<OutlineMark> &marks, int pageCount);

/// Ranges at the outline entries of `level` that point to one of pages 1 to pageCount, in page order:
/// each such page starts a document named by the title of its first entry; entries that point to the
/// same page make one document; pages before the first entry form one of their own (no text). Entries
/// of other levels, and those that point nowhere, start none. No such entry gives no ranges.
RangeSet bookmarkRanges(int pageCount, const QList<OutlineMark> &marks, int level);

/// Ranges of `every` pages each (the last one may be shorter), with the text of each one's first page
/// (noTextMarker past the list). `every` below 1 gives no ranges.
RangeSet everyRanges(int pageCount, int every, const QStringList &pageTexts);

/// What started an output, as the manifest names it: "text", "barcode", "separator", "bookmark", "every".
enum class Trigger { Text, Barcode, Separator, Bookmark, Every };
QString triggerName(Trigger trigger);

/// The number of pages that page ranges name: "1-2 5" gives 3, "7" gives 1. Parts that are
/// not ranges count nothing.
int rangePageCount(const QString &spec);

/// The pages that page ranges name, in their order: "1-2 5" gives 1, 2, 5. Parts that are not
/// ranges give nothing.
QList<int> rangePages(const QString &spec);

/// Page numbers in ascending order as a user reads them: {2, 5, 6, 7} gives "2, 5–7".
QString pageListText(const QList<int> &pages);

/*
 * Turns what is known of each page (its text, a separator flag, an outline entry or just its
 * number) into page ranges written as strings, and reads such strings back into page numbers. Each
 * range is appended to a RangeSet together with its text, so index i of one list belongs to index
 * i of the other. Pages count from 1 but the lists from 0, hence the "- 1" at lookups.
 * buildRanges() works from texts alone, while separators, outline entries and fixed steps have
 * builders of their own because they need other input.
 */
#include "engine/ranges.h"

#include <QHash>
#include <QMap>

#include <iterator>

#include <functional>

namespace {

// A single page gets no dash: (3, 3) gives "3", (3, 5) gives "3-5". forEachRange() reads both
// forms back, so a change of the notation must be made in both.
QString rangeText(qsizetype first, qsizetype last)
{
    return first == last ? QString::number(first) : QString::number(first) + QLatin1Char('-') + QString::number(last);
}

// Methods 1 and 2 differ only in which following page starts the next range.
RangeSet splitWhere(const QStringList &pageTexts, bool everyTextStarts)
{
    RangeSet set;
    const qsizetype n = pageTexts.size();
    qsizetype s = 1;
    while (s <= n) {
        // Following pages are compared with the range's first page, not with the page just before
        // them. Texts "A", none, "A" therefore stay one range "1-3" when splitting at changes:
        // page 2 cannot start a range and page 3 equals page 1.
        const QString &startText = pageTexts.at(s - 1);
        qsizetype p = s + 1;
        while (p <= n) {
            const QString &text = pageTexts.at(p - 1);
            if (startsRange(text, startText, everyTextStarts ? SplitMethod::TextStarts : SplitMethod::TextChanges))
                break;
            ++p;
        }
        // Here p is the first page of the next range, or n + 1 at the end of the file, so the
        // range ends at p - 1.
        set.ranges.append(rangeText(s, p - 1));
        set.texts.append(startText);
        s = p;
    }
    return set;
}

RangeSet groupByText(const RangeSet &ranges)
{
    RangeSet groups;
    // Maps a text to the index of its group in the result. Groups thus keep the order in which
    // their texts first appear, which the hash alone would not give.
    QHash<QString, qsizetype> groupOfText;
    for (qsizetype i = 0; i < ranges.ranges.size(); ++i) {
        const QString &text = ranges.texts.at(i);
        const auto found = groupOfText.constFind(text);
        if (found == groupOfText.constEnd()) {
            groupOfText.insert(text, groups.ranges.size());
            groups.ranges.append(ranges.ranges.at(i));
            groups.texts.append(text);
        } else {
            groups.ranges[found.value()] += QLatin1Char(' ') + ranges.ranges.at(i);
        }
    }
    return groups;
}

} // namespace

RangeSet buildRanges(const QStringList &pageTexts, SplitMethod method)
{
    switch (method) {
    case SplitMethod::TextStarts:
        return splitWhere(pageTexts, true);
    case SplitMethod::GroupedTextChanges:
        return groupByText(splitWhere(pageTexts, false));
    case SplitMethod::TextChanges:
    case SplitMethod::Separators:
    case SplitMethod::Bookmarks:
    case SplitMethod::Every:
        // These methods split at text changes here, since this function gets no separators,
        // outline entries or step. With no default label, a compiler can warn when a method is
        // added to the enum.
        break;
    }
    return splitWhere(pageTexts, false);
}

bool startsRange(const QString &text, const QString &startText, SplitMethod method)
{
    // The marker is tested first, so a page without text joins the range before it even under
    // TextStarts. GroupedTextChanges compares as TextChanges does.
    return text != noTextMarker && (method == SplitMethod::TextStarts || text != startText);
}

SplitMethod methodOfIndex(int index)
{
    switch (index) {
    case 1:
        return SplitMethod::TextStarts;
    case 2:
        return SplitMethod::GroupedTextChanges;
    case 3:
        return SplitMethod::Separators;
    case 4:
        return SplitMethod::Bookmarks;
    case 5:
        return SplitMethod::Every;
    default:
        return SplitMethod::TextChanges;
    }
}

RangeSet buildRanges(const QStringList &pageTexts, int methodIndex)
{
    return buildRanges(pageTexts, methodOfIndex(methodIndex));
}

RangeSet separatorRanges(const QStringList &pageTexts, const QList<bool> &separators, bool keepSeparators)
{
    RangeSet set;
    // 0 means that no range is open. With separators 1 and 2 of 3 pages kept, page 2 closes "1"
    // without a text, and page 3 then names the range "2-3"; without keeping them the result is
    // just "3".
    qsizetype first = 0;
    bool named = false;
    QString text;
    const auto close = [&](qsizetype last) {
        if (first > 0 && last >= first) {
            set.ranges.append(rangeText(first, last));
            // A document of a kept separator alone has no page of its own to be named by.
            set.texts.append(named ? text : noTextMarker);
        }
        first = 0;
        named = false;
    };
    for (qsizetype page = 1; page <= pageTexts.size(); ++page) {
        if (page <= separators.size() && separators.at(page - 1)) {
            close(page - 1);
            if (keepSeparators)
                first = page;
            continue;
        }
        if (first == 0)
            first = page;
        // The document's own first page names it, not a kept separator before it.
        if (!named) {
            text = pageTexts.at(page - 1);
            named = true;
        }
    }
    // The last document has no separator after it to close it. After a final separator that is not
    // kept nothing is open, and this adds nothing.
    close(pageTexts.size());
    return set;
}

QList<OutlineMark> parseOutlineList(const QByteArray &list)
{
    QList<OutlineMark> marks;
    for (const QByteArray &line : list.split('\n')) {
        const qsizetype firstTab = line.indexOf('\t');
        // Only the first two tabs divide the line, so a title may contain tabs itself. The empty
        // piece after a final line break has no tab and is skipped.
        const qsizetype secondTab = firstTab < 0 ? -1 : line.indexOf('\t', firstTab + 1);
        if (secondTab < 0)
            continue;
        bool levelOk = false;
        bool pageOk = false;
        OutlineMark mark;
        mark.level = line.left(firstTab).toInt(&levelOk);
        mark.page = line.mid(firstTab + 1, secondTab - firstTab - 1).toInt(&pageOk);
        mark.title = QString::fromUtf8(line.mid(secondTab + 1));
        // Page 0 is kept in the list; the functions that use the marks leave such entries out
        // against their page count.
        if (levelOk && pageOk && mark.level >= 1 && mark.page >= 0)
            marks.append(mark);
    }
    return marks;
}

int deepestOutlineLevel(const QList<OutlineMark> &marks, int pageCount)
{
    int deepest = 0;
    for (const OutlineMark &mark : marks) {
        // An entry that points to no page could start no document, so its level does not count:
        // level 3 at page 0 and level 1 at page 2 give 1.
        if (mark.page >= 1 && mark.page <= pageCount)
            deepest = qMax(deepest, mark.level);
    }
    return deepest;
}

RangeSet bookmarkRanges(int pageCount, const QList<OutlineMark> &marks, int level)
{
    // The outline's order need not be the pages' order; a page's first entry names its document.
    QMap<int, QString> starts;
    for (const OutlineMark &mark : marks) {
        if (mark.level == level && mark.page >= 1 && mark.page <= pageCount && !starts.contains(mark.page))
            starts.insert(mark.page, mark.title);
    }
    RangeSet set;
    // Without a start there is no range at all, not one over the whole file. The return also
    // guards firstKey(), which needs a map that is not empty.
    if (starts.isEmpty())
        return set;
    if (starts.firstKey() > 1) {
        set.ranges.append(rangeText(1, starts.firstKey() - 1));
        set.texts.append(noTextMarker);
    }
    for (auto it = starts.constBegin(); it != starts.constEnd(); ++it) {
        const auto next = std::next(it);
        // The keys are distinct and ascending, so each range has at least one page. Starts at 3
        // and 6 of 8 pages give "1-2" (from above), "3-5" and "6-8".
        const int last = next == starts.constEnd() ? pageCount : next.key() - 1;
        set.ranges.append(rangeText(it.key(), last));
        // Trimming serves only the test for a blank title; other titles keep their outer blanks.
        set.texts.append(it.value().trimmed().isEmpty() ? noTextMarker : it.value());
    }
    return set;
}

RangeSet everyRanges(int pageCount, int every, const QStringList &pageTexts)
{
    RangeSet set;
    // With a step of 0 or less the loop below would not advance.
    if (every < 1)
        return set;
    // 64 bits, because the step past the last range can exceed an int: with `every` at 2147483647,
    // `first` goes from 1 to 2147483648 before the loop ends.
    for (qint64 first = 1; first <= pageCount; first += every) {
        // Cuts the last range at the file's end: 7 pages by 3 give "1-3", "4-6" and "7".
        const qint64 last = qMin<qint64>(pageCount, first + every - 1);
        set.ranges.append(rangeText(first, last));
        set.texts.append(first <= pageTexts.size() ? pageTexts.at(first - 1) : noTextMarker);
    }
    return set;
}

QString triggerName(Trigger trigger)
{
    // These words go into the manifest and are therefore not translated. Trigger::Text leaves the
    // switch and gets its word from the last line.
    switch (trigger) {
    case Trigger::Barcode:
        return QStringLiteral("barcode");
    case Trigger::Separator:
        return QStringLiteral("separator");
    case Trigger::Bookmark:
        return QStringLiteral("bookmark");
    case Trigger::Every:
        return QStringLiteral("every");
    case Trigger::Text:
        break;
    }
    return QStringLiteral("text");
}

namespace {

// Calls `range` with the first and last page of each part of `spec` that is a range.
void forEachRange(const QString &spec, const std::function<void(int first, int last)> &range)
{
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = part.left(dash < 0 ? part.size() : dash).toInt(&firstOk);
        const int last = dash < 0 ? first : part.mid(dash + 1).toInt(&lastOk);
        // Without a dash lastOk stays false, so it counts only when there is one. "-5" fails on
        // its empty first number, "1-2-3" on "2-3" as the last one, and "5-3" on its order.
        if (firstOk && (dash < 0 || lastOk) && first >= 1 && last >= first)
            range(first, last);
    }
}

} // namespace

int rangePageCount(const QString &spec)
{
    int pages = 0;
    // A page that is named twice counts twice: "1-3 2" gives 4, the same as the length of
    // rangePages().
    forEachRange(spec, [&pages](int first, int last) { pages += last - first + 1; });
    return pages;
}

QList<int> rangePages(const QString &spec)
{
    QList<int> pages;
    forEachRange(spec, [&pages](int first, int last) {
        for (int page = first; page <= last; ++page)
            pages.append(page);
    });
    return pages;
}

QString pageListText(const QList<int> &pages)
{
    QStringList parts;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype j = i;
        // A run goes on only while each number is one more than the last, which is why the list
        // must be ascending. A repeated page breaks it: {2, 2, 3} gives "2, 2–3".
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        parts.append(j == i ? QString::number(pages.at(i))
                            : QString::number(pages.at(i)) + QChar(0x2013) + QString::number(pages.at(j)));
        // The only step of the outer loop; it goes past the whole run.
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

#include "engine/ranges.h"

#include <QHash>

#include <functional>

namespace {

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
        const QString &startText = pageTexts.at(s - 1);
        qsizetype p = s + 1;
        while (p <= n) {
            const QString &text = pageTexts.at(p - 1);
            if (startsRange(text, startText, everyTextStarts ? SplitMethod::TextStarts : SplitMethod::TextChanges))
                break;
            ++p;
        }
        set.ranges.append(rangeText(s, p - 1));
        set.texts.append(startText);
        s = p;
    }
    return set;
}

RangeSet groupByText(const RangeSet &ranges)
{
    RangeSet groups;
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
        break;
    }
    return splitWhere(pageTexts, false);
}

bool startsRange(const QString &text, const QString &startText, SplitMethod method)
{
    return text != noTextMarker && (method == SplitMethod::TextStarts || text != startText);
}

SplitMethod methodOfIndex(int index)
{
    switch (index) {
    case 1:
        return SplitMethod::TextStarts;
    case 2:
        return SplitMethod::GroupedTextChanges;
    default:
        return SplitMethod::TextChanges;
    }
}

RangeSet buildRanges(const QStringList &pageTexts, int methodIndex)
{
    return buildRanges(pageTexts, methodOfIndex(methodIndex));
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
        if (firstOk && (dash < 0 || lastOk) && first >= 1 && last >= first)
            range(first, last);
    }
}

} // namespace

int rangePageCount(const QString &spec)
{
    int pages = 0;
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
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        parts.append(j == i ? QString::number(pages.at(i))
                            : QString::number(pages.at(i)) + QChar(0x2013) + QString::number(pages.at(j)));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

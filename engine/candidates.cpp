#include "engine/candidates.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>

namespace suggest {

namespace {

// Groups are found through a grid of 32-pixel cells; a group's grown box is listed in every cell it
// covers, so an item meets only the groups near it.
constexpr int cellShift = 5;
// Grown boxes reach `tolerance` pixels left of and above 0.
constexpr int cellOrigin = 64;
// Groups checked with the split's rule: enough that a key ranked low by its group's own items
// still gets its turn.
constexpr int minEvaluated = 16;
// A rule whose first item is not the item it was made from is made again from that item, at most
// this often.
constexpr int maxRounds = 3;
// A key is short: no sentence.
constexpr qsizetype maxKeyLength = 60;
constexpr int maxKeyWords = 6;

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

qint64 areaOf(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

QRect grownBox(const QRect &box)
{
    return box.adjusted(-tolerance, -tolerance, tolerance, tolerance);
}

template<typename Visit> void forEachCell(const QRect &rect, Visit visit)
{
    const int left = (rect.left() + cellOrigin) >> cellShift;
    const int right = (rect.right() + cellOrigin) >> cellShift;
    const int top = (rect.top() + cellOrigin) >> cellShift;
    const int bottom = (rect.bottom() + cellOrigin) >> cellShift;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            visit((quint64(quint32(y)) << 32) | quint32(x));
    }
}

// Words that hold a letter: "Account: DE12 3456" has two.
int letterWords(const QString &text)
{
    int words = 0;
    bool inWord = false;
    bool hasLetter = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            words += inWord && hasLetter;
            inWord = hasLetter = false;
        } else {
            inWord = true;
            hasLetter = hasLetter || c.isLetter();
        }
    }
    return words + (inWord && hasLetter);
}

bool hasLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// A price or a total: a digit, a decimal point or comma, and two digits that end the number
// ("12.50", "1.250,00"). Dates written with points ("02.03.2026") read as amounts too; neither is a key.
bool isAmount(QStringView text)
{
    for (qsizetype i = 1; i + 2 < text.size(); ++i) {
        if ((text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(',')) && text.at(i - 1).isDigit()
            && text.at(i + 1).isDigit() && text.at(i + 2).isDigit()
            && (i + 3 == text.size() || !text.at(i + 3).isDigit()))
            return true;
    }
    return false;
}

// Where distinct texts differ, each differs in a number: what they share holds a letter or is
// three characters long, and every differing middle has a digit, no more letters than digits, and
// is no amount.
bool differInNumbers(const QStringList &texts)
{
    const QString &first = texts.first();
    qsizetype shortest = first.size();
    qsizetype prefix = first.size();
    qsizetype suffix = first.size();
    for (const QString &text : texts) {
        shortest = qMin(shortest, text.size());
        qsizetype i = 0;
        while (i < prefix && i < text.size() && text.at(i) == first.at(i))
            ++i;
        prefix = i;
        qsizetype j = 0;
        while (j < suffix && j < text.size() && text.at(text.size() - 1 - j) == first.at(first.size() - 1 - j))
            ++j;
        suffix = j;
    }
    suffix = qMin(suffix, shortest - prefix);
    const QStringView shared[] = { QStringView(first).left(prefix), QStringView(first).right(suffix) };
    if (!hasLetter(shared[0]) && !hasLetter(shared[1]) && prefix + suffix < 3)
        return false;
    for (const QString &text : texts) {
        const QStringView middle = QStringView(text).mid(prefix, text.size() - prefix - suffix);
        if (middle.isEmpty())
            continue;
        int digits = 0;
        int letters = 0;
        for (const QChar c : middle) {
            digits += c.isDigit();
            letters += c.isLetter();
        }
        if (digits == 0 || letters > digits || isAmount(middle))
            return false;
    }
    return true;
}

// A text as its skeleton (digit runs as '#') and its numbers, for telling a page counter.
struct Numbered
{
    QString skeleton;
    QList<qint64> numbers;
};

Numbered numbered(const QString &text)
{
    Numbered result;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isDigit() || text.at(i).unicode() > 127) {
            result.skeleton += text.at(i++);
            continue;
        }
        qint64 value = 0;
        int length = 0;
        while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() <= 127) {
            // Past 15 digits a number is no page number; it only has to stay comparable.
            if (length++ < 15)
                value = value * 10 + (text.at(i).unicode() - '0');
            ++i;
        }
        result.skeleton += QLatin1Char('#');
        result.numbers.append(value);
    }
    return result;
}

} // namespace

QString textShape(const QString &text)
{
    QString shape;
    shape.reserve(text.size());
    QChar last;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QChar kind = c;
        if (c.isLetter()) {
            kind = QLatin1Char('a');
        } else if (c.isDigit()) {
            kind = QLatin1Char('9');
            // One number, however its digits are grouped: "2026-0101", "1.250,00", "3456 7890".
            while (i + 2 < text.size() && QStringView(u".,-/ ").contains(text.at(i + 1)) && text.at(i + 2).isDigit())
                i += 2;
        } else if (c.isSpace()) {
            kind = QLatin1Char(' ');
        }
        const bool run = kind == QLatin1Char('a') || kind == QLatin1Char('9') || kind == QLatin1Char(' ');
        if (run && kind == last)
            continue;
        shape += kind;
        last = kind;
    }
    return shape;
}

QString sharedLabel(const QStringList &texts)
{
    if (texts.isEmpty())
        return QString();
    const QString &first = texts.first();
    qsizetype common = first.size();
    for (const QString &text : texts) {
        qsizetype i = 0;
        while (i < common && i < text.size() && text.at(i) == first.at(i))
            ++i;
        common = i;
    }
    qsizetype mark = -1;
    for (qsizetype i = 0; i < common; ++i) {
        if (first.at(i) == QLatin1Char(':') || first.at(i) == QLatin1Char('#'))
            mark = i;
    }
    if (mark < 0)
        return QString();
    qsizetype end = mark + 1;
    while (end < common && first.at(end).isSpace())
        ++end;
    const QString label = first.left(end);
    if (!hasLetter(label))
        return QString();
    for (const QString &text : texts) {
        if (isBlank(text.mid(end)))
            return QString();
    }
    return label;
}

QString labelPattern(const QString &label)
{
    if (label.isEmpty())
        return QString();
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString pattern;
    for (const QChar c : label) {
        if (special.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QStringLiteral("(.+)");
}

bool isPageCounter(const QList<Occurrence> &occurrences)
{
    int pairs = 0;
    int counted = 0;
    int restarts = 0;
    bool startsLow = false;
    Numbered previous;
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        Numbered current = numbered(occurrences.at(i).text);
        if (i > 0 && occurrences.at(i).page == occurrences.at(i - 1).page + 1) {
            ++pairs;
            const QList<qint64> &a = previous.numbers;
            const QList<qint64> &b = current.numbers;
            if (previous.skeleton == current.skeleton && a.size() == b.size()) {
                qsizetype j = 0;
                while (j < a.size() && a.at(j) == b.at(j))
                    ++j;
                if (j < a.size()) {
                    const bool restEqual = std::equal(a.begin() + j + 1, a.end(), b.begin() + j + 1);
                    if (b.at(j) == a.at(j) + 1 && restEqual) {
                        ++counted;
                        startsLow = startsLow || a.at(j) <= 1 || a.at(j) == occurrences.at(i - 1).page;
                    } else if (b.at(j) <= 1) {
                        ++counted;
                        ++restarts;
                    }
                }
            }
        }
        previous = std::move(current);
    }
    return pairs >= 2 && counted * 5 >= pairs * 4 && (restarts > 0 || startsLow);
}

Features featuresOf(const QList<Occurrence> &occurrences)
{
    Features features;
    features.pages = int(occurrences.size());
    if (occurrences.isEmpty())
        return features;
    features.firstPage = occurrences.first().page;
    QSet<QString> seen;
    QStringList distinct;
    for (qsizetype i = 0; i < occurrences.size(); ++i) {
        const QString &text = occurrences.at(i).text;
        if (i == 0 || text != occurrences.at(i - 1).text)
            ++features.runs;
        if (!seen.contains(text)) {
            seen.insert(text);
            distinct.append(text);
        }
    }
    features.distinct = int(distinct.size());
    // What rules a group out comes first, and what follows is not looked at: most groups of a file
    // are running text.
    if (features.distinct < 2)
        return features;
    int keys = 0;
    for (const QString &text : std::as_const(distinct))
        keys += text.size() <= maxKeyLength && letterWords(text) <= maxKeyWords;
    features.keyLike = double(keys) / features.distinct;
    if (features.keyLike < 0.5)
        return features;
    features.label = sharedLabel(distinct);
    features.numberLike = differInNumbers(distinct);
    int inRow = 0;
    for (qsizetype i = 1; i < occurrences.size(); ++i)
        inRow += occurrences.at(i).page == occurrences.at(i - 1).page + 1;
    features.pageByPage = features.runs == features.pages && inRow * 5 >= (features.pages - 1) * 4;
    if (features.pageByPage && features.label.isEmpty() && !features.numberLike)
        return features;
    // Only pages in a row can count pages.
    if (inRow >= 2)
        features.counter = isPageCounter(occurrences);
    QHash<QString, int> shapes;
    int commonest = 0;
    for (const QString &text : std::as_const(distinct))
        commonest = qMax(commonest, ++shapes[textShape(text)]);
    features.sameShape = double(commonest) / features.distinct;
    return features;
}

double scoreOf(const Features &features, int top, int pageExtent, int mostDistinct)
{
    if (features.distinct < 2 || features.runs < 2 || features.counter || features.keyLike < 0.5)
        return 0;
    // The key of one-page documents changes page by page too, but it is a number or has a label.
    if (features.pageByPage && features.label.isEmpty() && !features.numberLike)
        return 0;
    // A text that comes back in a later document (a customer's name) joins documents it should part.
    const double unique = double(features.distinct) / features.runs;
    const double many = double(features.distinct) / qMax(2, mostDistinct);
    double labelled = 0;
    if (features.numberLike)
        labelled = features.label.isEmpty() ? 0.7 : 1;
    else if (!features.label.isEmpty())
        labelled = 0.5;
    const double high = pageExtent > 0 ? 1 - qBound(0.0, double(top) / pageExtent, 1.0) : 0.5;
    // A cover sheet may come first; a key that turns up later leaves the pages before it in one document.
    const double start = features.firstPage <= 2 ? 1.0 : 2.0 / features.firstPage;
    // A key names one document: a text that comes back at all is a strong sign of something else.
    const double once = features.distinct == features.runs ? 1 : 0;
    return start
        * (3 * unique + once + 3 * qMin(1.0, many) + 2 * labelled + features.sameShape + high + 0.5 * features.keyLike);
}

Rule ruleOf(const Candidate &candidate, bool withPattern)
{
    Rule rule;
    rule.position = candidate.box.topLeft();
    rule.box = candidate.box.size();
    rule.text = candidate.text;
    rule.area = true;
    rule.tolerance = tolerance;
    if (withPattern)
        rule.pattern = candidate.pattern;
    if (candidate.barcode)
        rule.source = QStringLiteral("barcode");
    return rule;
}

QList<Candidate> mergedCandidates(const QList<Candidate> &texts, QList<Candidate> barcodes, int limit)
{
    QList<Candidate> merged = texts;
    for (Candidate &candidate : barcodes) {
        candidate.barcode = true;
        merged.append(std::move(candidate));
    }
    // Stable: at equal scores the text comes first, as it did before codes were read.
    std::stable_sort(
        merged.begin(), merged.end(), [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    return merged.mid(0, qMax(1, limit));
}

namespace {

// Items that share a place on several pages, one item per page at most.
struct Group
{
    QRect box;
    QRect grown;
    QList<Occurrence> occurrences;
};

// One rule run over every page, as the split runs it.
struct Evaluation
{
    layout::TextRule rule;
    QStringList texts;
    int round = 0;
    // For a pattern check: the candidate in `best` it belongs to.
    qsizetype candidate = -1;
};

struct Found
{
    Candidate candidate;
    Features features;
};

// What "many distinct texts" is measured against: the most of any group whose texts never come back,
// as a key's do not; a coarser grouping of the same documents (a date) then has fewer.
template<typename List, typename FeaturesOf> int mostDistinctOf(const List &list, FeaturesOf featuresOf)
{
    int once = 0;
    int any = 2;
    for (const auto &entry : list) {
        const Features &features = featuresOf(entry);
        any = qMax(any, features.distinct);
        if (features.distinct == features.runs)
            once = qMax(once, features.distinct);
    }
    return once >= 2 ? once : any;
}

} // namespace

struct CandidateSearch::Private
{
    enum class Stage { Adding, Features, Evaluating, Patterns, Done };

    int limit = defaultLimit;
    // Each page's items that a rule can find: a line without an item, or an empty box, never overlaps.
    QList<QList<Subtext>> pages;
    QList<Group> groups;
    QHash<quint64, QList<int>> cells;
    // Per group, the last item that looked at it, so that an item counts each group once.
    QList<int> seenBy;
    int serial = 0;
    int pageExtent = 0;
    bool anyText = false;

    Stage stage = Stage::Adding;
    qsizetype nextGroup = 0;
    QList<QPair<int, Features>> viable;
    QList<Evaluation> work;
    qsizetype nextPage = 0;
    QList<QRect> tried;
    QList<Found> found;
    QList<Candidate> best;

    void add(const QList<Subtext> &items);
    void select();
    void evaluatePage(qsizetype index);
    void finishRound();
    void rankFound();
    Evaluation evaluationAt(const QRect &box, int round) const;
};

void CandidateSearch::Private::add(const QList<Subtext> &items)
{
    QList<Subtext> page;
    page.reserve(items.size());
    for (const Subtext &item : items) {
        if (item.isItem && item.width > 0 && item.height > 0)
            page.append(item);
    }
    const int pageNumber = int(pages.size()) + 1;

    // Every item and the groups it overlaps by at least half the smaller box; an item joins the group
    // it overlaps most, as a rule takes the item of largest overlap, and the others start groups.
    struct Pair
    {
        qint64 overlap;
        int group;
        int item;
    };
    QList<Pair> pairs;
    QList<bool> matched(page.size(), false);
    for (int i = 0; i < page.size(); ++i) {
        const Subtext &item = page.at(i);
        pageExtent = qMax(pageExtent, item.top + item.height);
        if (isBlank(item.text))
            continue;
        anyText = true;
        const QRect box(item.left, item.top, item.width, item.height);
        ++serial;
        forEachCell(box, [&](quint64 key) {
            const auto cell = cells.constFind(key);
            if (cell == cells.constEnd())
                return;
            for (const int g : *cell) {
                if (seenBy.at(g) == serial)
                    continue;
                seenBy[g] = serial;
                const qint64 overlap = areaOf(groups.at(g).grown.intersected(box));
                if (overlap > 0 && 2 * overlap >= qMin(areaOf(box), areaOf(groups.at(g).box)))
                    pairs.append({ overlap, g, i });
            }
        });
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        if (a.overlap != b.overlap)
            return a.overlap > b.overlap;
        return a.group != b.group ? a.group < b.group : a.item < b.item;
    });
    for (const Pair &pair : std::as_const(pairs)) {
        Group &group = groups[pair.group];
        if (matched.at(pair.item) || (!group.occurrences.isEmpty() && group.occurrences.last().page == pageNumber))
            continue;
        matched[pair.item] = true;
        group.occurrences.append({ pageNumber, page.at(pair.item).text });
    }
    for (int i = 0; i < page.size(); ++i) {
        const Subtext &item = page.at(i);
        if (matched.at(i) || isBlank(item.text))
            continue;
        Group group;
        group.box = QRect(item.left, item.top, item.width, item.height);
        group.grown = grownBox(group.box);
        group.occurrences.append({ pageNumber, item.text });
        const int index = int(groups.size());
        forEachCell(group.grown, [&](quint64 key) { cells[key].append(index); });
        groups.append(std::move(group));
        seenBy.append(0);
    }
    pages.append(std::move(page));
}

Evaluation CandidateSearch::Private::evaluationAt(const QRect &box, int round) const
{
    Evaluation evaluation;
    evaluation.rule.position = box.topLeft();
    evaluation.rule.box = box.size();
    evaluation.rule.area = true;
    evaluation.rule.tolerance = tolerance;
    evaluation.round = round;
    evaluation.texts.reserve(pages.size());
    return evaluation;
}

void CandidateSearch::Private::select()
{
    const int mostDistinct = mostDistinctOf(viable, [](const auto &entry) -> const Features & { return entry.second; });
    QList<QPair<double, int>> scored;
    for (const auto &entry : std::as_const(viable)) {
        const double score = scoreOf(entry.second, groups.at(entry.first).box.top(), pageExtent, mostDistinct);
        if (score > 0)
            scored.append({ score, entry.first });
    }
    viable.clear();
    const qsizetype keep = qMin<qsizetype>(scored.size(), qMax(minEvaluated, 3 * limit));
    std::partial_sort(scored.begin(), scored.begin() + keep, scored.end(),
        [](const auto &a, const auto &b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (qsizetype i = 0; i < keep; ++i) {
        const QRect &box = groups.at(scored.at(i).second).box;
        if (tried.contains(box))
            continue;
        tried.append(box);
        work.append(evaluationAt(box, 0));
    }
    // The groups have done their part; the pages stay for the rules.
    groups.clear();
    cells.clear();
    seenBy.clear();
}

void CandidateSearch::Private::evaluatePage(qsizetype index)
{
    const QList<Subtext> &items = pages.at(index);
    for (Evaluation &evaluation : work)
        evaluation.texts.append(layout::pageText(items, evaluation.rule).text);
}

void CandidateSearch::Private::finishRound()
{
    QList<Evaluation> next;
    if (stage == Stage::Patterns) {
        for (const Evaluation &evaluation : std::as_const(work)) {
            // A pattern that changes the split (an item it skips, a text it drops) is not proposed.
            if (buildRanges(evaluation.texts, SplitMethod::TextChanges).ranges
                == best.at(evaluation.candidate).split.ranges)
                best[evaluation.candidate].pattern = evaluation.rule.pattern.pattern();
        }
        work.clear();
        stage = Stage::Done;
        return;
    }
    for (const Evaluation &evaluation : std::as_const(work)) {
        QList<Occurrence> occurrences;
        for (qsizetype k = 0; k < evaluation.texts.size(); ++k) {
            if (evaluation.texts.at(k) != noTextMarker)
                occurrences.append({ int(k) + 1, evaluation.texts.at(k) });
        }
        if (occurrences.isEmpty())
            continue;
        const QRect box(evaluation.rule.position, evaluation.rule.box);
        const int firstPage = occurrences.first().page;
        const QList<Subtext> &items = pages.at(firstPage - 1);
        const qsizetype index = layout::itemInArea(items, box, tolerance);
        const Subtext &item = items.at(index);
        const QRect itemBox(item.left, item.top, item.width, item.height);
        if (itemBox != box) {
            // The rule is to be the item a user clicks on the rule's first page: made again from it.
            if (evaluation.round + 1 < maxRounds && !tried.contains(itemBox)) {
                tried.append(itemBox);
                next.append(evaluationAt(itemBox, evaluation.round + 1));
            }
            continue;
        }
        Found entry;
        entry.features = featuresOf(occurrences);
        Candidate &candidate = entry.candidate;
        candidate.box = box;
        candidate.page = firstPage;
        candidate.text = occurrences.first().text;
        candidate.pages.reserve(occurrences.size());
        for (const Occurrence &occurrence : std::as_const(occurrences))
            candidate.pages.append(occurrence.page);
        candidate.distinct = entry.features.distinct;
        candidate.split = buildRanges(evaluation.texts, SplitMethod::TextChanges);
        candidate.documents = int(candidate.split.ranges.size());
        candidate.smallest = INT_MAX;
        for (const QString &range : std::as_const(candidate.split.ranges)) {
            const int size = rangePageCount(range);
            candidate.smallest = qMin(candidate.smallest, size);
            candidate.largest = qMax(candidate.largest, size);
        }
        found.append(std::move(entry));
    }
    work = std::move(next);
    nextPage = 0;
    if (work.isEmpty())
        rankFound();
}

void CandidateSearch::Private::rankFound()
{
    const int mostDistinct
        = mostDistinctOf(found, [](const Found &entry) -> const Features & { return entry.features; });
    QList<QPair<Candidate, QString>> ranked;
    for (Found &entry : found) {
        entry.candidate.score = scoreOf(entry.features, entry.candidate.box.top(), pageExtent, mostDistinct);
        if (entry.candidate.score > 0 && entry.candidate.documents >= 2)
            ranked.append({ entry.candidate, entry.features.label });
    }
    found.clear();
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        const Candidate &x = a.first;
        const Candidate &y = b.first;
        if (x.score != y.score)
            return x.score > y.score;
        if (x.page != y.page)
            return x.page < y.page;
        if (x.box.top() != y.box.top())
            return x.box.top() < y.box.top();
        return x.box.left() < y.box.left();
    });
    for (qsizetype i = 0; i < ranked.size() && best.size() < limit; ++i) {
        best.append(ranked.at(i).first);
        const QString &label = ranked.at(i).second;
        if (label.isEmpty())
            continue;
        Evaluation check = evaluationAt(best.last().box, 0);
        check.rule.pattern = QRegularExpression(labelPattern(label), QRegularExpression::UseUnicodePropertiesOption);
        check.candidate = best.size() - 1;
        work.append(std::move(check));
    }
    stage = work.isEmpty() ? Stage::Done : Stage::Patterns;
}

CandidateSearch::CandidateSearch(int limit)
    : d(std::make_unique<Private>())
{
    d->limit = qMax(1, limit);
}

CandidateSearch::~CandidateSearch() = default;

void CandidateSearch::addPage(const QList<Subtext> &items)
{
    if (d->stage == Private::Stage::Adding)
        d->add(items);
}

int CandidateSearch::pageCount() const
{
    return int(d->pages.size());
}

bool CandidateSearch::rank(QDeadlineTimer deadline)
{
    if (d->stage == Private::Stage::Adding) {
        d->stage = Private::Stage::Features;
        d->nextGroup = 0;
    }
    while (d->stage != Private::Stage::Done) {
        if (d->stage == Private::Stage::Features) {
            // Groups on one page, or with one text, cannot part documents.
            while (d->nextGroup < d->groups.size()) {
                const Group &group = d->groups.at(d->nextGroup++);
                if (group.occurrences.size() >= 2) {
                    Features features = featuresOf(group.occurrences);
                    if (scoreOf(features, group.box.top(), d->pageExtent, 2) > 0)
                        d->viable.append({ int(d->nextGroup - 1), std::move(features) });
                }
                if ((d->nextGroup & 63) == 0 && deadline.hasExpired())
                    return false;
            }
            d->select();
            d->stage = Private::Stage::Evaluating;
            if (d->work.isEmpty())
                d->rankFound();
            continue;
        }
        while (d->nextPage < d->pages.size()) {
            d->evaluatePage(d->nextPage++);
            if (deadline.hasExpired() && d->nextPage < d->pages.size())
                return false;
        }
        d->finishRound();
        if (d->stage != Private::Stage::Done && deadline.hasExpired())
            return false;
    }
    return true;
}

bool CandidateSearch::isRanked() const
{
    return d->stage == Private::Stage::Done;
}

const QList<Candidate> &CandidateSearch::candidates() const
{
    return d->best;
}

QString CandidateSearch::noneReason() const
{
    if (!d->best.isEmpty())
        return QString();
    if (d->pages.isEmpty())
        return QStringLiteral("no page was read");
    if (d->pages.size() == 1)
        return QStringLiteral("there is only one page: nothing to split");
    if (!d->anyText)
        return QStringLiteral("the pages hold no text (a scan without text recognition?)");
    return QStringLiteral(
        "no text item changes from document to document at one place: the pages look like one document");
}

QList<Candidate> findCandidates(const QList<QList<Subtext>> &pages, int limit)
{
    CandidateSearch search(limit);
    for (const QList<Subtext> &page : pages)
        search.addPage(page);
    search.rank();
    return search.candidates();
}

} // namespace suggest

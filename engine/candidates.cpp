#include "engine/candidates.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>

namespace suggest {

namespace {

// Groups are found through a grid of 32-pixel cells; a group's grown box is listed in every cell it
// covers, so an item meets only the groups near it.
constexpr int cellShift = 5;
// Grown boxes reach `tolerance` pixels left of and above 0.
constexpr int cellOrigin = 64;
// Groups checked with the split's rule: enough that a key ranked low by its group's own items
// still gets its turn.
constexpr int minEvaluated = 40;
// A rule whose first item is not the item it was made from is made again from that item, at most
// this often.
constexpr int maxRounds = 3;
// A key is short: no sentence.
constexpr qsizetype maxKeyLength = 60;
constexpr int maxKeyWords = 6;
// Above this share of its pages in a table's column, a group is the table's.
constexpr double maxCellShare = 0.25;
// What an anywhere rule's score gives up against a rule at one place: less than one document more
// found makes up.
constexpr double anywherePenalty = 0.25;
// Labels tried for anywhere matching, the most frequent first.
constexpr int maxLabels = 24;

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

// Most items of a page hold none of a label's marks; they need no regular expression.
bool mayHoldLabel(QStringView text)
{
    return text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('#')) || text.contains(u"No")
        || text.contains(u"Nr") || text.contains(u"Number") || text.contains(u"number") || text.contains(u"ID")
        || text.contains(u"Id");
}

} // namespace

// Dates written with points ("02.03.2026") read as amounts too; neither is a key.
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

bool isDate(QStringView text)
{
    static const QRegularExpression date(
        QStringLiteral("\\b(?:\\d{4}-\\d{1,2}-\\d{1,2}|\\d{1,2}[./-]\\d{1,2}[./-]\\d{2,4})\\b"));
    return date.match(text.left(200)).hasMatch();
}

namespace {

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
    int amounts = 0;
    int dates = 0;
    for (const QString &text : std::as_const(distinct)) {
        amounts += isAmount(text);
        dates += isDate(text);
    }
    features.amounts = features.distinct > 0 ? double(amounts) / features.distinct : 0;
    features.dates = features.distinct > 0 ? double(dates) / features.distinct : 0;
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
    // A table's column changes within a document; an amount is no name for one.
    if (features.cells > maxCellShare || features.amounts > 0.5)
        return 0;
    // The key of one-page documents changes page by page too, but it is a number or has a label.
    if (features.pageByPage && features.label.isEmpty() && !features.numberLike)
        return 0;
    // A text that comes back in a later document (a customer's name) joins documents it should part.
    const double unique = double(features.distinct) / features.runs;
    const double many = double(features.distinct) / qMax(2, mostDistinct);
    double labelled = 0;
    const bool hasLabel = !features.label.isEmpty() || features.labelled;
    if (features.numberLike)
        labelled = hasLabel ? 1 : 0.7;
    else if (hasLabel)
        labelled = 0.5;
    const double high = pageExtent > 0 ? 1 - qBound(0.0, double(top) / pageExtent, 1.0) : 0.5;
    // A cover sheet may come first; a key that turns up later leaves the pages before it in one document.
    const double start = features.firstPage <= 2 ? 1.0 : 2.0 / features.firstPage;
    // A key names one document: a text that comes back at all is a strong sign of something else.
    const double once = features.distinct == features.runs ? 1 : 0;
    // A date parts documents as well as a number does, but names them worse, and two may share one.
    return start
        * (3 * unique + once + 3 * qMin(1.0, many) + 2 * labelled + features.sameShape + high + 0.5 * features.keyLike
            - features.dates);
}

QStringList reasonsOf(const Features &features, int top, int pageExtent, int mostDistinct)
{
    QStringList reasons;
    const auto add = [&reasons](bool when, const char *reason) {
        if (when)
            reasons.append(QString::fromLatin1(reason));
    };
    add(features.distinct < 2, "one text only");
    add(features.counter, "counts pages");
    add(features.keyLike < 0.5, "sentences, no key");
    add(features.cells > maxCellShare, "a table's column");
    add(features.amounts > 0.5, "amounts");
    add(features.dates > 0.5, "dates");
    add(features.pageByPage && features.label.isEmpty() && !features.labelled && !features.numberLike,
        "changes page by page without a label or a number");
    add(features.distinct < features.runs, "its texts come back (joins documents)");
    add(features.distinct == features.runs && features.distinct >= 2, "a new text for each document");
    add(!features.label.isEmpty() || features.labelled, "a label");
    add(features.numberLike, "numbers");
    add(features.firstPage > 2, "first found late");
    add(features.distinct < mostDistinct / 2, "fewer documents than others find");
    add(pageExtent > 0 && top * 4 < pageExtent, "high on the page");
    return reasons;
}

layout::TextRule textRuleOf(const Candidate &candidate, bool withPattern)
{
    layout::TextRule rule;
    rule.position = candidate.box.topLeft();
    rule.box = candidate.box.size();
    rule.match = candidate.match;
    rule.align = candidate.align;
    rule.tolerance = candidate.tolerance;
    rule.within = candidate.within;
    if (withPattern || candidate.match == layout::MatchMode::Anywhere)
        rule.pattern = QRegularExpression(candidate.pattern, QRegularExpression::UseUnicodePropertiesOption);
    return rule;
}

Rule ruleOf(const Candidate &candidate)
{
    Rule rule;
    rule.position = candidate.box.topLeft();
    rule.box = candidate.box.size();
    rule.text = candidate.text;
    rule.match = candidate.match;
    rule.align = candidate.align;
    rule.tolerance = candidate.tolerance;
    rule.within = candidate.within;
    rule.pattern = candidate.pattern;
    rule.nameTemplate = candidate.nameTemplate;
    if (candidate.ocr)
        rule.ocr = QStringLiteral("auto");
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

QStringList argumentsOf(const Candidate &candidate)
{
    const QRect &box = candidate.box;
    const auto pair = [](int a, int b) { return QStringLiteral("%1,%2").arg(a).arg(b); };
    QStringList arguments;
    if (candidate.match != layout::MatchMode::Anywhere)
        arguments << QStringLiteral("--at") << pair(box.left(), box.top()) << QStringLiteral("--box")
                  << pair(box.width(), box.height());
    arguments << QStringLiteral("--match") << layout::matchModeName(candidate.match);
    if (candidate.match == layout::MatchMode::Near && candidate.align != layout::Align::Left)
        arguments << QStringLiteral("--align") << layout::alignName(candidate.align);
    if (candidate.match == layout::MatchMode::Near || candidate.match == layout::MatchMode::Area)
        arguments << QStringLiteral("--tolerance") << QString::number(candidate.tolerance);
    if (candidate.match == layout::MatchMode::Anywhere && !candidate.within.isEmpty())
        arguments << QStringLiteral("--within")
                  << QStringLiteral("%1,%2,%3,%4")
                         .arg(candidate.within.left())
                         .arg(candidate.within.top())
                         .arg(candidate.within.width())
                         .arg(candidate.within.height());
    if (!candidate.pattern.isEmpty())
        arguments << QStringLiteral("--pattern") << candidate.pattern;
    if (!candidate.nameTemplate.isEmpty())
        arguments << QStringLiteral("--name") << candidate.nameTemplate;
    if (candidate.ocr)
        arguments << QStringLiteral("--ocr") << QStringLiteral("auto");
    if (candidate.barcode)
        arguments << QStringLiteral("--source") << QStringLiteral("barcode");
    return arguments;
}

namespace {

int doubledEdge(const Subtext &item, layout::Align align)
{
    switch (align) {
    case layout::Align::Left:
        return 2 * item.left;
    case layout::Align::Right:
        return 2 * (item.left + item.width);
    case layout::Align::Center:
        return 2 * item.left + item.width;
    }
    return 2 * item.left;
}

} // namespace

bool isTableCell(const QList<Subtext> &items, qsizetype index, layout::Align align)
{
    const Subtext &cell = items.at(index);
    const QString shape = textShape(cell.text);
    const int edge = doubledEdge(cell, align);
    // Some producers give items tall boxes: rows are counted in the height of a line of text.
    const int reach = 4 * qBound(10, cell.height, 16);
    int same = 0;
    int aligned = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &other = items.at(i);
        // A row of the same table is set in about the same size; specks and footnotes are not rows.
        if (i == index || !other.isItem || isBlank(other.text) || qAbs(other.top - cell.top) > reach
            || 5 * other.height < 3 * cell.height || 3 * other.height > 5 * cell.height
            || layout::onOneBaseline(cell, other) || qAbs(doubledEdge(other, align) - edge) > 4)
            continue;
        same += textShape(other.text) == shape;
        if (same >= 2 || ++aligned >= 3)
            return true;
    }
    return false;
}

QStringList lineLabels(const QString &line)
{
    if (!mayHoldLabel(line))
        return {};
    static const QRegularExpression label(
        QStringLiteral(
            "((?:\\p{L}[\\p{L}.]*\\s+){0,2}\\p{L}[\\p{L}.]*\\s*[:#]|(?:\\p{L}[\\p{L}.]*\\s+){0,2}(?:No\\.?|Nr\\.?|"
            "Number|ID))\\s*(?=\\S*\\d)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList labels;
    QRegularExpressionMatchIterator it = label.globalMatch(line.left(layout::maxPatternInput));
    while (it.hasNext()) {
        const QString found = it.next().captured(1).trimmed();
        if (!labels.contains(found))
            labels.append(found);
    }
    return labels;
}

namespace {

// Items that share a place on several pages, one item per page at most.
struct Group
{
    QRect box;
    QRect grown;
    QList<Occurrence> occurrences;
    // Per occurrence its item's left and right edge.
    QList<QPair<int, int>> edges;
};

// One rule run over every page, as the split runs it.
struct Evaluation
{
    layout::TextRule rule;
    QStringList texts;
    // Pages on which the item found is a table's cell.
    int cells = 0;
    int round = 0;
    // For a pattern check: the candidate in `best` it belongs to.
    qsizetype candidate = -1;
};

struct Found
{
    Candidate candidate;
    Features features;
};

bool rejected(const Features &features)
{
    return features.cells > maxCellShare || features.amounts > 0.5;
}

// What "many distinct texts" is measured against: the most of any group whose texts never come back,
// as a key's do not; a coarser grouping of the same documents (a date) then has fewer. Table cells and
// amounts, which are no keys at all, set no measure.
template<typename List, typename FeaturesOf> int mostDistinctOf(const List &list, FeaturesOf featuresOf)
{
    int once = 0;
    int any = 2;
    for (const auto &entry : list) {
        const Features &features = featuresOf(entry);
        if (rejected(features))
            continue;
        any = qMax(any, features.distinct);
        if (features.distinct == features.runs)
            once = qMax(once, features.distinct);
    }
    return once >= 2 ? once : any;
}

bool isLabelText(const QString &text)
{
    if (!mayHoldLabel(text))
        return false;
    static const QRegularExpression label(QStringLiteral("(?:[:#]|\\b(?:No\\.?|Nr\\.?|Number|number|ID|Id))\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return label.match(text.right(64)).hasMatch();
}

// A label beside the item: on its line to its left, or just above it.
bool hasLabelBeside(const QList<Subtext> &items, qsizetype index)
{
    const Subtext &item = items.at(index);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &other = items.at(i);
        if (i == index || !isLabelText(other.text))
            continue;
        const bool before = layout::onOneBaseline(item, other) && other.left + other.width <= item.left
            && item.left - (other.left + other.width) < 8 * qMax(1, item.height);
        const bool above = other.top < item.top && item.top - other.top <= 2 * qMax(1, item.height)
            && other.left < item.left + item.width && item.left < other.left + other.width;
        if (before || above)
            return true;
    }
    return false;
}

QString escaped(const QString &text)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString pattern;
    for (const QChar c : text) {
        if (special.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

std::function<bool(const QString &)> acceptOf(const layout::TextRule &rule)
{
    if (rule.pattern.pattern().isEmpty())
        return {};
    return [&rule](const QString &text) { return !layout::patternText(rule.pattern, text).isNull(); };
}

} // namespace

QString shapePattern(const QString &shape)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : shape) {
        if (c == QLatin1Char('a'))
            pattern += QStringLiteral("\\p{L}+");
        else if (c == QLatin1Char('9'))
            pattern += QStringLiteral("\\d+(?:[.,/ -]\\d+)*");
        else if (c == QLatin1Char(' '))
            pattern += QStringLiteral("\\s+");
        else
            pattern += escaped(QString(c));
    }
    return pattern + QLatin1Char('$');
}

QString keyShapePattern(const QList<Occurrence> &occurrences)
{
    QHash<QString, int> shapes;
    QSet<QString> seen;
    int keys = 0;
    QString commonest;
    for (const Occurrence &occurrence : occurrences) {
        if (seen.contains(occurrence.text) || isAmount(occurrence.text))
            continue;
        seen.insert(occurrence.text);
        ++keys;
        const QString shape = textShape(occurrence.text);
        if (++shapes[shape] > shapes.value(commonest))
            commonest = shape;
    }
    // A shape of letters alone, or of one number, would let most of a page through.
    const bool telling
        = commonest.contains(QLatin1Char('9')) && (commonest.contains(QLatin1Char('a')) || commonest.size() >= 3);
    if (keys < 2 || !telling || 2 * shapes.value(commonest) < keys)
        return QString();
    return shapePattern(commonest);
}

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
    // The page's width, guessed from equal margins.
    int minLeft = INT_MAX;
    int maxRight = 0;
    bool anyText = false;
    // Per page, whether OCR read it.
    QList<bool> byOcr;
    int ocrPages = 0;
    // The labels of the pages' lines, with the pages they are on.
    QHash<QString, int> labelPages;
    QList<QString> labelOrder;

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
    int pageWidth() const { return maxRight > 0 && minLeft < INT_MAX ? minLeft + maxRight : 0; }
    Evaluation evaluationAt(const QRect &box, layout::Align align, int round) const;
    // The alignment the editor would infer for the item at `box` on `page` (from 1).
    layout::Align alignAt(int page, const QRect &box) const;
    // The edge that stays put over a group's pages; where every edge does, the one its page suggests.
    layout::Align alignOf(const Group &group) const;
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
        minLeft = qMin(minLeft, item.left);
        maxRight = qMax(maxRight, item.left + item.width);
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
                const QRect &known = groups.at(g).box;
                const qint64 overlap = areaOf(groups.at(g).grown.intersected(box));
                // A key keeps its top and one of its edges; a table row that only overlaps it is another group.
                const bool anchored = qAbs(known.top() - box.top()) <= tolerance
                    && (qAbs(known.left() - box.left()) <= tolerance || qAbs(known.right() - box.right()) <= tolerance
                        || qAbs(known.center().x() - box.center().x()) <= tolerance);
                if (anchored && overlap > 0 && 2 * overlap >= qMin(areaOf(box), areaOf(known)))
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
        group.edges.append({ page.at(pair.item).left, page.at(pair.item).left + page.at(pair.item).width });
    }
    for (int i = 0; i < page.size(); ++i) {
        const Subtext &item = page.at(i);
        if (matched.at(i) || isBlank(item.text))
            continue;
        Group group;
        group.box = QRect(item.left, item.top, item.width, item.height);
        group.grown = grownBox(group.box);
        group.occurrences.append({ pageNumber, item.text });
        group.edges.append({ item.left, item.left + item.width });
        const int index = int(groups.size());
        forEachCell(group.grown, [&](quint64 key) { cells[key].append(index); });
        groups.append(std::move(group));
        seenBy.append(0);
    }
    QSet<QString> labels;
    for (int i = 0; i < page.size(); ++i) {
        const Subtext &item = page.at(i);
        for (const QString &label : lineLabels(item.text))
            labels.insert(label);
        // A label drawn apart from its value: the next item on its line starts with a digit's word.
        if (!isLabelText(item.text) || letterWords(item.text) > 3)
            continue;
        const int right = item.left + item.width;
        for (const Subtext &other : std::as_const(page)) {
            if (other.left >= right && other.left - right < 8 * qMax(1, item.height)
                && layout::onOneBaseline(item, other)
                && !lineLabels(item.text + QLatin1Char(' ') + other.text).isEmpty()) {
                labels.insert(item.text.trimmed());
                break;
            }
        }
    }
    for (const QString &label : std::as_const(labels)) {
        if (labelPages[label]++ == 0)
            labelOrder.append(label);
    }
    pages.append(std::move(page));
}

layout::Align CandidateSearch::Private::alignAt(int page, const QRect &box) const
{
    const QList<Subtext> &items = pages.at(page - 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Subtext &item = items.at(i);
        if (QRect(item.left, item.top, item.width, item.height) == box)
            return layout::inferAlign(items, i, pageWidth());
    }
    return layout::Align::Left;
}

layout::Align CandidateSearch::Private::alignOf(const Group &group) const
{
    const QPair<int, int> &first = group.edges.first();
    int left = 0;
    int right = 0;
    int centre = 0;
    for (const QPair<int, int> &edges : group.edges) {
        left += qAbs(edges.first - first.first) <= 2;
        right += qAbs(edges.second - first.second) <= 2;
        centre += qAbs(edges.first + edges.second - first.first - first.second) <= 4;
    }
    if (left == right && right == centre)
        return alignAt(group.occurrences.first().page, group.box);
    if (left >= right && left >= centre)
        return layout::Align::Left;
    return right >= centre ? layout::Align::Right : layout::Align::Center;
}

Evaluation CandidateSearch::Private::evaluationAt(const QRect &box, layout::Align align, int round) const
{
    Evaluation evaluation;
    evaluation.rule.position = box.topLeft();
    evaluation.rule.box = box.size();
    evaluation.rule.match = layout::MatchMode::Near;
    evaluation.rule.align = align;
    evaluation.rule.tolerance = 2 * ocrPages > pages.size() ? ocrTolerance : nearTolerance;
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
        const Group &group = groups.at(scored.at(i).second);
        if (tried.contains(group.box))
            continue;
        tried.append(group.box);
        work.append(evaluationAt(group.box, alignOf(group), 0));
    }
    // A label on some pages, with a number after it, wherever the template puts it.
    std::stable_sort(labelOrder.begin(), labelOrder.end(),
        [this](const QString &a, const QString &b) { return labelPages.value(a) > labelPages.value(b); });
    int labels = 0;
    for (const QString &label : std::as_const(labelOrder)) {
        if (labelPages.value(label) < 2 || labels++ >= maxLabels)
            break;
        Evaluation evaluation;
        evaluation.rule.match = layout::MatchMode::Anywhere;
        evaluation.rule.pattern = QRegularExpression(
            escaped(label) + QStringLiteral("\\s*(\\S+)"), QRegularExpression::UseUnicodePropertiesOption);
        evaluation.texts.reserve(pages.size());
        work.append(std::move(evaluation));
    }
    // The groups have done their part; the pages stay for the rules.
    groups.clear();
    cells.clear();
    seenBy.clear();
}

void CandidateSearch::Private::evaluatePage(qsizetype index)
{
    const QList<Subtext> &items = pages.at(index);
    for (Evaluation &evaluation : work) {
        const layout::TextRule &rule = evaluation.rule;
        if (rule.match != layout::MatchMode::Near) {
            evaluation.texts.append(layout::pageText(items, rule).text);
            continue;
        }
        const bool usePattern = !rule.pattern.pattern().isEmpty();
        const qsizetype item
            = layout::itemNear(items, QRect(rule.position, rule.box), rule.align, rule.tolerance, acceptOf(rule));
        if (item < 0) {
            evaluation.texts.append(noTextMarker);
            continue;
        }
        const QString &text = items.at(item).text;
        evaluation.texts.append(usePattern ? layout::patternText(rule.pattern, text) : text);
        evaluation.cells += isTableCell(items, item, rule.align);
    }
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
        const layout::TextRule &rule = evaluation.rule;
        const bool anywhere = rule.match == layout::MatchMode::Anywhere;
        const int firstPage = occurrences.first().page;
        const QList<Subtext> &items = pages.at(firstPage - 1);
        QRect box(rule.position, rule.box);
        bool labelled = anywhere;
        if (anywhere) {
            for (const layout::Line &line : layout::readingLines(items)) {
                if (!layout::patternText(rule.pattern, line.text).isNull()) {
                    box = line.box;
                    break;
                }
            }
        } else {
            const qsizetype index = layout::itemNear(items, box, rule.align, rule.tolerance, acceptOf(rule));
            const Subtext &item = items.at(index);
            const QRect itemBox(item.left, item.top, item.width, item.height);
            if (itemBox != box) {
                // The rule is to be the item a user clicks on the rule's first page: made again from it.
                if (evaluation.round + 1 < maxRounds && !tried.contains(itemBox)) {
                    tried.append(itemBox);
                    next.append(evaluationAt(itemBox, rule.align, evaluation.round + 1));
                }
                continue;
            }
            labelled = hasLabelBeside(items, index);
        }
        Found entry;
        entry.features = featuresOf(occurrences);
        entry.features.cells = double(evaluation.cells) / occurrences.size();
        entry.features.labelled = labelled;
        Candidate &candidate = entry.candidate;
        candidate.box = box;
        candidate.match = rule.match;
        candidate.align = rule.align;
        candidate.tolerance = rule.tolerance;
        candidate.pattern = rule.pattern.pattern();
        candidate.page = firstPage;
        candidate.text = occurrences.first().text;
        candidate.pages.reserve(occurrences.size());
        for (const Occurrence &occurrence : std::as_const(occurrences)) {
            candidate.pages.append(occurrence.page);
            candidate.ocr = candidate.ocr || byOcr.value(occurrence.page - 1);
        }
        candidate.distinct = entry.features.distinct;
        candidate.split = buildRanges(evaluation.texts, SplitMethod::TextChanges);
        candidate.documents = int(candidate.split.ranges.size());
        candidate.smallest = INT_MAX;
        for (const QString &range : std::as_const(candidate.split.ranges)) {
            const int size = rangePageCount(range);
            candidate.smallest = qMin(candidate.smallest, size);
            candidate.largest = qMax(candidate.largest, size);
        }
        // A table's cells or amounts where the key is on other pages: the key's own shape passes them over.
        if (!anywhere && rule.pattern.pattern().isEmpty() && rejected(entry.features) && evaluation.round < maxRounds) {
            const QString shape = keyShapePattern(occurrences);
            if (!shape.isEmpty()) {
                Evaluation again = evaluationAt(box, rule.align, evaluation.round + 1);
                again.rule.pattern = QRegularExpression(shape, QRegularExpression::UseUnicodePropertiesOption);
                next.append(std::move(again));
            }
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
        Candidate &candidate = entry.candidate;
        candidate.score = scoreOf(entry.features, candidate.box.top(), pageExtent, mostDistinct);
        // Where a place and a label do equally well, the place: it reads no other line of the page.
        if (candidate.match == layout::MatchMode::Anywhere)
            candidate.score = qMax(0.0, candidate.score - anywherePenalty);
        candidate.reasons = reasonsOf(entry.features, candidate.box.top(), pageExtent, mostDistinct);
        if (candidate.score > 0 && candidate.documents >= 2)
            ranked.append({ candidate, candidate.match == layout::MatchMode::Near ? entry.features.label : QString() });
    }
    found.clear();
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        const Candidate &x = a.first;
        const Candidate &y = b.first;
        if (x.score != y.score)
            return x.score > y.score;
        // The same split both ways: the rule at one place says more than one anywhere.
        if (x.match != y.match)
            return x.match == layout::MatchMode::Near;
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
        Evaluation check = evaluationAt(best.last().box, best.last().align, 0);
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

void CandidateSearch::addPage(const QList<Subtext> &items, bool byOcr)
{
    if (d->stage != Private::Stage::Adding)
        return;
    d->add(items);
    d->byOcr.append(byOcr);
    d->ocrPages += byOcr;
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
                // A table's amounts that come where the key is on other pages do not count against
                // it yet: the rule checked later finds whether they are in its way.
                QList<Occurrence> occurrences;
                for (const Occurrence &occurrence : group.occurrences) {
                    if (!isAmount(occurrence.text))
                        occurrences.append(occurrence);
                }
                if (occurrences.size() >= 2) {
                    Features features = featuresOf(occurrences);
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
        return QStringLiteral("the pages hold no text, and OCR read none from them");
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

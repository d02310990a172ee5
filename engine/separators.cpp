/*
 * Turns a split request into what must be read from its pages, and judges the pages once read.
 * SplitJob asks readsLayouts() and pagescopeScanOptions() before the extraction, then gives each
 * page's layout to isSeparatorPage() when it splits at separators. readsRuleText() underlies both
 * questions, so the scan asks for no rule codes that the job would not read. No state is kept
 * between calls.
 */
#include "engine/separators.h"

#include "layout/layoutparser.h"
#include "layout/match.h"

#include <climits>

QRect ruleReadArea(const Rule &rule)
{
    if (rule.match == layout::MatchMode::Anywhere)
        return rule.within;
    // A negative tolerance counts as 0 and an empty box as 1 by 1: with tolerance 5, such a box
    // grows by 5 + ocrMargin on every side.
    const int grow = qMax(0, rule.tolerance) + ocrMargin;
    const QRect area = QRect(rule.position, rule.box.expandedTo(QSize(1, 1))).adjusted(-grow, -grow, grow, grow);
    // Cuts what the growth pushed past the page's left or top edge: a left edge of -3 becomes 0.
    return area.intersected(QRect(0, 0, INT_MAX / 2, INT_MAX / 2));
}

bool readsRuleText(const SplitRequest &request)
{
    switch (request.method) {
    case SplitMethod::Bookmarks:
        return false;
    case SplitMethod::Separators:
    case SplitMethod::Every:
        return request.hasRule;
    case SplitMethod::TextChanges:
    case SplitMethod::TextStarts:
    case SplitMethod::GroupedTextChanges:
        break;
    }
    return true;
}

QStringList pagescopeScanOptions(const SplitRequest &request)
{
    QStringList options;
    const bool separators = request.method == SplitMethod::Separators;
    const bool barcodeSeparators = separators && request.breaks.separators == SeparatorKind::Barcode;
    const bool barcodeRule = readsRuleText(request) && readsBarcodes(request.rule);
    // A field's code may stand anywhere on the page: with one, the whole page is read.
    const bool barcodeField = readsRuleText(request) && fieldsReadBarcodes(request.rule);
    if (barcodeSeparators || barcodeRule || barcodeField) {
        options << QStringLiteral("-barcodes");
        const QRect area = ruleReadArea(request.rule);
        // An area would hide separator or field codes elsewhere on the page, so it is given only
        // when the rule alone reads codes.
        if (!barcodeSeparators && !barcodeField && !area.isEmpty()) {
            options << QStringLiteral("-barcode-area")
                    << QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        }
    }
    if (separators && request.breaks.separators == SeparatorKind::Blank) {
        options << QStringLiteral("-blank");
        // A negative threshold is not passed on. Fixed notation avoids exponents: 0.00001 goes out
        // as 0.000010.
        if (request.breaks.blankThreshold >= 0)
            options << QStringLiteral("-blank-threshold") << QString::number(request.breaks.blankThreshold, 'f', 6);
    }
    return options;
}

bool readsLayouts(const SplitRequest &request)
{
    return readsRuleText(request) || request.method == SplitMethod::Separators;
}

bool isSeparatorPage(const QByteArray &bytes, SeparatorKind kind, const QRegularExpression &pattern)
{
    if (kind == SeparatorKind::Blank)
        return layout::blankVerdict(bytes) == layout::BlankVerdict::Blank;
    const bool barcodes = kind == SeparatorKind::Barcode;
    // Only barcodes get this shortcut; documentBreaksProblem() refuses an empty pattern for text.
    const bool anyCode = barcodes && pattern.pattern().isEmpty();
    const QList<Subtext> items = layout::itemsOfSource(
        layout::parseLayout(bytes), barcodes ? layout::ItemSource::Barcode : layout::ItemSource::Text);
    for (const Subtext &item : items) {
        if (item.isItem && (anyCode || !layout::patternText(pattern, item.text).isNull()))
            return true;
    }
    return false;
}

QString documentBreaksProblem(SplitMethod method, const DocumentBreaks &breaks)
{
    if (method == SplitMethod::Every && breaks.every < 1)
        return QStringLiteral("every must be 1 or more pages");
    if (method == SplitMethod::Bookmarks && breaks.bookmarkLevel < 1)
        return QStringLiteral("the bookmark level must be 1 or more");
    if (method != SplitMethod::Separators)
        return QString();
    if (breaks.separators == SeparatorKind::Text && breaks.separatorPattern.isEmpty())
        return QStringLiteral("text separators need a pattern: text:PATTERN");
    if (breaks.blankThreshold > 100)
        return QStringLiteral("the blank threshold is a percentage, 0 to 100");
    // Compiled with the same option as in SplitJob::pageReading(), so the pattern checked here is
    // the one matched later.
    const QRegularExpression pattern(breaks.separatorPattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return QStringLiteral("invalid separator pattern: %1 at offset %2")
            .arg(pattern.errorString())
            .arg(pattern.patternErrorOffset());
    return QString();
}

/*
 * Checks a rule's fields, reads their text from a page's items and finds and formats the dates in
 * such text. fieldsProblem() comes first, as the later steps compile patterns and look texts up by
 * name without checking again. fieldText() then runs the layout matching with the rule built by
 * fieldTextRule(), and setFieldValues() stores the texts by name. Nothing is kept between calls
 * but constant tables and compiled expressions.
 */
#include "engine/fields.h"

#include "engine/outputname.h"

#include <QRegularExpression>
#include <QSet>

namespace {

constexpr qsizetype maxFieldNameLength = 64;

// The month of an English name or its first three letters, any case; 0 for none.
int monthOfName(const QString &name)
{
    // The order matters: a month's number is its index here plus one.
    static const QStringList months { QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"), QStringLiteral("may"), QStringLiteral("june"), QStringLiteral("july"),
        QStringLiteral("august"), QStringLiteral("september"), QStringLiteral("october"), QStringLiteral("november"),
        QStringLiteral("december") };
    const QString lower = name.toLower();
    // "mar" begins "march" at index 2 and gives 3, while "marc" gives 0. The length test also
    // keeps an empty name from matching January, and "sept", with four letters, needs its own
    // case.
    for (qsizetype i = 0; i < months.size(); ++i) {
        if (lower == months.at(i) || (lower.size() == 3 && months.at(i).startsWith(lower))
            || (lower == QLatin1String("sept") && i == 8))
            return int(i) + 1;
    }
    return 0;
}

} // namespace

bool isFieldName(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.size() <= maxFieldNameLength && identifier.match(name).hasMatch() && !namePlaceholders().contains(name);
}

QString fieldsProblem(const QList<RuleField> &fields)
{
    // Texts are later looked up by field name, so two fields of one name would share a text. Case
    // counts: "Date" and "date" are two fields.
    QSet<QString> seen;
    for (const RuleField &field : fields) {
        // isFieldName() refuses malformed names and placeholders alike; the second look-up only
        // picks the message.
        if (!isFieldName(field.name))
            return namePlaceholders().contains(field.name)
                ? QStringLiteral("'%1' cannot name a field: it is a placeholder of the name").arg(field.name)
                : QStringLiteral("'%1' is no field name: use letters, digits and _, starting with a letter")
                      .arg(field.name);
        if (seen.contains(field.name))
            return QStringLiteral("two fields are named '%1'").arg(field.name);
        seen.insert(field.name);
        // Both ends are allowed: 0 and 200 pass, -1 and 201 do not.
        if (field.tolerance < 0 || field.tolerance > maxTolerance)
            return QStringLiteral("field '%1': tolerance must be 0 to %2").arg(field.name).arg(maxTolerance);
        if (field.match == layout::MatchMode::Anywhere && field.pattern.isEmpty())
            return QStringLiteral("field '%1': match anywhere needs a pattern: the text to look for").arg(field.name);
        // The default box of 0 by 0 is enough for Left only; for another alignment one missing
        // side is refused too.
        if (field.match == layout::MatchMode::Near && field.align != layout::Align::Left
            && (field.box.width() <= 0 || field.box.height() <= 0))
            return QStringLiteral("field '%1': align %2 needs the item's box (its width and height)")
                .arg(field.name, layout::alignName(field.align));
        if (!field.pattern.isEmpty()) {
            // Compiled with the same option as in fieldTextRule(), so the pattern checked is the
            // pattern used; the option lets \w and \d match beyond ASCII.
            const QRegularExpression pattern(field.pattern, QRegularExpression::UseUnicodePropertiesOption);
            if (!pattern.isValid())
                return QStringLiteral("invalid pattern of field '%1': %2 at offset %3")
                    .arg(field.name, pattern.errorString())
                    .arg(pattern.patternErrorOffset());
        }
    }
    return QString();
}

QDate findDate(const QString &text, DateOrder order)
{
    // One expression, so that the date written first wins whatever its form.
    static const QRegularExpression dates(
        QStringLiteral("(?<![0-9])(?:(?<iy>[0-9]{4})-(?<im>[0-9]{1,2})-(?<id>[0-9]{1,2})"
                       "|(?<dd>[0-9]{1,2})\\.(?<dm>[0-9]{1,2})\\.(?<dy>[0-9]{4})"
                       "|(?<sa>[0-9]{1,2})/(?<sb>[0-9]{1,2})/(?<sy>[0-9]{4})"
                       "|(?<nd>[0-9]{1,2})\\.? *(?<nm>[A-Za-z]{3,9})\\.? *(?<ny>[0-9]{4}))(?![0-9])"));
    // The digit guards at both ends keep a date from being cut out of a longer number:
    // "07.03.20261" gives no match.
    QRegularExpressionMatchIterator matches = dates.globalMatch(text);
    // An impossible date does not end the search: in "31.02.2026, 07.03.2026" the first match is
    // dropped and 7 March is returned.
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        int year = 0;
        int month = 0;
        int day = 0;
        // Each form has its own group names, so the year group that took part tells which form
        // matched.
        if (match.hasCaptured(QStringLiteral("iy"))) {
            year = match.captured(QStringLiteral("iy")).toInt();
            month = match.captured(QStringLiteral("im")).toInt();
            day = match.captured(QStringLiteral("id")).toInt();
        } else if (match.hasCaptured(QStringLiteral("dy"))) {
            year = match.captured(QStringLiteral("dy")).toInt();
            month = match.captured(QStringLiteral("dm")).toInt();
            day = match.captured(QStringLiteral("dd")).toInt();
        } else if (match.hasCaptured(QStringLiteral("sy"))) {
            year = match.captured(QStringLiteral("sy")).toInt();
            const int a = match.captured(QStringLiteral("sa")).toInt();
            const int b = match.captured(QStringLiteral("sb")).toInt();
            // The order is never guessed from the numbers: 25/12/2026 is 25 December with
            // DayFirst, but month 25 with MonthFirst, and is passed over.
            day = order == DateOrder::DayFirst ? a : b;
            month = order == DateOrder::DayFirst ? b : a;
        } else {
            year = match.captured(QStringLiteral("ny")).toInt();
            // The expression takes any word of 3 to 9 letters, so "12 pages 2026" gets this far
            // and is dropped for its month 0.
            month = monthOfName(match.captured(QStringLiteral("nm")));
            day = match.captured(QStringLiteral("nd")).toInt();
        }
        const QDate date(year, month, day);
        if (month > 0 && date.isValid())
            return date;
    }
    return QDate();
}

bool isDateFormat(const QString &format)
{
    // The whole format must split into these tokens: "yyy" does not, as no token is a single y.
    // Quotes and other letters, which QDate could interpret, are kept out.
    static const QRegularExpression tokens(QStringLiteral("^(?:yyyy|yy|MMMM|MMM|MM|M|dd|d|[-._ ])+$"));
    static const QRegularExpression letter(QStringLiteral("[yMd]"));
    // Separators alone, such as "-._", would give the same text for every date.
    return tokens.match(format).hasMatch() && format.contains(letter);
}

// An invalid date gives an empty string.
QString formatDate(const QDate &date, const QString &format)
{
    // QDate's own formatting names months in English, whatever the user's locale.
    return date.toString(format);
}

QString fieldPageName(FieldPage page)
{
    return page == FieldPage::Any ? QStringLiteral("any") : QStringLiteral("first");
}

// Names are compared with case, so "Any" is refused. On false `page` is left untouched and the
// caller's value stays.
bool parseFieldPage(const QString &name, FieldPage *page)
{
    if (name != QLatin1String("first") && name != QLatin1String("any"))
        return false;
    *page = name == QLatin1String("any") ? FieldPage::Any : FieldPage::First;
    return true;
}

QString dateOrderName(DateOrder order)
{
    return order == DateOrder::MonthFirst ? QStringLiteral("mdy") : QStringLiteral("dmy");
}

// As with parseFieldPage(), an unknown name leaves `order` as it was.
bool parseDateOrder(const QString &name, DateOrder *order)
{
    if (name != QLatin1String("dmy") && name != QLatin1String("mdy"))
        return false;
    *order = name == QLatin1String("mdy") ? DateOrder::MonthFirst : DateOrder::DayFirst;
    return true;
}

// The field's page and date order are not part of the matching and must be handled by the caller.
layout::TextRule fieldTextRule(const RuleField &field)
{
    layout::TextRule rule;
    rule.position = field.position;
    rule.box = field.box;
    rule.match = field.match;
    rule.align = field.align;
    rule.within = field.within;
    rule.tolerance = field.tolerance;
    // An invalid pattern is not reported here; fieldsProblem() does that.
    rule.pattern = QRegularExpression(field.pattern, QRegularExpression::UseUnicodePropertiesOption);
    return rule;
}

bool isPlainField(const RuleField &field)
{
    return field.match == layout::MatchMode::Exact && field.pattern.isEmpty();
}

QString fieldText(const QList<Subtext> &items, const RuleField &field)
{
    // The marker for no text becomes a null string here, so that it cannot end up in a name as if
    // it were read from the page.
    const QString text = layout::pageText(items, fieldTextRule(field)).text;
    return text == noTextMarker ? QString() : text;
}

void setFieldValues(NameFields &nameFields, const QList<RuleField> &fields, const QMap<QString, QString> &texts)
{
    for (const RuleField &field : fields) {
        const QString text = texts.value(field.name);
        // A name missing from `texts` yields a null string; it is stored as an empty, non-null
        // one, so each field has an entry.
        nameFields.fieldTexts.insert(field.name, text.isNull() ? QString(QLatin1String("")) : text);
        nameFields.dateOrders.insert(field.name, field.dateOrder);
    }
}

#pragma once

#include "layout/match.h"

#include <QDate>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

// A rule's named fields: more text read from each document beside the key, for names and folders
// ("{customer}/{date:yyyy-MM}/{text}"). Pure functions on values.

struct NameFields;

/// The highest tolerance a rule or a field may have (the lowest is 0).
inline constexpr int maxTolerance = 200;

/// How a date written with slashes is read: 03/04/2026 is 3 April (DayFirst) or 4 March (MonthFirst).
enum class DateOrder { DayFirst, MonthFirst };

/// Which pages of a document a field is read on.
enum class FieldPage {
    /// The document's first page only.
    First,
    /// Its pages in order, up to the first on which the field has text.
    Any,
};

/// One named field of a rule: where its text is, found as the key's is (match mode, tolerance,
/// pattern), which pages it is read on, and how a date in it is read.
struct RuleField
{
    QString name;
    QPoint position;
    QSize box = QSize(0, 0);
    layout::MatchMode match = layout::MatchMode::Exact;
    layout::Align align = layout::Align::Left;
    /// For anywhere matching, the region searched; empty for the whole page.
    QRect within;
    int tolerance = 6;
    QString pattern;
    FieldPage page = FieldPage::First;
    DateOrder dateOrder = DateOrder::DayFirst;
};

/// Whether `name` can name a field: an identifier (a letter or "_", then letters, digits and "_",
/// ASCII, at most 64) that is no placeholder of the name template ("n", "text", "base", ...).
bool isFieldName(const QString &name);

/// Why a rule's fields cannot be used ("two fields are named 'date'", "'2x' is no field name: ...",
/// an invalid pattern), or an empty string.
QString fieldsProblem(const QList<RuleField> &fields);

/// The first date written in `text`: ISO "2026-03-07", "07.03.2026", "7 March 2026" or "7 Mar 2026"
/// (English month names, any case), and "07/03/2026" read by `order`. An invalid date (31.02.2026)
/// is none. A null QDate when there is none.
QDate findDate(const QString &text, DateOrder order);

/// Whether `format` is a date format of a template: only yyyy, yy, MMMM (March), MMM (Mar), MM, M, dd
/// and d, and the separators "-", ".", "_" and blank; at least one of the first. "yyyy-MM" is one,
/// "yyyy/MM" and "hh:mm" are none.
bool isDateFormat(const QString &format);

/// `date` in `format` (isDateFormat), month names in English: 2026-03-07 in "yyyy-MM" gives "2026-03".
QString formatDate(const QDate &date, const QString &format);

/// The names "first" and "any" of FieldPage, and "dmy" and "mdy" of DateOrder, as rules keep them.
QString fieldPageName(FieldPage page);
bool parseFieldPage(const QString &name, FieldPage *page);
QString dateOrderName(DateOrder order);
bool parseDateOrder(const QString &name, DateOrder *order);

/// How the layout matching finds the field: the one matching of the key (layout::pageText()).
layout::TextRule fieldTextRule(const RuleField &field);

/// Whether the field is found by its exact position alone, so that layout::textAtInLayout() can read
/// it from the page's bytes as the split reads a plain key.
bool isPlainField(const RuleField &field);

/// The field's text among a page's items: what layout::pageText() gives, or a null string when it
/// finds none.
QString fieldText(const QList<Subtext> &items, const RuleField &field);

/// Puts each field's text (`texts` by name, a null or missing one as empty) and its date order into
/// `nameFields`.
void setFieldValues(NameFields &nameFields, const QList<RuleField> &fields, const QMap<QString, QString> &texts);

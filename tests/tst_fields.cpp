/*
 * Checks the date search, the date formats and the field name rules against tables of sample
 * texts, without creating an application object. Qt Test runs each slot ending in _data first and
 * then the slot of the same name once per row, which fetches its columns by name and type, so both
 * must agree. Failure is expected in the form of an empty value: an invalid QDate, an empty
 * formatted text or, the other way round, an empty problem for names that are accepted.
 */
#include "engine/fields.h"

#include <QTest>

class TstFields : public QObject
{
    Q_OBJECT

private slots:
    void dates_data();
    void dates();
    void dateFormats_data();
    void dateFormats();
    void fieldNames_data();
    void fieldNames();
};

void TstFields::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("monthFirst");
    QTest::addColumn<QDate>("date");
    QTest::newRow("ISO") << "2026-03-07" << false << QDate(2026, 3, 7);
    QTest::newRow("ISO inside a label") << "Date: 2026-3-7." << false << QDate(2026, 3, 7);
    QTest::newRow("dotted") << "07.03.2026" << false << QDate(2026, 3, 7);
    QTest::newRow("day first with slashes") << "07/03/2026" << false << QDate(2026, 3, 7);
    // The same text as the row before with only the flag changed: 07/03/2026 becomes 3 July
    // instead of 7 March.
    QTest::newRow("month first with slashes") << "07/03/2026" << true << QDate(2026, 7, 3);
    QTest::newRow("a month name") << "Invoice of 7 March 2026" << false << QDate(2026, 3, 7);
    QTest::newRow("a short month name, any case") << "7 mar 2026" << false << QDate(2026, 3, 7);
    QTest::newRow("a day with a dot before the month") << "7. Sept. 2026" << false << QDate(2026, 9, 7);
    // Position decides, not notation: the dotted date comes first, so the ISO date after it is not
    // preferred.
    QTest::newRow("the first date written wins") << "due 01.04.2026, of 2026-03-07" << false << QDate(2026, 4, 1);
    // February has no day 31, so the search must go on behind the failed match and reach 1 March.
    QTest::newRow("an invalid date is passed over") << "31.02.2026 or 2026-03-01" << false << QDate(2026, 3, 1);
    QTest::newRow("a month that is no month") << "7 Marsh 2026" << false << QDate();
    // Read month first, 13 would be the month. The other order would give 13 July, but the search
    // must not fall back to it.
    QTest::newRow("month 13 in the order given") << "13/07/2026" << true << QDate();
    // 07.03.2026 is contained here, yet digits touch it on both sides, so it is part of longer
    // numbers and gives no date.
    QTest::newRow("digits run on") << "12007.03.20261" << false << QDate();
    QTest::newRow("no date") << "INV-0042" << false << QDate();
}

void TstFields::dates()
{
    QFETCH(QString, text);
    QFETCH(bool, monthFirst);
    QFETCH(QDate, date);
    QCOMPARE(findDate(text, monthFirst ? DateOrder::MonthFirst : DateOrder::DayFirst), date);
}

void TstFields::dateFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("formatted"); // of 2026-03-07; empty for no format
    QTest::newRow("year and month") << "yyyy-MM"
                                    << "2026-03";
    // Sets the short and padded forms side by side: M gives 3 and MM gives 03 in the row above, d
    // gives 7 and dd gives 07.
    QTest::newRow("every token") << "yy.M.d dd MMM_MMMM"
                                 << "26.3.7 07 Mar_March";
    QTest::newRow("the year alone") << "yyyy"
                                    << "2026";
    QTest::newRow("a time") << "hh:mm"
                            << "";
    QTest::newRow("a slash") << "yyyy/MM"
                             << "";
    QTest::newRow("a quote") << "yyyy'x'"
                             << "";
    QTest::newRow("three y") << "yyy"
                             << "";
    // Allowed separators are not enough; without a single date token the text is refused.
    QTest::newRow("separators only") << "- ."
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstFields::dateFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, formatted);
    // One column serves two checks: a format must be accepted exactly when a text is expected, and
    // only accepted formats go on to formatDate.
    QCOMPARE(isDateFormat(format), !formatted.isEmpty());
    if (!formatted.isEmpty())
        QCOMPARE(formatDate(QDate(2026, 3, 7), format), formatted);
}

void TstFields::fieldNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("problem");
    QTest::newRow("identifiers") << QStringList { "customer", "_x", "date2" } << "";
    QTest::newRow("a digit first") << QStringList { "2nd" }
                                   << "'2nd' is no field name: use letters, digits and _, starting with a letter";
    QTest::newRow("a blank") << QStringList { "due date" }
                             << "'due date' is no field name: use letters, digits and _, starting with a letter";
    QTest::newRow("not ASCII") << QStringList {
        QStringLiteral("stra\u00dfe")
    } << QStringLiteral("'stra\u00dfe' is no field name: use letters, digits and _, starting with a letter");
    QTest::newRow("empty") << QStringList { "" }
                           << "'' is no field name: use letters, digits and _, starting with a letter";
    QTest::newRow("a placeholder of the name")
        << QStringList { "text" } << "'text' cannot name a field: it is a placeholder of the name";
    // The two equal names are not neighbours, so comparing each field with the next one would miss
    // them.
    QTest::newRow("two fields of one name")
        << QStringList { "date", "customer", "date" } << "two fields are named 'date'";
}

void TstFields::fieldNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, problem);
    QList<RuleField> fields;
    for (const QString &name : names) {
        // Only the name is set; the other members keep their defaults, so a reported problem comes
        // from the names.
        RuleField field;
        field.name = name;
        fields.append(field);
    }
    QCOMPARE(fieldsProblem(fields), problem);
}

QTEST_APPLESS_MAIN(TstFields)
#include "tst_fields.moc"

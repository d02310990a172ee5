/*
 * Turns split manifests into a flat list of outputs and prints it as CSV or JSON. printIndex reads
 * the manifests in turn and lets indexRows add to one row list and one list of field names; only
 * then does a writer run, since the header and the width of each row depend on the complete name
 * list. columns gives both writers the same column order, and indexCsv must fill its cells in that
 * order.
 */
#include "cli/index.h"

#include "cli/output.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cstdio>

namespace cli {

namespace {

// Quotes are doubled only on the quoted path, which is enough because a quote in the value forces
// quoting. The value a,b becomes "a,b", and an empty value becomes zero bytes. The isEmpty test
// also keeps front() and back() off an empty string, where they are undefined.
QByteArray csvField(const QString &value)
{
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quoted)
        return value.toUtf8();
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + doubled.toUtf8() + '"';
}

QByteArray csvRow(const QStringList &fields)
{
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csvField(fields.at(i));
    }
    return row + "\r\n";
}

QStringList columns(const QStringList &fieldNames)
{
    return QStringList { QStringLiteral("input"), QStringLiteral("range"), QStringLiteral("pages"),
        QStringLiteral("text") }
    + fieldNames + QStringList { QStringLiteral("path") };
}

} // namespace

// Looks at the keys alone, not their values, so the manifest of a run without a rule, which holds
// "rule": null, still counts.
bool isManifest(const QJsonObject &object)
{
    return object.contains(QLatin1String("inputs")) && object.contains(QLatin1String("rule"));
}

QList<IndexRow> indexRows(const QJsonObject &manifest, QStringList &fieldNames)
{
    const bool dryRun = manifest.value(QLatin1String("dryRun")).toBool();
    QList<IndexRow> rows;
    const QJsonArray inputs = manifest.value(QLatin1String("inputs")).toArray();
    for (const QJsonValue &inputValue : inputs) {
        const QJsonObject input = inputValue.toObject();
        const QJsonArray outputs = input.value(QLatin1String("outputs")).toArray();
        for (const QJsonValue &outputValue : outputs) {
            const QJsonObject output = outputValue.toObject();
            // Missing or mistyped values fall back to Qt's defaults (empty, 0, false) rather than
            // failing, so an output without "written" is skipped unless the run was dry.
            if (!dryRun && !output.value(QLatin1String("written")).toBool())
                continue;
            IndexRow row;
            row.input = input.value(QLatin1String("path")).toString();
            row.range = output.value(QLatin1String("range")).toString();
            row.pages = output.value(QLatin1String("pages")).toInt();
            row.text = output.value(QLatin1String("text")).toString();
            row.path = output.value(QLatin1String("path")).toString();
            const QJsonObject fields = output.value(QLatin1String("fields")).toObject();
            // QJsonObject iterates its keys in sorted order, so an output with b and a yields a,
            // b; a later one that brings aa gives a, b, aa, since names already listed keep their
            // place. A null value is stored as an empty string.
            for (auto field = fields.begin(); field != fields.end(); ++field) {
                if (!fieldNames.contains(field.key()))
                    fieldNames.append(field.key());
                row.fields.insert(field.key(), field.value().toString());
            }
            rows.append(row);
        }
    }
    return rows;
}

QByteArray indexCsv(const QStringList &fieldNames, const QList<IndexRow> &rows)
{
    QByteArray csv = csvRow(columns(fieldNames));
    for (const IndexRow &row : rows) {
        QStringList fields { row.input, row.range, QString::number(row.pages), row.text };
        // A row that lacks a name gets an empty cell, so path stays in the last column of every
        // row.
        for (const QString &name : fieldNames)
            fields.append(row.fields.value(name));
        fields.append(row.path);
        csv += csvRow(fields);
    }
    return csv;
}

QByteArray indexJson(const QStringList &fieldNames, const QList<IndexRow> &rows)
{
    QJsonArray outputs;
    for (const IndexRow &row : rows) {
        QJsonObject fields;
        // A field the output lacks is written as "", unlike an empty text, which becomes null.
        for (const QString &name : fieldNames)
            fields.insert(name, row.fields.value(name));
        outputs.append(QJsonObject { { QStringLiteral("input"), row.input }, { QStringLiteral("range"), row.range },
            { QStringLiteral("pages"), row.pages },
            { QStringLiteral("text"), row.text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(row.text) },
            { QStringLiteral("fields"), fields }, { QStringLiteral("path"), row.path } });
    }
    const QJsonObject root { { QStringLiteral("columns"), QJsonArray::fromStringList(columns(fieldNames)) },
        { QStringLiteral("outputs"), outputs } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

int printIndex(const QStringList &files, bool json)
{
    QStringList fieldNames;
    QList<IndexRow> rows;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read manifest '%1': %2").arg(path, file.errorString()));
            return 2;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // A document that is not an object gives an empty object here, which isManifest rejects;
        // only a parse error has a byte offset to report.
        if (error.error != QJsonParseError::NoError || !isManifest(document.object())) {
            complain(QStringLiteral("'%1' is not a scindex manifest%2")
                         .arg(path,
                             error.error != QJsonParseError::NoError
                                 ? QStringLiteral(": %1 at byte %2").arg(error.errorString()).arg(error.offset)
                                 : QString()));
            return 2;
        }
        rows += indexRows(document.object(), fieldNames);
    }
    const QByteArray text = json ? indexJson(fieldNames, rows) : indexCsv(fieldNames, rows);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace cli

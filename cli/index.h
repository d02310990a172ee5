#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The index of a run's outputs, for spreadsheets and for import into other systems: one row per
// output with its input, range, pages, text, each field and path. One writer for `--index` and for
// `scindex index`, which merges the manifests of several runs.
namespace cli {

struct IndexRow
{
    QString input;
    /// Pages as docsmith takes them: "1-2", or "1-2 5".
    QString range;
    int pages = 0;
    /// The text the output is named after; empty for none.
    QString text;
    /// The rule's named fields, by name; a field not found is empty.
    QMap<QString, QString> fields;
    QString path;
};

/// True when `object` is a manifest written by scindex: a JSON object whose top level holds the
/// keys "inputs" and "rule".
bool isManifest(const QJsonObject &object);

/// The rows of a manifest: one per output that was written, or, for a dry run, per output that was
/// planned; in the manifest's order. `fieldNames` gains the names of the fields the outputs carry,
/// in their first order. Outputs that were not written are not listed.
QList<IndexRow> indexRows(const QJsonObject &manifest, QStringList &fieldNames);

/// The rows as CSV (RFC 4180): a header row "input,range,pages,text", the field names, "path", then
/// one row per output; CRLF line ends, UTF-8, and a field quoted when it holds a comma, a quote, a
/// line break or a leading or trailing blank. `a"b` is written `"a""b"`.
QByteArray indexCsv(const QStringList &fieldNames, const QList<IndexRow> &rows);

/// The rows as JSON: {"columns": [...], "outputs": [{"input": ..., "range": ..., "pages": N,
/// "text": ..., "fields": {...}, "path": ...}]}, a text that is empty written as null.
QByteArray indexJson(const QStringList &fieldNames, const QList<IndexRow> &rows);

/// `scindex index`: the rows of every manifest in `files`, in their order, as CSV (or JSON) on standard
/// output. Returns 0, or 2 naming the first file that cannot be read or is no manifest, printing nothing.
int printIndex(const QStringList &files, bool json);

} // namespace cli

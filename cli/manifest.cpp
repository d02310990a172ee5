#include "cli/manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// The no-text marker is a blank in the engine; a script should not have to know that.
QJsonValue textValue(const QString &text)
{
    return text == noTextMarker ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue reasonValue(const QString &reason)
{
    return reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(reason);
}

int methodNumber(SplitMethod method)
{
    return int(method) + 1;
}

} // namespace

QByteArray manifestJson(const SplitRequest &request, const QList<FileOutcome> &outcomes)
{
    QJsonArray inputs;
    for (const FileOutcome &outcome : outcomes) {
        QJsonArray texts;
        for (const QString &text : outcome.pageTexts)
            texts.append(textValue(text));
        QJsonArray items;
        for (const QString &item : outcome.pageItems)
            items.append(textValue(item));
        QJsonArray outputs;
        for (const OutputOutcome &output : outcome.outputs) {
            QJsonObject fields;
            for (auto field = output.fields.begin(); field != output.fields.end(); ++field)
                fields.insert(field.key(), field->isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(*field));
            outputs.append(QJsonObject { { QStringLiteral("range"), output.range },
                { QStringLiteral("pages"), output.pages }, { QStringLiteral("text"), textValue(output.text) },
                { QStringLiteral("fields"), fields }, { QStringLiteral("path"), output.path },
                { QStringLiteral("relativePath"), output.relativePath }, { QStringLiteral("written"), output.written },
                { QStringLiteral("reason"), reasonValue(output.reason) } });
        }
        inputs.append(QJsonObject { { QStringLiteral("path"), outcome.path },
            { QStringLiteral("pages"),
                outcome.pageCount >= 0 ? QJsonValue(outcome.pageCount) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("ok"), outcome.ok }, { QStringLiteral("reason"), reasonValue(outcome.reason) },
            { QStringLiteral("pageTexts"), texts }, { QStringLiteral("pageItems"), items },
            { QStringLiteral("outputs"), outputs } });
    }
    QJsonArray ruleFields;
    for (const RuleField &field : request.rule.fields) {
        ruleFields.append(QJsonObject { { QStringLiteral("name"), field.name },
            { QStringLiteral("left"), field.position.x() }, { QStringLiteral("top"), field.position.y() },
            { QStringLiteral("width"), field.box.width() }, { QStringLiteral("height"), field.box.height() },
            { QStringLiteral("match"), field.area ? QStringLiteral("area") : QStringLiteral("exact") },
            { QStringLiteral("tolerance"), field.tolerance },
            { QStringLiteral("pattern"), field.pattern.isEmpty() ? QJsonValue(QJsonValue::Null) : field.pattern },
            { QStringLiteral("page"), fieldPageName(field.page) },
            { QStringLiteral("dateOrder"), dateOrderName(field.dateOrder) } });
    }
    const QJsonObject rule { { QStringLiteral("name"),
                                 request.rule.name.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.name },
        { QStringLiteral("left"), request.rule.position.x() }, { QStringLiteral("top"), request.rule.position.y() },
        { QStringLiteral("width"), request.rule.box.width() }, { QStringLiteral("height"), request.rule.box.height() },
        { QStringLiteral("match"), request.rule.area ? QStringLiteral("area") : QStringLiteral("exact") },
        { QStringLiteral("tolerance"), request.rule.tolerance },
        { QStringLiteral("pattern"),
            request.rule.pattern.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.pattern },
        { QStringLiteral("nameTemplate"),
            request.rule.nameTemplate.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.nameTemplate },
        { QStringLiteral("safeNames"), request.rule.safeNames }, { QStringLiteral("ocr"), request.rule.ocr },
        { QStringLiteral("ocrLanguages"), request.rule.ocrLanguages }, { QStringLiteral("fields"), ruleFields } };
    const QJsonObject root { { QStringLiteral("manifest"), 1 }, { QStringLiteral("dryRun"), request.dryRun },
        { QStringLiteral("rule"), rule }, { QStringLiteral("method"), methodNumber(request.method) },
        { QStringLiteral("outputFolder"), request.outputFolder },
        { QStringLiteral("folderTemplate"),
            request.folderTemplate.isEmpty() ? QStringLiteral("{base}") : request.folderTemplate },
        { QStringLiteral("inputs"), inputs } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace cli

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
            outputs.append(QJsonObject { { QStringLiteral("range"), output.range },
                { QStringLiteral("pages"), output.pages }, { QStringLiteral("text"), textValue(output.text) },
                { QStringLiteral("path"), output.path }, { QStringLiteral("written"), output.written },
                { QStringLiteral("reason"), reasonValue(output.reason) } });
        }
        inputs.append(QJsonObject { { QStringLiteral("path"), outcome.path },
            { QStringLiteral("pages"),
                outcome.pageCount >= 0 ? QJsonValue(outcome.pageCount) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("ok"), outcome.ok }, { QStringLiteral("reason"), reasonValue(outcome.reason) },
            { QStringLiteral("pageTexts"), texts }, { QStringLiteral("pageItems"), items },
            { QStringLiteral("outputs"), outputs } });
    }
    const QJsonObject rule { { QStringLiteral("name"),
                                 request.rule.name.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.name },
        { QStringLiteral("left"), request.rule.position.x() }, { QStringLiteral("top"), request.rule.position.y() },
        { QStringLiteral("width"), request.rule.box.width() }, { QStringLiteral("height"), request.rule.box.height() },
        { QStringLiteral("match"), layout::matchModeName(request.rule.match) },
        { QStringLiteral("align"), layout::alignName(request.rule.align) },
        { QStringLiteral("within"),
            request.rule.within.isEmpty() ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue(layout::regionText(request.rule.within)) },
        { QStringLiteral("tolerance"), request.rule.tolerance },
        { QStringLiteral("pattern"),
            request.rule.pattern.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.pattern },
        { QStringLiteral("nameTemplate"),
            request.rule.nameTemplate.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.nameTemplate },
        { QStringLiteral("safeNames"), request.rule.safeNames }, { QStringLiteral("ocr"), request.rule.ocr },
        { QStringLiteral("ocrLanguages"), request.rule.ocrLanguages } };
    const QJsonObject root { { QStringLiteral("manifest"), 1 }, { QStringLiteral("dryRun"), request.dryRun },
        { QStringLiteral("rule"), rule }, { QStringLiteral("method"), methodNumber(request.method) },
        { QStringLiteral("outputFolder"), request.outputFolder }, { QStringLiteral("inputs"), inputs } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace cli

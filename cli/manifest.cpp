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
        QJsonArray separatorPages;
        for (int page : outcome.separatorPages)
            separatorPages.append(page);
        QJsonArray outputs;
        for (const OutputOutcome &output : outcome.outputs) {
            outputs.append(QJsonObject { { QStringLiteral("range"), output.range },
                { QStringLiteral("pages"), output.pages }, { QStringLiteral("text"), textValue(output.text) },
                { QStringLiteral("trigger"), triggerName(output.trigger) }, { QStringLiteral("path"), output.path },
                { QStringLiteral("written"), output.written },
                { QStringLiteral("reason"), reasonValue(output.reason) } });
        }
        inputs.append(QJsonObject { { QStringLiteral("path"), outcome.path },
            { QStringLiteral("pages"),
                outcome.pageCount >= 0 ? QJsonValue(outcome.pageCount) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("ok"), outcome.ok }, { QStringLiteral("reason"), reasonValue(outcome.reason) },
            { QStringLiteral("pageTexts"), texts }, { QStringLiteral("pageItems"), items },
            { QStringLiteral("separatorPages"), separatorPages }, { QStringLiteral("outputs"), outputs } });
    }
    const QJsonObject rule {
        { QStringLiteral("name"), request.rule.name.isEmpty() ? QJsonValue(QJsonValue::Null) : request.rule.name },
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
        { QStringLiteral("ocrLanguages"), request.rule.ocrLanguages }, { QStringLiteral("source"), request.rule.source }
    };
    QJsonObject root { { QStringLiteral("manifest"), 1 }, { QStringLiteral("dryRun"), request.dryRun },
        { QStringLiteral("rule"), request.hasRule ? QJsonValue(rule) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("method"), methodNumber(request.method) },
        { QStringLiteral("outputFolder"), request.outputFolder }, { QStringLiteral("inputs"), inputs } };
    const DocumentBreaks &breaks = request.breaks;
    switch (request.method) {
    case SplitMethod::Separators: {
        static const char *const kinds[] = { "blank", "barcode", "text" };
        root.insert(QStringLiteral("separators"),
            QJsonObject { { QStringLiteral("kind"), QLatin1String(kinds[int(breaks.separators)]) },
                { QStringLiteral("pattern"),
                    breaks.separatorPattern.isEmpty() ? QJsonValue(QJsonValue::Null) : breaks.separatorPattern },
                { QStringLiteral("keep"), breaks.keepSeparators },
                { QStringLiteral("blankThreshold"),
                    breaks.blankThreshold >= 0 ? QJsonValue(breaks.blankThreshold) : QJsonValue(QJsonValue::Null) } });
        break;
    }
    case SplitMethod::Bookmarks:
        root.insert(QStringLiteral("bookmarkLevel"), breaks.bookmarkLevel);
        break;
    case SplitMethod::Every:
        root.insert(QStringLiteral("every"), breaks.every);
        break;
    default:
        break;
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace cli

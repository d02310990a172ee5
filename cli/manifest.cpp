/*
 * Decides whether a manifest may be written to a path, builds its JSON and writes it.
 * manifestPathProblem belongs before the split, while the path can still be refused at no cost;
 * manifestJson needs the outcomes, and writeManifestTo comes last and does not repeat the path
 * checks. The top-level keys "inputs" and "rule" tie the parts together: manifestJson writes both
 * on every run, and manifestPathProblem accepts an existing regular file for replacement only when
 * it finds both.
 */
#include "cli/manifest.h"

#include "engine/fileidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Follows the enumerator values, so the method with value 0 is written as 1; reordering
// SplitMethod would change the numbers in new manifests.
int methodNumber(SplitMethod method)
{
    return int(method) + 1;
}

// Larger than any manifest of a real run; a bigger file is not one to replace unread.
constexpr qint64 maxManifestBytes = qint64(1) << 30;

// Compares text only, so both paths must be clean and in the same form. The added slash keeps
// siblings apart: /out/ab starts with /out/a but not with /out/a/, so it counts as outside.
bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString manifestPathProblem(const QString &path, const SplitRequest &request)
{
    if (path == QLatin1String("-"))
        return QString();
    const QFileInfo info(path);
    // cleanPath resolves . and .. without touching the disk, so a manifest that does not exist yet
    // can be compared too; links need the separate checks below.
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // The folder the manifest would sit in, with its links resolved where it exists.
    const QString parent = QFileInfo(QFileInfo(absolute).absolutePath()).canonicalFilePath();
    const FileIdentity target = identityOf(absolute);
    for (const SplitInput &input : request.inputs) {
        const QString inputPath = QDir::cleanPath(QFileInfo(input.path).absoluteFilePath());
        const FileIdentity identity = identityOf(inputPath);
        // Device and inode match for one file reached by two names, such as a hard link, where the
        // path texts differ. The numbers count only when both files exist.
        if (inputPath == absolute
            || (target.exists && identity.exists && target.device == identity.device && target.inode == identity.inode))
            return QStringLiteral("it is an input of the run, %1").arg(inputPath);
        const QString subfolder = request.outputFolder + QLatin1Char('/') + outputBaseName(inputPath);
        const QString canonicalSubfolder = QFileInfo(subfolder).canonicalFilePath();
        // Two tests, because the subfolder may not exist yet: the textual one works without it,
        // and the canonical one catches a folder reached through a link. canonicalFilePath is
        // empty for a missing path, so empty results are kept out of the comparison. The parent
        // stands in for the manifest, which may itself be missing.
        if (isInside(absolute, subfolder)
            || (!canonicalSubfolder.isEmpty() && !parent.isEmpty() && isInside(parent, canonicalSubfolder)))
            return QStringLiteral("it is in the output subfolder %1, where the outputs go").arg(subfolder);
    }
    if (!info.exists())
        return QString();
    // Folders are refused ahead of the next test, which accepts whatever is not a regular file.
    if (info.isDir())
        return QStringLiteral("it is a folder");
    // Streams are written to, never replaced.
    if (!target.regular)
        return QString();
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it exists and cannot be read to see whether it is a manifest: %1")
            .arg(file.errorString());
    // A file over the limit is not loaded; it gets an empty document and is refused below just
    // like a file that is not JSON.
    const QJsonDocument document
        = file.size() <= maxManifestBytes ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    const QJsonObject root = document.object();
    if (!document.isObject() || !root.contains(QStringLiteral("inputs")) || !root.contains(QStringLiteral("rule")))
        return QStringLiteral("it exists and is not a manifest written by scindex");
    return QString();
}

QString writeManifestTo(const QString &path, const QByteArray &json)
{
    if (path == QLatin1String("-")) {
        // C does not require stdio to set errno on failure, so it is cleared first: a stale value
        // is not reported, and EIO stands in when it is still 0. The flush counts as part of the
        // write, since buffered data may fail only there.
        errno = 0;
        const bool written = std::fwrite(json.constData(), 1, size_t(json.size()), stdout) == size_t(json.size())
            && std::fflush(stdout) == 0;
        return written ? QString() : QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    }
    const QFileInfo info(path);
    // QSaveFile works by renaming a temporary file over the path, which does not suit a FIFO or a
    // terminal, so these are opened directly. QFile buffers, so a full device may show up only at
    // flush().
    if (info.exists() && !info.isFile()) {
        QFile stream(path);
        if (!stream.open(QIODevice::WriteOnly) || stream.write(json) != json.size() || !stream.flush())
            return stream.errorString();
        return QString();
    }
    // Written whole or not at all, so a script never reads half a manifest.
    QSaveFile file(path);
    // Until commit() renames it into place, the data sits in a temporary file; returning early
    // discards that file and leaves an earlier manifest as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        return file.errorString();
    return QString();
}

QByteArray manifestJson(const SplitRequest &request, const QList<FileOutcome> &outcomes)
{
    QJsonArray inputs;
    for (const FileOutcome &outcome : outcomes) {
        // A null keeps its place in the array, so entries still line up with pages: texts on the
        // first and third of three pages give ["A", null, "B"].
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
            QJsonObject fields;
            // A null string becomes null and an empty one "", a difference that indexRows drops,
            // as it reads both as an empty string.
            for (auto field = output.fields.begin(); field != output.fields.end(); ++field)
                fields.insert(field.key(), field->isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(*field));
            outputs.append(QJsonObject { { QStringLiteral("range"), output.range },
                { QStringLiteral("pages"), output.pages }, { QStringLiteral("text"), textValue(output.text) },
                { QStringLiteral("fields"), fields }, { QStringLiteral("trigger"), triggerName(output.trigger) },
                { QStringLiteral("path"), output.path }, { QStringLiteral("relativePath"), output.relativePath },
                { QStringLiteral("written"), output.written },
                { QStringLiteral("reason"), reasonValue(output.reason) } });
        }
        // A negative pageCount is written as null, since 0 would read as a real count.
        inputs.append(QJsonObject { { QStringLiteral("path"), outcome.path },
            { QStringLiteral("pages"),
                outcome.pageCount >= 0 ? QJsonValue(outcome.pageCount) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("ok"), outcome.ok }, { QStringLiteral("reason"), reasonValue(outcome.reason) },
            { QStringLiteral("stopped"), outcome.stopped }, { QStringLiteral("pageTexts"), texts },
            { QStringLiteral("pageItems"), items }, { QStringLiteral("separatorPages"), separatorPages },
            { QStringLiteral("outputs"), outputs } });
    }
    QJsonArray ruleFields;
    for (const RuleField &field : request.rule.fields) {
        ruleFields.append(QJsonObject { { QStringLiteral("name"), field.name },
            { QStringLiteral("left"), field.position.x() }, { QStringLiteral("top"), field.position.y() },
            { QStringLiteral("width"), field.box.width() }, { QStringLiteral("height"), field.box.height() },
            { QStringLiteral("match"), layout::matchModeName(field.match) },
            { QStringLiteral("align"), layout::alignName(field.align) },
            { QStringLiteral("tolerance"), field.tolerance },
            { QStringLiteral("pattern"), field.pattern.isEmpty() ? QJsonValue(QJsonValue::Null) : field.pattern },
            { QStringLiteral("page"), fieldPageName(field.page) },
            { QStringLiteral("dateOrder"), dateOrderName(field.dateOrder) } });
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
        { QStringLiteral("ocrLanguages"), request.rule.ocrLanguages },
        { QStringLiteral("source"), request.rule.source }, { QStringLiteral("fields"), ruleFields } };
    // The "rule" key is present even when the request has no rule, because isManifest and
    // manifestPathProblem both look for it. An empty folderTemplate is spelled out as {base}, so a
    // reader need not know the default.
    QJsonObject root { { QStringLiteral("manifest"), 1 }, { QStringLiteral("dryRun"), request.dryRun },
        { QStringLiteral("rule"), request.hasRule ? QJsonValue(rule) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("method"), methodNumber(request.method) },
        { QStringLiteral("outputFolder"), request.outputFolder },
        { QStringLiteral("folderTemplate"),
            request.folderTemplate.isEmpty() ? QStringLiteral("{base}") : request.folderTemplate },
        { QStringLiteral("inputs"), inputs } };
    const DocumentBreaks &breaks = request.breaks;
    // Only the chosen method's settings are added, so "separators", "bookmarkLevel" and "every"
    // are absent, not null, for other methods.
    switch (request.method) {
    case SplitMethod::Separators: {
        // Indexed by the enumerator's value, so the order must match the enum of
        // breaks.separators, and a new kind needs a name here or the read goes past the array.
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

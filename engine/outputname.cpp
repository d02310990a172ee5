/*
 * Builds the path of each output PDF from the input's name and the output's number, text and page
 * range. Default names are fitted to the length limit by fittedName(). A name template is first
 * cut at "/" into parts, and each part is then filled in and cleaned by itself, so a slash inside
 * a value cannot add a folder. forEachPlaceholder() parses both for the check and for the filling
 * in; the filling in ignores its verdict, so a template belongs through nameTemplateProblem()
 * first. JobOutputPaths remembers what a job has handed out and moves on to the next copy number
 * on a clash.
 */
#include "engine/outputname.h"

#include "engine/fields.h"

#include <QFileInfo>
#include <QPair>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Swaps characters one for one, tabs and line breaks included. Format characters pass through
// here; windowsSafe() removes those.
QString fileNameSafe(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    }
    return text;
}

// The longest prefix of `text` that ends at a character (grapheme) boundary and takes at most `bytes`
// bytes of UTF-8, so that no letter loses its accent or half of a surrogate pair.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    // Callers pass what the limit leaves over, which is below zero when the other parts of the
    // name already fill it.
    if (bytes <= 0)
        return QString();
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
    // `end` moves on only once a whole character has fitted. With room for 3 bytes, "a" followed
    // by an "e" and a combining accent (1 + 3 bytes) is cut to "a", not to "ae".
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        used += QStringView(text).mid(end, next - end).toUtf8().size();
        if (used > bytes)
            break;
        end = next;
    }
    return text.left(end);
}

QString fittedName(const QString &number, const QString &text, const QString &baseName, const QString &tail)
{
    // Everything but the text and the base name is short and stays whole.
    const qsizetype fixedBytes = (number + QStringLiteral("  ") + tail).toUtf8().size();
    const qsizetype room = maxFileNameBytes - fixedBytes;
    const qsizetype baseBytes = baseName.toUtf8().size();
    // The text gives way first. With the number "12" and the tail " 3.pdf", the fixed part takes
    // 10 bytes and leaves 245, so a base name of 45 bytes allows the text 200.
    const QString fittedText = cutToBytes(text, room - baseBytes);
    // This shortens the base name only when it exceeds the room by itself; the text is already
    // empty then.
    const QString fittedBase = cutToBytes(baseName, room - fittedText.toUtf8().size());
    return number + QLatin1Char(' ') + fittedText + QLatin1Char(' ') + fittedBase + tail;
}

} // namespace

namespace {

// Placeholders of a name template, in the order they are looked for.
const QStringList placeholders = { QStringLiteral("n"), QStringLiteral("text"), QStringLiteral("base"),
    QStringLiteral("range"), QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("pages") };

// One "{...}" of a template: "{n:3}" has the name "n" and the width 3; "{date:yyyy-MM|none}" the name
// "date", the format "yyyy-MM" and the fallback "none".
struct Placeholder
{
    // Offsets in the template: `begin` is at the "{", `end` one past the "}".
    qsizetype begin = 0;
    qsizetype end = 0;
    QString name;
    int width = 0;
    QString format;
    QString fallback;
    // Tells "{text|}", which has an empty default, from "{text}", which has none.
    bool hasFallback = false;
};

// Why `inside` (what stands between the braces) is no placeholder of a template with the fields
// `fieldNames`, or an empty string; `found` gets its parts.
QString readPlaceholder(const QString &inside, const QStringList &fieldNames, Placeholder &found)
{
    // The default is split off at the first "|" before the ":" is looked for, so it may hold both
    // signs: "{date|a:b}" has the default "a:b" and no format.
    QString spec = inside;
    const qsizetype bar = inside.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        spec = inside.left(bar);
        found.fallback = inside.mid(bar + 1);
        found.hasFallback = true;
    }
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    found.name = colon >= 0 ? spec.left(colon) : spec;
    const bool isField = fieldNames.contains(found.name);
    if (!placeholders.contains(found.name) && !isField)
        return fieldNames.isEmpty() || found.name.isEmpty()
            ? QStringLiteral("unknown placeholder")
            : QStringLiteral("unknown placeholder (fields: %1)").arg(fieldNames.join(QStringLiteral(", ")));
    if (colon >= 0) {
        const QString format = spec.mid(colon + 1);
        if (found.name == QLatin1String("n")) {
            bool ok = false;
            found.width = format.toInt(&ok);
            // "{n:}" and "{n:x}" fail the conversion, "{n:0}" and "{n:10}" the range. A width of 0
            // is kept for a plain {n}, which is not padded.
            if (!ok || found.width < 1 || found.width > 9)
                return QStringLiteral("unknown placeholder");
        } else if (!isField) {
            return QStringLiteral("only {n} and fields take a format");
        } else if (!isDateFormat(format)) {
            return QStringLiteral("not a date format: use yyyy, yy, MMMM, MMM, MM, M, dd, d and - . _ or blanks");
        } else {
            found.format = format;
        }
    }
    if (found.hasFallback && found.name != QLatin1String("text") && !isField)
        return QStringLiteral("only {text} and fields take a default");
    return QString();
}

// Calls `found` for every placeholder of `text`; returns false at the first "{...}" that is none,
// with `bad` set to it and `why` to the reason.
bool forEachPlaceholder(const QString &text, const QStringList &fieldNames,
    const std::function<void(const Placeholder &)> &found, QString *bad, QString *why = nullptr)
{
    qsizetype i = 0;
    while ((i = text.indexOf(QLatin1Char('{'), i)) >= 0) {
        // The first "}" closes, whatever stands before it: "{a{n}" is read as the one name "a{n",
        // and a default cannot contain a "}". A "}" without a "{" is ordinary text.
        const qsizetype close = text.indexOf(QLatin1Char('}'), i);
        if (close < 0) {
            if (bad)
                *bad = text.mid(i);
            if (why)
                *why = QStringLiteral("unknown placeholder");
            return false;
        }
        Placeholder placeholder;
        placeholder.begin = i;
        placeholder.end = close + 1;
        const QString reason = readPlaceholder(text.mid(i + 1, close - i - 1), fieldNames, placeholder);
        if (!reason.isEmpty()) {
            if (bad)
                *bad = text.mid(i, close - i + 1);
            if (why)
                *why = reason;
            return false;
        }
        // The check of a template passes an empty function and only wants the verdict.
        if (found)
            found(placeholder);
        i = close + 1;
    }
    return true;
}

// The first and the last page of page ranges, "1-2 5" giving 1 and 5.
QPair<int, int> rangeEnds(const QString &range)
{
    const QStringList parts = range.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return { 0, 0 };
    // A part without a dash is its own first and last section, so "5" gives 5 at both ends. The
    // parts count in the order they stand; they are not sorted.
    return { parts.first().section(QLatin1Char('-'), 0, 0).toInt(),
        parts.last().section(QLatin1Char('-'), -1).toInt() };
}

QString windowsSafe(QString name)
{
    // Format characters (category Cf) draw nothing but reorder or join what is around them: a
    // right-to-left override makes "x\u202Efdp.exe" show as "xexe.pdf".
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    for (QChar &c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    // Goes back from the end to the first character that is neither a dot nor a blank: "Co. ."
    // becomes "Co---". Replacing instead of cutting keeps a name of dots alone from ending up
    // empty.
    for (qsizetype i = name.size() - 1; i >= 0 && (name.at(i) == QLatin1Char('.') || name.at(i) == QLatin1Char(' '));
         --i)
        name[i] = QLatin1Char('-');
    return name;
}

} // namespace

// Must agree with outputFilePath(), which also leaves the range out for GroupedTextChanges.
QString defaultNameTemplate(SplitMethod method)
{
    return method == SplitMethod::GroupedTextChanges ? QStringLiteral("{n} {text} {base}")
                                                     : QStringLiteral("{n} {text} {base} {range}");
}

const QStringList &namePlaceholders()
{
    return placeholders;
}

QString nameTemplateProblem(const QString &nameTemplate, const QStringList &fieldNames)
{
    QString bad;
    QString why;
    // The comparison needs the exact words readPlaceholder() returns. An unknown {x} in a rule
    // with fields has a longer reason, so it takes the second form: "unknown placeholder (fields:
    // a, b) in {x}".
    if (!forEachPlaceholder(nameTemplate, fieldNames, {}, &bad, &why))
        return why == QLatin1String("unknown placeholder") ? QStringLiteral("unknown placeholder %1").arg(bad)
                                                           : QStringLiteral("%1 in %2").arg(why, bad);
    return QString();
}

QString expandNameTemplate(const QString &nameTemplate, const NameFields &fields)
{
    const QPair<int, int> ends = rangeEnds(fields.range);
    QString out;
    qsizetype last = 0;
    // The keys of fieldTexts are the field names the parser accepts, so a field without text still
    // needs an entry. Values are appended without being parsed again: a text that contains "{n}"
    // keeps it.
    forEachPlaceholder(
        nameTemplate, fields.fieldTexts.keys(),
        [&](const Placeholder &placeholder) {
            out += QStringView(nameTemplate).mid(last, placeholder.begin - last);
            const QString &name = placeholder.name;
            QString value;
            // The built-in names are compared before the fields, so a field called "text" does not
            // replace {text}. The width is a minimum: with {n:3}, 7 gives "007" and 1234 stays
            // "1234".
            if (name == QLatin1String("n"))
                value = QStringLiteral("%1").arg(fields.number, placeholder.width, 10, QLatin1Char('0'));
            else if (name == QLatin1String("text"))
                value = fields.text;
            else if (name == QLatin1String("base"))
                value = fields.baseName;
            else if (name == QLatin1String("range"))
                value = fields.range;
            else if (name == QLatin1String("first"))
                value = QString::number(ends.first);
            else if (name == QLatin1String("last"))
                value = QString::number(ends.second);
            else if (name == QLatin1String("pages"))
                value = QString::number(rangePageCount(fields.range));
            else if (!placeholder.format.isEmpty())
                value = formatDate(
                    findDate(fields.fieldTexts.value(name), fields.dateOrders.value(name)), placeholder.format);
            else
                value = fields.fieldTexts.value(name);
            // A text without a match is one blank; with a default it is the default.
            if (placeholder.hasFallback && (value.isEmpty() || value == noTextMarker))
                value = placeholder.fallback;
            out += value;
            last = placeholder.end;
        },
        nullptr);
    // Adds what follows the last placeholder. After a bad one, the rest comes out as it stands:
    // "{n} {oops} {n}" for output 7 gives "7 {oops} {n}".
    out += QStringView(nameTemplate).mid(last);
    return out;
}

QStringList templateParts(const QString &nameTemplate)
{
    QStringList parts;
    qsizetype start = 0;
    bool inside = false;
    for (qsizetype i = 0; i < nameTemplate.size(); ++i) {
        const QChar c = nameTemplate.at(i);
        if (c == QLatin1Char('{'))
            inside = true;
        else if (c == QLatin1Char('}'))
            inside = false;
        else if (c == QLatin1Char('/') && !inside) {
            parts.append(nameTemplate.mid(start, i - start));
            start = i + 1;
        }
    }
    // Added even when empty, so the result has at least one part and callers may take its last:
    // "a/" gives "a" and "".
    parts.append(nameTemplate.mid(start));
    return parts;
}

QString folderName(const QString &text, bool safeNames)
{
    QString name = fileNameSafe(text).trimmed();
    name = cutToBytes(name, maxFileNameBytes);
    // "", "." and ".." would name no folder of its own, or the one above.
    if (name.count(QLatin1Char('.')) == name.size())
        return QStringLiteral("unnamed");
    // Comes after the cut because it cannot lengthen the name, and because the cut may have left a
    // dot or blank at the end.
    return safeNames ? windowsSafe(name) : name;
}

QString templatedRelativePath(
    const QString &folderTemplate, const QString &nameTemplate, const NameFields &fields, bool safeNames, int copy)
{
    QStringList folders;
    // The base name is used unchanged as the folder, so it should come from outputBaseName(),
    // which has already replaced slashes and control characters.
    if (folderTemplate.isEmpty()) {
        folders.append(fields.baseName);
    } else {
        for (const QString &part : templateParts(folderTemplate))
            folders.append(folderName(expandNameTemplate(part, fields), safeNames));
    }
    const QStringList parts = templateParts(nameTemplate);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        folders.append(folderName(expandNameTemplate(parts.at(i), fields), safeNames));

    // The folders are split off by now, so a "/" still here comes from a value or a default and
    // becomes "-".
    QString name = fileNameSafe(expandNameTemplate(parts.last(), fields));
    if (name.trimmed().isEmpty())
        name = QString::number(fields.number);
    if (safeNames)
        name = windowsSafe(name);
    QString tail = copy > 1 ? QStringLiteral(" (%1)").arg(copy) : QString();
    tail += QStringLiteral(".pdf");
    // The tail is taken off the limit first, so the copy number survives in a long name and copies
    // stay distinct: " (2).pdf" takes 8 bytes and leaves 247.
    name = cutToBytes(name, maxFileNameBytes - tail.toUtf8().size());
    return folders.join(QLatin1Char('/')) + QLatin1Char('/') + name + tail;
}

QString templatedFilePath(
    const QString &outputFolder, const QString &nameTemplate, const NameFields &fields, bool safeNames, int copy)
{
    return outputFolder + QLatin1Char('/') + templatedRelativePath(QString(), nameTemplate, fields, safeNames, copy);
}

QString outputBaseName(const QString &inputPath)
{
    const QFileInfo info(inputPath);
    // A line break in an input's name must not reach a folder name, a name, or docsmith's plan.
    const QString base = fileNameSafe(info.baseName());
    if (!base.isEmpty())
        return base;
    QString name = info.fileName();
    // The ending goes before the leading dots; otherwise ".pdf" would give "pdf" instead of
    // "unnamed". "..a.b.pdf" becomes "..a.b", then "a.b", then "a".
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name = fileNameSafe(name.mid(dots).section(QLatin1Char('.'), 0, 0));
    return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

// Only the text is cleaned here; the base name and the range go in as given.
QString outputFilePath(const QString &outputFolder, const QString &baseName, int number, const QString &text,
    const QString &range, SplitMethod method, int copy)
{
    QString tail = method == SplitMethod::GroupedTextChanges ? QString() : QLatin1Char(' ') + range;
    if (copy > 1)
        tail += QStringLiteral(" (%1)").arg(copy);
    tail += QStringLiteral(".pdf");
    return outputFolder + QLatin1Char('/') + baseName + QLatin1Char('/')
        + fittedName(QString::number(number), fileNameSafe(text), baseName, tail);
}

QString JobOutputPaths::claim(const QString &outputFolder, const QString &baseName, int number, const QString &text,
    const QString &range, SplitMethod method, const std::function<bool(const QString &)> &taken)
{
    // The lambda borrows the arguments by reference, which holds because the other claim() uses it
    // only during the call.
    return claim(
        [&](int copy) { return outputFilePath(outputFolder, baseName, number, text, range, method, copy); }, taken);
}

QString JobOutputPaths::claim(
    const std::function<QString(int copy)> &pathOfCopy, const std::function<bool(const QString &)> &taken)
{
    // Has no upper limit, so `pathOfCopy` must give a new path for each copy number; one that
    // ignored it would loop forever after a clash.
    for (int copy = 1;; ++copy) {
        const QString path = pathOfCopy(copy);
        // Only the key is folded; the returned path keeps its case. "Bolt.pdf" after "bolt.pdf"
        // therefore counts as a clash and gets copy 2.
        const QString key = path.toCaseFolded();
        if (!claimed.contains(key) && !(taken && taken(path))) {
            claimed.insert(key);
            return path;
        }
    }
}

QString JobOutputPaths::folderSpelling(const QString &folderPath)
{
    QString spelled;
    for (const QString &folder : folderPath.split(QLatin1Char('/'))) {
        // Builds on the parent's recorded spelling, so a folder new to the job is stored below the
        // form its parent already has. Meant for relative paths: a leading "/" is not carried
        // over.
        const QString path = spelled.isEmpty() ? folder : spelled + QLatin1Char('/') + folder;
        const auto found = folders.constFind(path.toCaseFolded());
        if (found != folders.constEnd()) {
            spelled = *found;
        } else {
            folders.insert(path.toCaseFolded(), path);
            spelled = path;
        }
    }
    return spelled;
}

void JobOutputPaths::release(const QString &path)
{
    // Folds as claim() does, so the case of `path` does not matter. The spellings of its folders
    // stay recorded.
    claimed.remove(path.toCaseFolded());
}

void JobOutputPaths::clear()
{
    claimed.clear();
    folders.clear();
}

#include "engine/outputname.h"

#include <QFileInfo>
#include <QPair>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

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
    if (bytes <= 0)
        return QString();
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype used = 0;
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
    const QString fittedText = cutToBytes(text, room - baseBytes);
    const QString fittedBase = cutToBytes(baseName, room - fittedText.toUtf8().size());
    return number + QLatin1Char(' ') + fittedText + QLatin1Char(' ') + fittedBase + tail;
}

} // namespace

namespace {

// Placeholders of a name template, in the order they are looked for.
const QStringList placeholders = { QStringLiteral("n"), QStringLiteral("text"), QStringLiteral("base"),
    QStringLiteral("range"), QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("pages") };

// Calls `found` for every "{...}" of `text` with its name and its width ("n:3" gives "n" and 3, 0
// without one); returns false when one is not a placeholder, with `bad` set to it.
bool forEachPlaceholder(
    const QString &text, const std::function<void(qsizetype, qsizetype, const QString &, int)> &found, QString *bad)
{
    qsizetype i = 0;
    while ((i = text.indexOf(QLatin1Char('{'), i)) >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), i);
        if (close < 0) {
            if (bad)
                *bad = text.mid(i);
            return false;
        }
        const QString inside = text.mid(i + 1, close - i - 1);
        QString name = inside;
        int width = 0;
        if (inside.startsWith(QLatin1String("n:"))) {
            bool ok = false;
            width = inside.mid(2).toInt(&ok);
            if (!ok || width < 1 || width > 9) {
                if (bad)
                    *bad = text.mid(i, close - i + 1);
                return false;
            }
            name = QStringLiteral("n");
        }
        if (!placeholders.contains(name)) {
            if (bad)
                *bad = text.mid(i, close - i + 1);
            return false;
        }
        if (found)
            found(i, close + 1, name, width);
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
    for (qsizetype i = name.size() - 1; i >= 0 && (name.at(i) == QLatin1Char('.') || name.at(i) == QLatin1Char(' '));
         --i)
        name[i] = QLatin1Char('-');
    return name;
}

} // namespace

QString defaultNameTemplate(SplitMethod method)
{
    return method == SplitMethod::GroupedTextChanges ? QStringLiteral("{n} {text} {base}")
                                                     : QStringLiteral("{n} {text} {base} {range}");
}

QString nameTemplateProblem(const QString &nameTemplate)
{
    QString bad;
    if (!forEachPlaceholder(nameTemplate, {}, &bad))
        return QStringLiteral("unknown placeholder %1").arg(bad);
    return QString();
}

QString expandNameTemplate(const QString &nameTemplate, const NameFields &fields)
{
    const QPair<int, int> ends = rangeEnds(fields.range);
    QString out;
    qsizetype last = 0;
    forEachPlaceholder(
        nameTemplate,
        [&](qsizetype begin, qsizetype end, const QString &name, int width) {
            out += QStringView(nameTemplate).mid(last, begin - last);
            if (name == QLatin1String("n"))
                out += QStringLiteral("%1").arg(fields.number, width, 10, QLatin1Char('0'));
            else if (name == QLatin1String("text"))
                out += fields.text;
            else if (name == QLatin1String("base"))
                out += fields.baseName;
            else if (name == QLatin1String("range"))
                out += fields.range;
            else if (name == QLatin1String("first"))
                out += QString::number(ends.first);
            else if (name == QLatin1String("last"))
                out += QString::number(ends.second);
            else if (name == QLatin1String("pages"))
                out += QString::number(rangePageCount(fields.range));
            last = end;
        },
        nullptr);
    out += QStringView(nameTemplate).mid(last);
    return out;
}

QString templatedFilePath(
    const QString &outputFolder, const QString &nameTemplate, const NameFields &fields, bool safeNames, int copy)
{
    QString name = fileNameSafe(expandNameTemplate(nameTemplate, fields));
    if (name.trimmed().isEmpty())
        name = QString::number(fields.number);
    if (safeNames)
        name = windowsSafe(name);
    QString tail = copy > 1 ? QStringLiteral(" (%1)").arg(copy) : QString();
    tail += QStringLiteral(".pdf");
    name = cutToBytes(name, maxFileNameBytes - tail.toUtf8().size());
    return outputFolder + QLatin1Char('/') + fields.baseName + QLatin1Char('/') + name + tail;
}

QString outputBaseName(const QString &inputPath)
{
    const QFileInfo info(inputPath);
    // A line break in an input's name must not reach a folder name, a name, or docsmith's plan.
    const QString base = fileNameSafe(info.baseName());
    if (!base.isEmpty())
        return base;
    QString name = info.fileName();
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name = fileNameSafe(name.mid(dots).section(QLatin1Char('.'), 0, 0));
    return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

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
    return claim(
        [&](int copy) { return outputFilePath(outputFolder, baseName, number, text, range, method, copy); }, taken);
}

QString JobOutputPaths::claim(
    const std::function<QString(int copy)> &pathOfCopy, const std::function<bool(const QString &)> &taken)
{
    for (int copy = 1;; ++copy) {
        const QString path = pathOfCopy(copy);
        const QString key = path.toCaseFolded();
        if (!claimed.contains(key) && !(taken && taken(path))) {
            claimed.insert(key);
            return path;
        }
    }
}

void JobOutputPaths::release(const QString &path)
{
    claimed.remove(path.toCaseFolded());
}

void JobOutputPaths::clear()
{
    claimed.clear();
}

#include "engine/outputname.h"

#include <QFileInfo>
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

QString outputBaseName(const QString &inputPath)
{
    const QFileInfo info(inputPath);
    const QString base = info.baseName();
    if (!base.isEmpty())
        return base;
    QString name = info.fileName();
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name = name.mid(dots).section(QLatin1Char('.'), 0, 0);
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
    for (int copy = 1;; ++copy) {
        const QString path = outputFilePath(outputFolder, baseName, number, text, range, method, copy);
        const QString key = path.toCaseFolded();
        if (!claimed.contains(key) && !(taken && taken(path))) {
            claimed.insert(key);
            return path;
        }
    }
}

void JobOutputPaths::clear()
{
    claimed.clear();
}

#include "arguments.h"

#include "messages.h"

namespace pagescope {

namespace {

// A page number: plain decimal digits, no sign, small enough for an int.
bool parsePageNumber(const QString &text, int *value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.toInt();
    return true;
}

ParsedArguments failure(const QString &reason)
{
    ParsedArguments result;
    result.action = ParsedArguments::Error;
    result.error = reason;
    return result;
}

} // namespace

ParsedArguments parseArguments(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        const QString &firstArgument = arguments.first();
        if (firstArgument == QLatin1String("--help") || firstArgument == QLatin1String("-help")
            || firstArgument == QLatin1String("-h")) {
            ParsedArguments result;
            result.action = ParsedArguments::Help;
            return result;
        }
    }
    if (arguments.size() < 3)
        return failure(QStringLiteral("expected -htmlformat [-f N -l N] input.pdf output.xml (see --help)"));

    const int pathsAt = arguments.size() - 2;
    Options options;
    bool haveFormat = false;
    bool haveFirst = false;
    bool haveLast = false;
    for (int i = 0; i < pathsAt; ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-htmlformat")) {
            if (haveFormat)
                return failure(QStringLiteral("-htmlformat is given twice"));
            haveFormat = true;
        } else if (argument == QLatin1String("-f") || argument == QLatin1String("-l")) {
            bool &seen = argument == QLatin1String("-f") ? haveFirst : haveLast;
            if (seen)
                return failure(argument + QStringLiteral(" is given twice"));
            seen = true;
            // The value must stand before the two paths: "-f in.pdf out.xml" lacks a page number.
            if (i + 1 >= pathsAt)
                return failure(argument + QStringLiteral(" needs a page number"));
            int value = 0;
            if (!parsePageNumber(arguments.at(i + 1), &value))
                return failure(
                    argument + QStringLiteral(" needs a page number, not ") + quotedForMessage(arguments.at(i + 1)));
            (argument == QLatin1String("-f") ? options.first : options.last) = value;
            ++i;
        } else if (argument == QLatin1String("--")) {
            if (i + 1 != pathsAt)
                return failure(QStringLiteral("unexpected argument ") + quotedForMessage(arguments.at(i + 1)));
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return failure(QStringLiteral("unknown option ") + quotedForMessage(argument));
        } else {
            return failure(QStringLiteral("unexpected argument ") + quotedForMessage(argument));
        }
    }
    if (!haveFormat)
        return failure(QStringLiteral("-htmlformat is required"));
    if (options.first > 0 && options.last > 0 && options.first > options.last)
        return failure(QStringLiteral("first page %1 is after last page %2").arg(options.first).arg(options.last));
    options.input = arguments.at(pathsAt);
    options.output = arguments.at(pathsAt + 1);
    if (options.input.isEmpty())
        return failure(QStringLiteral("the input path is empty"));
    if (options.output.isEmpty() || outputBase(options.output).isEmpty())
        return failure(QStringLiteral("the output name is empty"));
    if (options.input.contains(QChar(0)) || options.output.contains(QChar(0)))
        return failure(QStringLiteral("a path holds a zero byte"));

    ParsedArguments result;
    result.action = ParsedArguments::Convert;
    result.options = options;
    return result;
}

QString quotedForMessage(const QString &text)
{
    return QString::fromUtf8(toolcommon::quoted(text.toStdString()));
}

QString helpText()
{
    return QStringLiteral(
        "Usage: pagescope -htmlformat [-f N] [-l N] [--] input.pdf output.xml\n"
        "\n"
        "Renders the pages of input.pdf to PNG images and writes each page's text layout as HTML.\n"
        "For the k-th converted page (k counts from 1 within the range, whatever the page's number)\n"
        "it writes <output less .xml>_pg_<k>.png and .htm, k printed with at least four digits\n"
        "(0001, 0002, ..., 12001).\n"
        "\n"
        "Images are rendered at %1 dpi, honouring the page's rotation and crop box. The layout holds one\n"
        "text item per line, its position and size in whole pixels of that image:\n"
        "  <span style=\"position:absolute;left:L;top:T;width:W;height:H\">TEXT</span>\n"
        "with &, <, > and \" written as entity references.\n"
        "\n"
        "Arguments:\n"
        "  -htmlformat  required\n"
        "  -f N         first page to convert (default, and 0: the first page)\n"
        "  -l N         last page to convert (default, and 0: the last page)\n"
        "  --           optional, before the two paths\n"
        "The last two arguments are always the input and the output name, even when they begin\n"
        "with a dash. A range that leaves the document is an error.\n"
        "\n"
        "The whole-document conversion uses every core; PAGESCOPE_THREADS=N in the environment sets\n"
        "the number of worker threads instead. PAGESCOPE_NO_IMAGES=1 writes the layouts only.\n"
        "\n"
        "Exit status: 0 done; 2 bad arguments or an input that cannot be opened (one line on stderr,\n"
        "no output written); 3 done, but some pages were skipped (a message for each).\n")
        .arg(imageDpi);
}

PageRange resolvePageRange(int first, int last, int pageCount)
{
    PageRange range;
    range.from = first > 0 ? first : 1;
    range.to = last > 0 ? last : pageCount;
    if (pageCount <= 0)
        range.error = QStringLiteral("the document has no pages");
    else if (range.from > pageCount || range.to > pageCount)
        range.error = QStringLiteral("page range %1-%2 is outside the document (%3 pages)")
                          .arg(range.from)
                          .arg(range.to)
                          .arg(pageCount);
    else if (range.from > range.to)
        range.error = QStringLiteral("first page %1 is after last page %2").arg(range.from).arg(range.to);
    return range;
}

QString outputBase(const QString &output)
{
    if (output.endsWith(QLatin1String(".xml")))
        return output.chopped(4);
    return output;
}

QString pageFileName(const QString &base, int k, const char *extension)
{
    return base + QLatin1String("_pg_") + QString::number(k).rightJustified(4, QLatin1Char('0')) + QLatin1Char('.')
        + QLatin1String(extension);
}

} // namespace pagescope

/*
 * Turns the command line into one Options value, or into a help request or a one-line error. It
 * also holds the helpers that later steps need for page ranges, file names and messages.
 * parseArguments walks the options before the two trailing paths, hands each argument first to
 * takeScanOption and checks the combination once the walk is done. Page numbers and OCR areas go
 * through the same strict decimal parser. The page range is settled in two stages: parsing
 * compares only the numbers given, and resolvePageRange applies the defaults and limits once the
 * page count is known. Nothing here opens a file or keeps state between calls.
 */
#include "arguments.h"

#include "messages.h"
#include "pagescan.h"

namespace pagescope {

namespace {

// A page number or pixel count: plain decimal digits, no sign, small enough for an int.
bool parseDecimal(const QString &text, int *value)
{
    // Nine digits reach at most 999999999, which fits an int, while ten could overflow. The limit
    // counts characters, so a ten-character "0000000007" is refused too.
    if (text.isEmpty() || text.size() > 9)
        return false;
    // Checked by hand because toInt alone would also take a sign or surrounding spaces, such as
    // "+7" or " 7".
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.toInt();
    return true;
}

// The result carries default options, so nothing parsed before the error reaches the caller.
ParsedArguments failure(const QString &reason)
{
    ParsedArguments result;
    result.action = ParsedArguments::Error;
    result.error = reason;
    return result;
}

} // namespace

// Stops at the first problem found, so the error names one fault even when there are several.
// Options are collected in a local and copied into the result only after the last check has
// passed.
ParsedArguments parseArguments(const QStringList &arguments)
{
    // Help counts only as the first argument, and is looked for before the length check because
    // "--help" alone is shorter than a valid command line.
    if (!arguments.isEmpty()) {
        const QString &firstArgument = arguments.first();
        if (firstArgument == QLatin1String("--help") || firstArgument == QLatin1String("-help")
            || firstArgument == QLatin1String("-h")) {
            ParsedArguments result;
            result.action = ParsedArguments::Help;
            return result;
        }
    }
    // Three is the shortest valid line: -htmlformat and the two paths.
    if (arguments.size() < 3)
        return failure(QStringLiteral("expected -htmlformat [-f N -l N] input.pdf output.xml (see --help)"));

    // Index of the input path and the end of the option area. With the seven arguments -htmlformat
    // -f 7 -l 7 in.pdf out.xml it is 5, so the loop sees indexes 0 to 4 and never reads a path as
    // an option.
    const int pathsAt = arguments.size() - 2;
    Options options;
    bool haveFormat = false;
    bool haveFirst = false;
    bool haveLast = false;
    bool haveOcr = false;
    bool haveOcrLanguages = false;
    bool haveOcrArea = false;
    bool haveStream = false;
    for (int i = 0; i < pathsAt; ++i) {
        const QString &argument = arguments.at(i);
        QString scanError;
        // A true result means the argument was recognised, even if its value was bad, so scanError
        // has to be looked at inside this branch. The call gets the address of i so that it can
        // move past a value, and pathsAt as the limit.
        if (takeScanOption(arguments, &i, pathsAt, &options, &scanError)) {
            if (!scanError.isEmpty())
                return failure(scanError);
        } else if (argument == QLatin1String("-ocr") || argument == QLatin1String("-ocr-lang")
            || argument == QLatin1String("-ocr-area")) {
            // A reference to the flag of the option at hand, so that one duplicate check serves
            // all three and setting it marks the right one.
            bool &seen = argument == QLatin1String("-ocr") ? haveOcr
                : argument == QLatin1String("-ocr-lang")   ? haveOcrLanguages
                                                           : haveOcrArea;
            if (seen)
                return failure(argument + QStringLiteral(" is given twice"));
            seen = true;
            const QString what = argument == QLatin1String("-ocr") ? QStringLiteral("never, auto or always")
                : argument == QLatin1String("-ocr-lang")           ? QStringLiteral("a language list like eng+deu")
                                                                   : QStringLiteral("an area X,Y,W,H");
            if (i + 1 >= pathsAt)
                return failure(argument + QStringLiteral(" needs ") + what);
            // Moves i onto the value, and the loop's own increment then steps past it. The
            // reference argument was bound before that and still names the option, which the tests
            // and messages below rely on.
            const QString value = arguments.at(++i);
            bool valid = true;
            if (argument == QLatin1String("-ocr")) {
                if (value == QLatin1String("never"))
                    options.ocr = OcrMode::Never;
                else if (value == QLatin1String("auto"))
                    options.ocr = OcrMode::Auto;
                else if (value == QLatin1String("always"))
                    options.ocr = OcrMode::Always;
                else
                    valid = false;
            } else if (argument == QLatin1String("-ocr-lang")) {
                // The split list serves only as a check; the option keeps the text as typed, such
                // as "eng+deu".
                valid = !ocrLanguageList(value).isEmpty();
                options.ocrLanguages = value;
            } else {
                // An empty rectangle in Options means the whole page, so a failed parse must end
                // in an error here and not pass as if no area had been asked for.
                options.ocrArea = parseOcrArea(value);
                valid = !options.ocrArea.isEmpty();
            }
            if (!valid)
                return failure(
                    argument + QStringLiteral(" needs ") + what + QStringLiteral(", not ") + quotedForMessage(value));
        } else if (argument == QLatin1String("-htmlformat") || argument == QLatin1String("-stream")) {
            bool &seen = argument == QLatin1String("-htmlformat") ? haveFormat : haveStream;
            if (seen)
                return failure(argument + QStringLiteral(" is given twice"));
            seen = true;
        } else if (argument == QLatin1String("-f") || argument == QLatin1String("-l")) {
            bool &seen = argument == QLatin1String("-f") ? haveFirst : haveLast;
            if (seen)
                return failure(argument + QStringLiteral(" is given twice"));
            seen = true;
            // The value must stand before the two paths: "-f in.pdf out.xml" lacks a page number.
            if (i + 1 >= pathsAt)
                return failure(argument + QStringLiteral(" needs a page number"));
            // A value of 0 is accepted and equals the default, an open end of the range. The seen
            // flag is what catches "-f 0 -f 3", since the stored number could not tell 0 from not
            // given.
            int value = 0;
            if (!parseDecimal(arguments.at(i + 1), &value))
                return failure(
                    argument + QStringLiteral(" needs a page number, not ") + quotedForMessage(arguments.at(i + 1)));
            (argument == QLatin1String("-f") ? options.first : options.last) = value;
            ++i;
        } else if (argument == QLatin1String("--")) {
            // Accepted only directly before the paths. In -htmlformat -- in.pdf out.xml pathsAt is
            // 2 and "--" stands at 1, so it passes; one further forward is reported by the
            // argument that follows it.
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
    // Waits until after the loop because options may come in any order, so a combination can be
    // judged only when all have been read.
    if (const QString problem = scanOptionsProblem(options); !problem.isEmpty())
        return failure(problem);
    // Compares only when both ends are given, as 0 stands for an open end. "-f 13" alone passes
    // here and is refused by resolvePageRange if the document has 12 pages.
    if (options.first > 0 && options.last > 0 && options.first > options.last)
        return failure(QStringLiteral("first page %1 is after last page %2").arg(options.first).arg(options.last));
    options.input = arguments.at(pathsAt);
    options.output = arguments.at(pathsAt + 1);
    options.stream = haveStream;
    if (options.input.isEmpty())
        return failure(QStringLiteral("the input path is empty"));
    // An output of just ".xml" leaves an empty base for the per-page names, so it is refused. With
    // -stream the argument names the one file itself and only has to be non-empty.
    if (options.output.isEmpty() || (!options.stream && outputBase(options.output).isEmpty()))
        return failure(QStringLiteral("the output name is empty"));
    // File functions that take C strings would end the name at the zero byte and so use another
    // path than the one given.
    if (options.input.contains(QChar(0)) || options.output.contains(QChar(0)))
        return failure(QStringLiteral("a path holds a zero byte"));

    ParsedArguments result;
    result.action = ParsedArguments::Convert;
    result.options = options;
    return result;
}

// One bad name rejects the whole list. Splitting keeps empty parts, so an empty text or a trailing
// "+" yields an empty name and fails. Repeated names are not filtered out.
QStringList ocrLanguageList(const QString &languages)
{
    const QStringList names = languages.split(QLatin1Char('+'));
    for (const QString &name : names) {
        // Letters, digits and "_" as in "chi_sim"; "/" only inside, as in "script/Latin".
        if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/'))
            || name.contains(QLatin1String("//")))
            return {};
        // A dot is not among the allowed characters, so "../x" fails at its first one.
        for (QChar c : name) {
            const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('/');
            if (!plain)
                return {};
        }
    }
    return names;
}

// Splitting keeps empty parts, so "1,,3,4" has four and fails as a number, as does "1, 2,3,4" for
// its space. The area is not compared with any page size, which is unknown here.
QRect parseOcrArea(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        if (!parseDecimal(parts.at(i), &values[i]))
            return {};
    }
    if (values[2] == 0 || values[3] == 0)
        return {};
    // QRect stores the right edge as x + width - 1. With nine-digit values that is at most
    // 1999999997, still within an int.
    return QRect(values[0], values[1], values[2], values[3]);
}

QString quotedForMessage(const QString &text)
{
    return QString::fromUtf8(toolcommon::quoted(text.toStdString()));
}

// Both values go into a single arg call, which fills the markers in one pass, so a percent sign
// followed by a digit in the inserted scan help is not taken for a marker.
QString helpText()
{
    return QStringLiteral(
        "Usage: pagescope -htmlformat [-f N] [-l N] [-ocr MODE] [-ocr-lang LIST] [-ocr-area X,Y,W,H]\n"
        "                 [-barcodes [-barcode-area X,Y,W,H]] [-blank [-blank-threshold P]] [-stream]\n"
        "                 [--] input.pdf output.xml\n"
        "\n"
        "Renders the pages of input.pdf to PNG images and writes each page's text layout as HTML.\n"
        "For the k-th converted page (k counts from 1 within the range, whatever the page's number)\n"
        "it writes <output less .xml>_pg_<k>.png and .htm, k printed with at least four digits\n"
        "(0001, 0002, ..., 12001).\n"
        "\n"
        "Images are rendered at %1 dpi, honouring the page's rotation and crop box. The layout holds one\n"
        "text item per line, its position and size in whole pixels of that image:\n"
        "  <span style=\"position:absolute;left:L;top:T;width:W;height:H\">TEXT</span>\n"
        "with &, <, > and \" written as entity references. An OCR'd line is such an item too, its box\n"
        "on the scanned text; lines Tesseract is not sure of (confidence below 40) are left out.\n"
        "\n"
        "Arguments:\n"
        "  -htmlformat  required\n"
        "  -f N         first page to convert (default, and 0: the first page)\n"
        "  -l N         last page to convert (default, and 0: the last page)\n"
        "  -ocr MODE    text from OCR: never (default), auto (only pages without a text item, or\n"
        "               without one inside the OCR area), always (every page, in place of its text)\n"
        "  -ocr-lang L  Tesseract languages, \"eng\" (default) or several as \"eng+deu\"; the data\n"
        "               files are read from TESSDATA_PREFIX when it is set\n"
        "  -ocr-area A  X,Y,W,H in layout pixels: OCR only that part of each page\n"
        "%2"
        "  -stream      write every layout into the one file named by the output argument (\"-\": to\n"
        "               standard output, page by page as they are done) and no images. The stream\n"
        "               is the line \"pagescope-layouts 1\", then for each page in order either\n"
        "               \"page K N BYTES\" and a line feed followed by exactly BYTES bytes, the layout\n"
        "               its per-page file would hold, or \"skipped K N\" (page N, the K-th converted,\n"
        "               has no layout), and last \"end COUNT\". Headers are found by counting bytes,\n"
        "               so no page text can pass for one; a stream without its end line is cut short.\n"
        "  --           optional, before the two paths\n"
        "The last two arguments are always the input and the output name, even when they begin\n"
        "with a dash. A range that leaves the document is an error.\n"
        "\n"
        "The whole-document conversion uses every core; PAGESCOPE_THREADS=N in the environment sets\n"
        "the number of worker threads instead. PAGESCOPE_NO_IMAGES=1 writes the layouts only.\n"
        "PAGESCOPE_IMAGE_SCALE=N (1 to 4) renders the images at N times the resolution, for a screen\n"
        "of that pixel ratio; the layout's numbers stay in pixels of the 1x image.\n"
        "\n"
        "Exit status: 0 done; 2 bad arguments, an input that cannot be opened or no OCR data for a\n"
        "language (one line on stderr, no output written); 3 done, but some pages were skipped (a\n"
        "message for each).\n")
        .arg(QString::number(imageDpi), scanOptionsHelp());
}

// Zero or negative ends count as open. The empty document is tested first, since its defaults
// would otherwise be reported as a range 1-0. On an error from and to stay filled in, so callers
// must look at error before using them.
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

// The match is case-sensitive and removes one suffix only: "a.XML" stays whole and "a.xml.xml"
// becomes "a.xml".
QString outputBase(const QString &output)
{
    if (output.endsWith(QLatin1String(".xml")))
        return output.chopped(4);
    return output;
}

// Padding only adds zeros and never cuts, so 3 becomes "0003" and 12001 stays as it is. The parts
// are joined with + rather than arg, so a "%1" in the base path is kept literally.
QString pageFileName(const QString &base, int k, const char *extension)
{
    return base + QLatin1String("_pg_") + QString::number(k).rightJustified(4, QLatin1Char('0')) + QLatin1Char('.')
        + QLatin1String(extension);
}

} // namespace pagescope

// libFuzzer target for pagescope's argument parser: the input, cut at NUL bytes, is the argument list.
#include "arguments.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray &piece : bytes.split('\0'))
        arguments.append(QFile::decodeName(piece));

    const pagescope::ParsedArguments parsed = pagescope::parseArguments(arguments);
    switch (parsed.action) {
    case pagescope::ParsedArguments::Convert: {
        const pagescope::Options &options = parsed.options;
        // What the grammar promises: the paths are the last two arguments, taken unchanged, and a range
        // given in full runs forwards.
        if (arguments.size() < 3 || options.input != arguments.at(arguments.size() - 2)
            || options.output != arguments.last() || options.input.isEmpty() || options.first < 0 || options.last < 0
            || (options.first > 0 && options.last > 0 && options.first > options.last))
            std::abort();
        const pagescope::PageRange range = pagescope::resolvePageRange(options.first, options.last, 12);
        if (range.error.isEmpty() && (range.from < 1 || range.to > 12 || range.from > range.to))
            std::abort();
        if (pagescope::pageFileName(pagescope::outputBase(options.output), 1, "htm").isEmpty())
            std::abort();
        break;
    }
    case pagescope::ParsedArguments::Error:
        if (parsed.error.isEmpty() || parsed.error.contains(QLatin1Char('\n')))
            std::abort();
        break;
    case pagescope::ParsedArguments::Help:
        break;
    }
    return 0;
}

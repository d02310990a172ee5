/*
 * Turns the command line into options and prints the help, reports a bad argument on stderr, or
 * runs the conversion, whose result becomes the exit code.
 */
#include "arguments.h"
#include "converter.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to skip the program's name; decodeName applies Qt's file name encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const pagescope::ParsedArguments parsed = pagescope::parseArguments(arguments);
    switch (parsed.action) {
    case pagescope::ParsedArguments::Help:
        std::fputs(pagescope::helpText().toLocal8Bit().constData(), stdout);
        return pagescope::ExitDone;
    case pagescope::ParsedArguments::Error:
        std::fprintf(stderr, "pagescope: %s\n", parsed.error.toLocal8Bit().constData());
        return pagescope::ExitFailed;
    case pagescope::ParsedArguments::Convert:
        break;
    }
    return pagescope::convert(parsed.options, pagescope::runSettingsFromEnvironment());
}

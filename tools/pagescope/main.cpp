#include "arguments.h"
#include "converter.h"

#include <QFile>

#include <cstdio>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Each thread's heap grew a page at a time, an mprotect call each: a thousand of them in the first
    // pages of a run. Grown by 4 MiB instead; setting this turns glibc's sliding thresholds off, so they
    // are set where those slide to (32 MiB for mappings, twice that before the heap is trimmed), and a
    // page image is still taken from the heap, not mapped and faulted in afresh for every page.
    mallopt(M_TOP_PAD, 4 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QStringList arguments;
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

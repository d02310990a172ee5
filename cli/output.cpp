#include "cli/output.h"

namespace cli {

void printTo(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void complain(const QString &message)
{
    printTo(stderr, QStringLiteral("scindex: ") + message + QLatin1Char('\n'));
}

} // namespace cli

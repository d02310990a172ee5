#include "failure.h"

#include "arguments.h"

namespace docsmith {

Failure cannotOpen(const std::string &path, const std::string &reason)
{
    return Failure("cannot open " + quoted(path) + ": " + oneLine(reason));
}

Failure cannotWrite(const std::string &path, const std::string &reason)
{
    return Failure("cannot write " + quoted(path) + ": " + oneLine(reason));
}

std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace docsmith

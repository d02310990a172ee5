/*
 * Each message quotes the path and flattens the reason to one line; the write form also keeps that
 * reason separately.
 */
#include "failure.h"

#include "arguments.h"

namespace docsmith {

Failure cannotOpen(const std::string &path, const std::string &reason)
{
    return Failure("cannot open " + quoted(path) + ": " + oneLine(reason));
}

Failure cannotWrite(const std::string &path, const std::string &reason)
{
    return Failure("cannot write " + quoted(path) + ": " + oneLine(reason), oneLine(reason));
}

} // namespace docsmith

#pragma once

#include "messages.h"

#include <stdexcept>
#include <string>

namespace docsmith {

/// An error that ends the run, or one output of a batch: what() is the one line printed after
/// "docsmith: ".
class Failure : public std::runtime_error
{
public:
    explicit Failure(const std::string &message)
        : std::runtime_error(message)
        , why(message)
    { }
    Failure(const std::string &message, std::string reason)
        : std::runtime_error(message)
        , why(std::move(reason))
    { }

    /// The message without the output's path, for a batch line that names the path already:
    /// "exists" for "cannot write 'a.pdf': exists".
    const std::string &reason() const { return why; }

private:
    std::string why;
};

/// "cannot open 'path': reason", for anything wrong with the input file.
Failure cannotOpen(const std::string &path, const std::string &reason);
/// "cannot write 'path': reason", for anything wrong with an output file; reason() is reason.
Failure cannotWrite(const std::string &path, const std::string &reason);

/// Makes a message from a library (qpdf, strerror) fit on one line.
using toolcommon::oneLine;

} // namespace docsmith

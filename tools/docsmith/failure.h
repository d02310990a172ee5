#pragma once

#include <stdexcept>
#include <string>

namespace docsmith {

/// An error that ends the run: what() is the one line printed after "docsmith: ".
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// "cannot open 'path': reason", for anything wrong with the input file.
Failure cannotOpen(const std::string &path, const std::string &reason);
/// "cannot write 'path': reason", for anything wrong with an output file.
Failure cannotWrite(const std::string &path, const std::string &reason);

/// Makes a message from a library (qpdf, strerror) fit on one line.
std::string oneLine(std::string text);

} // namespace docsmith

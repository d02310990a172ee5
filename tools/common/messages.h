#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace toolcommon {

/// Quotes a path or argument for a one-line message: 'x.pdf', with control characters shown as
/// \n, \t or \xNN and the Unicode line and paragraph separators (UTF-8) as \x2028 and \x2029, so
/// that no message can span two lines. Example: "a\nb.pdf" gives "'a\\nb.pdf'".
std::string quoted(std::string_view text);

/// A library's message (qpdf's, strerror's) on one line: line breaks and tabs become blanks,
/// trailing blanks go.
std::string oneLine(std::string text);

/// Writes "tool: message\n" to stream in one piece and flushes it, message made one line first.
/// Lines from several threads never mix. Example: ("docsmith", "cannot open 'x.pdf': not a PDF file").
void printMessage(FILE *stream, std::string_view tool, std::string_view message);

} // namespace toolcommon

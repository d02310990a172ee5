#pragma once

#include "arguments.h"

#include <cstdio>
#include <string>
#include <vector>

namespace docsmith {

class Document;

/// The info file's text: "NumberOfPages: N" on the first line, then "PDFVersion: ",
/// "Encrypted: yes|no" and each string of the document information dictionary as "Key: value"
/// (Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate), one line each.
std::string infoText(Document &document);

/// Writes the pages of ranges, in that order, to path as a new PDF. Throws Failure for a range
/// outside the document, an input that cannot be read and an output that cannot be written; the
/// destination is then left as it was.
void writeRanges(Document &document, const std::vector<PageRange> &ranges, const std::string &path);

/// Writes the info text of document to path, replacing it only when complete.
void writeInfo(Document &document, const std::string &path);

/// How run() ends. EndProcess leaves with _exit() once the outputs are in place, without tearing
/// down qpdf's objects one by one (about a tenth of a short run), and gives up with an error after
/// timeLimitSeconds, so that no input can keep the app's chain waiting; for the executable only.
enum class Ending { Return, EndProcess };

/// Runs what parsed asks for, printing errors and warnings to err. Returns the exit status:
/// 0 on success, 2 for usage text and every error.
int run(const ParseResult &parsed, FILE *err, Ending ending = Ending::Return);

} // namespace docsmith

#pragma once

#include "arguments.h"

#include <cstdio>
#include <string>

namespace docsmith {

class Document;

/// The info file's text: "NumberOfPages: N" on the first line, then "PDFVersion: ",
/// "Encrypted: yes|no" and each string of the document information dictionary as "Key: value"
/// (Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate), one line each.
std::string infoText(Document &document);

/// Writes the info text of document to path, replacing it only when complete.
void writeInfo(Document &document, const std::string &path);

/// Writes an encrypted document of at most plainCopyMaxPages pages to path without its encryption,
/// its streams otherwise as they are; writes nothing for a plain or a longer one.
void writePlainCopy(Document &document, const std::string &path);

/// How run() ends. EndProcess leaves with _exit() once the outputs are in place, without tearing
/// down qpdf's objects one by one (about a tenth of a short run), removes the temporaries on
/// SIGINT, SIGTERM, SIGHUP and SIGPIPE, and gives up with an error when opening the input or
/// writing one output takes longer than timeLimitSeconds, so that no input can keep the app's
/// chain waiting; for the executable only.
enum class Ending { Return, EndProcess };

/// Runs what parsed asks for: the usage on out for --help, batch lines on out, errors and warnings
/// on err. Returns the exit status: 0 on success, 2 for the usage text when not asked for and every
/// error that leaves nothing written, 3 when a batch could write only some of its outputs.
int run(const ParseResult &parsed, FILE *out, FILE *err, Ending ending = Ending::Return);

} // namespace docsmith

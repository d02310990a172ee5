#pragma once

#include <QString>

#include <cstdio>

// How the command line writes: text in the local encoding, flushed at once, and messages as one
// "scindex: ..." line on standard error.
namespace cli {

void printTo(FILE *stream, const QString &text);
/// One line "scindex: `message`" on standard error.
void complain(const QString &message);

/// `text` fit for one line of output: control characters and line or paragraph separators become
/// escapes, "\n", "\r", "\t", "\x1B" below U+0080 and "\u0085" above; "a\nb" prints as a\nb.
QString escaped(const QString &text);
/// The same for a name given as bytes: valid UTF-8 is kept as escaped() keeps it, and each byte
/// that is not UTF-8 becomes "\xFF".
QString escaped(const QByteArray &bytes);

} // namespace cli

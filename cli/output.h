#pragma once

#include <QString>

#include <cstdio>

// How the command line writes: text in the local encoding, flushed at once, and messages as one
// "scindex: ..." line on standard error.
namespace cli {

void printTo(FILE *stream, const QString &text);
/// One line "scindex: `message`" on standard error.
void complain(const QString &message);

} // namespace cli

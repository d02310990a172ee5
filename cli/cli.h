#pragma once

#include "engine/splitrequest.h"

#include <optional>

// The scindex executable without a window: `scindex split`, `scindex rules`, `scindex suggest`,
// `scindex watch`, `scindex index`, --help, --version.
namespace cli {

/// True when the arguments ask for the command line (a command, or an option that is not one of
/// the toolkit's own), so that no window and no display are needed.
bool wantsCommandLine(int argc, char **argv);

/// Runs the command line and returns the exit status: 0 done, 3 some input failed, 2 nothing started.
int run(int argc, char **argv);

struct CommandLine;

/// The split a command line asks for (split or watch), its inputs empty: the rule from the settings
/// file or --at, the rule's fields given, the output folder made. Nothing when the line cannot be
/// split, with the reason on standard error; the command then exits 2.
std::optional<SplitRequest> splitRequest(const CommandLine &line);

/// The message and the usage on standard error; returns 2.
int usageError(const QString &message);

} // namespace cli

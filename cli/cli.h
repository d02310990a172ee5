#pragma once

// The scindex executable without a window: `scindex split`, `scindex rules`, `scindex suggest`,
// --help, --version.
namespace cli {

/// True when the arguments ask for the command line (a command, or an option that is not one of
/// the toolkit's own), so that no window and no display are needed.
bool wantsCommandLine(int argc, char **argv);

/// Runs the command line and returns the exit status: 0 done, 3 some input failed, 2 nothing started.
int run(int argc, char **argv);

} // namespace cli

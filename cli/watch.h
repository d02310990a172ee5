#pragma once

namespace cli {

struct CommandLine;

/// `scindex watch`: splits what arrives in the inbox until SIGTERM, SIGINT or SIGHUP, one log line per
/// input on standard error. Returns 0 once stopped, 2 when the watch cannot start.
int watchInbox(const CommandLine &line);

} // namespace cli

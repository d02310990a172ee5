#pragma once

namespace toolcommon {

/// How pagescope and docsmith end; the app reads the same names off the tools' runs.
enum ExitStatus : int {
    /// Everything asked for was written.
    ExitDone = 0,
    /// Nothing was written: the input could not be read, or the arguments were wrong.
    ExitFailed = 2,
    /// Done, but some pages (pagescope) or outputs (docsmith) could not be written; the outputs tell which.
    ExitPartly = 3,
};

} // namespace toolcommon

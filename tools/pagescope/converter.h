#pragma once

#include "arguments.h"
#include "exitstatus.h"

namespace pagescope {

/// How a conversion runs; the defaults are what the app gets.
struct RunSettings
{
    /// Worker threads for a range of several pages; 0 means one per core.
    int threads = 0;
    /// Write the page images; off leaves the layouts alone (for measuring them).
    bool images = true;
    /// Page images at this many times the layout's resolution, for a screen of that pixel ratio; the
    /// layout's numbers stay in pixels of the 1× image.
    int imageScale = 1;
    /// Rendering or text extraction of one page is abandoned after this long, and the page part skipped.
    int pagePartSeconds = 10;
    /// A document load or one poppler call on a page that stays busy this long ends the run (poppler
    /// asks the abort callback only between drawing operations, and a form tree that loops keeps it
    /// busy for good): message, temporary files removed, exit status 2.
    int watchdogSeconds = 20;
};

/// Settings from PAGESCOPE_THREADS, PAGESCOPE_NO_IMAGES and PAGESCOPE_IMAGE_SCALE (1 to 4), over the defaults.
RunSettings runSettingsFromEnvironment();

/// Exit status of a tool run, under the names the converter uses.
using ExitStatus = toolcommon::ExitStatus;
inline constexpr ExitStatus ExitDone = toolcommon::ExitDone;
inline constexpr ExitStatus ExitFailed = toolcommon::ExitFailed;
inline constexpr ExitStatus ExitPagesSkipped = toolcommon::ExitPartly;

/// Converts the pages that options name and returns the exit status. Every message is one line on
/// stderr. Nothing is written unless the input opens and the range lies inside the document.
int convert(const Options &options, const RunSettings &settings);

} // namespace pagescope

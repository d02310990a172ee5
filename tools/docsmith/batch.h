#pragma once

#include "plan.h"

#include <cstdio>
#include <vector>

namespace docsmith {

class Document;

struct BatchOptions
{
    /// Never replace a file at an output path ("exists").
    bool noReplace = false;
    /// This many outputs written at once, each by a worker process of its own (usefulThreads()
    /// tells how many are worth it).
    int threads = 1;
    /// Give up, ending the process with status 3, when no output was finished for this long;
    /// 0: never.
    unsigned timeLimitSeconds = 0;
    /// Give each output the outline entries that point to its pages.
    bool keepOutline = false;
    /// Give each output its pages' labels and the input's encryption (the title comes from the plan).
    bool keepLabels = false;
    bool keepEncryption = false;
};

/// How many workers are worth starting for plan on an input of pageCount pages: at most wanted and
/// one per output, and one more only for each 160 pages plus an eighth of the input's pages that
/// the plan writes, since writing at once costs CPU time of its own (the parsed input's pages that
/// a worker touches are copied for it, outputs in one folder wait for each other's renames).
/// Example: 8 wanted, a plan writing all pages of a 1000-page input gives 4; of a 12,000-page
/// input, 8.
int usefulThreads(int wanted, const std::vector<PlanEntry> &plan, int pageCount);

/// Writes every output of plan, each as writeRanges() does, and prints one line to out for each
/// in the plan's order, flushed as soon as it and all before it are finished: "ok\tPATH\n" or
/// "failed\tPATH\tREASON\n", PATH as the plan has it, REASON on one line without a tab ("exists",
/// "it is the input PDF"). An output that an earlier entry wrote, under whatever name, is never
/// replaced ("written by plan line N"); entries naming one file are written in their order.
/// The outputs are written by worker processes forked once document is read, each writing a run
/// of consecutive entries of at most a few thousand pages from its copy-on-write share of the
/// parsed input, then ending, so that no process grows with the input; options.threads of them at
/// once. A worker that ends before it has reported an entry (killed, crashed) fails that entry
/// ("its writer process was ended by signal 9 (Killed)"), its temporaries are removed, and a new
/// worker writes the rest. Returns the number of failures; document's warnings then include the
/// workers'. Called in a process with threads, only the calling thread goes on in the workers.
size_t writeBatch(Document &document, const std::vector<PlanEntry> &plan, const BatchOptions &options, FILE *out);

} // namespace docsmith

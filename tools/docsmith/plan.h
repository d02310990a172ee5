#pragma once

#include "arguments.h"

#include <string>
#include <string_view>
#include <vector>

namespace docsmith {

/// One output of a -batch plan: the pages to write, where, and the plan line that asked for it.
struct PlanEntry
{
    std::vector<PageRange> ranges;
    std::string output;
    /// The output's title, from a plan with titles; empty for none.
    std::string title;
    size_t line = 0;
};

/// Either the outputs of a plan, in its order, or why the plan cannot be used.
struct Plan
{
    std::vector<PlanEntry> entries;
    /// One line without the "docsmith: " prefix, naming the plan and its first bad line; empty
    /// when the plan is good.
    std::string error;
};

/// The longest plan line read, so that a stream without line breaks cannot take all memory.
constexpr size_t maxPlanLineBytes = 1 << 20;

/// Parses a plan: one output a line, the page ranges as -merge takes them separated by blanks,
/// one tab, then the output path, which is the rest of the line as it stands. Lines end at "\n";
/// empty lines are skipped. Example: "1-2 5\tout/a.pdf\n3\tout/b.pdf\n" is two outputs. A line
/// with no tab, no or a bad page range, an empty path, a zero byte or bytes that are not UTF-8,
/// and a plan without outputs, give the error ("plan 'p' line 2: no tab between the page ranges
/// and the output path"). name is the plan's path, for the messages. A titled plan has the output's
/// title between the ranges and the path, up to the next tab: "1-2\tINV-7\tout/a.pdf\n"; the
/// title may be empty.
Plan parsePlan(std::string_view text, std::string_view name, bool titled = false);

/// Reads the plan at path (a file or a pipe) and parses it; an unreadable plan gives the error
/// "cannot read plan 'path': reason".
Plan readPlan(const std::string &path, bool titled = false);

/// Whether text is well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isUtf8(std::string_view text);

} // namespace docsmith

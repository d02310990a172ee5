// libFuzzer target for docsmith's argument parser: the input, cut at NUL bytes, is the argument
// list. Beyond not crashing, the parser must keep what its grammar promises.
#include "arguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// std::abort() raises a signal that libFuzzer reports as a crash together with the input. Unlike
// assert(), the check stays in force when NDEBUG is defined.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A range of one page is written as the bare number: {3, 3} gives "3" and {2, 5} gives "2-5".
std::string rangeText(const docsmith::PageRange &range)
{
    return range.first == range.last ? std::to_string(range.first)
                                     : std::to_string(range.first) + "-" + std::to_string(range.last);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> arguments;
    // Empty input leaves the list empty, which must parse as Help below. A single NUL byte is
    // different: it gives two empty arguments.
    if (size > 0) {
        const std::string bytes(reinterpret_cast<const char *>(data), size);
        size_t start = 0;
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(bytes.substr(start, end - start));
        // The piece after the last NUL is kept even when it is empty, so "a", NUL, "b", NUL gives
        // "a", "b" and "". start is at most bytes.size() here, which substr() still accepts.
        arguments.push_back(bytes.substr(start));
    }
    for (const std::string &argument : arguments)
        require(docsmith::quoted(argument).find_first_of("\r\n") == std::string::npos);

    const docsmith::ParseResult result = docsmith::parseArguments(arguments);
    if (!result.arguments) {
        // Errors are printed as one line after "docsmith: ".
        require(!result.error.empty() && result.error.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    require(result.error.empty());
    const docsmith::Arguments &parsed = *result.arguments;
    switch (parsed.operation) {
    case docsmith::Operation::Help:
        require(arguments.empty() || (arguments.size() == 1 && arguments[0] == "--help"));
        return 0;
    case docsmith::Operation::GetInfo:
        require(arguments.size() == 4 && arguments[1] == "-getinfo" && arguments[2] == "-outfile");
        // The thread count must be 1 for the operations without -j, so the list written back below
        // loses nothing by leaving it out.
        require(parsed.ranges.empty() && !parsed.noReplace && parsed.threads == 1);
        break;
    case docsmith::Operation::Merge:
        // The input, -merge, -outfile and its path make four arguments, each range adds one and
        // -noreplace one more. Two ranges without -noreplace need six, with -outfile at index 4
        // and its path at 5.
        require(arguments.size() == parsed.ranges.size() + 4 + (parsed.noReplace ? 1 : 0) && arguments[1] == "-merge");
        require(arguments[parsed.ranges.size() + 2] == "-outfile" && parsed.threads == 1);
        require(parsed.outfile == arguments[parsed.ranges.size() + 3]);
        for (size_t i = 0; i < parsed.ranges.size(); ++i) {
            const docsmith::PageRange &range = parsed.ranges[i];
            require(range.first >= 1 && range.first <= range.last);
            // Range i must come from argument i + 2, so the parser may neither sort the ranges nor
            // join or drop repeated ones.
            require(docsmith::parsePageRange(arguments[i + 2]) == range);
        }
        break;
    case docsmith::Operation::Batch:
        // Three arguments are the input, -batch and the plan; -j with its number and -noreplace
        // bring the list to at most six.
        require(arguments.size() >= 3 && arguments.size() <= 6 && arguments[1] == "-batch");
        require(parsed.plan == arguments[2] && parsed.ranges.empty() && parsed.outfile.empty());
        require(parsed.threads >= 1 && parsed.threads <= docsmith::maxThreads);
        break;
    }
    // The paths are taken as they stand, the first argument always as the input.
    require(parsed.input == arguments.front() && !parsed.input.empty());
    const std::string &path = parsed.operation == docsmith::Operation::Batch ? parsed.plan : parsed.outfile;
    require(!path.empty());

    // Written back in canonical form, the list parses to the same request.
    std::vector<std::string> again { parsed.input };
    if (parsed.operation == docsmith::Operation::Batch) {
        again.push_back("-batch");
    } else {
        again.push_back(parsed.operation == docsmith::Operation::Merge ? "-merge" : "-getinfo");
        for (const docsmith::PageRange &range : parsed.ranges)
            again.push_back(rangeText(range));
        again.push_back("-outfile");
    }
    again.push_back(path);
    // A batch gets its -j even if the input had none, so the count that the first parse settled on
    // must also be accepted when spelled out.
    if (parsed.operation == docsmith::Operation::Batch) {
        again.push_back("-j");
        again.push_back(std::to_string(parsed.threads));
    }
    if (parsed.noReplace)
        again.push_back("-noreplace");
    const docsmith::ParseResult reparsed = docsmith::parseArguments(again);
    // The optional is tested first, as the comparisons after it dereference it.
    require(reparsed.arguments && reparsed.arguments->operation == parsed.operation
        && reparsed.arguments->input == parsed.input && reparsed.arguments->ranges == parsed.ranges
        && reparsed.arguments->outfile == parsed.outfile && reparsed.arguments->plan == parsed.plan
        && reparsed.arguments->noReplace == parsed.noReplace && reparsed.arguments->threads == parsed.threads);
    return 0;
}

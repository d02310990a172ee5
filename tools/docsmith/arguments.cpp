#include "arguments.h"

#include <climits>

namespace docsmith {

namespace {

std::optional<int> parsePageNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return int(value);
}

ParseResult failure(std::string reason)
{
    return ParseResult { std::nullopt, std::move(reason) };
}

} // namespace

std::optional<PageRange> parsePageRange(std::string_view text)
{
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        const auto page = parsePageNumber(text);
        if (!page)
            return std::nullopt;
        return PageRange { *page, *page };
    }
    const auto first = parsePageNumber(text.substr(0, dash));
    const auto last = parsePageNumber(text.substr(dash + 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    return PageRange { *first, *last };
}

ParseResult parseArguments(const std::vector<std::string> &args)
{
    if (args.empty() || (args.size() == 1 && args[0] == "--help"))
        return ParseResult { Arguments {}, {} };

    Arguments result;
    result.input = args[0];
    if (result.input.empty())
        return failure("the input path is empty");
    if (args.size() < 2)
        return failure("missing -getinfo or -merge after the input path " + quoted(args[0]));

    size_t next = 2;
    if (args[1] == "-getinfo") {
        result.operation = Operation::GetInfo;
    } else if (args[1] == "-merge") {
        result.operation = Operation::Merge;
        while (next < args.size() && args[next] != "-outfile") {
            const auto range = parsePageRange(args[next]);
            if (!range)
                return failure(
                    "invalid page range " + quoted(args[next]) + " (a page \"n\" or pages \"a-b\" with 1 <= a <= b)");
            result.ranges.push_back(*range);
            ++next;
        }
        if (result.ranges.empty())
            return failure("-merge needs at least one page range");
    } else {
        return failure("expected -getinfo or -merge after the input path, not " + quoted(args[1]));
    }

    if (next >= args.size())
        return failure("missing -outfile");
    if (args[next] != "-outfile")
        return failure("expected -outfile, not " + quoted(args[next]));
    if (next + 1 >= args.size())
        return failure("missing path after -outfile");
    result.outfile = args[next + 1];
    if (result.outfile.empty())
        return failure("the output path is empty");
    if (next + 2 < args.size())
        return failure("unexpected argument " + quoted(args[next + 2]) + " after the output path");
    return ParseResult { std::move(result), {} };
}

std::string usageText()
{
    return std::string("usage: docsmith INPUT.pdf -getinfo -outfile INFO.txt\n"
                       "       docsmith INPUT.pdf -merge RANGE [RANGE ...] -outfile OUTPUT.pdf\n"
                       "       docsmith --help\n"
                       "\n"
                       "-getinfo  writes \"NumberOfPages: N\" on the first line of INFO.txt, then the PDF version,\n"
                       "          whether the file is encrypted and its document information, one \"Key: value\"\n"
                       "          line each.\n"
                       "-merge    writes the listed pages of INPUT.pdf to OUTPUT.pdf in the order given, with their\n"
                       "          annotations, links and form fields. RANGE is one page \"n\" or the pages \"a-b\"\n"
                       "          (1 <= a <= b); a page may be listed more than once.\n"
                       "\n"
                       "The first argument is always the input path, even when it starts with '-'; only a lone\n"
                       "--help is read as an option. The argument after -outfile is always the output path.\n"
                       "Outputs are written under a temporary name in their folder and renamed into place, so an\n"
                       "existing file is only ever replaced by a complete new one.\n"
                       "Exit status 0 on success; 2 on any error, with one line on standard error. A damaged file\n"
                       "that can be repaired is processed, with one warning line. A run gives up after ")
        + std::to_string(timeLimitSeconds) + " seconds.\n";
}

std::string quoted(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string result = "'";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 15];
        } else {
            result += c;
        }
    }
    result += '\'';
    return result;
}

} // namespace docsmith

/*
 * Turns docsmith's command line into an Arguments value or a one-line reason why it cannot be
 * used, and builds the usage text. Parsing goes once from left to right: the input path, the
 * operation word with its page ranges, the output or plan path, then the options in whatever order
 * they come. Which options are accepted depends on the operation found before them, so that order
 * matters. The first problem met ends the parse, and its reason is the one reported. Numbers and
 * ranges are checked for their form alone, not against the input's page count.
 */
#include "arguments.h"

#include <climits>

namespace docsmith {

namespace {

// Also a thread count: decimal digits, from 1.
std::optional<int> parsePageNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value is at most INT_MAX before the next multiplication and
        // the long long cannot overflow however many digits follow. "2147483647" passes,
        // "2147483648" is refused at its last digit.
        if (value > INT_MAX)
            return std::nullopt;
    }
    // Refuses "0" and "000". Leading zeros before a number are accepted: "007" gives 7.
    if (value < 1)
        return std::nullopt;
    return int(value);
}

// A failed result has no Arguments and a reason; the successful returns of parseArguments() have
// Arguments and an empty reason.
ParseResult failure(std::string reason)
{
    return ParseResult { std::nullopt, std::move(reason) };
}

} // namespace

// Splits at the first dash and leaves the rest to parsePageNumber(), which takes digits alone.
// "3-7" gives 3 to 7 and "5" gives 5 to 5. "-5" and "3-" fail on their empty half, "1-2-3" because
// its second half "2-3" still holds a dash, and "7-3" because the range would run backwards.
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
    // An empty command line also succeeds here, with helpAsked false, so the caller can tell it
    // from a help text that was asked for. With more arguments after it, "--help" is taken as the
    // input path like any other first argument.
    if (args.empty() || (args.size() == 1 && args[0] == "--help")) {
        Arguments help;
        help.helpAsked = !args.empty();
        return ParseResult { help, {} };
    }

    Arguments result;
    result.input = args[0];
    if (result.input.empty())
        return failure("the input path is empty");
    if (args.size() < 2)
        return failure("missing -getinfo, -outline, -merge or -batch after the input path " + quoted(args[0]));

    // From here on next is to end up at the word that stands just before the path, and path at the
    // member that receives it. For "in.pdf -merge 1-3 5 -outfile o.pdf -noreplace" next moves from
    // 2 to 4, the path is argument 5 and the options start at 6.
    size_t next = 2;
    std::string *path = &result.outfile;
    if (args[1] == "-getinfo" || args[1] == "-outline") {
        result.operation = args[1] == "-getinfo" ? Operation::GetInfo : Operation::Outline;
    } else if (args[1] == "-merge") {
        result.operation = Operation::Merge;
        // Every word up to -outfile must be a range, so an option placed before -outfile is
        // reported as an invalid page range.
        while (next < args.size() && args[next] != "-outfile") {
            const auto range = parsePageRange(args[next]);
            if (!range)
                return failure(
                    "invalid page range " + quoted(args[next]) + " (a page \"n\" or pages \"a-b\" with 1 <= a <= b)");
            // Ranges stay in the order given, and repeated or overlapping ones are kept: "5 1-2 5"
            // gives three ranges.
            result.ranges.push_back(*range);
            ++next;
        }
        // Comes before the check for -outfile, so a bare "-merge" is told about the missing range
        // first.
        if (result.ranges.empty())
            return failure("-merge needs at least one page range");
    } else if (args[1] == "-batch") {
        result.operation = Operation::Batch;
        path = &result.plan;
        // Steps back to "-batch" itself, which plays the part that -outfile has in the other
        // operations: the path follows it directly.
        next = 1;
    } else {
        return failure("expected -getinfo, -outline, -merge or -batch after the input path, not " + quoted(args[1]));
    }

    // The batch word has already been matched. After -merge the loop above stops only at -outfile
    // or at the end, so the second check here can fail only for -getinfo and -outline.
    if (result.operation != Operation::Batch) {
        if (next >= args.size())
            return failure("missing -outfile");
        if (args[next] != "-outfile")
            return failure("expected -outfile, not " + quoted(args[next]));
    }
    // The path is taken as it stands, whatever it looks like: in "-outfile -noreplace" the output
    // is named "-noreplace" and the option is not set.
    if (next + 1 >= args.size())
        return failure(
            result.operation == Operation::Batch ? "missing plan path after -batch" : "missing path after -outfile");
    *path = args[next + 1];
    if (path->empty())
        return failure(result.operation == Operation::Batch ? "the plan path is empty" : "the output path is empty");
    // The other options show by their own value that they were given: a flag that is true, a
    // descriptor that is not negative, a path that is not empty. The thread count gets this
    // separate flag instead, so that a second -j is refused too.
    bool haveThreads = false;
    // A descriptor number: 0 (standard input) upwards.
    const auto descriptor = [&args](size_t at) -> std::optional<int> {
        if (at >= args.size())
            return std::nullopt;
        // Handled apart because parsePageNumber() starts at 1. Only the exact text "0" counts, so
        // "00" is refused.
        if (args[at] == "0")
            return 0;
        const auto number = parsePageNumber(args[at]);
        return number;
    };
    // Skips the word before the path and the path itself. An option with a value moves next once
    // more in its own branch, so that the value is not read as an option.
    for (next += 2; next < args.size(); ++next) {
        const bool writesPdf = result.operation == Operation::Merge || result.operation == Operation::Batch;
        // Each branch asks for the right operation and for an option not seen yet. A repeated
        // option, or one that belongs to another operation, therefore matches nothing and falls
        // through to the last branch.
        if (args[next] == "-noreplace" && writesPdf && !result.noReplace) {
            result.noReplace = true;
        } else if (args[next] == "-keep-outline" && writesPdf && !result.keepOutline) {
            result.keepOutline = true;
        } else if (args[next] == "-keep-labels" && writesPdf && !result.keepLabels) {
            result.keepLabels = true;
        } else if (args[next] == "-keep-encryption" && writesPdf && !result.keepEncryption) {
            result.keepEncryption = true;
        } else if (args[next] == "-titles" && result.operation == Operation::Batch && !result.titles) {
            result.titles = true;
        } else if ((args[next] == "-key-out" && result.operation == Operation::GetInfo && result.keyOutFd < 0)
            || (args[next] == "-key-in" && result.operation != Operation::GetInfo && result.keyInFd < 0)) {
            // Both key options share this branch; args[next] still names the option, which picks
            // the wording of the error and the member to set. A missing number gives no value,
            // just as a malformed one does.
            const auto fd = descriptor(next + 1);
            if (!fd)
                return failure(args[next] + " needs a file descriptor number"
                    + (next + 1 < args.size() ? ", not " + quoted(args[next + 1]) : std::string()));
            (args[next] == "-key-out" ? result.keyOutFd : result.keyInFd) = *fd;
            ++next;
        } else if (args[next] == "-plain-copy" && result.operation == Operation::GetInfo && result.plainCopy.empty()) {
            // An empty path would look the same as an option that was not given, so it is refused
            // here.
            if (next + 1 >= args.size() || args[next + 1].empty())
                return failure("-plain-copy needs a path");
            result.plainCopy = args[++next];
        } else if (args[next] == "-j" && result.operation == Operation::Batch && !haveThreads) {
            const auto count = next + 1 < args.size() ? parsePageNumber(args[next + 1]) : std::nullopt;
            // The missing or malformed count is tested first, since only a present one may be
            // compared with the limit.
            if (!count || *count > maxThreads)
                return failure("-j needs a thread count from 1 to " + std::to_string(maxThreads)
                    + (next + 1 < args.size() ? ", not " + quoted(args[next + 1]) : std::string()));
            result.threads = *count;
            haveThreads = true;
            ++next;
        } else {
            // Reached by a known option in the wrong place as well as by an unknown word: -j with
            // -merge is "unexpected argument '-j' after the output path".
            return failure("unexpected argument " + quoted(args[next]) + " after the "
                + (result.operation == Operation::Batch ? "plan path" : "output path"));
        }
    }
    return ParseResult { std::move(result), {} };
}

// The page limit of -plain-copy and the time limit are put in from their constants, so the text
// follows when those change. The options described here are otherwise plain text: one added to or
// changed in parseArguments() has to be changed here by hand. The text ends with its own line
// break.
std::string usageText()
{
    return std::string("usage: docsmith INPUT.pdf -getinfo -outfile INFO.txt [-key-out FD] [-plain-copy COPY.pdf]\n"
                       "       docsmith INPUT.pdf -outline -outfile LIST.txt [-key-in FD]\n"
                       "       docsmith INPUT.pdf -merge RANGE [RANGE ...] -outfile OUTPUT.pdf [-noreplace]\n"
                       "                          [-keep-outline] [-keep-labels] [-keep-encryption] [-key-in FD]\n"
                       "       docsmith INPUT.pdf -batch PLAN [-noreplace] [-j N] [-keep-outline] [-keep-labels]\n"
                       "                          [-keep-encryption] [-titles] [-key-in FD]\n"
                       "       docsmith --help\n"
                       "\n"
                       "-getinfo    writes \"NumberOfPages: N\" on the first line of INFO.txt, then the PDF version,\n"
                       "            whether the file is encrypted and its document information, one \"Key: value\"\n"
                       "            line each.\n"
                       "-outline    writes the input's outline (bookmarks) to LIST.txt, one entry a line in\n"
                       "            reading order: \"LEVEL<TAB>PAGE<TAB>TITLE\", LEVEL from 1 for the top level,\n"
                       "            PAGE 0 for an entry that points to no page of the input, TITLE in UTF-8 with\n"
                       "            tabs and line breaks as blanks. Entries that loop back are listed once.\n"
                       "-merge      writes the listed pages of INPUT.pdf to OUTPUT.pdf in the order given, with their\n"
                       "            annotations, links and form fields. RANGE is one page \"n\" or the pages \"a-b\"\n"
                       "            (1 <= a <= b); a page may be listed more than once.\n"
                       "-batch      writes every output that the plan lists, as -merge would, opening INPUT.pdf once.\n"
                       "            PLAN is a UTF-8 text file with one output a line: the page ranges, separated by\n"
                       "            blanks, a tab, then the output path (\"1-2 5<TAB>out/a.pdf\"); empty lines are\n"
                       "            skipped. Outputs are written in the plan's order; as each is finished, one line\n"
                       "            on standard output says so: \"ok<TAB>PATH\" or \"failed<TAB>PATH<TAB>REASON\"\n"
                       "            (REASON holds no tab), in the plan's order too. An output that an earlier\n"
                       "            line of the plan wrote is never replaced.\n"
                       "-noreplace  never replaces a file at an output path, however recently it appeared: -merge\n"
                       "            then fails with \"exists\", -batch reports \"failed<TAB>PATH<TAB>exists\".\n"
                       "-j N        -batch writes up to N outputs at once, each by a process of its own that\n"
                       "            shares INPUT.pdf as it was read; fewer when the plan is too small for them to\n"
                       "            pay. Lines that name one output are still written in their order.\n"
                       "-keep-outline  each output of -merge or -batch gets the input's outline entries that\n"
                       "            point to its pages, pointing at them, below the entries they were below; the\n"
                       "            entries below one that is left out take its place.\n"
                       "-keep-labels   each output's pages keep the page labels they have in the input.\n"
                       "-keep-encryption  an encrypted input's outputs are encrypted as it is, with its\n"
                       "            passwords and permissions; a plain input's stay plain.\n"
                       "-key-out FD  -getinfo writes the encrypted input's file key, in hex, to the inherited\n"
                       "            file descriptor FD and closes it (nothing for a plain input).\n"
                       "-key-in FD  the input is opened with the file key read from descriptor FD (as -key-out\n"
                       "            wrote it) in place of its password, which spares deriving it again; a key\n"
                       "            that does not open the input is an error. Only AES-256 keys are taken;\n"
                       "            other inputs are opened as without it.\n"
                       "-plain-copy COPY.pdf  -getinfo also writes an encrypted input of up to ")
        + std::to_string(plainCopyMaxPages)
        + std::string(" pages to COPY.pdf\n"
                      "            without its encryption, for a tool that reads it next without deriving its key\n"
                      "            again (nothing for a plain or a longer input).\n"
                      "-titles     each plan line reads \"RANGES<TAB>TITLE<TAB>PATH\": TITLE, when not empty,\n"
                      "            becomes the output's document title (information and XMP metadata).\n"
                      "\n"
                      "The first argument is always the input path, even when it starts with '-'; only a lone\n"
                      "--help is read as an option. The argument after -outfile or -batch is always a path.\n"
                      "The input must be a regular file. Outputs are written under a temporary name in their\n"
                      "folder and renamed into place, so an existing file is only ever replaced by a complete new\n"
                      "one, and only when it is a regular file other than the input. A temporary is removed when\n"
                      "docsmith is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE.\n"
                      "Exit status 0 on success; 2 on any error, with one line on standard error (for -batch: the\n"
                      "input or the plan could not be read, and no output was tried); 3 when -batch could not\n"
                      "write some outputs (each has its \"failed\" line, the others are written). A damaged file\n"
                      "that can be repaired is processed, with one warning line. Opening the input or writing one\n"
                      "output gives up after ")
        + std::to_string(timeLimitSeconds) + " seconds.\n";
}

} // namespace docsmith

#pragma once

#include "messages.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docsmith {

/// Pages first..last of the input, counted from 1, both inclusive.
struct PageRange
{
    int first = 1;
    int last = 1;
    bool operator==(const PageRange &other) const { return first == other.first && last == other.last; }
};

enum class Operation { Help, GetInfo, Merge, Batch, Outline };

/// Opening the input, or writing one output, that takes longer gives up with an error, so that no
/// input can hang the app's chain.
constexpr unsigned timeLimitSeconds = 600;

/// What one run of docsmith is asked to do.
struct Arguments
{
    Operation operation = Operation::Help;
    /// Help: asked for with --help (standard output, exit 0) rather than given no arguments.
    bool helpAsked = false;
    std::string input;
    std::vector<PageRange> ranges; // Merge only
    std::string outfile; // GetInfo and Merge
    std::string plan; // Batch only
    /// Merge and Batch: never replace a file that exists at an output path.
    bool noReplace = false;
    /// Merge and Batch: each output keeps the outline entries that point to its pages.
    bool keepOutline = false;
    /// Merge and Batch: each output keeps the page labels of its pages.
    bool keepLabels = false;
    /// Merge and Batch: each output is encrypted as the input is, with its permissions.
    bool keepEncryption = false;
    /// Batch: each plan line holds the output's title (parsePlan), which becomes its document title.
    bool titles = false;
    /// Batch: at most this many outputs written at once, each by a worker process of its own.
    int threads = 1;
    /// GetInfo: the input's file key goes to this inherited descriptor, in hex (nothing for a plain
    /// input), which is then closed; -1 for none.
    int keyOutFd = -1;
    /// GetInfo: an encrypted input of up to plainCopyMaxPages pages is also written here without
    /// its encryption; empty for none.
    std::string plainCopy;
    /// Merge, Batch and Outline: the input's file key, in hex, is read from this inherited
    /// descriptor to its end and opens the input in place of its password; -1 for none.
    int keyInFd = -1;
};

/// -plain-copy writes a copy only of an input of at most this many pages. The copy spares the tool
/// that reads it next its derivation of the key (poppler's takes 10 ms for AES-256), but that
/// tool opens a plain file once for each of its threads, which from about 40 pages on costs as
/// much: pagescope on 4 pages spent 12 ms less CPU time on the copy, on 20 pages 6 ms, on 50 none.
constexpr int plainCopyMaxPages = 32;

/// The largest thread count -j takes.
constexpr int maxThreads = 256;

/// Either the parsed arguments or a one-line reason why the list is wrong.
struct ParseResult
{
    std::optional<Arguments> arguments;
    std::string error;
};

/// Parses one page range: "7" is page 7, "3-5" pages 3 to 5. Decimal digits only, pages from 1,
/// first <= last. Returns nothing for anything else ("0", "5-3", "-2", "2-", " 2", "+2").
std::optional<PageRange> parsePageRange(std::string_view text);

/// Parses the arguments after the program name:
///   INPUT -getinfo -outfile INFO [-key-out FD] [-plain-copy COPY]
///   INPUT -merge RANGE [RANGE ...] -outfile OUTPUT [-noreplace]
///   INPUT -batch PLAN [-noreplace] [-j N] [-keep-outline] [-keep-labels] [-keep-encryption] [-titles]
///   INPUT -outline -outfile LIST
/// (-merge takes -keep-outline, -keep-labels and -keep-encryption too; -merge, -batch and -outline
/// take -key-in FD)
/// The first argument is always the input path, even when it starts with '-' ("-x.pdf" is a file);
/// only an empty list or the single argument "--help" asks for the usage text. The argument after
/// -outfile or -batch is the path whatever it looks like; only the options shown may follow it,
/// each once, in any order.
ParseResult parseArguments(const std::vector<std::string> &args);

/// The text printed for --help, for an empty argument list and after no other error.
std::string usageText();

/// Quotes a path or argument for a one-line message: 'x.pdf', with control characters shown as
/// \n, \t or \xNN so that no message can span two lines.
using toolcommon::quoted;

} // namespace docsmith

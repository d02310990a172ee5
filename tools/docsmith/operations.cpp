/*
 * Runs one parsed command from start to exit status. Usage errors and help are settled before
 * anything is opened; a batch plan is read next, then the input is opened as one Document that the
 * chosen operation shares. Operations report trouble by throwing, and run() turns that into one
 * printed line and the failure status, while a batch returns its number of failed outputs instead.
 * When the process is to end here, an alarm set before the input is opened bounds the work, and a
 * successful run leaves through _exit().
 */
#include "operations.h"

#include "atomicfile.h"
#include "batch.h"
#include "document.h"
#include "exitstatus.h"
#include "failure.h"
#include "outline.h"
#include "rangewriter.h"

#include <qpdf/QPDF.hh>

#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace docsmith {

namespace {

// Formatted before the alarm is set: a signal handler may not format.
char giveUpMessage[64];

void giveUp(int)
{
    // Has to come before _exit(), which runs no destructors or atexit handlers that could deal
    // with temporaries later.
    toolcommon::abandonPendingTemporaries();
    ssize_t ignored = write(STDERR_FILENO, giveUpMessage, std::strlen(giveUpMessage));
    (void)ignored;
    _exit(toolcommon::ExitFailed);
}

void startTimeLimit(Ending ending)
{
    if (ending != Ending::EndProcess)
        return;
    // Fits for a 32-bit limit: 24 characters before the number, at most 10 digits, 9 after it and
    // the terminator make 44 of the 64 bytes.
    std::snprintf(giveUpMessage, sizeof giveUpMessage, "docsmith: gave up after %u seconds\n", timeLimitSeconds);
    toolcommon::removeTemporariesOnSignals();
    signal(SIGALRM, giveUp);
    alarm(timeLimitSeconds);
}

} // namespace

std::string infoText(Document &document)
{
    QPDF &pdf = document.pdf();
    std::string text = "NumberOfPages: " + std::to_string(document.pageCount()) + "\n";
    text += "PDFVersion: " + oneLine(pdf.getPDFVersion()) + "\n";
    text += std::string("Encrypted: ") + (pdf.isEncrypted() ? "yes" : "no") + "\n";
    // Lines added before an exception stay in the text, so damage at /Subject still leaves Title
    // and Author.
    try {
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) {
            for (const char *key :
                { "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate" }) {
                QPDFObjectHandle value = info.getKey(std::string("/") + key);
                // A missing key reads as null and is skipped like any other value that is not a
                // string.
                if (value.isString())
                    text += std::string(key) + ": " + oneLine(value.getUTF8Value()) + "\n";
            }
        }
    } catch (const std::exception &) {
        // Document information is optional; a damaged /Info does not cost the page count.
    }
    return text;
}

void writeInfo(Document &document, const std::string &path)
{
    // Compares device and inode, so a link to the input is caught too; a path that does not exist
    // yet passes.
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    // Built in full before the output is touched: a failure while counting pages leaves an
    // existing file as it was.
    const std::string text = infoText(document);
    std::string reason;
    if (!toolcommon::writeFileAtomically(path, text, { ".docsmith-", toolcommon::Existing::Replace, true }, &reason))
        throw cannotWrite(path, reason);
}

int run(const ParseResult &parsed, FILE *out, FILE *err, Ending ending)
{
    auto print = [err](const std::string &message) { toolcommon::printMessage(err, "docsmith", message); };
    if (!parsed.arguments) {
        print(parsed.error + " (see docsmith --help)");
        return toolcommon::ExitFailed;
    }
    const Arguments &arguments = *parsed.arguments;
    if (arguments.operation == Operation::Help) {
        std::fputs(usageText().c_str(), arguments.helpAsked ? out : err);
        return arguments.helpAsked ? toolcommon::ExitDone : toolcommon::ExitFailed;
    }
    const toolcommon::Existing existing
        = arguments.noReplace ? toolcommon::Existing::Keep : toolcommon::Existing::Replace;
    int status = toolcommon::ExitDone;
    try {
        startTimeLimit(ending);
        Plan plan;
        if (arguments.operation == Operation::Batch) {
            // Read before the input, which may take long to open: a bad plan is refused at once.
            plan = readPlan(arguments.plan, arguments.titles);
            if (!plan.error.empty()) {
                print(plan.error);
                return toolcommon::ExitFailed;
            }
        }
        auto document = std::make_unique<Document>(arguments.input);
        if (arguments.operation == Operation::GetInfo)
            writeInfo(*document, arguments.outfile);
        else if (arguments.operation == Operation::Outline)
            writeOutlineList(*document, arguments.outfile);
        else if (arguments.operation == Operation::Merge)
            writeRanges(*document, arguments.ranges, arguments.outfile, existing, arguments.keepOutline,
                { arguments.keepLabels, arguments.keepEncryption, {} });
        else {
            BatchOptions options;
            options.noReplace = arguments.noReplace;
            options.keepOutline = arguments.keepOutline;
            options.keepLabels = arguments.keepLabels;
            options.keepEncryption = arguments.keepEncryption;
            // The page count may walk a damaged tree, so it is taken while the alarm still runs.
            options.threads = usefulThreads(arguments.threads, plan.entries, document->pageCount());
            options.timeLimitSeconds = ending == Ending::EndProcess ? timeLimitSeconds : 0;
            // From here on the batch times each output itself.
            alarm(0);
            if (writeBatch(*document, plan.entries, options, out) > 0)
                status = toolcommon::ExitPartly;
        }
        // Asked only after the operation, because reading pages can add warnings to those from
        // opening.
        if (document->warningCount() > 0)
            print("warning: " + quoted(arguments.input) + " is damaged and was repaired ("
                + std::to_string(document->warningCount()) + " qpdf warnings, first: " + document->firstWarning()
                + ")");
        if (ending == Ending::EndProcess) {
            // _exit() does not flush stdio, so buffered batch lines or warnings would be lost
            // without these two calls.
            std::fflush(out);
            std::fflush(err);
            _exit(status);
        }
        return status;
    } catch (const Failure &failure) {
        print(failure.what());
    } catch (const std::bad_alloc &) {
        print("out of memory");
    } catch (const std::exception &error) {
        // Must stay the last handler: Failure and bad_alloc both derive from std::exception and
        // would be caught here first.
        print(error.what());
    }
    return toolcommon::ExitFailed;
}

} // namespace docsmith

/*
 * Carries out one parsed command and turns its outcome into an exit status and messages. run()
 * starts the time limit, reads a batch plan if there is one, opens the input as a Document and
 * passes it to the one operation asked for. The helpers throw Failure, which run() prints as a
 * single message. The time limit works through process-wide state, a message buffer and the
 * SIGALRM handler, so it is set up only when the caller lets the process end here.
 */
#include "operations.h"

#include "atomicfile.h"
#include "batch.h"
#include "document.h"
#include "exitstatus.h"
#include "failure.h"
#include "outline.h"
#include "rangewriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace docsmith {

namespace {

// Formatted before the alarm is set: a signal handler may not format.
char giveUpMessage[64];

// Runs as a signal handler at any point of the work, so it writes with write() and leaves with
// _exit(): stdio or exit handlers could meet locks or data that the interrupted code left half
// changed.
void giveUp(int)
{
    toolcommon::abandonPendingTemporaries();
    ssize_t ignored = write(STDERR_FILENO, giveUpMessage, std::strlen(giveUpMessage));
    (void)ignored;
    _exit(toolcommon::ExitFailed);
}

void startTimeLimit(Ending ending)
{
    if (ending != Ending::EndProcess)
        return;
    // At most 43 characters with a 32-bit unsigned (24 before the number, 10 digits, 9 after), so
    // the text fits the buffer with its terminating null, which giveUp() needs for strlen().
    std::snprintf(giveUpMessage, sizeof giveUpMessage, "docsmith: gave up after %u seconds\n", timeLimitSeconds);
    toolcommon::removeTemporariesOnSignals();
    signal(SIGALRM, giveUp);
    // Last, as SIGALRM without the handler would end the process with no message.
    alarm(timeLimitSeconds);
}

// The file key handed over on descriptor fd: its text to the end, without the line break; never
// longer than a key in hex.
std::string readFileKey(int fd, const std::string &input)
{
    std::string key;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw cannotOpen(input, std::string("cannot read the file key: ") + std::strerror(errno));
        if (got == 0)
            break;
        key.append(buffer, size_t(got));
        // Checked after each piece, so a descriptor that never ends costs at most 1280 bytes (1024
        // plus one buffer) before it is refused.
        if (key.size() > 1024)
            throw cannotOpen(input, "the file key handed over is not a key");
    }
    ::close(fd);
    // Only trailing breaks go: "ab12\r\n" becomes "ab12", while a break between digits stays and
    // fails the check below.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    // An empty text is refused here because Document takes an empty key for no key. Whether the
    // key fits the input is left to Document's constructor.
    if (key.empty() || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw cannotOpen(input, "the file key handed over is not a key");
    return key;
}

// Writes the key and a line break, or nothing for an input without encryption, then closes fd so
// that a reader on a pipe sees the end. A short write goes on where it stopped: of 65 bytes with
// 40 taken, the next call sends the other 25.
void giveFileKey(const Document &document, int fd)
{
    const std::string key = document.fileKeyHex();
    const std::string text = key.empty() ? std::string() : key + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Failure(std::string("cannot hand the file key over: ") + std::strerror(errno));
        done += size_t(written);
    }
    ::close(fd);
}

} // namespace

std::string infoText(Document &document)
{
    QPDF &pdf = document.pdf();
    std::string text = "NumberOfPages: " + std::to_string(document.pageCount()) + "\n";
    text += "PDFVersion: " + oneLine(pdf.getPDFVersion()) + "\n";
    text += std::string("Encrypted: ") + (pdf.isEncrypted() ? "yes" : "no") + "\n";
    // The page count is read outside this block, so its failure still ends the operation. Lines
    // added before an error in /Info stay in the text.
    try {
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) {
            for (const char *key :
                { "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate" }) {
                QPDFObjectHandle value = info.getKey(std::string("/") + key);
                // oneLine() keeps a value with line breaks from looking like further entries.
                if (value.isString())
                    text += std::string(key) + ": " + oneLine(value.getUTF8Value()) + "\n";
            }
        }
    } catch (const std::exception &) {
        // Document information is optional; a damaged /Info does not cost the page count.
    }
    return text;
}

// Returns without touching path when the input is not encrypted or has too many pages, so a caller
// can't take a normal return as proof that the copy exists. The copy is built in memory first: an
// error in qpdf leaves path as it was.
void writePlainCopy(Document &document, const std::string &path)
{
    if (!document.pdf().isEncrypted() || document.pageCount() > plainCopyMaxPages)
        return;
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    std::string bytes;
    try {
        QPDFWriter writer(document.pdf());
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        // The streams as they are, only decrypted: what a reader of the copy decodes is the input's.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes.assign(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::bad_alloc &) {
        throw cannotWrite(path, "out of memory");
    } catch (const std::exception &error) {
        throw cannotWrite(path, oneLine(error.what()));
    }
    std::string reason;
    if (!toolcommon::writeFileAtomically(path, bytes, { ".docsmith-", toolcommon::Existing::Replace, true }, &reason))
        throw cannotWrite(path, reason);
}

// Replaces an existing file whatever noReplace says, hence the check that path is not the input
// under another name.
void writeInfo(Document &document, const std::string &path)
{
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    const std::string text = infoText(document);
    std::string reason;
    if (!toolcommon::writeFileAtomically(path, text, { ".docsmith-", toolcommon::Existing::Replace, true }, &reason))
        throw cannotWrite(path, reason);
}

// Failures come back as a return value even with Ending::EndProcess; only a run that gets through
// its operation leaves by _exit().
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
        // Before the plan, the key and the input are read, since each of them may block or take
        // long.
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
        auto document = std::make_unique<Document>(
            arguments.input, arguments.keyInFd >= 0 ? readFileKey(arguments.keyInFd, arguments.input) : std::string());
        if (arguments.operation == Operation::GetInfo) {
            writeInfo(*document, arguments.outfile);
            if (!arguments.plainCopy.empty())
                writePlainCopy(*document, arguments.plainCopy);
            // Last, so the key is handed over only once the files before it were written without
            // an error.
            if (arguments.keyOutFd >= 0)
                giveFileKey(*document, arguments.keyOutFd);
        } else if (arguments.operation == Operation::Outline)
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
            options.threads = usefulThreads(arguments.threads, plan.entries, document->pageCount());
            // The batch's limit ends the process, so it is 0 for a caller that goes on after
            // run().
            options.timeLimitSeconds = ending == Ending::EndProcess ? timeLimitSeconds : 0;
            // From here on the batch times each output itself.
            alarm(0);
            if (writeBatch(*document, plan.entries, options, out) > 0)
                status = toolcommon::ExitPartly;
        }
        // Asked after the operation, to count warnings from pages read on the way and from batch
        // workers. They leave the status unchanged.
        if (document->warningCount() > 0)
            print("warning: " + quoted(arguments.input) + " is damaged and was repaired ("
                + std::to_string(document->warningCount()) + " qpdf warnings, first: " + document->firstWarning()
                + ")");
        if (ending == Ending::EndProcess) {
            // _exit() does not flush stdio, so buffered output would be lost without these calls.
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
        print(error.what());
    }
    return toolcommon::ExitFailed;
}

} // namespace docsmith

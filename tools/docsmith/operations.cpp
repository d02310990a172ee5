#include "operations.h"

#include "atomicfile.h"
#include "document.h"
#include "failure.h"
#include "rangewriter.h"

#include <qpdf/QPDF.hh>

#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace docsmith {

namespace {

// Formatted before each step is timed: a signal handler may not format. The line is the batch's
// report of the output that was being written when the time ran out, empty outside a batch.
char giveUpMessage[64];
char giveUpLine[PATH_MAX + 64];
volatile sig_atomic_t giveUpStatus = 2;
bool timed = false;

void writeAll(int fd, const char *text)
{
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t done = write(fd, text, left);
        if (done <= 0)
            return;
        text += done;
        left -= size_t(done);
    }
}

void giveUp(int)
{
    toolcommon::abandonPendingTemporaries();
    writeAll(STDOUT_FILENO, giveUpLine);
    writeAll(STDERR_FILENO, giveUpMessage);
    _exit(giveUpStatus);
}

void startTimeLimit(Ending ending)
{
    if (ending != Ending::EndProcess)
        return;
    timed = true;
    std::snprintf(giveUpMessage, sizeof giveUpMessage, "docsmith: gave up after %u seconds\n", timeLimitSeconds);
    toolcommon::removeTemporariesOnSignals();
    signal(SIGALRM, giveUp);
    alarm(timeLimitSeconds);
}

// Starts the time of one batch output afresh, with the line that reports it when the time runs out.
void timeOutput(const std::string &path)
{
    if (!timed)
        return;
    alarm(0);
    const std::string line = "failed\t" + path + "\tgave up after " + std::to_string(timeLimitSeconds) + " seconds\n";
    if (line.size() < sizeof giveUpLine)
        std::memcpy(giveUpLine, line.c_str(), line.size() + 1);
    else
        giveUpLine[0] = '\0';
    giveUpStatus = 3;
    alarm(timeLimitSeconds);
}

void report(FILE *out, const char *status, const std::string &path, const std::string *reason = nullptr)
{
    std::string line = status;
    line += '\t';
    line += path;
    if (reason) {
        line += '\t';
        line += oneLine(*reason);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

using Identity = std::pair<unsigned long long, unsigned long long>;

bool identityOf(const std::string &path, Identity *identity)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    *identity = { info.st_dev, info.st_ino };
    return true;
}

} // namespace

std::string infoText(Document &document)
{
    QPDF &pdf = document.pdf();
    std::string text = "NumberOfPages: " + std::to_string(document.pageCount()) + "\n";
    text += "PDFVersion: " + oneLine(pdf.getPDFVersion()) + "\n";
    text += std::string("Encrypted: ") + (pdf.isEncrypted() ? "yes" : "no") + "\n";
    try {
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        if (info.isDictionary()) {
            for (const char *key :
                { "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate" }) {
                QPDFObjectHandle value = info.getKey(std::string("/") + key);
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
    if (document.isSameFile(path))
        throw cannotWrite(path, "it is the input PDF");
    const std::string text = infoText(document);
    std::string reason;
    if (!toolcommon::writeFileAtomically(path, text, { ".docsmith-", toolcommon::Existing::Replace }, &reason))
        throw cannotWrite(path, reason);
}

size_t writeBatch(Document &document, const std::vector<PlanEntry> &plan, bool noReplace, FILE *out)
{
    const toolcommon::Existing existing = noReplace ? toolcommon::Existing::Keep : toolcommon::Existing::Replace;
    // What this run wrote, by file identity, so that no spelling of a path replaces it.
    std::map<Identity, size_t> written;
    size_t failures = 0;
    for (const PlanEntry &entry : plan) {
        timeOutput(entry.output);
        try {
            Identity identity;
            if (!noReplace && identityOf(entry.output, &identity)) {
                const auto earlier = written.find(identity);
                if (earlier != written.end())
                    throw cannotWrite(entry.output, "written by plan line " + std::to_string(earlier->second));
            }
            writeRanges(document, entry.ranges, entry.output, existing);
            if (identityOf(entry.output, &identity))
                written.emplace(identity, entry.line);
            report(out, "ok", entry.output);
            continue;
        } catch (const Failure &failure) {
            report(out, "failed", entry.output, &failure.reason());
        } catch (const std::bad_alloc &) {
            const std::string reason = "out of memory";
            report(out, "failed", entry.output, &reason);
        } catch (const std::exception &error) {
            const std::string reason = error.what();
            report(out, "failed", entry.output, &reason);
        }
        ++failures;
    }
    return failures;
}

int run(const ParseResult &parsed, FILE *out, FILE *err, Ending ending)
{
    auto print = [err](const std::string &message) { toolcommon::printMessage(err, "docsmith", message); };
    if (!parsed.arguments) {
        print(parsed.error + " (see docsmith --help)");
        return 2;
    }
    const Arguments &arguments = *parsed.arguments;
    if (arguments.operation == Operation::Help) {
        std::fputs(usageText().c_str(), arguments.helpAsked ? out : err);
        return arguments.helpAsked ? 0 : 2;
    }
    const toolcommon::Existing existing
        = arguments.noReplace ? toolcommon::Existing::Keep : toolcommon::Existing::Replace;
    int status = 0;
    try {
        Plan plan;
        if (arguments.operation == Operation::Batch) {
            // Read before the input, which may take long to open: a bad plan is refused at once.
            plan = readPlan(arguments.plan);
            if (!plan.error.empty()) {
                print(plan.error);
                return 2;
            }
        }
        startTimeLimit(ending);
        auto document = std::make_unique<Document>(arguments.input);
        if (arguments.operation == Operation::GetInfo)
            writeInfo(*document, arguments.outfile);
        else if (arguments.operation == Operation::Merge)
            writeRanges(*document, arguments.ranges, arguments.outfile, existing);
        else if (writeBatch(*document, plan.entries, arguments.noReplace, out) > 0)
            status = 3;
        if (document->warningCount() > 0)
            print("warning: " + quoted(arguments.input) + " is damaged and was repaired ("
                + std::to_string(document->warningCount()) + " qpdf warnings, first: " + document->firstWarning()
                + ")");
        if (ending == Ending::EndProcess) {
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
    return 2;
}

} // namespace docsmith

#include "batch.h"

#include "atomicfile.h"
#include "descriptors.h"
#include "document.h"
#include "exitstatus.h"
#include "failure.h"
#include "rangewriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace docsmith {

namespace {

using Identity = std::pair<unsigned long long, unsigned long long>;
using Clock = std::chrono::steady_clock;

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

// For each entry the index of the last earlier entry that names the same file (same folder, by
// identity, and same name), or -1: a rename puts a new file in the place of exactly that name.
std::vector<long> earlierOfSameOutput(const std::vector<PlanEntry> &plan)
{
    std::map<std::string, std::optional<Identity>> folders;
    std::map<std::pair<Identity, std::string>, size_t> last;
    std::vector<long> result(plan.size(), -1);
    for (size_t i = 0; i < plan.size(); ++i) {
        const std::string &path = plan[i].output;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        auto [known, isNew] = folders.emplace(folder, std::nullopt);
        if (isNew) {
            Identity identity;
            if (identityOf(folder, &identity))
                known->second = identity;
        }
        if (!known->second || name.empty())
            continue;
        auto [previous, first] = last.emplace(std::make_pair(*known->second, name), i);
        if (!first) {
            result[i] = long(previous->second);
            previous->second = i;
        }
    }
    return result;
}

double pagesOf(const PlanEntry &entry)
{
    double pages = 0;
    for (const PageRange &range : entry.ranges)
        pages += double(range.last) - double(range.first) + 1;
    return pages;
}

// A worker writes at most about this many pages before it ends and the next one starts from the
// input as it was read: what qpdf keeps of the objects it read goes with the worker, so memory
// stays bounded however large the input (about 10 KB a page).
constexpr double maxUnitPages = 2000;

// Each worker costs CPU time of its own besides its writing (its fork, the copies of the parsed
// input's pages it touches): units of 60 pages made -j 4 on a 1000-page input cost 1.4 times the
// CPU time of -j 1, units of 250 pages 1.1 times, and the wall time was shorter too.
constexpr double minUnitPages = 250;

struct Outcome
{
    bool done = false;
    bool ok = false;
    std::string reason;
    /// The plan line that wrote this entry's file so far, 0 when none did.
    size_t writtenBy = 0;
};

// What a worker tells about each entry it finished, one line of tab-separated fields: index, ok,
// written by, whether the output's identity follows, device, inode, warning count, reason, first
// warning. The texts are made one line without a tab first.
std::string reportLine(size_t index, const Outcome &outcome, const std::optional<Identity> &identity, size_t warnings,
    const std::string &firstWarning)
{
    std::string line = std::to_string(index) + '\t' + (outcome.ok ? '1' : '0') + '\t'
        + std::to_string(outcome.writtenBy) + '\t' + (identity ? '1' : '0') + '\t'
        + std::to_string(identity ? identity->first : 0) + '\t' + std::to_string(identity ? identity->second : 0) + '\t'
        + std::to_string(warnings) + '\t' + oneLine(outcome.reason) + '\t' + oneLine(firstWarning) + '\n';
    return line;
}

struct Report
{
    size_t index = 0;
    Outcome outcome;
    std::optional<Identity> identity;
    size_t warnings = 0;
    std::string firstWarning;
};

std::optional<Report> parseReport(const std::string &line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 9)
        return std::nullopt;
    try {
        Report report;
        report.index = std::stoul(fields[0]);
        report.outcome.done = true;
        report.outcome.ok = fields[1] == "1";
        report.outcome.writtenBy = std::stoul(fields[2]);
        if (fields[3] == "1")
            report.identity = Identity { std::stoull(fields[4]), std::stoull(fields[5]) };
        report.warnings = std::stoul(fields[6]);
        report.outcome.reason = fields[7];
        report.firstWarning = fields[8];
        return report;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Why a worker that ended before reporting an entry did not write it.
std::string workerEnd(int status)
{
    if (status == -1)
        return "its writer process ended unexpectedly";
    if (WIFSIGNALED(status)) {
        const char *name = strsignal(WTERMSIG(status));
        return "its writer process was ended by signal " + std::to_string(WTERMSIG(status))
            + (name ? std::string(" (") + name + ")" : std::string());
    }
    return "its writer process ended with status " + std::to_string(WEXITSTATUS(status)) + " before writing it";
}

// What a worker is about to put in place, in memory it shares with the batch: a worker ended between
// placing an output and reporting it leaves a file that is complete, and only this tells that file
// from one that stood there before.
struct Placing
{
    /// The entry's index plus one; 0 while none is being placed.
    std::atomic<unsigned long long> entry;
    unsigned long long device;
    unsigned long long inode;
};

// One Placing per unit, shared with the workers forked after it is made; null when the system gives
// no shared memory (a worker's end then fails its entry, as it always did).
class PlacingTable
{
public:
    explicit PlacingTable(size_t count)
        : bytes(std::max<size_t>(count, 1) * sizeof(Placing))
    {
        void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // One at a time: an array's placement new may ask for more room than the table has.
        slots = static_cast<Placing *>(memory);
        for (size_t i = 0; i < bytes / sizeof(Placing); ++i)
            new (slots + i) Placing();
    }
    ~PlacingTable()
    {
        if (slots)
            ::munmap(slots, bytes);
    }
    PlacingTable(const PlacingTable &) = delete;
    PlacingTable &operator=(const PlacingTable &) = delete;
    Placing *slot(size_t unit) const { return slots ? slots + unit : nullptr; }

private:
    size_t bytes;
    Placing *slots = nullptr;
};

// A run of consecutive entries that one worker process writes, one after the other.
struct Unit
{
    enum State { Waiting, Running, Finished };
    size_t begin = 0;
    size_t end = 0;
    /// The last unit that holds an earlier entry naming the same file as one of this unit's, which
    /// must be finished first; -1 when none does.
    long after = -1;
    State state = Waiting;
    pid_t pid = -1;
    int fd = -1;
    std::string received;
    /// The entry the worker reports next.
    size_t next = 0;
    /// The worker's count of warnings as it last reported it.
    size_t warnings = 0;
};

class BatchRun
{
public:
    BatchRun(Document &input, const std::vector<PlanEntry> &entries, const BatchOptions &batchOptions)
        : document(input)
        , plan(entries)
        , options(batchOptions)
        , earlier(earlierOfSameOutput(entries))
        , outcomes(entries.size())
        , units(cutIntoUnits())
        , placing(units.size())
        , startingWarnings(input.warningCount())
        , lastProgress(Clock::now())
    { }

    size_t run(FILE *out)
    {
        const size_t workers = size_t(std::max(options.threads, 1));
        size_t printed = 0;
        size_t failures = 0;
        for (;;) {
            startUnits(workers);
            // The lines due go out together: a worker that ends often lets many through at once.
            const size_t before = printed;
            for (; printed < plan.size() && outcomes[printed].done; ++printed)
                failures += print(out, printed);
            if (printed > before)
                std::fflush(out);
            std::vector<pollfd> watched;
            std::vector<Unit *> owners;
            for (Unit &unit : units) {
                if (unit.state == Unit::Running) {
                    watched.push_back({ unit.fd, POLLIN, 0 });
                    owners.push_back(&unit);
                }
            }
            if (watched.empty() && printed == plan.size())
                break;
            int timeout = -1;
            // Once every line is out, only the workers' ends are awaited.
            if (options.timeLimitSeconds > 0 && printed < plan.size()) {
                const Clock::time_point deadline = lastProgress + std::chrono::seconds(options.timeLimitSeconds);
                const Clock::time_point now = Clock::now();
                if (now >= deadline)
                    giveUp(out, plan[printed].output);
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
            }
            if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
                giveUp(out, plan[std::min(printed, plan.size() - 1)].output);
            for (size_t k = 0; k < watched.size(); ++k) {
                if (watched[k].revents != 0)
                    receive(*owners[k]);
            }
        }
        if (addedWarnings > 0)
            document.addWarnings(addedWarnings, firstWarning);
        return failures;
    }

private:
    std::vector<Unit> cutIntoUnits() const
    {
        double total = 0;
        for (const PlanEntry &entry : plan)
            total += pagesOf(entry);
        // A few units per worker, so that the last ones to end end close together, but none so small
        // that its worker costs more than it saves; still one unit at least for every worker.
        const double threads = std::max(options.threads, 1);
        const double least = std::max(1.0, std::min(minUnitPages, total / threads));
        const double target = threads == 1 ? maxUnitPages : std::clamp(total / (threads * 4), least, maxUnitPages);
        std::vector<Unit> result;
        std::vector<size_t> unitOf(plan.size());
        double pages = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            if (result.empty() || pages >= target) {
                result.emplace_back();
                result.back().begin = i;
                result.back().next = i;
                pages = 0;
            }
            Unit &unit = result.back();
            unit.end = i + 1;
            unitOf[i] = result.size() - 1;
            pages += pagesOf(plan[i]);
            if (earlier[i] >= 0 && size_t(earlier[i]) < unit.begin)
                unit.after = std::max(unit.after, long(unitOf[size_t(earlier[i])]));
        }
        return result;
    }

    void startUnits(size_t workers)
    {
        size_t running = 0;
        for (const Unit &unit : units)
            running += unit.state == Unit::Running;
        size_t firstUnfinished = 0;
        while (firstUnfinished < units.size() && units[firstUnfinished].state == Unit::Finished)
            ++firstUnfinished;
        for (size_t u = firstUnfinished; u < units.size() && running < workers; ++u) {
            Unit &unit = units[u];
            if (unit.state != Unit::Waiting || unit.after >= long(firstUnfinished))
                continue;
            if (!start(unit, running == 0))
                return;
            running += unit.state == Unit::Running;
        }
    }

    // Forks the worker of unit. When that fails with no other worker left to wait for, the unit's
    // entries fail; otherwise it waits for one to end. Returns false when the unit is left waiting.
    bool start(Unit &unit, bool alone)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return cannotStart(unit, alone, errno);
        const pid_t pid = toolcommon::startWorker();
        if (pid == 0) {
            ::close(ends[0]);
            work(unit, ends[1]);
        }
        const int error = errno;
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return cannotStart(unit, alone, error);
        }
        unit.pid = pid;
        unit.fd = ends[0];
        unit.state = Unit::Running;
        unit.warnings = startingWarnings;
        unit.received.clear();
        return true;
    }

    bool cannotStart(Unit &unit, bool alone, int error)
    {
        if (!alone)
            return false;
        for (size_t i = unit.begin; i < unit.end; ++i)
            fail(i, std::string("cannot start a writer process: ") + std::strerror(error));
        unit.state = Unit::Finished;
        lastProgress = Clock::now();
        return true;
    }

    // An entry that no worker wrote: its file is what the entries before it made of it.
    void fail(size_t i, const std::string &reason)
    {
        outcomes[i].done = true;
        outcomes[i].ok = false;
        outcomes[i].reason = reason;
        outcomes[i].writtenBy = earlier[i] >= 0 ? outcomes[size_t(earlier[i])].writtenBy : 0;
    }

    // The worker: writes the unit's entries in order, reports each, and ends.
    [[noreturn]] void work(const Unit &unit, int fd)
    {
        Placing *slot = placing.slot(size_t(&unit - units.data()));
        for (size_t i = unit.begin; i < unit.end; ++i) {
            std::optional<Identity> identity;
            outcomes[i] = write(i, &identity, slot);
            outcomes[i].done = true;
            if (identity)
                written.emplace(*identity, plan[i].line);
            const std::string line
                = reportLine(i, outcomes[i], identity, document.warningCount(), document.firstWarning());
            if (!toolcommon::writeAll(fd, line.data(), line.size()))
                _exit(1);
        }
        _exit(0);
    }

    Outcome write(size_t i, std::optional<Identity> *identity, Placing *slot = nullptr)
    {
        const PlanEntry &entry = plan[i];
        Outcome outcome;
        // Finished before this entry's worker started, or by this worker before this entry.
        if (earlier[i] >= 0)
            outcome.writtenBy = outcomes[size_t(earlier[i])].writtenBy;
        try {
            if (!options.noReplace) {
                size_t by = outcome.writtenBy;
                Identity existing;
                if (by == 0 && identityOf(entry.output, &existing)) {
                    const auto found = written.find(existing);
                    if (found != written.end())
                        by = found->second;
                }
                if (by != 0)
                    throw cannotWrite(entry.output, "written by plan line " + std::to_string(by));
            }
            std::function<void(unsigned long long, unsigned long long)> placingTold;
            if (slot) {
                placingTold = [slot, i](unsigned long long device, unsigned long long inode) {
                    slot->device = device;
                    slot->inode = inode;
                    slot->entry.store(i + 1, std::memory_order_release);
                };
            }
            writeRanges(document, entry.ranges, entry.output,
                options.noReplace ? toolcommon::Existing::Keep : toolcommon::Existing::Replace, options.keepOutline,
                { options.keepLabels, options.keepEncryption, entry.title }, placingTold);
            Identity made;
            if (identityOf(entry.output, &made))
                *identity = made;
            outcome.ok = true;
            outcome.writtenBy = entry.line;
        } catch (const Failure &failure) {
            outcome.reason = failure.reason();
        } catch (const std::bad_alloc &) {
            outcome.reason = "out of memory";
        } catch (const std::exception &error) {
            outcome.reason = error.what();
        }
        return outcome;
    }

    void receive(Unit &unit)
    {
        char buffer[65536];
        const ssize_t got = ::read(unit.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return;
        if (got > 0) {
            unit.received.append(buffer, size_t(got));
            size_t from = 0;
            for (size_t end; (end = unit.received.find('\n', from)) != std::string::npos; from = end + 1)
                accept(unit, parseReport(unit.received.substr(from, end - from)));
            unit.received.erase(0, from);
            return;
        }
        ::close(unit.fd);
        unit.fd = -1;
        const int status = toolcommon::reapWorker(unit.pid);
        unit.pid = -1;
        unit.state = Unit::Finished;
        if (unit.next < unit.end && placedBeforeEnd(unit)) {
            // It ended after its output was in place, before it said so: that output is written.
            outcomes[unit.next] = { true, true, {}, plan[unit.next].line };
            ++unit.next;
            lastProgress = Clock::now();
        }
        if (unit.next < unit.end) {
            // The entry it was writing fails; a new worker takes the rest.
            fail(unit.next, workerEnd(status));
            unit.begin = ++unit.next;
            if (unit.begin < unit.end)
                unit.state = Unit::Waiting;
            lastProgress = Clock::now();
        }
    }

    // Whether the file at the output of the entry unit's worker was writing when it ended is the one
    // that worker was putting in place, complete.
    bool placedBeforeEnd(const Unit &unit)
    {
        const Placing *slot = placing.slot(size_t(&unit - units.data()));
        if (!slot || slot->entry.load(std::memory_order_acquire) != unit.next + 1)
            return false;
        Identity identity;
        if (!identityOf(plan[unit.next].output, &identity) || identity != Identity { slot->device, slot->inode })
            return false;
        written.emplace(identity, plan[unit.next].line);
        return true;
    }

    void accept(Unit &unit, const std::optional<Report> &report)
    {
        // Anything but the next entry's report is not from the worker as it was written.
        if (!report || report->index != unit.next || unit.next >= unit.end)
            return;
        outcomes[report->index] = report->outcome;
        if (report->identity)
            written.emplace(*report->identity, plan[report->index].line);
        if (report->warnings > unit.warnings) {
            addedWarnings += report->warnings - unit.warnings;
            unit.warnings = report->warnings;
            if (firstWarning.empty() && startingWarnings == 0)
                firstWarning = report->firstWarning;
        }
        ++unit.next;
        lastProgress = Clock::now();
    }

    size_t print(FILE *out, size_t i)
    {
        const Outcome &outcome = outcomes[i];
        std::string line = outcome.ok ? "ok\t" : "failed\t";
        line += plan[i].output;
        if (!outcome.ok) {
            line += '\t';
            line += oneLine(outcome.reason);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
        return outcome.ok ? 0 : 1;
    }

    [[noreturn]] void giveUp(FILE *out, const std::string &path)
    {
        toolcommon::abandonPendingTemporaries();
        const std::string seconds = std::to_string(options.timeLimitSeconds);
        const std::string line = "failed\t" + path + "\tgave up after " + seconds + " seconds\n";
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
        toolcommon::printMessage(stderr, "docsmith", "gave up after " + seconds + " seconds");
        _exit(toolcommon::ExitPartly);
    }

    Document &document;
    const std::vector<PlanEntry> &plan;
    const BatchOptions options;
    const std::vector<long> earlier;
    std::vector<Outcome> outcomes;
    std::vector<Unit> units;
    PlacingTable placing;
    std::map<Identity, size_t> written;
    const size_t startingWarnings;
    size_t addedWarnings = 0;
    std::string firstWarning;
    Clock::time_point lastProgress;
};

} // namespace

int usefulThreads(int wanted, const std::vector<PlanEntry> &plan, int pageCount)
{
    double pages = 0;
    for (const PlanEntry &entry : plan)
        pages += pagesOf(entry);
    const double worthIt = 1 + pages / (160 + std::max(pageCount, 0) / 8.0);
    const double limit = std::min({ double(wanted), double(plan.size()), worthIt });
    return std::max(1, int(limit));
}

size_t writeBatch(Document &document, const std::vector<PlanEntry> &plan, const BatchOptions &options, FILE *out)
{
    // What every worker reads first is read once here, before they are forked: the page tree's
    // root, or qpdf's whole page list when the tree is damaged.
    if (!plan.empty()) {
        try {
            if (document.pageCount() > 0)
                document.pages({ 1 });
        } catch (const std::exception &) {
            // Each entry then fails with the reason of its own.
        }
    }
    BatchRun run(document, plan, options);
    return run.run(out);
}

} // namespace docsmith

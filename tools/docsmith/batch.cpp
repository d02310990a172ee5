#include "batch.h"

#include "atomicfile.h"
#include "document.h"
#include "exitstatus.h"
#include "failure.h"
#include "rangewriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <thread>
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

struct Outcome
{
    bool done = false;
    bool ok = false;
    std::string reason;
    /// The plan line that wrote this entry's file so far, 0 when none did.
    size_t writtenBy = 0;
};

class BatchRun
{
public:
    BatchRun(const std::vector<PlanEntry> &entries, const BatchOptions &batchOptions)
        : plan(entries)
        , options(batchOptions)
        , earlier(earlierOfSameOutput(entries))
        , outcomes(entries.size())
        , lastProgress(Clock::now())
    { }

    // Takes the next entry until none is left.
    void work(Document &document)
    {
        for (size_t i; (i = next.fetch_add(1)) < plan.size();) {
            Outcome outcome = write(document, i);
            outcome.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                outcomes[i] = std::move(outcome);
                lastProgress = Clock::now();
            }
            changed.notify_all();
        }
    }

    // Prints each entry's line in order as soon as it is known. Returns the number of failures.
    size_t report(FILE *out)
    {
        size_t failures = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            while (!outcomes[i].done) {
                if (options.timeLimitSeconds == 0) {
                    changed.wait(lock);
                    continue;
                }
                const Clock::time_point deadline = lastProgress + std::chrono::seconds(options.timeLimitSeconds);
                if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !outcomes[i].done
                    && Clock::now() >= lastProgress + std::chrono::seconds(options.timeLimitSeconds))
                    giveUp(out, plan[i].output);
            }
            const Outcome outcome = outcomes[i];
            lock.unlock();
            std::string line = outcome.ok ? "ok\t" : "failed\t";
            line += plan[i].output;
            if (!outcome.ok) {
                line += '\t';
                line += oneLine(outcome.reason);
                ++failures;
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
            std::fflush(out);
        }
        return failures;
    }

private:
    Outcome write(Document &document, size_t i)
    {
        const PlanEntry &entry = plan[i];
        Outcome outcome;
        if (earlier[i] >= 0) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return outcomes[size_t(earlier[i])].done; });
            outcome.writtenBy = outcomes[size_t(earlier[i])].writtenBy;
        }
        try {
            if (!options.noReplace) {
                size_t by = outcome.writtenBy;
                Identity identity;
                if (by == 0 && identityOf(entry.output, &identity)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    const auto found = written.find(identity);
                    if (found != written.end())
                        by = found->second;
                }
                if (by != 0)
                    throw cannotWrite(entry.output, "written by plan line " + std::to_string(by));
            }
            writeRanges(document, entry.ranges, entry.output,
                options.noReplace ? toolcommon::Existing::Keep : toolcommon::Existing::Replace, options.keepOutline,
                { options.keepLabels, options.keepEncryption, entry.title });
            Identity identity;
            if (identityOf(entry.output, &identity)) {
                std::lock_guard<std::mutex> lock(mutex);
                written.emplace(identity, entry.line);
            }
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

    const std::vector<PlanEntry> &plan;
    const BatchOptions options;
    const std::vector<long> earlier;
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Outcome> outcomes;
    std::map<Identity, size_t> written;
    Clock::time_point lastProgress;
};

} // namespace

int usefulThreads(int wanted, const std::vector<PlanEntry> &plan, int pageCount)
{
    double pages = 0;
    for (const PlanEntry &entry : plan) {
        for (const PageRange &range : entry.ranges)
            pages += double(range.last) - double(range.first) + 1;
    }
    const double worthIt = 1 + pages / (160 + std::max(pageCount, 0) / 8.0);
    const double limit = std::min({ double(wanted), double(plan.size()), worthIt });
    return std::max(1, int(limit));
}

size_t writeBatch(Document &document, const std::vector<PlanEntry> &plan, const BatchOptions &options, FILE *out)
{
    BatchRun run(plan, options);
    const int threadCount = int(std::clamp<size_t>(size_t(std::max(options.threads, 1)), 1, plan.size()));
    std::vector<std::unique_ptr<Document>> copies(size_t(threadCount - 1));
    std::vector<std::thread> workers;
    workers.emplace_back([&] { run.work(document); });
    for (size_t k = 0; k < copies.size(); ++k) {
        workers.emplace_back([&, k] {
            try {
                copies[k] = std::make_unique<Document>(document.path());
            } catch (const std::exception &) {
                return; // The others write its share.
            }
            if (copies[k]->sameFileAs(document))
                run.work(*copies[k]);
        });
    }
    const size_t failures = run.report(out);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::unique_ptr<Document> &copy : copies) {
        if (copy)
            document.adoptWarnings(*copy);
    }
    return failures;
}

} // namespace docsmith

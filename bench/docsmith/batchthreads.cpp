// Measures what threads would give docsmith -batch: N threads, each with its own open Document of
// the input (qpdf objects cannot be shared between threads), take the plan's outputs one at a time
// and write each with docsmith's own writeRanges(). No report lines, no check for outputs named
// twice: the figures are an upper bound on what a -j option could gain.
// Usage: batchthreads INPUT.pdf PLAN THREADS
#include "document.h"
#include "plan.h"
#include "rangewriter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: batchthreads INPUT.pdf PLAN THREADS\n");
        return 2;
    }
    const docsmith::Plan plan = docsmith::readPlan(argv[2]);
    if (!plan.error.empty()) {
        std::fprintf(stderr, "batchthreads: %s\n", plan.error.c_str());
        return 2;
    }
    const int threadCount = std::max(1, std::atoi(argv[3]));
    std::atomic<size_t> next { 0 };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            try {
                docsmith::Document document(argv[1]);
                for (size_t i; (i = next.fetch_add(1)) < plan.entries.size();) {
                    try {
                        docsmith::writeRanges(document, plan.entries[i].ranges, plan.entries[i].output,
                            toolcommon::Existing::Replace);
                    } catch (const std::exception &error) {
                        std::fprintf(stderr, "batchthreads: %s\n", error.what());
                        ++failures;
                    }
                }
            } catch (const std::exception &error) {
                std::fprintf(stderr, "batchthreads: %s\n", error.what());
                ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::printf("%zu outputs, %d failed, %d threads\n", plan.entries.size(), failures.load(), threadCount);
    std::fflush(stdout);
    _exit(failures > 0 ? 3 : 0);
}

/*
 * Runs a batch across several sessions at once while keeping the output in list order. Worker
 * threads, one per session, claim entries from a shared atomic counter. Each runs its entry
 * through runBatch into a private string and stores the result in that entry's slot under a mutex.
 * The calling thread waits for the slots in order and writes each line as soon as it is ready. A
 * failure stops new claims, and the calling thread raises it again after joining the workers.
 */
#include "batch_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace varnolt::tools {

int defaultJobCount() {
    // hardware_concurrency returns 0 when the count is unknown; the max keeps at least one job.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool runBatchJobs(std::vector<std::unique_ptr<AnalyseSession>>& sessions,
                  const std::vector<BatchEntry>& entries, std::ostream& out) {
    // With one session, or at most one entry, there is nothing to share out, so the entries run on
    // the first session in the calling thread.
    if (sessions.size() <= 1 || entries.size() <= 1)
        return runBatch(*sessions.front(), entries, out);

    struct Slot {
        std::string line;
        bool ok = false;
        bool done = false;
        std::exception_ptr failure;
    };
    std::vector<Slot> slots(entries.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};

    // Each job takes the next entry of the list and analyses it exactly as the one-job batch
    // does, into its own line.
    auto work = [&](AnalyseSession& session) {
        for (;;) {
            // fetch_add hands each index to exactly one thread.
            const size_t i = next.fetch_add(1);
            if (i >= entries.size()) return;
            Slot result;
            try {
                std::ostringstream line;
                result.ok = runBatch(session, {entries[i]}, line);
                result.line = line.str();
            } catch (...) {
                result.failure = std::current_exception();
                // Storing the end index makes every worker's next claim fail. Entries already
                // claimed still finish.
                next = entries.size();  // no new work after a failure
            }
            result.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[i] = std::move(result);
            }
            // The waiting thread checks slots[i].done under the mutex, so a notification sent
            // after unlocking is never lost.
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const size_t jobs = std::min(sessions.size(), entries.size());
    for (size_t j = 0; j < jobs; ++j) threads.emplace_back(work, std::ref(*sessions[j]));

    bool allOk = true;
    std::exception_ptr failure;
    for (size_t i = 0; i < entries.size() && !failure; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return slots[i].done; });
        if (slots[i].failure) {
            failure = slots[i].failure;
            break;
        }
        const std::string line = std::move(slots[i].line);
        allOk = allOk && slots[i].ok;
        lock.unlock();
        out << line << std::flush;
    }
    // After a failure, this keeps the workers from taking further entries before they are joined.
    next = entries.size();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return allOk;
}

}  // namespace varnolt::tools

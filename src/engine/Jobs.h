#pragma once

// Jobs shared out among a few threads.

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {

// Runs jobs 0 .. count - 1 on up to `threads` threads (this one among them),
// each thread taking the next job none has taken. After a failure no job
// starts; the failure of the lowest job is thrown once all have stopped.
template <typename Job>
void runJobs(std::size_t count, std::size_t threads, const Job &job)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(count);
    auto work = [&] {
        for (std::size_t k; !failed.load() && (k = next.fetch_add(1)) < count;) {
            try {
                job(k);
            } catch (...) {
                failures[k] = std::current_exception();
                failed.store(true);
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        if (threads > 1) {
            pool.reserve(threads - 1);
            try {
                for (std::size_t t = 1; t < threads; ++t)
                    pool.emplace_back(work);
            } catch (const std::system_error &) {
                // No more threads to be had: the ones started and this one do it all.
            }
        }
        work();
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace engine

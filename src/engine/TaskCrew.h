#pragma once

// Threads kept for running many short rounds of tasks one after another:
// the tasks [0, count) of a round go to whichever thread is free, the
// calling one too, and the round ends when all are done. Cheaper than
// starting threads for each round, which also waits on whatever else maps
// memory at the time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class TaskCrew {
public:
    // `threads` counts the calling one; fewer when no more can be started.
    explicit TaskCrew(unsigned threads);
    ~TaskCrew();
    TaskCrew(const TaskCrew &) = delete;
    TaskCrew &operator=(const TaskCrew &) = delete;

    unsigned size() const noexcept { return static_cast<unsigned>(threads_.size()) + 1; }
    // Runs task(i) for every i in [0, count) and returns when all are done;
    // rethrows what the first task to fail threw.
    void run(std::size_t count, const std::function<void(std::size_t)> &task);

private:
    void serve();
    // Runs the tasks left of the round; `lock` is held on entry and exit.
    void work(std::unique_lock<std::mutex> &lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)> *task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

} // namespace engine

/*
 * Runs numbered tasks on kept worker threads plus the caller, one round at a time under one mutex.
 * run publishes the task and bumps the round counter; each waiting worker in serve wakes, claims
 * indices through work, and the last task to finish wakes run.
 */
#include "engine/TaskCrew.h"

#include <system_error>
#include <utility>

namespace engine {

TaskCrew::TaskCrew(unsigned threads)
{
    // One fewer than asked, since the caller of run works too.
    threads_.reserve(threads > 1 ? threads - 1 : 0);
    try {
        for (unsigned t = 1; t < threads; ++t)
            threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error &) {
        // No more threads to be had: the ones started and the caller do it all.
    }
}

TaskCrew::~TaskCrew()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void TaskCrew::run(std::size_t count, const std::function<void(std::size_t)> &task)
{
    std::unique_lock lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    failure_ = nullptr;
    ++round_;
    wake_.notify_all();
    work(lock);
    // With count 0 this returns at once; task_ stays valid meanwhile, as run waits for every
    // claimed task.
    done_.wait(lock, [this] { return finished_ == count_; });
    task_ = nullptr;
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TaskCrew::work(std::unique_lock<std::mutex> &lock)
{
    while (next_ < count_) {
        const std::size_t i = next_++;
        const auto *task = task_;
        // The task runs unlocked so others can claim indices meanwhile; only the first failure is
        // kept.
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*task)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        if (++finished_ == count_)
            done_.notify_all();
    }
}

void TaskCrew::serve()
{
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_)
            return;
        // Recording the round keeps a worker from entering work twice for one round.
        seen = round_;
        work(lock);
    }
}

} // namespace engine

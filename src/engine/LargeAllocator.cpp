#include "engine/LargeAllocator.h"

#include "engine/FileOps.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <system_error>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace engine::largememory {

namespace {

std::size_t rounded(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

// Large blocks are mapped directly, not taken from the heap, so that
// releasing them gives the memory back to the system at once.
void *allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return ::operator new(bytes);
    const std::size_t size = rounded(bytes);
    FileOps &system = FileOps::system();
    void *raw = system.mapMemory(size + kHugePage);
    if (!raw)
        throw std::bad_alloc();
    // Keep the 2 MiB-aligned part; give back what lies before and after it.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        system.unmapMemory(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = start + size + kHugePage;
    if (end > tail)
        system.unmapMemory(reinterpret_cast<void *>(tail), end - tail);
    void *p = reinterpret_cast<void *>(aligned);
    system.adviseHugePages(p, size); // a hint: failure changes nothing
    return p;
}

void release(void *p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kThreshold)
        ::operator delete(p);
    else
        FileOps::system().unmapMemory(p, rounded(bytes));
}

struct Prefaulter::State {
    char *area;
    std::size_t bytes;
    std::size_t ahead;
    std::mutex mutex;
    std::condition_variable moved;
    std::size_t wanted = 0; // guarded by mutex
    bool stop = false;      // guarded by mutex
    std::thread thread;

    void run()
    {
        std::size_t done = 0;
        for (;;) {
            std::size_t target = 0;
            {
                std::unique_lock lock(mutex);
                moved.wait(lock, [&] { return stop || wanted > done; });
                if (stop)
                    return;
                target = wanted;
            }
            // A piece at a time, so that a stop is heard soon.
            while (done < target) {
                const std::size_t piece = std::min<std::size_t>(target - done, kHugePage * 4);
                if (::madvise(area + done, piece, MADV_POPULATE_WRITE) != 0)
                    return; // not supported, or no memory: the filler's own faults do it
                done += piece;
                std::lock_guard lock(mutex);
                if (stop)
                    return;
            }
        }
    }
};

Prefaulter::Prefaulter(char *area, std::size_t bytes, std::size_t ahead)
    : state_(std::make_unique<State>())
{
    State &s = *state_;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + 4095) / 4096 * 4096;
    s.area = reinterpret_cast<char *>(aligned);
    s.bytes = bytes > aligned - start ? (bytes - (aligned - start)) / 4096 * 4096 : 0;
    s.ahead = ahead;
    if (s.bytes == 0)
        return;
    try {
        s.thread = std::thread([&s] { s.run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the filler's own faults do it.
    }
    progress(0);
}

Prefaulter::~Prefaulter()
{
    if (!state_->thread.joinable())
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->moved.notify_one();
    state_->thread.join();
}

void Prefaulter::progress(double fraction) noexcept
{
    State &s = *state_;
    if (!s.thread.joinable())
        return;
    const double f = std::clamp(fraction, 0.0, 1.0);
    std::size_t want = static_cast<std::size_t>(f * static_cast<double>(s.bytes)) + s.ahead;
    want = std::min(want / kHugePage * kHugePage, s.bytes);
    if (want == 0)
        want = s.bytes;
    {
        std::lock_guard lock(s.mutex);
        if (want <= s.wanted)
            return;
        s.wanted = want;
    }
    s.moved.notify_one();
}

} // namespace engine::largememory

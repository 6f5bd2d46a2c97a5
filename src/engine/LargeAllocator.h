#pragma once

// An allocator for the data set's big arrays: allocations of 2 MiB and
// more are aligned to 2 MiB and marked for transparent huge pages, which
// cuts the cost of first touching the memory (one fault per 2 MiB instead of
// one per 4 KiB). Small allocations go to the ordinary allocator.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace engine {

namespace largememory {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kThreshold = kHugePage;

void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;

// Gives memory its pages ahead of the one filling it, on a thread of its
// own, so that the filler does not wait for the system to clear each fresh
// page. The pages' contents are left as they are, so the filler may write
// them meanwhile. The owner tells how far it has come (a fraction of the
// area); the pages are made ready a little ahead of that, no further, so
// that an area reserved too generously does not take memory it never uses.
// The area must stay mapped until the prefaulter is destroyed.
class Prefaulter {
public:
    Prefaulter(char *area, std::size_t bytes, std::size_t ahead = std::size_t{64} << 20);
    ~Prefaulter();
    Prefaulter(const Prefaulter &) = delete;
    Prefaulter &operator=(const Prefaulter &) = delete;

    void progress(double fraction) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace largememory

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n) { return static_cast<T *>(largememory::allocate(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { largememory::release(p, n * sizeof(T)); }

    // resize() leaves new elements uninitialised instead of zeroing them:
    // every user writes them before reading.
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeAllocator &, const LargeAllocator &) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Record positions, ascending or in an index's order.
using Positions = LargeVector<std::uint32_t>;

} // namespace engine

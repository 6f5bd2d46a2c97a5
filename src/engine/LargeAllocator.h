#pragma once

// An allocator for the data set's big arrays: allocations of 2 MiB and
// more are aligned to 2 MiB and marked for transparent huge pages, which
// cuts the cost of first touching the memory (one fault per 2 MiB instead of
// one per 4 KiB). Small allocations go to the ordinary allocator.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace engine {

namespace largememory {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kThreshold = kHugePage;

void *allocate(std::size_t bytes);
void release(void *p, std::size_t bytes) noexcept;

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

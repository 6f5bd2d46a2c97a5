#include "engine/LargeAllocator.h"

#include <sys/mman.h>

namespace engine::largememory {

void *allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure changes nothing
    return p;
}

void release(void *p, std::size_t bytes) noexcept
{
    if (bytes < kThreshold)
        ::operator delete(p);
    else
        std::free(p);
}

} // namespace engine::largememory

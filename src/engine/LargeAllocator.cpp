#include "engine/LargeAllocator.h"

#include "engine/FileOps.h"

#include <cstdint>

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

} // namespace engine::largememory

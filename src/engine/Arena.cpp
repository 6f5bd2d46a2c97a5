/*
 * Hands out 32-bit references into append-only storage: a reference is a slot index times 2 MiB
 * plus an offset, which at() turns back into a pointer through slots_. allocate() bumps next_
 * within the current block and opens a new block when a request does not fit. reserve() opens a
 * block in advance for the following allocations to fill. Blocks are released only by clear(),
 * which the move assignment and the destructor call.
 */
#include "engine/Arena.h"

#include "engine/DataSetError.h"
#include "engine/LargeAllocator.h"

#include <algorithm>
#include <utility>

namespace engine {

std::uint32_t Arena::allocate(std::size_t bytes)
{
    // A zero-byte request still takes one byte, so every call returns a distinct reference.
    if (bytes == 0)
        bytes = 1;
    if (next_ + bytes <= end_) {
        const auto ref = static_cast<std::uint32_t>(next_);
        next_ += bytes;
        return ref;
    }
    const std::uint64_t slotCount = (bytes + kSlotSize - 1) / kSlotSize;
    // A new block always starts on the next slot boundary; what is left of the current block is
    // given up.
    const std::uint64_t start = std::uint64_t{slots_.size()} << kSlotShift;
    if (start + slotCount * kSlotSize > (std::uint64_t{1} << 32))
        throw DataSetError("The directory's text exceeds the 4 GiB the data set can hold");
    // Beside a file's records the arena holds only what is typed in: it
    // starts small and grows to whole slots.
    std::size_t blockBytes = slotCount * kSlotSize;
    // Small blocks grow fourfold: 64 KiB, 256 KiB, 1 MiB, then 4 MiB capped to 2 MiB. Once the
    // newest block is a whole slot, later blocks are whole slots. Each small block still takes a
    // full slot of references.
    if (slotCount == 1 && blocks_.size() < 6 && (blocks_.empty() || blocks_.back().bytes < kSlotSize)) {
        blockBytes = std::size_t{64} << 10 << (2 * blocks_.size());
        while (blockBytes < bytes)
            blockBytes *= 2;
        blockBytes = std::min<std::size_t>(blockBytes, kSlotSize);
    }
    // Both vectors grow before the block is taken, so no push_back can throw and lose it.
    blocks_.reserve(blocks_.size() + 1);
    slots_.reserve(slots_.size() + slotCount);
    char *block = static_cast<char *>(largememory::allocate(blockBytes));
    blocks_.push_back({block, blockBytes});
    for (std::uint64_t i = 0; i < slotCount; ++i)
        slots_.push_back(block + i * kSlotSize);
    next_ = start + bytes;
    end_ = start + blockBytes;
    return static_cast<std::uint32_t>(start);
}

Arena::Room Arena::reserve(std::size_t bytes)
{
    if (next_ + bytes <= end_)
        return {};
    const std::uint64_t start = std::uint64_t{slots_.size()} << kSlotShift;
    const std::uint64_t limit = std::uint64_t{1} << 32;
    std::uint64_t slotCount = (bytes + kSlotSize - 1) / kSlotSize;
    // Clamped to the slots left below 4 GiB, so the room returned may be smaller than asked.
    slotCount = std::min(slotCount, (limit - std::min(start, limit)) / kSlotSize);
    if (slotCount == 0)
        return {};
    const std::size_t blockBytes = slotCount * kSlotSize;
    blocks_.reserve(blocks_.size() + 1);
    slots_.reserve(slots_.size() + slotCount);
    char *block = static_cast<char *>(largememory::allocate(blockBytes));
    blocks_.push_back({block, blockBytes});
    for (std::uint64_t i = 0; i < slotCount; ++i)
        slots_.push_back(block + i * kSlotSize);
    // Unlike allocate(), next_ goes to the block's start, so the whole room is left for the coming
    // allocations.
    next_ = start;
    end_ = start + blockBytes;
    return {block, blockBytes};
}

Arena::Arena(Arena &&other) noexcept
    : blocks_(std::exchange(other.blocks_, {})), slots_(std::exchange(other.slots_, {})),
      next_(std::exchange(other.next_, 0)), end_(std::exchange(other.end_, 0))
{
}

Arena &Arena::operator=(Arena &&other) noexcept
{
    if (this != &other) {
        clear();
        blocks_ = std::exchange(other.blocks_, {});
        slots_ = std::exchange(other.slots_, {});
        next_ = std::exchange(other.next_, 0);
        end_ = std::exchange(other.end_, 0);
    }
    return *this;
}

void Arena::clear() noexcept
{
    for (const Block &b : blocks_)
        largememory::release(b.data, b.bytes);
    blocks_.clear();
    slots_.clear();
    next_ = end_ = 0;
}

} // namespace engine

#include "engine/Arena.h"

#include "engine/DataSetError.h"

namespace engine {

std::uint32_t Arena::allocate(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (next_ + bytes <= end_) {
        const auto ref = static_cast<std::uint32_t>(next_);
        next_ += bytes;
        return ref;
    }
    const std::uint64_t slotCount = (bytes + kSlotSize - 1) / kSlotSize;
    const std::uint64_t start = std::uint64_t{slots_.size()} << kSlotShift;
    if (start + slotCount * kSlotSize > (std::uint64_t{1} << 32))
        throw DataSetError("The directory's text exceeds the 4 GiB the data set can hold");
    auto block = std::make_unique_for_overwrite<char[]>(slotCount * kSlotSize);
    for (std::uint64_t i = 0; i < slotCount; ++i)
        slots_.push_back(block.get() + i * kSlotSize);
    blocks_.push_back(std::move(block));
    next_ = start + bytes;
    end_ = start + slotCount * kSlotSize;
    return static_cast<std::uint32_t>(start);
}

void Arena::clear() noexcept
{
    blocks_.clear();
    slots_.clear();
    next_ = end_ = 0;
}

} // namespace engine

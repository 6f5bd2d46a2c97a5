#pragma once

// Append-only byte storage addressed by 32-bit references. Memory comes in
// blocks of whole 2 MiB slots (huge pages where the system has them), so
// growing never copies what is stored and a reference stays valid until
// clear().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Arena {
public:
    static constexpr unsigned kSlotShift = 21;
    static constexpr std::uint64_t kSlotSize = std::uint64_t{1} << kSlotShift;

    // Reserves `bytes` contiguous bytes; throws DataSetError when the
    // 4 GiB the references reach are used up.
    std::uint32_t allocate(std::size_t bytes);

    // Makes room for at least `bytes` more in one block, so that the coming
    // allocations fill it; where the room lies (empty when the 4 GiB are
    // used up before it). The rest of the current block goes unused.
    struct Room {
        char *data = nullptr;
        std::size_t bytes = 0;
    };
    Room reserve(std::size_t bytes);

    char *at(std::uint32_t ref) noexcept { return slots_[ref >> kSlotShift] + (ref & (kSlotSize - 1)); }
    const char *at(std::uint32_t ref) const noexcept
    {
        return slots_[ref >> kSlotShift] + (ref & (kSlotSize - 1));
    }

    Arena() = default;
    ~Arena() { clear(); }
    Arena(Arena &&other) noexcept;
    Arena &operator=(Arena &&other) noexcept;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    std::size_t capacityBytes() const noexcept { return slots_.size() * kSlotSize; }
    void clear() noexcept;

private:
    struct Block {
        char *data;
        std::size_t bytes;
    };
    std::vector<Block> blocks_;
    std::vector<char *> slots_;
    std::uint64_t next_ = 0;
    std::uint64_t end_ = 0;
};

} // namespace engine

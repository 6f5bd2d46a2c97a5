#pragma once

// The distinct values of one field, each with a small code, found by hashing.
// With every record's code, sorting the field needs only the distinct values
// sorted and one counting pass over the records.

#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

class ValueDictionary {
public:
    static constexpr std::size_t kLimit = std::size_t{1} << 16; // codes fit 16 bits

    explicit ValueDictionary(std::size_t maxDistinct = kLimit);

    // The value's code, or -1 when the value is new and the dictionary holds
    // its most already. The value's bytes must outlive the dictionary.
    long code(std::string_view value);
    std::size_t size() const noexcept { return distinct_.size(); }

    // Record positions sorted by value (bytewise), equal values in position
    // order, from the code of every record.
    Positions sortedPositions(std::span<const std::uint16_t> codes) const;
    // Each code's rank: the number of distinct values smaller than its value.
    std::vector<std::uint32_t> ranks() const;

private:
    struct Slot {
        std::string_view value;
        std::uint64_t hash = 0;
        std::uint32_t id = UINT32_MAX;
    };
    void place(const Slot &slot);

    std::size_t maxDistinct_;
    std::vector<Slot> table_; // open addressing, at most half full
    std::vector<std::string_view> distinct_;
};

} // namespace engine

#pragma once

// One field's values in order, over record ids.
//
// The records read from the file (ids below baseCount()) are indexed once:
// their ids sorted by value, bytewise (equal values in any order), and per
// record the rank of its value: the number of smaller distinct values, so
// that equal values have equal ranks and ranks follow the values' order. A
// prefix then names one contiguous range of the sorted ids and one range of
// ranks; whether a record passes is one read of its rank. Both arrays are
// read where they lie in the file's image, or held here when built.
//
// Records added while the data set is open (ids from baseCount() on) are
// kept apart, sorted by value; they are few, being typed in. A deleted
// record's id stays in the arrays; the caller skips ids no longer in use.

#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class RecordStore;

// Ranks of one field's values, one per record, 1, 2 or 4 bytes each.
struct RankColumn {
    const void *data = nullptr;
    int width = 4;

    std::uint32_t operator[](std::size_t id) const noexcept
    {
        switch (width) {
        case 1: return static_cast<const std::uint8_t *>(data)[id];
        case 2: return static_cast<const std::uint16_t *>(data)[id];
        default: return static_cast<const std::uint32_t *>(data)[id];
        }
    }
    // The narrowest width that holds ranks below `count`.
    static int widthFor(std::uint64_t count) noexcept { return count <= 0x100 ? 1 : count <= 0x10000 ? 2 : 4; }
};

class FieldIndex {
public:
    // Ids sorted by value and their ranks, held elsewhere (a file's image).
    FieldIndex(int field, std::span<const std::uint32_t> sorted, RankColumn ranks);
    // The same, held by the index.
    FieldIndex(int field, Positions sorted, LargeVector<std::uint8_t> ranks, int rankWidth);
    FieldIndex(FieldIndex &&) noexcept = default;
    FieldIndex &operator=(FieldIndex &&) noexcept = default;

    int field() const noexcept { return field_; }
    std::size_t baseCount() const noexcept { return sorted_.size(); }
    std::span<const std::uint32_t> sorted() const noexcept { return sorted_; }
    const RankColumn &ranks() const noexcept { return ranks_; }
    // Added ids, sorted by value.
    const std::vector<std::uint32_t> &added() const noexcept { return added_; }

    using Range = std::pair<std::size_t, std::size_t>; // [first, last)
    // The ranges of the sorted ids (base) and of added() whose values begin
    // with `text` (prefix) or equal it.
    Range baseRange(const RecordStore &store, std::string_view text, bool prefix) const;
    Range addedRange(const RecordStore &store, std::string_view text, bool prefix) const;
    // The ranks of the base range [first, last): [low, high).
    std::pair<std::uint32_t, std::uint32_t> rankRange(Range base) const noexcept;

    void add(const RecordStore &store, std::uint32_t id);
    void removeAdded(const RecordStore &store, std::uint32_t id);

    // Whether the base ids are in value order and the ranks agree (tests).
    bool isConsistent(const RecordStore &store) const;
    std::size_t memoryBytes() const noexcept;

private:
    int field_;
    std::span<const std::uint32_t> sorted_;
    RankColumn ranks_;
    Positions ownSorted_;
    LargeVector<std::uint8_t> ownRanks_;
    std::vector<std::uint32_t> added_;
};

} // namespace engine

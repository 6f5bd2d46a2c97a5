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
// A search reads the values of the sorted ids it steps on, and a file's
// records often lie in pages not yet read, where each first read costs a
// page fault. So the index keeps signposts in memory of its own: sorted
// positions with the first eight bytes of their values as a number (the
// key). With few distinct values (at most a sixteenth of the records)
// there is one where each value's run begins, and a prefix of up to eight
// bytes finds its range from them alone; otherwise there is one every 64
// positions or more (a few thousand in all), and a search reads values only
// between two neighbours.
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

    // Places the signposts; returns the ids whose values' keys
    // setSignpostKeys() then takes, in the same order.
    std::vector<std::uint32_t> placeSignposts();
    void setSignpostKeys(std::span<const std::uint64_t> keys);
    // Both at once, reading the values from `store`.
    void buildSignposts(const RecordStore &store);
    // The first eight bytes of `text` as a number, missing bytes zero: keys
    // compare as the texts' first eight bytes do.
    static std::uint64_t keyOf(std::string_view text) noexcept;

    void add(const RecordStore &store, std::uint32_t id);
    void removeAdded(const RecordStore &store, std::uint32_t id);

    // Whether the base ids are in value order and the ranks agree (tests).
    bool isConsistent(const RecordStore &store) const;
    std::size_t memoryBytes() const noexcept;

private:
    static constexpr std::size_t kSignpostStep = 64;
    static constexpr std::size_t kMostSignposts = 8192; // when they are not one a value
    static constexpr std::size_t kMostRuns = 65536;     // values given one each, at most

    int field_;
    std::span<const std::uint32_t> sorted_;
    RankColumn ranks_;
    Positions ownSorted_;
    LargeVector<std::uint8_t> ownRanks_;
    std::vector<std::uint32_t> added_;
    std::vector<std::uint32_t> signAt_;   // the signposts' sorted positions, ascending
    std::vector<std::uint64_t> signKeys_; // their keys, as many once set
    bool signRuns_ = false;               // one where each value's run begins
};

} // namespace engine

#pragma once

// Sorts record positions by one field's value, bytewise, equal values in
// position order. A field with few distinct values (surnames, streets) is
// sorted through a dictionary of them: each record gets its value's rank,
// then a counting sort by rank. Other fields get a radix sort on the
// values' first eight bytes, the runs that still tie ordered by the next
// eight bytes, and so on. One sorter serves several fields in turn and
// keeps its working memory between them.

#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RecordStore;

class ValueSorter {
public:
    // A field with more distinct values than `maxDistinct` is radix sorted.
    explicit ValueSorter(std::size_t maxDistinct = std::size_t{1} << 16) : maxDistinct_(maxDistinct) {}

    // The sorted positions of every field.
    std::vector<Positions> sortAll(const RecordStore &store);
    Positions sort(const RecordStore &store, int field);

    // A field's sorted positions with each record's rank (see FieldIndex).
    struct Ranked {
        Positions sorted;
        LargeVector<std::uint8_t> ranks;
        int width = 4;
    };
    // Every field's, each field sorted by a thread of its own for a large
    // store; the same result as sorting them one after another.
    std::vector<Ranked> sortAllRanked(const RecordStore &store);
    Ranked sortRanked(const RecordStore &store, int field);

    struct Item {
        std::uint64_t key;  // eight bytes of the value from the current offset, big-endian, zero-padded
        std::uint32_t pos;  // the record's position
        std::uint32_t size; // the value's length
    };

private:
    Positions byRadix(const RecordStore &store, int field, Ranked *ranked = nullptr);

    std::size_t maxDistinct_;
    LargeVector<Item> items_;
    LargeVector<Item> other_;
    LargeVector<std::uint8_t> differs_; // per sorted place: its value differs from the one before
};

} // namespace engine

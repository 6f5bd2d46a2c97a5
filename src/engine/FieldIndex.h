#pragma once

// The positions of all records sorted by one field's value (bytewise), equal
// values in the data set's order. A prefix or an exact value then names one
// contiguous range of it, found by binary search.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class RecordStore;

class FieldIndex {
public:
    FieldIndex(const RecordStore &store, int field);

    int field() const noexcept { return field_; }
    std::size_t size() const noexcept { return sorted_.size(); }
    const std::uint32_t *data() const noexcept { return sorted_.data(); }

    using Range = std::pair<std::size_t, std::size_t>; // [first, last) of the sorted positions
    Range prefixRange(const RecordStore &store, std::string_view prefix) const;
    Range equalRange(const RecordStore &store, std::string_view text) const;

    // Keeping up with the store. inserted() after the store took a record at
    // `pos`; removing() and changing() before the store drops or changes the
    // record at `pos`, changed() after it changed.
    void inserted(const RecordStore &store, std::uint32_t pos);
    void removing(const RecordStore &store, std::uint32_t pos);
    void changing(const RecordStore &store, std::uint32_t pos);
    void changed(const RecordStore &store, std::uint32_t pos);

    // Whether the index is in order (tests).
    bool isConsistent(const RecordStore &store) const;

private:
    std::vector<std::uint32_t>::iterator find(const RecordStore &store, std::uint32_t pos);
    std::vector<std::uint32_t>::iterator insertionPoint(const RecordStore &store, std::uint32_t pos);

    int field_;
    std::vector<std::uint32_t> sorted_;
};

} // namespace engine

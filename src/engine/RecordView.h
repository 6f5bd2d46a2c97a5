#pragma once

// The records the data set shows: every record of the store, or the
// positions that passed the filter (ascending, so the data set's order),
// with a bitmap to tell quickly whether a position is shown.

#include "engine/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RecordView {
public:
    void showAll(std::size_t storeSize);
    // `positions` ascending.
    void show(std::vector<std::uint32_t> positions, std::size_t storeSize);
    void clear();

    bool showsAll() const noexcept { return all_; }
    std::size_t size() const noexcept { return all_ ? storeSize_ : rows_.size(); }
    bool empty() const noexcept { return size() == 0; }
    std::uint32_t position(std::size_t row) const noexcept
    {
        return all_ ? static_cast<std::uint32_t>(row) : rows_[row];
    }
    bool contains(std::uint32_t position) const noexcept
    {
        return all_ ? position < storeSize_ : members_.test(position);
    }
    // The row that shows `position`, or -1.
    long long rowOf(std::uint32_t position) const noexcept;

    // A record was inserted into the store at `position` and is shown at `row`.
    void recordInserted(std::size_t row, std::uint32_t position);
    // The record shown at `row` was removed from the store.
    void recordRemoved(std::size_t row);

private:
    bool all_ = true;
    std::size_t storeSize_ = 0;
    std::vector<std::uint32_t> rows_;
    Bitmap members_;
};

} // namespace engine

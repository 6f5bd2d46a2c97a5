#pragma once

// The records the data set shows, by id: every record in the data set's
// order, or the ids that passed the filter (in the data set's order). For a
// large result a bitmap over every id tells quickly whether an id is shown;
// a small one answers by a binary search of its rows, so that a search
// that finds a few records costs nothing in the number of all records.

#include "engine/Bitmap.h"
#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RecordOrder;

// What a search found: the ids that passed in the data set's order and,
// when `members` is not empty, the same ids as bits over every id. The view
// takes both and hands back the memory of what it showed before, so that
// the next search reuses it instead of asking the system for fresh pages.
struct Selection {
    Positions ids;
    Bitmap members;
};

class RecordView {
public:
    // Every record of `order`, which must outlive the view (or the next show).
    void showAll(const RecordOrder &order);
    // The same, leaving the memory of the rows shown in `spare` when that
    // holds less, for the next search.
    void showAll(const RecordOrder &order, Selection &spare);
    // `ids` in the data set's order; `idSpace`: the ids in use are below it.
    void show(Positions ids, const RecordOrder &order, std::size_t idSpace);
    // Shows what `selection` holds; leaves in it the view's former memory,
    // emptied.
    void show(Selection &selection, const RecordOrder &order);
    void clear();

    bool showsAll() const noexcept { return all_; }
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // The id of the record shown at `row`.
    std::uint32_t id(std::size_t row) const noexcept;
    // Whether the record `id` (one in the order) is shown.
    bool contains(std::uint32_t id) const noexcept
    {
        if (all_)
            return true;
        if (bitmap_)
            return id < members_.size() && members_.test(id);
        return rowOf(id) >= 0;
    }
    // The row that shows `id` (one in the order), or -1.
    long long rowOf(std::uint32_t id) const noexcept;

    // The record `id`, new in the order, is shown at `row`.
    void recordInserted(std::size_t row, std::uint32_t id);
    // The record shown at `row` left the order.
    void recordRemoved(std::size_t row);
    // The record shown at `row` was replaced by the record `id`.
    void recordReplaced(std::size_t row, std::uint32_t id);

private:
    // The row of the record at `position` in the order: its row when shown,
    // else where it would be.
    std::size_t rowAt(std::size_t position) const noexcept;

    const RecordOrder *order_ = nullptr;
    bool all_ = true;
    bool bitmap_ = false; // members_ tells the shown ids
    Positions rows_;
    Bitmap members_;
};

} // namespace engine

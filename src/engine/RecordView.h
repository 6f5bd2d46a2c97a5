#pragma once

// The records the data set shows, by id: every record in the data set's
// order, or the ids that passed the filter (in the data set's order), with a
// bitmap to tell quickly whether an id is shown.

#include "engine/Bitmap.h"
#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RecordOrder;

class RecordView {
public:
    // Every record of `order`, which must outlive the view (or the next show).
    void showAll(const RecordOrder &order);
    // `ids` in the data set's order; `idSpace`: the ids in use are below it.
    void show(Positions ids, const RecordOrder &order, std::size_t idSpace);
    void clear();

    bool showsAll() const noexcept { return all_; }
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // The id of the record shown at `row`.
    std::uint32_t id(std::size_t row) const noexcept;
    // Whether the record `id` (one in the order) is shown.
    bool contains(std::uint32_t id) const noexcept { return all_ || (id < members_.size() && members_.test(id)); }
    // The row that shows `id`, or -1.
    long long rowOf(std::uint32_t id) const noexcept;

    // The record `id`, new in the order, is shown at `row`.
    void recordInserted(std::size_t row, std::uint32_t id);
    // The record shown at `row` left the order.
    void recordRemoved(std::size_t row);
    // The record shown at `row` was replaced by the record `id`.
    void recordReplaced(std::size_t row, std::uint32_t id);

private:
    const RecordOrder *order_ = nullptr;
    bool all_ = true;
    Positions rows_;
    Bitmap members_;
};

} // namespace engine

/*
 * Keeps the ids a data set shows and keeps them in step as records are inserted, removed or
 * replaced. The show methods pick the mode: every record of the order, or a list of ids in order
 * position, with or without a bitmap of the same ids. size, id, contains and rowOf answer from
 * whichever the mode holds. Selection swaps pass the buffers back and forth between a search and
 * the view, so neither side frees them.
 */
#include "engine/RecordView.h"

#include "engine/RecordOrder.h"

#include <algorithm>
#include <utility>

namespace engine {

void RecordView::showAll(const RecordOrder &order)
{
    order_ = &order;
    all_ = true;
    bitmap_ = false;
    rows_.clear();
    rows_.shrink_to_fit();
    members_.reset(0); // keeps its memory for the next search
}

void RecordView::showAll(const RecordOrder &order, Selection &spare)
{
    // The larger buffer goes to spare for the next search; the one left in rows_ is then freed by
    // showAll.
    if (spare.ids.capacity() < rows_.capacity())
        std::swap(spare.ids, rows_);
    spare.ids.clear();
    showAll(order);
}

void RecordView::show(Positions ids, const RecordOrder &order, std::size_t idSpace)
{
    order_ = &order;
    all_ = false;
    bitmap_ = true;
    rows_ = std::move(ids);
    // An eighth more plus 64 bits lets recordInserted grow the bitmap without moving it: idSpace
    // 800 reserves 964. Every id in ids must be below idSpace.
    members_.reserve(idSpace + idSpace / 8 + 64); // room for records added later
    members_.reset(idSpace);
    for (const auto id : rows_)
        members_.set(id);
}

void RecordView::show(Selection &selection, const RecordOrder &order)
{
    order_ = &order;
    all_ = false;
    std::swap(rows_, selection.ids);
    selection.ids.clear();
    // Without a bitmap, stale bits left in members_ are never read, since contains and rowOf look
    // at it only when bitmap_ is set.
    bitmap_ = selection.members.size() > 0;
    if (bitmap_)
        std::swap(members_, selection.members);
    selection.members.reset(0);
}

void RecordView::clear()
{
    order_ = nullptr;
    all_ = true;
    bitmap_ = false;
    rows_.clear();
    rows_.shrink_to_fit();
    members_.clear();
}

std::size_t RecordView::size() const noexcept
{
    if (all_)
        return order_ ? order_->size() : 0;
    return rows_.size();
}

std::uint32_t RecordView::id(std::size_t row) const noexcept
{
    return all_ ? order_->idAt(row) : rows_[row];
}

std::size_t RecordView::rowAt(std::size_t position) const noexcept
{
    // Binary search by order position, which needs rows_ kept in the order's sequence; the result
    // lies in [0, rows_.size()].
    const auto it = std::partition_point(rows_.begin(), rows_.end(),
                                         [&](std::uint32_t r) { return order_->positionOf(r) < position; });
    return static_cast<std::size_t>(it - rows_.begin());
}

long long RecordView::rowOf(std::uint32_t id) const noexcept
{
    // In list mode contains calls rowOf, but bitmap_ is false then, so this test does not call
    // back into it.
    if (!order_ || (bitmap_ && !contains(id)))
        return -1;
    const std::size_t position = order_->positionOf(id);
    if (all_)
        return static_cast<long long>(position);
    const std::size_t row = rowAt(position);
    return row < rows_.size() && rows_[row] == id ? static_cast<long long>(row) : -1;
}

void RecordView::recordInserted(std::size_t row, std::uint32_t id)
{
    if (all_)
        return;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), id);
    if (!bitmap_)
        return;
    // Grows by at least an eighth: with 800 bits and id 850, to max(851, 900) = 900 bits.
    if (id >= members_.size())
        members_.resize(std::max<std::size_t>(id + 1, members_.size() + members_.size() / 8));
    members_.set(id);
}

void RecordView::recordRemoved(std::size_t row)
{
    if (all_)
        return;
    // Read before the erase, which moves the next id into this row.
    const std::uint32_t id = rows_[row];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (bitmap_)
        members_.clear(id);
}

void RecordView::recordReplaced(std::size_t row, std::uint32_t id)
{
    if (all_)
        return;
    if (bitmap_)
        members_.clear(rows_[row]);
    rows_[row] = id;
    if (!bitmap_)
        return;
    if (id >= members_.size())
        members_.resize(std::max<std::size_t>(id + 1, members_.size() + members_.size() / 8));
    members_.set(id);
}

} // namespace engine

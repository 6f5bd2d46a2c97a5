#include "engine/RecordView.h"

#include "engine/RecordOrder.h"

#include <algorithm>

namespace engine {

void RecordView::showAll(const RecordOrder &order)
{
    order_ = &order;
    all_ = true;
    rows_.clear();
    rows_.shrink_to_fit();
    members_.reset(0); // keeps its memory for the next search
}

void RecordView::show(Positions ids, const RecordOrder &order, std::size_t idSpace)
{
    order_ = &order;
    all_ = false;
    rows_ = std::move(ids);
    members_.reserve(idSpace + idSpace / 8 + 64); // room for records added later
    members_.reset(idSpace);
    for (const auto id : rows_)
        members_.set(id);
}

void RecordView::clear()
{
    order_ = nullptr;
    all_ = true;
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

long long RecordView::rowOf(std::uint32_t id) const noexcept
{
    if (!contains(id) || !order_)
        return -1;
    const std::size_t position = order_->positionOf(id);
    if (all_)
        return static_cast<long long>(position);
    const auto it = std::partition_point(rows_.begin(), rows_.end(),
                                         [&](std::uint32_t r) { return order_->positionOf(r) < position; });
    return it != rows_.end() && *it == id ? it - rows_.begin() : -1;
}

void RecordView::recordInserted(std::size_t row, std::uint32_t id)
{
    if (all_)
        return;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), id);
    if (id >= members_.size())
        members_.resize(std::max<std::size_t>(id + 1, members_.size() + members_.size() / 8));
    members_.set(id);
}

void RecordView::recordRemoved(std::size_t row)
{
    if (all_)
        return;
    const std::uint32_t id = rows_[row];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    members_.clear(id);
}

void RecordView::recordReplaced(std::size_t row, std::uint32_t id)
{
    if (all_)
        return;
    members_.clear(rows_[row]);
    rows_[row] = id;
    if (id >= members_.size())
        members_.resize(std::max<std::size_t>(id + 1, members_.size() + members_.size() / 8));
    members_.set(id);
}

} // namespace engine

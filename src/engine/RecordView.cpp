#include "engine/RecordView.h"

#include <algorithm>

namespace engine {

void RecordView::showAll(std::size_t storeSize)
{
    all_ = true;
    storeSize_ = storeSize;
    rows_.clear();
    rows_.shrink_to_fit();
    members_.clear();
}

void RecordView::show(std::vector<std::uint32_t> positions, std::size_t storeSize)
{
    all_ = false;
    storeSize_ = storeSize;
    rows_ = std::move(positions);
    members_.reset(storeSize);
    for (const auto p : rows_)
        members_.set(p);
}

void RecordView::clear()
{
    showAll(0);
}

long long RecordView::rowOf(std::uint32_t position) const noexcept
{
    if (all_)
        return position < storeSize_ ? static_cast<long long>(position) : -1;
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), position);
    return it != rows_.end() && *it == position ? it - rows_.begin() : -1;
}

void RecordView::recordInserted(std::size_t row, std::uint32_t position)
{
    ++storeSize_;
    if (all_)
        return;
    for (auto &p : rows_)
        p += p >= position;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), position);
    members_.insertAt(position, true);
}

void RecordView::recordRemoved(std::size_t row)
{
    --storeSize_;
    if (all_)
        return;
    const std::uint32_t position = rows_[row];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    for (auto &p : rows_)
        p -= p > position;
    members_.eraseAt(position);
}

} // namespace engine

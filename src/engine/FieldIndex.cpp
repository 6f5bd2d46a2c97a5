#include "engine/FieldIndex.h"

#include "engine/RecordStore.h"

#include <algorithm>
#include <cstring>

namespace engine {

FieldIndex::FieldIndex(int field, std::span<const std::uint32_t> sorted, RankColumn ranks)
    : field_(field), sorted_(sorted), ranks_(ranks)
{
}

FieldIndex::FieldIndex(int field, Positions sorted, LargeVector<std::uint8_t> ranks, int rankWidth)
    : field_(field), ownSorted_(std::move(sorted)), ownRanks_(std::move(ranks))
{
    sorted_ = ownSorted_;
    ranks_ = {ownRanks_.data(), rankWidth};
}

FieldIndex::Range FieldIndex::baseRange(const RecordStore &store, std::string_view text, bool prefix) const
{
    // Two binary searches over all the sorted ids: where the values reach
    // the text, and where they pass the last match. Both go down the same
    // steps until they part, and their first steps are the same for every
    // search, so most of the values they read were read before: a first
    // read of a record's page is what costs (a page fault).
    const auto lo = std::partition_point(sorted_.begin(), sorted_.end(),
                                         [&](std::uint32_t id) { return store.value(id, field_) < text; });
    const auto hi = std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t id) {
        const std::string_view v = store.value(id, field_);
        return v < text || (prefix ? v.starts_with(text) : v == text);
    });
    return {static_cast<std::size_t>(lo - sorted_.begin()), static_cast<std::size_t>(hi - sorted_.begin())};
}

FieldIndex::Range FieldIndex::addedRange(const RecordStore &store, std::string_view text, bool prefix) const
{
    const auto lo = std::partition_point(added_.begin(), added_.end(),
                                         [&](std::uint32_t id) { return store.value(id, field_) < text; });
    const auto hi = std::partition_point(lo, added_.end(), [&](std::uint32_t id) {
        const std::string_view v = store.value(id, field_);
        return prefix ? v.starts_with(text) : v == text;
    });
    return {static_cast<std::size_t>(lo - added_.begin()), static_cast<std::size_t>(hi - added_.begin())};
}

std::pair<std::uint32_t, std::uint32_t> FieldIndex::rankRange(Range base) const noexcept
{
    if (base.first >= base.second)
        return {0, 0};
    return {ranks_[sorted_[base.first]], ranks_[sorted_[base.second - 1]] + 1};
}

void FieldIndex::add(const RecordStore &store, std::uint32_t id)
{
    const std::string_view v = store.value(id, field_);
    const auto at = std::partition_point(added_.begin(), added_.end(), [&](std::uint32_t a) {
        const int c = store.value(a, field_).compare(v);
        return c < 0 || (c == 0 && a < id);
    });
    added_.insert(at, id);
}

void FieldIndex::removeAdded(const RecordStore &store, std::uint32_t id)
{
    const std::string_view v = store.value(id, field_);
    auto at = std::partition_point(added_.begin(), added_.end(), [&](std::uint32_t a) {
        const int c = store.value(a, field_).compare(v);
        return c < 0 || (c == 0 && a < id);
    });
    if (at != added_.end() && *at == id)
        added_.erase(at);
}

bool FieldIndex::isConsistent(const RecordStore &store) const
{
    for (std::size_t i = 1; i < sorted_.size(); ++i) {
        const int c = store.value(sorted_[i - 1], field_).compare(store.value(sorted_[i], field_));
        const std::uint32_t a = ranks_[sorted_[i - 1]];
        const std::uint32_t b = ranks_[sorted_[i]];
        if (c > 0 || (c == 0 && a != b) || (c < 0 && a >= b))
            return false;
    }
    for (std::size_t i = 1; i < added_.size(); ++i) {
        if (store.value(added_[i - 1], field_) > store.value(added_[i], field_))
            return false;
    }
    return true;
}

std::size_t FieldIndex::memoryBytes() const noexcept
{
    return sorted_.size() * (sizeof(std::uint32_t) + static_cast<std::size_t>(ranks_.width)) +
           added_.capacity() * sizeof(std::uint32_t);
}

} // namespace engine

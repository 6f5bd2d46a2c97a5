#include "engine/FieldIndex.h"

#include "engine/RecordStore.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// (value, position) order: bytewise by value, then by position.
bool before(std::string_view av, std::uint32_t a, std::string_view bv, std::uint32_t b) noexcept
{
    const int c = av.compare(bv);
    return c < 0 || (c == 0 && a < b);
}

} // namespace

FieldIndex::Range FieldIndex::prefixRange(const RecordStore &store, std::string_view prefix) const
{
    const auto lo = std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t p) {
        return store.value(p, field_) < prefix;
    });
    const auto hi = std::partition_point(lo, sorted_.end(), [&](std::uint32_t p) {
        return store.value(p, field_).starts_with(prefix);
    });
    return {static_cast<std::size_t>(lo - sorted_.begin()), static_cast<std::size_t>(hi - sorted_.begin())};
}

FieldIndex::Range FieldIndex::equalRange(const RecordStore &store, std::string_view text) const
{
    const auto lo = std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t p) {
        return store.value(p, field_) < text;
    });
    const auto hi = std::partition_point(lo, sorted_.end(), [&](std::uint32_t p) {
        return store.value(p, field_) == text;
    });
    return {static_cast<std::size_t>(lo - sorted_.begin()), static_cast<std::size_t>(hi - sorted_.begin())};
}

Positions::iterator FieldIndex::insertionPoint(const RecordStore &store, std::uint32_t pos)
{
    const std::string_view v = store.value(pos, field_);
    return std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t p) {
        return before(store.value(p, field_), p, v, pos);
    });
}

void FieldIndex::inserted(const RecordStore &store, std::uint32_t pos)
{
    for (auto &p : sorted_)
        p += p >= pos;
    sorted_.insert(insertionPoint(store, pos), pos);
}

void FieldIndex::removing(const RecordStore &store, std::uint32_t pos)
{
    sorted_.erase(insertionPoint(store, pos)); // the entry itself: it compares equal
    for (auto &p : sorted_)
        p -= p > pos;
}

void FieldIndex::changing(const RecordStore &store, std::uint32_t pos)
{
    sorted_.erase(insertionPoint(store, pos)); // the entry itself: it compares equal
}

void FieldIndex::changed(const RecordStore &store, std::uint32_t pos)
{
    sorted_.insert(insertionPoint(store, pos), pos);
}

bool FieldIndex::isConsistent(const RecordStore &store) const
{
    if (sorted_.size() != store.size())
        return false;
    for (std::size_t i = 1; i < sorted_.size(); ++i) {
        if (!before(store.value(sorted_[i - 1], field_), sorted_[i - 1], store.value(sorted_[i], field_), sorted_[i]))
            return false;
    }
    return true;
}

} // namespace engine

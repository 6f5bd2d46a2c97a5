/*
 * Gives each distinct value of a field a small code in order of first appearance, through an
 * open-addressed hash table holding views of the values. Codes index distinct_, so ranks and
 * sortedPositions need only the distinct values sorted plus one pass over the codes.
 */
#include "engine/ValueDictionary.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

std::uint64_t hashOf(std::string_view v) noexcept
{
    // Seeding with the length separates values that differ only in trailing zero bytes, since the
    // last chunk is zero-padded.
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ v.size();
    for (std::size_t k = 0; k < v.size(); k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, v.data() + k, std::min<std::size_t>(8, v.size() - k));
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 29;
    }
    return h;
}

} // namespace

ValueDictionary::ValueDictionary(std::size_t maxDistinct)
    : maxDistinct_(std::min(maxDistinct, kLimit)), table_(256)
{
}

void ValueDictionary::place(const Slot &slot)
{
    std::size_t i = slot.hash & (table_.size() - 1);
    // Linear probing; a free slot exists because the table stays at most half full.
    while (table_[i].id != UINT32_MAX)
        i = (i + 1) & (table_.size() - 1);
    table_[i] = slot;
}

long ValueDictionary::code(std::string_view value)
{
    const std::uint64_t h = hashOf(value);
    std::size_t i = h & (table_.size() - 1);
    while (table_[i].id != UINT32_MAX) {
        if (table_[i].hash == h && table_[i].value == value)
            return table_[i].id;
        i = (i + 1) & (table_.size() - 1);
    }
    if (distinct_.size() >= maxDistinct_)
        return -1;
    const Slot added{value, h, static_cast<std::uint32_t>(distinct_.size())};
    distinct_.push_back(value);
    // With 256 slots, the 129th value doubles the table to 512; the slot i found above belongs to
    // the old table, so the value is placed afresh.
    if (distinct_.size() * 2 > table_.size()) {
        std::vector<Slot> old(table_.size() * 2);
        old.swap(table_);
        for (const Slot &s : old) {
            if (s.id != UINT32_MAX)
                place(s);
        }
        place(added);
    } else {
        table_[i] = added;
    }
    return added.id;
}

std::vector<std::uint32_t> ValueDictionary::ranks() const
{
    std::vector<std::uint32_t> byValue(distinct_.size());
    for (std::size_t k = 0; k < byValue.size(); ++k)
        byValue[k] = static_cast<std::uint32_t>(k);
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct_[a] < distinct_[b]; });
    std::vector<std::uint32_t> rank(distinct_.size());
    // Inverts the sorted order: for values "b", "c", "a", byValue is 2, 0, 1 and ranks are 1, 2,
    // 0.
    for (std::size_t r = 0; r < byValue.size(); ++r)
        rank[byValue[r]] = static_cast<std::uint32_t>(r);
    return rank;
}

Positions ValueDictionary::sortedPositions(std::span<const std::uint16_t> codes) const
{
    std::vector<std::uint32_t> byValue(distinct_.size());
    for (std::size_t k = 0; k < byValue.size(); ++k)
        byValue[k] = static_cast<std::uint32_t>(k);
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return distinct_[a] < distinct_[b]; });
    std::vector<std::size_t> count(distinct_.size());
    for (const std::uint16_t c : codes)
        ++count[c];
    // Where each value's records start, the values in bytewise order.
    std::vector<std::size_t> next(distinct_.size());
    std::size_t sum = 0;
    for (const std::uint32_t id : byValue) {
        next[id] = sum;
        sum += count[id];
    }
    Positions sorted;
    sorted.reserve(codes.size() + 1024); // room for records added later
    sorted.resize(codes.size());
    // Positions go in ascending, so equal values keep position order: codes 0, 1, 0 for values
    // "b", "a" give 1, 0, 2.
    for (std::size_t i = 0; i < codes.size(); ++i)
        sorted[next[codes[i]]++] = static_cast<std::uint32_t>(i);
    return sorted;
}

} // namespace engine

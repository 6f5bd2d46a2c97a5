#include "engine/FieldIndex.h"

#include "engine/RecordStore.h"

#include <algorithm>
#include <cstdint>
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

std::uint64_t FieldIndex::keyOf(std::string_view text) noexcept
{
    std::uint64_t key = 0;
    const std::size_t n = std::min<std::size_t>(text.size(), 8);
    for (std::size_t i = 0; i < n; ++i)
        key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * i);
    return key;
}

namespace {

// How many records have each rank below `distinct`; false when a rank is
// not below it (a column that does not fit its index).
template <typename Rank>
bool countRanks(const Rank *ranks, std::size_t n, std::vector<std::uint32_t> &counts)
{
    const std::size_t distinct = counts.size();
    for (std::size_t id = 0; id < n; ++id) {
        if (ranks[id] >= distinct)
            return false;
        ++counts[ranks[id]];
    }
    return true;
}

} // namespace

std::vector<std::uint32_t> FieldIndex::placeSignposts()
{
    const std::size_t n = sorted_.size();
    signAt_.clear();
    signKeys_.clear();
    signRuns_ = false;
    if (n == 0)
        return {};
    // With few distinct values, a value's run begins where the runs of the
    // smaller ones end: the counts of the ranks give every beginning.
    const std::size_t distinct = std::size_t{ranks_[sorted_[n - 1]]} + 1;
    if (distinct <= std::min<std::size_t>(n / 16, kMostRuns)) {
        std::vector<std::uint32_t> counts(distinct, 0);
        bool fits = false;
        switch (ranks_.width) {
        case 1: fits = countRanks(static_cast<const std::uint8_t *>(ranks_.data), n, counts); break;
        case 2: fits = countRanks(static_cast<const std::uint16_t *>(ranks_.data), n, counts); break;
        default: fits = countRanks(static_cast<const std::uint32_t *>(ranks_.data), n, counts); break;
        }
        if (fits) {
            std::uint32_t at = 0;
            for (const std::uint32_t c : counts) {
                if (c > 0)
                    signAt_.push_back(at);
                at += c;
            }
            signRuns_ = true;
        }
    }
    if (!signRuns_) {
        // Few enough that reading their values costs little at opening.
        const std::size_t step = std::max(kSignpostStep, (n + kMostSignposts - 1) / kMostSignposts);
        for (std::size_t at = 0; at < n; at += step)
            signAt_.push_back(static_cast<std::uint32_t>(at));
    }
    std::vector<std::uint32_t> ids(signAt_.size());
    for (std::size_t k = 0; k < signAt_.size(); ++k)
        ids[k] = sorted_[signAt_[k]];
    return ids;
}

void FieldIndex::setSignpostKeys(std::span<const std::uint64_t> keys)
{
    if (keys.size() != signAt_.size() || !std::is_sorted(keys.begin(), keys.end())) {
        // Keys out of order belong to ids out of order: search by the values.
        signAt_.clear();
        signKeys_.clear();
        signRuns_ = false;
        return;
    }
    signKeys_.assign(keys.begin(), keys.end());
}

void FieldIndex::buildSignposts(const RecordStore &store)
{
    const std::vector<std::uint32_t> ids = placeSignposts();
    std::vector<std::uint64_t> keys(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
        keys[k] = keyOf(store.value(ids[k], field_));
    setSignpostKeys(keys);
}

FieldIndex::Range FieldIndex::baseRange(const RecordStore &store, std::string_view text, bool prefix) const
{
    const std::size_t n = sorted_.size();
    auto below = [&](std::uint32_t id) { return store.value(id, field_) < text; };
    auto within = [&](std::uint32_t id) {
        const std::string_view v = store.value(id, field_);
        return prefix ? v.starts_with(text) : v == text;
    };
    const auto at = [&](std::size_t i) { return sorted_.begin() + static_cast<std::ptrdiff_t>(i); };
    auto range = [&](auto lo, auto hi) {
        return Range{static_cast<std::size_t>(lo - sorted_.begin()), static_cast<std::size_t>(hi - sorted_.begin())};
    };
    if (signKeys_.empty() || signKeys_.size() != signAt_.size()) {
        // Two binary searches over all the sorted ids: where the values
        // reach the text, and where they pass the last match. Both go down
        // the same steps until they part, and their first steps are the
        // same for every search, so most values they read were read before.
        const auto lo = std::partition_point(sorted_.begin(), sorted_.end(), below);
        const auto hi = std::partition_point(sorted_.begin(), sorted_.end(),
                                             [&](std::uint32_t id) { return below(id) || within(id); });
        return range(lo, hi);
    }

    // A key below (above) the text's belongs to a value below (above) the
    // text. Values that begin with a prefix of up to eight bytes have keys
    // from the prefix's key to `highest`, the prefix followed by bytes 0xFF;
    // those that equal the text or begin with a longer prefix have its key.
    // For a short prefix without bytes 0 the converse holds too: a key from
    // its key to `highest` belongs to a value that begins with it (a
    // shorter value's key would end in zeros where the prefix has none).
    const std::uint64_t key = keyOf(text);
    const std::uint64_t highest = prefix && text.size() < 8 ? key | (~std::uint64_t{0} >> (8 * text.size())) : key;
    const bool shortPrefix = prefix && text.size() <= 8 && text.find('\0') == std::string_view::npos;
    const auto keys = signKeys_.begin();
    const auto keysEnd = signKeys_.end();
    const auto a = std::lower_bound(keys, keysEnd, key);      // the first signpost not below the text
    const auto b = std::upper_bound(a, keysEnd, key);         // the first one above it
    const auto c = std::upper_bound(b, keysEnd, highest);     // the first one past the matches
    auto place = [&](auto k) { return k == keysEnd ? n : std::size_t{signAt_[static_cast<std::size_t>(k - keys)]}; };
    if (signRuns_ && shortPrefix) {
        // Each value's run has its signpost, and the keys tell the
        // matches exactly: no value is read.
        return {place(a), place(c)};
    }
    // The first match (or where it would be) lies after the last signpost
    // below the text and no later than the first one above it.
    const std::size_t loFrom = a == keys ? 0 : std::size_t{signAt_[static_cast<std::size_t>(a - keys) - 1]} + 1;
    const auto lo = std::partition_point(at(loFrom), at(place(b)), below);
    const std::size_t loIndex = static_cast<std::size_t>(lo - sorted_.begin());
    // The matches end no later than the first signpost past them; with a
    // short prefix, the last signpost within them at or after lo matches,
    // so they end after it.
    std::size_t hiFrom = loIndex;
    if (shortPrefix && c != keys) {
        const std::size_t last = signAt_[static_cast<std::size_t>(c - keys) - 1];
        if (last >= loIndex)
            hiFrom = last + 1;
    }
    const auto hi = std::partition_point(at(hiFrom), at(place(c)), within);
    return range(lo, hi);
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
           added_.capacity() * sizeof(std::uint32_t) + signAt_.capacity() * sizeof(std::uint32_t) +
           signKeys_.capacity() * sizeof(std::uint64_t);
}

} // namespace engine

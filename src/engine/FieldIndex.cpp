#include "engine/FieldIndex.h"

#include "engine/RecordStore.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

struct Keyed {
    std::uint64_t key; // the value's first eight bytes, big-endian, zero-padded
    std::uint32_t pos;
};

std::uint64_t keyOf(std::string_view v) noexcept
{
    unsigned char b[8] = {};
    std::memcpy(b, v.data(), std::min<std::size_t>(v.size(), 8));
    std::uint64_t k = 0;
    for (const unsigned char c : b)
        k = (k << 8) | c;
    return k;
}

// (value, position) order: bytewise by value, then by position.
bool before(std::string_view av, std::uint32_t a, std::string_view bv, std::uint32_t b) noexcept
{
    const int c = av.compare(bv);
    return c < 0 || (c == 0 && a < b);
}

} // namespace

FieldIndex::FieldIndex(const RecordStore &store, int field) : field_(field)
{
    const std::size_t n = store.size();
    std::vector<Keyed> keyed(n);
    bool longValues = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view v = store.value(i, field);
        longValues |= v.size() >= 8;
        keyed[i] = {keyOf(v), static_cast<std::uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed &a, const Keyed &b) { return a.key < b.key || (a.key == b.key && a.pos < b.pos); });
    // Values that agree in their first eight bytes are put in full order.
    if (longValues) {
        std::size_t i = 0;
        while (i < n) {
            std::size_t j = i + 1;
            while (j < n && keyed[j].key == keyed[i].key)
                ++j;
            if (j - i > 1) {
                std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(i), keyed.begin() + static_cast<std::ptrdiff_t>(j),
                          [&](const Keyed &a, const Keyed &b) {
                              return before(store.value(a.pos, field), a.pos, store.value(b.pos, field), b.pos);
                          });
            }
            i = j;
        }
    }
    sorted_.reserve(n + 64);
    for (const Keyed &k : keyed)
        sorted_.push_back(k.pos);
}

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

std::vector<std::uint32_t>::iterator FieldIndex::insertionPoint(const RecordStore &store, std::uint32_t pos)
{
    const std::string_view v = store.value(pos, field_);
    return std::partition_point(sorted_.begin(), sorted_.end(), [&](std::uint32_t p) {
        return before(store.value(p, field_), p, v, pos);
    });
}

std::vector<std::uint32_t>::iterator FieldIndex::find(const RecordStore &store, std::uint32_t pos)
{
    return insertionPoint(store, pos); // the entry itself, as it compares equal
}

void FieldIndex::inserted(const RecordStore &store, std::uint32_t pos)
{
    for (auto &p : sorted_)
        p += p >= pos;
    sorted_.insert(insertionPoint(store, pos), pos);
}

void FieldIndex::removing(const RecordStore &store, std::uint32_t pos)
{
    sorted_.erase(find(store, pos));
    for (auto &p : sorted_)
        p -= p > pos;
}

void FieldIndex::changing(const RecordStore &store, std::uint32_t pos)
{
    sorted_.erase(find(store, pos));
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

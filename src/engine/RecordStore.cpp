/*
 * Stores each record as a fixed number of values, each preceded by its length in 7-bit groups, low
 * group first, with the top bit set on every byte but the last. Ids below adopted_ are read from
 * an adopted area that an outside owner keeps alive, and those reads are bounds-checked. Higher
 * ids index refs_ into arena_; these records are written here by put() or appendEncoded() and read
 * without checks. clone() turns both kinds into own records of a new store, re-encoding malformed
 * adopted ones so that the unchecked readers stay in bounds.
 */
#include "engine/RecordStore.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// The number of bytes putLength() writes for n: 127 takes 1, 300 takes 2, 16384 takes 3.
std::size_t lengthSize(std::size_t n) noexcept
{
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

char *putLength(char *p, std::size_t n) noexcept
{
    // 300 is written as 0xAC (low seven bits 0x2C plus the continuation bit), then 0x02.
    while (n >= 0x80) {
        *p++ = static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    return p;
}

// Reads a length at p (the caller knows the bytes are well formed).
const char *getLength(const char *p, std::size_t &n) noexcept
{
    n = 0;
    unsigned shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (b < 0x80)
            return p;
        shift += 7;
    }
}

// Reads a length at p, not past end; false when it does not end before end.
bool getLength(const char *&p, const char *end, std::size_t &n) noexcept
{
    n = 0;
    // Reads at most five bytes (shifts 0 to 28); reaching end first or a sixth byte fails, and p
    // is advanced even on failure.
    for (unsigned shift = 0; p < end && shift < 35; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (b < 0x80)
            return true;
    }
    return false;
}

} // namespace

std::string_view RecordStore::value(std::size_t id, int field) const noexcept
{
    if (id < adopted_) {
        const char *p = begin(id);
        const char *e = end(id);
        std::size_t n = 0;
        for (int f = 0; f < field; ++f) {
            // A length that runs off the record, or a skipped value running past its end, makes
            // the asked field empty.
            if (!getLength(p, e, n) || n > static_cast<std::size_t>(e - p))
                return {};
            p += n;
        }
        if (!getLength(p, e, n))
            return {};
        // The asked field itself is cut at the record's end instead of failing.
        return {p, std::min(n, static_cast<std::size_t>(e - p))};
    }
    // Own records are found through their arena reference and walked without bounds.
    const char *p = arena_.at(refs_[id - adopted_]);
    std::size_t n;
    for (int f = 0; f < field; ++f) {
        p = getLength(p, n);
        p += n;
    }
    p = getLength(p, n);
    return {p, n};
}

void RecordStore::values(std::size_t id, std::span<std::string_view> out) const noexcept
{
    if (id < adopted_) {
        // As value() reads each: a length that does not end inside the
        // record leaves this value and the rest empty, a value running past
        // the end is cut there and the rest are empty.
        const char *p = begin(id);
        const char *e = end(id);
        bool broken = false;
        for (auto &v : out) {
            std::size_t n = 0;
            if (broken || !getLength(p, e, n)) {
                broken = true;
                v = {};
                continue;
            }
            if (n > static_cast<std::size_t>(e - p)) {
                v = {p, static_cast<std::size_t>(e - p)};
                broken = true;
                continue;
            }
            v = {p, n};
            p += n;
        }
        return;
    }
    const char *p = arena_.at(refs_[id - adopted_]);
    std::size_t n;
    for (auto &v : out) {
        p = getLength(p, n);
        v = {p, n};
        p += n;
    }
}

std::size_t RecordStore::encodedSize(std::size_t id) const noexcept
{
    return id < adopted_ ? static_cast<std::size_t>(end(id) - begin(id)) : encoded(id).size();
}

std::string_view RecordStore::encoded(std::size_t id) const noexcept
{
    if (id < adopted_)
        return {begin(id), static_cast<std::size_t>(end(id) - begin(id))};
    const char *start = arena_.at(refs_[id - adopted_]);
    const char *p = start;
    std::size_t n;
    // The arena keeps no record length, so the end is found by walking all fieldCount_ values.
    for (int f = 0; f < fieldCount_; ++f) {
        p = getLength(p, n);
        p += n;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

std::string_view RecordStore::encodedRun(std::size_t first, std::size_t count) const noexcept
{
    // Count 0, or a run that reaches past the adopted records, yields empty; otherwise the bytes
    // span from the first record's start to the last one's end.
    if (count == 0 || first + count > adopted_)
        return {};
    return {begin(first), static_cast<std::size_t>(end(first + count - 1) - begin(first))};
}

template <typename Values>
std::uint32_t RecordStore::put(const Values &values)
{
    // Sizes first so the arena allocation is exact: fields missing from values are written as
    // empty (one zero length byte), and values beyond fieldCount_ are dropped.
    std::size_t total = 0;
    for (int f = 0; f < fieldCount_; ++f) {
        const std::size_t n = f < static_cast<int>(values.size()) ? values[f].size() : 0;
        total += lengthSize(n) + n;
    }
    const std::uint32_t ref = arena_.allocate(total);
    char *p = arena_.at(ref);
    for (int f = 0; f < fieldCount_; ++f) {
        const std::string_view v = f < static_cast<int>(values.size()) ? std::string_view(values[f]) : std::string_view();
        p = putLength(p, v.size());
        if (!v.empty())
            std::memcpy(p, v.data(), v.size());
        p += v.size();
    }
    return ref;
}

std::uint32_t RecordStore::append(std::span<const std::string_view> values)
{
    refs_.push_back(put(values));
    return ownId(refs_.size() - 1);
}

std::uint32_t RecordStore::append(std::span<const std::string> values)
{
    refs_.push_back(put(values));
    return ownId(refs_.size() - 1);
}

std::size_t RecordStore::encode(std::span<const std::string> values, int fieldCount, LargeVector<char> &out)
{
    std::size_t total = 0;
    for (int f = 0; f < fieldCount; ++f) {
        const std::size_t n = f < static_cast<int>(values.size()) ? values[f].size() : 0;
        total += lengthSize(n) + n;
    }
    const std::size_t at = out.size();
    // LargeVector's resize leaves the new bytes unwritten; the loop below writes every one of the
    // total bytes.
    out.resize(at + total);
    char *p = out.data() + at;
    for (int f = 0; f < fieldCount; ++f) {
        const std::string_view v = f < static_cast<int>(values.size()) ? std::string_view(values[f]) : std::string_view();
        p = putLength(p, v.size());
        if (!v.empty())
            std::memcpy(p, v.data(), v.size());
        p += v.size();
    }
    return total;
}

std::uint32_t RecordStore::appendEncoded(std::string_view bytes)
{
    // Copied as given; own records are read unchecked, so the bytes must be well formed for
    // fieldCount_ fields.
    const std::uint32_t ref = arena_.allocate(bytes.size());
    std::memcpy(arena_.at(ref), bytes.data(), bytes.size());
    refs_.push_back(ref);
    return ownId(refs_.size() - 1);
}

void RecordStore::adopt(std::shared_ptr<const void> owner, const char *area, std::size_t length,
                        std::span<const std::uint32_t> refs)
{
    // Clearing first drops the own records and the previous image, so the ids hold just the
    // adopted records 0 .. refs.size() - 1.
    clear();
    image_ = std::move(owner);
    baseRefs_ = refs;
    area_ = area;
    areaLength_ = length;
    adopted_ = refs.size();
}

void RecordStore::clear() noexcept
{
    refs_.clear();
    // shrink_to_fit hands back the reference list's memory, which clear() alone would keep.
    refs_.shrink_to_fit();
    arena_.clear();
    baseRefs_ = {};
    image_.reset();
    area_ = nullptr;
    areaLength_ = 0;
    adopted_ = 0;
}

RecordStore RecordStore::clone() const
{
    RecordStore copy(fieldCount_);
    copy.reserve(size() + 1024);
    std::vector<std::string_view> values(static_cast<std::size_t>(fieldCount_));
    for (std::size_t id = 0; id < size(); ++id) {
        const std::string_view bytes = encoded(id);
        // The exact-length test also rejects bytes left over after the last field, so only a
        // record that decodes to exactly its own bytes is copied verbatim.
        if (id >= adopted_ || encodedLength(bytes, fieldCount_) == bytes.size()) {
            copy.appendEncoded(bytes);
        } else {
            // A record of a file that is not well formed: the copy's own
            // records are read without bounds, so it gets the values as they
            // read here, cut short, in a sound encoding.
            this->values(id, values);
            copy.append(std::span<const std::string_view>(values));
        }
    }
    return copy;
}

std::size_t RecordStore::memoryBytes() const noexcept
{
    // Adopted references count four bytes each, alongside the own list's capacity and the adopted
    // area's full length.
    return arena_.capacityBytes() + areaLength_ + (adopted_ + refs_.capacity()) * sizeof(std::uint32_t);
}

std::size_t RecordStore::encodedLength(std::string_view bytes, int fieldCount) noexcept
{
    std::size_t pos = 0;
    for (int f = 0; f < fieldCount; ++f) {
        std::size_t n = 0;
        unsigned shift = 0;
        for (;;) {
            // A shift above 28 means a sixth length byte, which fails as in the checked
            // getLength(); 0 marks any malformed input.
            if (pos >= bytes.size() || shift > 28)
                return 0;
            const auto b = static_cast<unsigned char>(bytes[pos++]);
            n |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (b < 0x80)
                break;
            shift += 7;
        }
        // Comparing against the bytes left, instead of pos + n, keeps a huge n from overflowing.
        if (n > bytes.size() - pos)
            return 0;
        pos += n;
    }
    return pos;
}

} // namespace engine

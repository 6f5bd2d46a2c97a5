#include "engine/RecordStore.h"

#include <cstring>

namespace engine {

namespace {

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

} // namespace

std::string_view RecordStore::value(std::size_t record, int field) const noexcept
{
    const char *p = arena_.at(refs_[record]);
    std::size_t n;
    for (int f = 0; f < field; ++f) {
        p = getLength(p, n);
        p += n;
    }
    p = getLength(p, n);
    return {p, n};
}

std::string_view RecordStore::encoded(std::size_t record) const noexcept
{
    const char *start = arena_.at(refs_[record]);
    const char *p = start;
    std::size_t n;
    for (int f = 0; f < fieldCount_; ++f) {
        p = getLength(p, n);
        p += n;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

template <typename Values>
std::uint32_t RecordStore::put(const Values &values)
{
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

void RecordStore::append(std::span<const std::string_view> values)
{
    refs_.push_back(put(values));
}

void RecordStore::append(std::span<const std::string> values)
{
    refs_.push_back(put(values));
}

void RecordStore::appendEncoded(std::string_view bytes)
{
    const std::uint32_t ref = arena_.allocate(bytes.size());
    std::memcpy(arena_.at(ref), bytes.data(), bytes.size());
    refs_.push_back(ref);
}

void RecordStore::insert(std::size_t pos, std::span<const std::string> values)
{
    const std::uint32_t ref = put(values);
    refs_.insert(refs_.begin() + static_cast<std::ptrdiff_t>(pos), ref);
}

void RecordStore::replace(std::size_t pos, std::span<const std::string> values)
{
    refs_[pos] = put(values);
}

void RecordStore::remove(std::size_t pos)
{
    refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void RecordStore::clear() noexcept
{
    refs_.clear();
    refs_.shrink_to_fit();
    arena_.clear();
}

std::size_t RecordStore::memoryBytes() const noexcept
{
    return arena_.capacityBytes() + refs_.capacity() * sizeof(std::uint32_t);
}

std::size_t RecordStore::encodedLength(std::string_view bytes, int fieldCount) noexcept
{
    std::size_t pos = 0;
    for (int f = 0; f < fieldCount; ++f) {
        std::size_t n = 0;
        unsigned shift = 0;
        for (;;) {
            if (pos >= bytes.size() || shift > 28)
                return 0;
            const auto b = static_cast<unsigned char>(bytes[pos++]);
            n |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (b < 0x80)
                break;
            shift += 7;
        }
        if (n > bytes.size() - pos)
            return 0;
        pos += n;
    }
    return pos;
}

} // namespace engine

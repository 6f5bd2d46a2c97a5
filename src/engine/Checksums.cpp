#include "engine/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define ABONIX_CRC32C_SSE42 1
#endif

namespace engine {

void Crc32::update(const void *data, std::size_t size) noexcept
{
    const auto *p = static_cast<const Bytef *>(data);
    while (size > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX / 2));
        crc_ = static_cast<std::uint32_t>(::crc32(crc_, p, n));
        p += n;
        size -= n;
    }
}

namespace {

// CRC-32C a byte at a time, for processors without the instruction.
using Table = std::array<std::uint32_t, 256>;

constexpr Table makeTable()
{
    Table t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr Table kTable = makeTable();

// A CRC as a vector over GF(2) and the linear maps on it as 32 columns.
std::uint32_t times(const std::uint32_t *matrix, std::uint32_t vector) noexcept
{
    std::uint32_t sum = 0;
    for (; vector; vector >>= 1, ++matrix) {
        if (vector & 1)
            sum ^= *matrix;
    }
    return sum;
}

void square(std::uint32_t *result, const std::uint32_t *matrix) noexcept
{
    for (int n = 0; n < 32; ++n)
        result[n] = times(matrix, matrix[n]);
}

std::uint32_t crc32cPortable(std::uint32_t c, const unsigned char *p, std::size_t size) noexcept
{
    while (size-- > 0)
        c = kTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef ABONIX_CRC32C_SSE42
// The instruction takes three cycles to give its result but can start one
// every cycle, so three streams run side by side over neighbouring blocks;
// their CRCs are then joined by moving the earlier ones over the bytes that
// follow them (a linear map on the 32 bits, applied by tables).
constexpr std::size_t kLong = 8192;
constexpr std::size_t kShort = 256;

using ShiftTable = std::array<std::array<std::uint32_t, 256>, 4>;

// The tables that move a CRC over `length` zero bytes (a power of two).
ShiftTable shiftOver(std::size_t length) noexcept
{
    std::uint32_t even[32];
    std::uint32_t odd[32];
    odd[0] = 0x82F63B78u; // one zero bit
    for (int n = 1; n < 32; ++n)
        odd[n] = std::uint32_t{1} << (n - 1);
    square(even, odd); // two bits
    square(odd, even); // four bits
    const std::uint32_t *op = nullptr;
    for (;;) {
        square(even, odd);
        length >>= 1;
        if (length == 0) {
            op = even;
            break;
        }
        square(odd, even);
        length >>= 1;
        if (length == 0) {
            op = odd;
            break;
        }
    }
    ShiftTable t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (int k = 0; k < 4; ++k)
            t[static_cast<std::size_t>(k)][n] = times(op, n << (8 * k));
    }
    return t;
}

std::uint32_t shift(const ShiftTable &t, std::uint32_t c) noexcept
{
    return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
}

inline std::uint64_t load(const unsigned char *q) noexcept
{
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    return v;
}

// Three streams over blocks of `block` bytes while three of them are left.
__attribute__((target("sse4.2"))) void streams(std::uint32_t &c, const unsigned char *&p, std::size_t &size,
                                                std::size_t block, const ShiftTable &over) noexcept
{
    while (size >= 3 * block) {
        std::uint64_t c0 = c;
        std::uint64_t c1 = 0;
        std::uint64_t c2 = 0;
        for (const unsigned char *end = p + block; p < end; p += 8) {
            c0 = _mm_crc32_u64(c0, load(p));
            c1 = _mm_crc32_u64(c1, load(p + block));
            c2 = _mm_crc32_u64(c2, load(p + 2 * block));
        }
        c = shift(over, static_cast<std::uint32_t>(c0)) ^ static_cast<std::uint32_t>(c1);
        c = shift(over, c) ^ static_cast<std::uint32_t>(c2);
        p += 2 * block;
        size -= 3 * block;
    }
}

__attribute__((target("sse4.2"))) std::uint32_t crc32cHardware(std::uint32_t c, const unsigned char *p,
                                                                std::size_t size) noexcept
{
    static const ShiftTable overLong = shiftOver(kLong);
    static const ShiftTable overShort = shiftOver(kShort);
    while (size > 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
        c = _mm_crc32_u8(c, *p++);
        --size;
    }
    streams(c, p, size, kLong, overLong);
    streams(c, p, size, kShort, overShort);
    std::uint64_t c64 = c;
    while (size >= 8) {
        c64 = _mm_crc32_u64(c64, load(p));
        p += 8;
        size -= 8;
    }
    c = static_cast<std::uint32_t>(c64);
    while (size-- > 0)
        c = _mm_crc32_u8(c, *p++);
    return c;
}

bool hasSse42() noexcept
{
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

} // namespace

void Crc32c::update(const void *data, std::size_t size) noexcept
{
    const auto *p = static_cast<const unsigned char *>(data);
#ifdef ABONIX_CRC32C_SSE42
    if (hasSse42()) {
        crc_ = crc32cHardware(crc_, p, size);
        return;
    }
#endif
    crc_ = crc32cPortable(crc_, p, size);
}

std::uint32_t Crc32c::combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) noexcept
{
    // Moves `first` over as many zero bytes as B holds (the CRC's initial and
    // final inversions cancel), by the maps for 1, 2, 4 ... bytes that the
    // length's bits ask for.
    if (secondLength == 0)
        return first;
    std::uint32_t even[32];
    std::uint32_t odd[32];
    odd[0] = 0x82F63B78u; // one zero bit
    for (int n = 1; n < 32; ++n)
        odd[n] = std::uint32_t{1} << (n - 1);
    square(even, odd); // two bits
    square(odd, even); // four bits
    do {
        square(even, odd); // one byte, then 4, 16 ...
        if (secondLength & 1)
            first = times(even, first);
        secondLength >>= 1;
        if (secondLength == 0)
            break;
        square(odd, even); // two bytes, then 8, 32 ...
        if (secondLength & 1)
            first = times(odd, first);
        secondLength >>= 1;
    } while (secondLength != 0);
    return first ^ second;
}

} // namespace engine

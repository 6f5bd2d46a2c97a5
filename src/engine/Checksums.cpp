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

std::uint32_t crc32cPortable(std::uint32_t c, const unsigned char *p, std::size_t size) noexcept
{
    while (size-- > 0)
        c = kTable[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef ABONIX_CRC32C_SSE42
// Eight bytes an instruction: a few gigabytes a second, far beyond what
// reading the file costs.
__attribute__((target("sse4.2"))) std::uint32_t crc32cHardware(std::uint32_t c, const unsigned char *p,
                                                                std::size_t size) noexcept
{
    while (size > 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
        c = _mm_crc32_u8(c, *p++);
        --size;
    }
    std::uint64_t c64 = c;
    while (size >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        c64 = _mm_crc32_u64(c64, v);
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

} // namespace engine

#pragma once

// The two checksums of the binary data file: CRC-32 (the polynomial of zlib
// and PNG, taken from zlib) for files of the first version, CRC-32C
// (Castagnoli; the processor's instruction where there is one) for the
// current version.

#include <cstddef>
#include <cstdint>

namespace engine {

class Crc32 {
public:
    void update(const void *data, std::size_t size) noexcept;
    std::uint32_t value() const noexcept { return crc_; }

private:
    std::uint32_t crc_ = 0;
};

class Crc32c {
public:
    void update(const void *data, std::size_t size) noexcept;
    std::uint32_t value() const noexcept { return ~crc_; }

    // The CRC-32C of bytes A followed by bytes B, from the CRC-32C of A, that
    // of B and the length of B: parts taken apart (on several threads) are
    // joined without reading them again.
    static std::uint32_t combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) noexcept;

private:
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

} // namespace engine

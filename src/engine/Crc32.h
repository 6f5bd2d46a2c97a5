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

private:
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

} // namespace engine

#pragma once

// CRC-32 (the polynomial of zlib and PNG), eight bytes at a time.

#include <cstddef>
#include <cstdint>

namespace engine {

class Crc32 {
public:
    void update(const void *data, std::size_t size) noexcept;
    std::uint32_t value() const noexcept { return ~crc_; }

private:
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

} // namespace engine

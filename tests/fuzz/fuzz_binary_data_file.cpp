// The binary form of the data file: whatever loads saves and reloads the
// same. The header's body length and the checksum at the end are set to
// match the input (CRC-32C for the current version, CRC-32 for the first,
// as the header's version says), so that changed bytes reach the body's
// reading instead of stopping at the checksum.

#include "DataFileRoundTrip.h"

#include "engine/Crc32.h"

namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kLengthAt = 16;

std::uint32_t getLe32(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

template<typename Crc>
std::uint32_t checksum(const std::string &bytes, std::size_t at, std::size_t size)
{
    Crc crc;
    crc.update(bytes.data() + at, size);
    return crc.value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    if (!input.starts_with(engine::BinaryDataFile::kMagic))
        return -1;
    if (input.size() >= kHeaderSize + 4) {
        const std::size_t body = input.size() - kHeaderSize - 4;
        const std::uint32_t version = getLe32(input, kVersionAt);
        // Other versions are left as they are: their refusal is read too.
        if (version == engine::BinaryDataFile::kVersion || version == engine::BinaryDataFile::kFirstVersion) {
            fuzz::putLe(input, kLengthAt, body, 8);
            const std::uint32_t crc = version == engine::BinaryDataFile::kVersion
                                          ? checksum<engine::Crc32c>(input, kHeaderSize, body)
                                          : checksum<engine::Crc32>(input, kHeaderSize, body);
            fuzz::putLe(input, input.size() - 4, crc, 4);
        }
    }
    fuzz::checkRoundTrip(input);
    return 0;
}

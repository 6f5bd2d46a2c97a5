// The binary form of the data file: whatever loads saves and reloads the
// same. The header's body length and the checksum at the end are set to
// match the input, so that changed bytes reach the body's reading instead
// of stopping at the checksum.

#include "DataFileRoundTrip.h"

#include "engine/Crc32.h"

namespace {

constexpr std::size_t kHeaderSize = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    if (!input.starts_with(engine::BinaryDataFile::kMagic))
        return -1;
    if (input.size() >= kHeaderSize + 4) {
        const std::size_t body = input.size() - kHeaderSize - 4;
        fuzz::putLe(input, 16, body, 8);
        engine::Crc32 crc;
        crc.update(input.data() + kHeaderSize, body);
        fuzz::putLe(input, input.size() - 4, crc.value(), 4);
    }
    fuzz::checkRoundTrip(input);
    return 0;
}

// The XML form of the data file: whatever loads saves and reloads the same.

#include "DataFileRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    // Inputs that start like the binary form belong to the other target.
    if (input.starts_with(engine::BinaryDataFile::kMagic))
        return -1;
    fuzz::checkRoundTrip(input);
    return 0;
}

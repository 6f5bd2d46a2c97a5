#pragma once

// The data file's binary form (all numbers little-endian):
//   magic    8 bytes  89 'A' 'B' 'X' 0D 0A 1A 0A
//   version  u32      1
//   flags    u32      0
//   length   u64      bytes of the body
//   body     field count, each field (name, type, width, required,
//            further attributes), the packet's parameters, record count,
//            then every record: per field its length and its bytes
//   checksum u32      CRC-32 of the body
// Lengths and counts in the body are unsigned LEB128 numbers; texts are a
// length followed by UTF-8 bytes.

#include "engine/DataPacket.h"

#include <string_view>

namespace engine {

class InputFile;
class OutputStream;

class BinaryDataFile {
public:
    static constexpr std::string_view kMagic{"\x89" "ABX\r\n\x1A\n", 8};
    static constexpr std::uint32_t kVersion = 1;

    // Throws DataSetError naming what is wrong and at which byte.
    static DataPacket read(InputFile &file);
    static void write(const DataPacket &packet, OutputStream &out);
};

} // namespace engine

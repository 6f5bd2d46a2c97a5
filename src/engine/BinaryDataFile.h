#pragma once

// The data file's binary form (all numbers little-endian):
//   magic    8 bytes  89 'A' 'B' 'X' 0D 0A 1A 0A
//   version  u32      2 (1 is still read)
//   flags    u32      0 (version 1: 1 when the body ends with the field indexes)
//   length   u64      bytes of the body
//   body     field count, each field (name, type, width, required,
//            further attributes), the packet's parameters, record count;
//            version 2: each field's rank width, the records' length in
//            bytes; every record: per field its length and its bytes;
//            version 2: padding to four bytes, then per field the record
//            numbers (u32 each) in value order and each record's rank, padded
//            to four bytes (version 1: per field the record numbers only)
//   checksum u32      CRC-32C of the body (version 1: CRC-32)
// Lengths and counts in the body are unsigned LEB128 numbers; texts are a
// length followed by UTF-8 bytes. A file of version 2 is read into memory
// whole and used there as it lies: records, indexes and ranks are not
// copied again.

#include "engine/DataPacket.h"

#include <string_view>
#include <vector>

namespace engine {

class InputFile;
class OutputStream;
class RecordTable;

class BinaryDataFile {
public:
    static constexpr std::string_view kMagic{"\x89" "ABX\r\n\x1A\n", 8};
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint32_t kFirstVersion = 1;
    static constexpr std::uint32_t kFlagIndexes = 1; // version 1 only

    // Throws DataSetError naming what is wrong and at which byte.
    static DataPacket read(InputFile &file);
    // Every record of the table in the data set's order, with the indexes.
    static void write(const RecordTable &table, OutputStream &out);
    // Every record of the packet, in its order, with the indexes computed.
    static void write(const DataPacket &packet, OutputStream &out);
    // The first version, as older programs wrote it (tests make old files
    // with it); `sorted`: each field's positions in value order, computed
    // here when not given.
    static void writeFirstVersion(const DataPacket &packet, OutputStream &out,
                                  const std::vector<const Positions *> &sorted = {});

private:
    static DataPacket readImage(InputFile &file, std::uint64_t length);
    static DataPacket readFirstVersion(InputFile &file, std::uint32_t flags, std::uint64_t length);
};

} // namespace engine

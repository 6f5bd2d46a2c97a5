#pragma once

// Everything a data file holds: the field descriptions, the packet's
// parameters and the records in their order.

#include "engine/FieldDef.h"
#include "engine/FieldIndex.h"
#include "engine/LargeAllocator.h"
#include "engine/MappedFile.h"
#include "engine/RecordStore.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct DataPacket {
    std::vector<FieldDef> fields;
    // Attributes of the packet's parameters, kept in their order and written
    // back as they were read.
    std::vector<std::pair<std::string, std::string>> params;
    RecordStore records;
    // Per field, the record positions in value order and the ranks, read in
    // place from the file's image that `records` keeps alive (the current
    // binary version); empty otherwise.
    struct StoredIndex {
        std::span<const std::uint32_t> sorted;
        RankColumn ranks;
    };
    std::vector<StoredIndex> stored;
    // The mapped file the above lie in, when it is mapped.
    std::shared_ptr<MappedFile> mapping;

    // The fields, parameters and records, in memory of the copy's own.
    DataPacket copy() const
    {
        DataPacket c;
        c.fields = fields;
        c.params = params;
        c.records = records.clone();
        return c;
    }
};

} // namespace engine

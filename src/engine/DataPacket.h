#pragma once

// Everything a data file holds: the field descriptions, the packet's
// parameters and the records in their order.

#include "engine/FieldDef.h"
#include "engine/FieldIndex.h"
#include "engine/LargeAllocator.h"
#include "engine/RecordStore.h"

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
    // Per field, the record positions in the order of the field's values,
    // when a file of the first binary version carried them; empty otherwise.
    std::vector<Positions> sorted;
    // Per field, the record positions in value order and the ranks, read in
    // place from the file's image that `records` keeps alive (the current
    // binary version); empty otherwise.
    struct StoredIndex {
        std::span<const std::uint32_t> sorted;
        RankColumn ranks;
    };
    std::vector<StoredIndex> stored;
};

} // namespace engine

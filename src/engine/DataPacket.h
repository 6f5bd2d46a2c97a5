#pragma once

// Everything a data file holds: the field descriptions, the packet's
// parameters and the records in their order.

#include "engine/FieldDef.h"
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
};

} // namespace engine

#pragma once

// What every loaded data file must do: saved in either form it loads back
// as the same packet, and saving that again gives the same bytes.

#include "FuzzSupport.h"

#include "engine/BinaryDataFile.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/XmlDataFile.h"

#include <optional>

namespace fuzz {

inline std::string saved(const engine::DataPacket &packet, bool xml)
{
    StringStream out;
    if (xml)
        engine::XmlDataFile::write(packet, out);
    else
        engine::BinaryDataFile::write(packet, out);
    return out.text;
}

inline std::optional<engine::DataPacket> loaded(std::string_view bytes)
{
    MemoryFile file(bytes);
    return engine::DataFile::load(file.path(), engine::FileOps::system());
}

// The values of a field in the order of its index.
inline std::vector<std::string_view> indexed(const engine::DataPacket &packet, std::size_t field)
{
    std::vector<std::string_view> values;
    for (const std::uint32_t record : packet.sorted[field])
        values.push_back(packet.records.value(record, int(field)));
    return values;
}

inline void checkRoundTrip(std::string_view input)
{
    std::optional<engine::DataPacket> packet;
    try {
        packet = loaded(input);
    } catch (const engine::DataSetError &) {
        return; // refused with a message: fine
    }
    if (!packet)
        return; // no packet: the missing-file path
    for (const bool xml : {true, false}) {
        const char *form = xml ? "XML" : "binary";
        const std::string first = saved(*packet, xml);
        std::optional<engine::DataPacket> again;
        try {
            again = loaded(first);
        } catch (const engine::DataSetError &error) {
            failed(std::string("the saved ") + form + " form does not load: " + error.what());
        }
        if (!again)
            failed(std::string("the saved ") + form + " form loads as no packet");
        if (const std::string why = difference(*packet, *again); !why.empty())
            failed(std::string("the ") + form + " form loads back different: " + why);
        if (saved(*again, xml) != first)
            failed(std::string("saving the ") + form + " form a second time gives other bytes");
        // A field index read from the file orders the values as the one
        // computed for the saved file does.
        if (!xml && packet->sorted.size() == packet->fields.size() && again->sorted.size() == again->fields.size())
            for (std::size_t f = 0; f < packet->fields.size(); ++f)
                if (indexed(*packet, f) != indexed(*again, f))
                    failed("the index of field " + std::to_string(f) + " read from the file is out of order");
    }
}

} // namespace fuzz

#pragma once

// What every loaded data file must do: saved in either form it loads back
// as the same packet, and saving that again gives the same bytes.

#include "FuzzSupport.h"

#include "engine/BinaryDataFile.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/RecordTable.h"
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

// The data set's index of every field, taken from the file where it is sound
// and computed otherwise, lists the records in the order of the field's
// values, equal values in the records' order.
inline void checkIndexes(engine::DataPacket packet)
{
    const engine::RecordTable table(std::move(packet));
    const auto indexes = table.sortedPositions();
    for (std::size_t f = 0; f < indexes.size(); ++f) {
        const engine::Positions &p = *indexes[f];
        if (p.size() != table.size())
            failed("the index of field " + std::to_string(f) + " does not hold every record");
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const int c = table.value(p[i], int(f)).compare(table.value(p[i + 1], int(f)));
            if (c > 0 || (c == 0 && p[i] > p[i + 1]))
                failed("the index of field " + std::to_string(f) + " is out of order at " + std::to_string(i));
        }
    }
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
    }
    checkIndexes(std::move(*packet));
}

} // namespace fuzz

#pragma once

// What every loaded data file must do: saved in either form it loads back
// as the same packet, and saving that again gives the same bytes; the data
// set's table over it saves the same records, and its indexes are sound.

#include "FuzzSupport.h"

#include "engine/BinaryDataFile.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/RecordTable.h"
#include "engine/XmlDataFile.h"

#include <algorithm>
#include <optional>
#include <string_view>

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

// The range a search takes from a consistent index, for the first bytes of
// a few records' values and for the whole values, as a prefix and as the
// whole text, agrees with a count over the records.
inline void checkRanges(const engine::RecordTable &table, int field, const char *what)
{
    const engine::RecordStore &store = table.store();
    const engine::FieldIndex &index = table.index(field);
    const std::size_t n = table.baseCount();
    for (std::size_t id = 0; id < std::min<std::size_t>(n, 8); ++id) {
        const std::string_view value = store.value(id, field);
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, value.size() / 2, value.size()}) {
            const std::string_view text = value.substr(0, std::min(length, value.size()));
            for (const bool prefix : {true, false}) {
                std::size_t below = 0;
                std::size_t matching = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const std::string_view v = store.value(i, field);
                    below += v < text;
                    matching += prefix ? v.starts_with(text) : v == text;
                }
                const auto range = index.baseRange(store, text, prefix);
                if (range.first != below || range.second != below + matching)
                    failed(std::string(what) + ": a search of field " + std::to_string(field) +
                           " takes other records than its values give");
            }
        }
    }
}

// Every field's index lists the records in the order of the field's values
// with ranks that agree (FieldIndex::isConsistent). Indexes read from a file
// are checked on a sample of at most 64 neighbours and rebuilt when the
// sample is out of order; that sample covers every neighbour, and so the
// whole index must be consistent, when the table holds at most 65 records,
// or when the indexes were built by the engine (a packet without stored
// indexes, or one the engine wrote itself).
inline void checkIndexes(const engine::RecordTable &table, bool builtByEngine, const char *what)
{
    if (!builtByEngine && table.baseCount() > 65)
        return;
    for (int f = 0; f < int(table.fields().size()); ++f) {
        const engine::FieldIndex &index = table.index(f);
        if (index.baseCount() != table.baseCount())
            failed(std::string(what) + ": the index of field " + std::to_string(f) + " does not hold every record");
        if (!index.isConsistent(table.store()))
            failed(std::string(what) + ": the index of field " + std::to_string(f) + " is out of order");
        checkRanges(table, f, what);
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

    // The table over the loaded packet, with the indexes it keeps or builds,
    // saves the same records, and the engine's own file gives sound indexes.
    const bool ownIndexes = packet->stored.empty();
    const engine::RecordTable table(std::move(*packet));
    checkIndexes(table, ownIndexes, "the loaded table");
    StringStream out;
    engine::BinaryDataFile::write(table, out);
    std::optional<engine::DataPacket> fromTable;
    try {
        fromTable = loaded(out.text);
    } catch (const engine::DataSetError &error) {
        failed(std::string("the table's binary form does not load: ") + error.what());
    }
    if (!fromTable)
        failed("the table's binary form loads as no packet");
    std::optional<engine::DataPacket> original = loaded(input);
    if (const std::string why = difference(*original, *fromTable); !why.empty())
        failed("the table's binary form loads back different: " + why);
    const engine::RecordTable again(std::move(*loaded(saved(*original, false))));
    checkIndexes(again, true, "the table of the saved binary form");
}

} // namespace fuzz

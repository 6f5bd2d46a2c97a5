#pragma once

// The data set's records with what finds them quickly: the packet read from
// the data file, kept in the data set's order, and a sorted index per field
// that every change keeps up to date.

#include "engine/DataPacket.h"
#include "engine/FieldIndex.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class RecordView;

// One condition of a filter on a field, by the field's index.
struct FieldCondition {
    int field = 0;
    std::string text;
    bool prefix = false; // the value begins with text; otherwise equals it
};

class RecordTable {
public:
    RecordTable() = default;
    explicit RecordTable(DataPacket packet);

    const DataPacket &packet() const noexcept { return packet_; }
    const std::vector<FieldDef> &fields() const noexcept { return packet_.fields; }
    std::size_t size() const noexcept { return packet_.records.size(); }
    std::string_view value(std::size_t pos, int field) const noexcept { return packet_.records.value(pos, field); }

    void insert(std::size_t pos, std::span<const std::string> values);
    void replace(std::size_t pos, std::span<const std::string> values);
    void remove(std::size_t pos);

    // Positions, ascending, of the records that pass every condition.
    Positions select(std::span<const FieldCondition> conditions) const;
    // The first row of `view` whose field begins with `prefix`, or -1.
    long long findFirst(const RecordView &view, int field, std::string_view prefix) const;

    // Makes the records stop depending on the data file's bytes, before the
    // file is rewritten in place. They are held in memory of their own, so
    // there is nothing to do.
    void detachFromFile() noexcept {}

    // Each field's positions in value order.
    std::vector<const Positions *> sortedPositions() const;

    std::size_t memoryBytes() const noexcept;

private:
    // Whether indexes read with the file look right (a sample of neighbours in order).
    bool plausible(const std::vector<Positions> &sorted) const;

    DataPacket packet_;
    std::vector<FieldIndex> indexes_;
};

} // namespace engine

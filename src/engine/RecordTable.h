#pragma once

// The data set's records with what finds them quickly: the records by id
// (RecordStore), the data set's order over them (RecordOrder), and per field
// an index (FieldIndex) that every change keeps up to date. A change never
// renumbers anything: a posted record is a new id in the old one's place.

#include "engine/Bitmap.h"
#include "engine/DataPacket.h"
#include "engine/FieldIndex.h"
#include "engine/FilterExpression.h"
#include "engine/RecordOrder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class RecordView;
struct Selection;

class RecordTable {
public:
    RecordTable() = default;
    // Takes the packet's records; uses its indexes when they look right,
    // builds them otherwise.
    explicit RecordTable(DataPacket packet);
    RecordTable(RecordTable &&) noexcept = default;
    RecordTable &operator=(RecordTable &&) noexcept = default;

    const std::vector<FieldDef> &fields() const noexcept { return fields_; }
    const std::vector<std::pair<std::string, std::string>> &params() const noexcept { return params_; }
    const RecordStore &store() const noexcept { return store_; }
    const RecordOrder &order() const noexcept { return order_; }
    const FieldIndex &index(int field) const { return indexes_[static_cast<std::size_t>(field)]; }
    // Records read with the file: ids below this have ranks.
    std::size_t baseCount() const noexcept { return baseCount_; }

    // Records in the data set.
    std::size_t size() const noexcept { return order_.size(); }
    std::string_view value(std::uint32_t id, int field) const noexcept { return store_.value(id, field); }
    std::string_view valueAt(std::size_t position, int field) const noexcept
    {
        return store_.value(order_.idAt(position), field);
    }
    std::uint32_t idAt(std::size_t position) const noexcept { return order_.idAt(position); }
    std::size_t positionOf(std::uint32_t id) const noexcept { return order_.positionOf(id); }
    // Whether `id` stands in the data set (was not deleted or replaced).
    bool inUse(std::uint32_t id) const noexcept
    {
        return id < store_.size() && !(id < dead_.size() && dead_.test(id));
    }

    // Each returns the id of the record now at `position`.
    std::uint32_t insert(std::size_t position, std::span<const std::string> values);
    std::uint32_t replace(std::size_t position, std::span<const std::string> values);
    void remove(std::size_t position);

    // Puts into `out` the ids, in the data set's order, of the records that
    // pass every condition (each condition's field index must be set), and
    // for a large result their bitmap; reuses the memory `out` holds.
    void search(std::span<const FilterCondition> conditions, Selection &out) const;
    // The ids alone.
    Positions select(std::span<const FilterCondition> conditions) const;
    // The first row of `view` whose field begins with `prefix`, or -1.
    long long findFirst(const RecordView &view, int field, std::string_view prefix) const;

    // Makes the records stop depending on the data file's bytes, before this
    // process rewrites the file in place: a mapped file is copied into memory
    // of the process's own (see MappedFile). Other programs writing the file
    // need no call: the system tells the mapping first.
    void detachFromFile() noexcept;
    // Whether the records are read from a mapping of the data file.
    bool mapsFile() const noexcept { return mapping_ && mapping_->mapped(); }

    std::size_t memoryBytes() const noexcept;

    // Records a search gives each thread it starts (some two million unless
    // set); tests set a few thousand to take the threaded ways on small tables.
    static void setRecordsPerThread(std::size_t records) noexcept;

private:
    // Whether indexes read with the file look right (a sample of neighbours in order).
    bool plausible(const std::vector<DataPacket::StoredIndex> &indexes) const;
    void buildSignposts();
    // Word `w` of dead_, zero past its end.
    std::uint64_t deadWord(std::size_t w) const noexcept
    {
        return w < dead_.wordCount() ? dead_.words()[w] : 0;
    }
    // Fills `ids` with the `count` ids set in `hits`, in the order.
    void emitInOrder(const Bitmap &hits, std::size_t count, Positions &ids) const;
    void retire(std::uint32_t id);

    std::vector<FieldDef> fields_;
    std::vector<std::pair<std::string, std::string>> params_;
    RecordStore store_;
    std::shared_ptr<MappedFile> mapping_; // the data file, when its records are read where they lie
    RecordOrder order_;
    std::vector<FieldIndex> indexes_;
    std::size_t baseCount_ = 0;
    Bitmap dead_; // ids no longer in the order; as long as the highest one
    std::size_t retired_ = 0; // ids set in dead_
    mutable std::vector<std::uint64_t> keys_; // a small search's hits by position, kept for their memory
    mutable std::vector<std::uint64_t> merged_;
};

} // namespace engine

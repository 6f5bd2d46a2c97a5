#pragma once

// Every record of the data set, compactly, in the data set's order.
//
// A record is one contiguous run of bytes in an arena: for each field a
// length (LEB128) followed by the value's bytes. The store keeps one 32-bit
// arena reference per record; a changed record is written anew at the end of
// the arena. There is no allocation per value.

#include "engine/Arena.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class RecordStore {
public:
    explicit RecordStore(int fieldCount = 0) : fieldCount_(fieldCount) {}
    RecordStore(RecordStore &&) noexcept = default;
    RecordStore &operator=(RecordStore &&) noexcept = default;

    int fieldCount() const noexcept { return fieldCount_; }
    std::size_t size() const noexcept { return refs_.size(); }
    bool empty() const noexcept { return refs_.empty(); }

    std::string_view value(std::size_t record, int field) const noexcept;
    // The record's bytes in the store's encoding (see above).
    std::string_view encoded(std::size_t record) const noexcept;

    void reserve(std::size_t records) { refs_.reserve(records); }
    void append(std::span<const std::string_view> values);
    void append(std::span<const std::string> values);
    // Appends a record already in the store's encoding; `bytes` must be
    // exactly one record (see encodedLength).
    void appendEncoded(std::string_view bytes);
    void insert(std::size_t pos, std::span<const std::string> values);
    void replace(std::size_t pos, std::span<const std::string> values);
    void remove(std::size_t pos);
    void clear() noexcept;

    // Bytes the store holds (arena and references).
    std::size_t memoryBytes() const noexcept;

    // Length of the first encoded record of `fieldCount` fields at the start
    // of `bytes`, or 0 when `bytes` does not hold a whole, well-formed one.
    static std::size_t encodedLength(std::string_view bytes, int fieldCount) noexcept;

private:
    template <typename Values>
    std::uint32_t put(const Values &values);

    int fieldCount_ = 0;
    Arena arena_;
    std::vector<std::uint32_t> refs_;
};

} // namespace engine

#pragma once

// Every record of the data set, compactly, each under a number of its own
// (its id) that never changes while the data set is open; the data set's
// order lives elsewhere (RecordOrder).
//
// A record is one contiguous run of bytes in an arena: for each field a
// length (LEB128) followed by the value's bytes. The store keeps one 32-bit
// arena reference per record. Records are never changed in place: a changed
// record is a new one. The records of a binary data file are used where they
// lie in the file's image, which the store then keeps alive.

#include "engine/Arena.h"
#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Records held, and the id the next one gets.
    std::size_t size() const noexcept { return adopted_ + refs_.size(); }
    bool empty() const noexcept { return size() == 0; }

    std::string_view value(std::size_t id, int field) const noexcept;
    // Every value of the record; `out` has a place for each field.
    void values(std::size_t id, std::span<std::string_view> out) const noexcept;
    // The record's bytes in the store's encoding (see above).
    std::string_view encoded(std::size_t id) const noexcept;
    // The bytes of the records [first, first + count) when they lie one after
    // another in a file's image; empty otherwise.
    std::string_view encodedRun(std::size_t first, std::size_t count) const noexcept;

    void reserve(std::size_t records) { refs_.reserve(records); }
    // Room for `bytes` more of encoded records, in one block the coming
    // records fill (see Arena::reserve).
    Arena::Room reserveBytes(std::size_t bytes) { return arena_.reserve(bytes); }
    // Each returns the new record's id.
    std::uint32_t append(std::span<const std::string_view> values);
    std::uint32_t append(std::span<const std::string> values);
    // Appends a record already in the store's encoding; `bytes` must be
    // exactly one record (see encodedLength).
    std::uint32_t appendEncoded(std::string_view bytes);
    // Appends the encoding of a record of `fieldCount` fields to `out`
    // (values past those given are empty); returns its length.
    static std::size_t encode(std::span<const std::string> values, int fieldCount, LargeVector<char> &out);

    // Makes the records in `area` (`length` bytes, record i from refs[i] up
    // to the next one, the references ascending and below `length`) the
    // store's records 0 .. refs.size()-1; the store must be empty. `owner`
    // keeps the area and the references alive. A record whose bytes are not
    // well formed reads as values cut short, never past its end.
    void adopt(std::shared_ptr<const void> owner, const char *area, std::size_t length,
               std::span<const std::uint32_t> refs);
    // The length of the record's encoding.
    std::size_t encodedSize(std::size_t id) const noexcept;

    void clear() noexcept;
    // A copy holding the same records under the same ids.
    RecordStore clone() const;

    // The records' bytes adopted from an image (empty when none was).
    std::span<const char> adoptedArea() const noexcept { return {area_, areaLength_}; }
    // Bytes the store holds (arena, references, image).
    std::size_t memoryBytes() const noexcept;

    // Length of the first encoded record of `fieldCount` fields at the start
    // of `bytes`, or 0 when `bytes` does not hold a whole, well-formed one.
    static std::size_t encodedLength(std::string_view bytes, int fieldCount) noexcept;

private:
    template <typename Values>
    std::uint32_t put(const Values &values);
    // Where an adopted record's bytes begin and end.
    const char *begin(std::size_t id) const noexcept { return area_ + baseRefs_[id]; }
    const char *end(std::size_t id) const noexcept
    {
        return area_ + (id + 1 < adopted_ ? baseRefs_[id + 1] : areaLength_);
    }
    std::uint32_t ownId(std::size_t index) const noexcept { return static_cast<std::uint32_t>(adopted_ + index); }

    int fieldCount_ = 0;
    Arena arena_;
    Positions refs_; // records of the store's own, from id adopted_ on
    std::span<const std::uint32_t> baseRefs_;
    std::shared_ptr<const void> image_;
    const char *area_ = nullptr;
    std::size_t areaLength_ = 0;
    std::size_t adopted_ = 0; // records that lie in the image
};

} // namespace engine

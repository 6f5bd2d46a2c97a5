#pragma once

// The data set's order: which record (by id) stands at each position.
//
// Kept as a list of pieces, each a run of consecutive ids; the records read
// from the file start as one piece. Inserting or deleting a record splits at
// most one piece, so a change costs in the number of pieces (the changes
// made during a run), never in the number of records, and no id changes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class RecordOrder {
public:
    struct Piece {
        std::uint32_t first; // ids first .. first + count - 1, in this order
        std::uint32_t count;
    };

    // Ids 0 .. count-1 in their order.
    void reset(std::size_t count);

    std::size_t size() const noexcept { return size_; }
    // Whether position and id agree everywhere (no record was inserted or deleted).
    bool identity() const noexcept { return pieces_.empty() || (pieces_.size() == 1 && pieces_[0].first == 0); }

    std::uint32_t idAt(std::size_t position) const noexcept;
    // The position of `id`, which must stand in the order.
    std::size_t positionOf(std::uint32_t id) const noexcept;

    void insert(std::size_t position, std::uint32_t id);
    void remove(std::size_t position);
    void replace(std::size_t position, std::uint32_t id);

    const std::vector<Piece> &pieces() const noexcept { return pieces_; }

private:
    // The piece that holds `position` (< size()).
    std::size_t pieceAt(std::size_t position) const noexcept;
    void rebuild();

    std::vector<Piece> pieces_;
    std::vector<std::size_t> starts_;   // position of each piece's first record
    std::vector<std::uint32_t> byId_;  // piece numbers ordered by their first id
    std::size_t size_ = 0;
};

} // namespace engine

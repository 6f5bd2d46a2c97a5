/*
 * Keeps the order as runs of consecutive ids and, after every change, rebuilds two lookup tables.
 * starts_ holds the running sum of the piece counts, which pieceAt() searches to map a position to
 * a piece. byId_ holds the piece numbers sorted by first id, which positionOf() searches to map an
 * id back to its position. Each mutation edits pieces_ and then calls rebuild(), so both tables
 * are valid between calls.
 */
#include "engine/RecordOrder.h"

#include <algorithm>

namespace engine {

void RecordOrder::reset(std::size_t count)
{
    pieces_.clear();
    // An empty order has no piece at all, so every piece's count stays at least one.
    if (count > 0)
        pieces_.push_back({0, static_cast<std::uint32_t>(count)});
    rebuild();
}

void RecordOrder::rebuild()
{
    starts_.resize(pieces_.size());
    byId_.resize(pieces_.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        starts_[k] = at;
        at += pieces_[k].count;
        byId_[k] = static_cast<std::uint32_t>(k);
    }
    size_ = at;
    // Searching this by first id finds the right piece only because no id stands in two pieces.
    std::sort(byId_.begin(), byId_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return pieces_[a].first < pieces_[b].first; });
}

std::size_t RecordOrder::pieceAt(std::size_t position) const noexcept
{
    // Counts are never zero, so starts_ rises strictly and this picks the last piece that starts
    // at or before position: with starts {0, 5, 6}, position 5 gives piece 1.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::uint32_t RecordOrder::idAt(std::size_t position) const noexcept
{
    if (pieces_.size() == 1)
        return pieces_[0].first + static_cast<std::uint32_t>(position);
    const std::size_t k = pieceAt(position);
    return pieces_[k].first + static_cast<std::uint32_t>(position - starts_[k]);
}

std::size_t RecordOrder::positionOf(std::uint32_t id) const noexcept
{
    if (pieces_.size() == 1)
        return id - pieces_[0].first;
    const auto it = std::upper_bound(byId_.begin(), byId_.end(), id,
                                     [&](std::uint32_t v, std::uint32_t k) { return v < pieces_[k].first; });
    const std::uint32_t k = *(it - 1);
    return starts_[k] + (id - pieces_[k].first);
}

void RecordOrder::insert(std::size_t position, std::uint32_t id)
{
    if (position >= size_) {
        // An id that continues the last run extends it: last piece {10, 3} with id 13 becomes {10,
        // 4}.
        if (!pieces_.empty() && pieces_.back().first + pieces_.back().count == id)
            ++pieces_.back().count;
        else
            pieces_.push_back({id, 1});
    } else {
        const std::size_t k = pieceAt(position);
        const std::size_t offset = position - starts_[k];
        if (offset == 0) {
            if (k > 0 && pieces_[k - 1].first + pieces_[k - 1].count == id)
                ++pieces_[k - 1].count;
            else
                pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(k), Piece{id, 1});
        } else {
            // Splitting in the middle: piece {10, 5} with id 99 at offset 2 becomes {10, 2}, {99,
            // 1}, {12, 3}.
            const Piece p = pieces_[k];
            const auto o = static_cast<std::uint32_t>(offset);
            pieces_[k].count = o;
            const Piece tail{p.first + o, p.count - o};
            pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(k) + 1, {Piece{id, 1}, tail});
        }
    }
    rebuild();
}

void RecordOrder::remove(std::size_t position)
{
    const std::size_t k = pieceAt(position);
    const auto offset = static_cast<std::uint32_t>(position - starts_[k]);
    Piece &p = pieces_[k];
    if (p.count == 1) {
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (offset == 0) {
        ++p.first;
        --p.count;
    } else if (offset == p.count - 1) {
        --p.count;
    } else {
        // position must be below size(); removing offset 2 of {10, 5} leaves {10, 2}, {13, 2}.
        const Piece tail{p.first + offset + 1, p.count - offset - 1};
        p.count = offset;
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(k) + 1, tail);
    }
    rebuild();
}

void RecordOrder::replace(std::size_t position, std::uint32_t id)
{
    // After removing the last record, position equals size(), so insert() appends there.
    remove(position);
    insert(position, id);
}

} // namespace engine

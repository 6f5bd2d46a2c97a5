#include "engine/RecordTable.h"

#include "engine/Bitmap.h"
#include "engine/RecordView.h"
#include "engine/ValueSorter.h"

#include <algorithm>

namespace engine {

RecordTable::RecordTable(DataPacket packet) : packet_(std::move(packet))
{
    const int fields = packet_.records.fieldCount();
    indexes_.reserve(static_cast<std::size_t>(fields));
    std::vector<Positions> sorted = std::move(packet_.sorted);
    packet_.sorted.clear();
    if (!plausible(sorted))
        sorted = ValueSorter().sortAll(packet_.records);
    for (int f = 0; f < fields; ++f)
        indexes_.emplace_back(f, std::move(sorted[static_cast<std::size_t>(f)]));
}

void RecordTable::insert(std::size_t pos, std::span<const std::string> values)
{
    packet_.records.insert(pos, values);
    for (auto &index : indexes_)
        index.inserted(packet_.records, static_cast<std::uint32_t>(pos));
}

void RecordTable::replace(std::size_t pos, std::span<const std::string> values)
{
    const auto p = static_cast<std::uint32_t>(pos);
    std::vector<int> changedFields;
    for (auto &index : indexes_) {
        const int f = index.field();
        const std::string_view now = f < static_cast<int>(values.size()) ? std::string_view(values[f]) : std::string_view();
        if (value(pos, f) != now) {
            index.changing(packet_.records, p);
            changedFields.push_back(f);
        }
    }
    packet_.records.replace(pos, values);
    for (const int f : changedFields)
        indexes_[static_cast<std::size_t>(f)].changed(packet_.records, p);
}

void RecordTable::remove(std::size_t pos)
{
    for (auto &index : indexes_)
        index.removing(packet_.records, static_cast<std::uint32_t>(pos));
    packet_.records.remove(pos);
}

Positions RecordTable::select(std::span<const FilterCondition> conditions) const
{
    const std::size_t n = size();
    Positions result;
    if (conditions.empty()) {
        result.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            result[i] = static_cast<std::uint32_t>(i);
        return result;
    }

    // Each condition names a range of its field's index; the narrowest go first.
    struct Part {
        const FilterCondition *condition;
        const FieldIndex *index;
        FieldIndex::Range range;
        std::size_t size() const { return range.second - range.first; }
    };
    std::vector<Part> parts;
    for (const FilterCondition &c : conditions) {
        const FieldIndex &index = indexes_[static_cast<std::size_t>(c.field)];
        const auto range = c.prefix ? index.prefixRange(packet_.records, c.text) : index.equalRange(packet_.records, c.text);
        parts.push_back({&c, &index, range});
        if (parts.back().size() == 0)
            return result;
    }
    std::sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.size() < b.size(); });

    auto mark = [&](const Part &part, Bitmap &bits) {
        bits.reset(n);
        const std::uint32_t *p = part.index->data();
        for (std::size_t i = part.range.first; i < part.range.second; ++i)
            bits.set(p[i]);
    };
    auto passesRest = [&](std::uint32_t pos, std::size_t from) {
        for (std::size_t k = from; k < parts.size(); ++k) {
            const FilterCondition &c = *parts[k].condition;
            if (!c.matches(value(pos, c.field)))
                return false;
        }
        return true;
    };

    Bitmap passing;
    mark(parts[0], passing);
    std::size_t candidates = parts[0].size();
    std::size_t k = 1;
    // Intersect whole ranges while that is cheaper than testing each candidate.
    Bitmap other;
    while (k < parts.size() && parts[k].size() < candidates * 8) {
        mark(parts[k], other);
        passing.intersect(other);
        candidates = passing.count();
        ++k;
    }
    result.reserve(candidates);
    passing.forEach([&](std::size_t pos) {
        if (passesRest(static_cast<std::uint32_t>(pos), k))
            result.push_back(static_cast<std::uint32_t>(pos));
    });
    return result;
}

long long RecordTable::findFirst(const RecordView &view, int field, std::string_view prefix) const
{
    const FieldIndex &index = indexes_[static_cast<std::size_t>(field)];
    const auto [first, last] = index.prefixRange(packet_.records, prefix);
    if (first == last)
        return -1;
    if (last - first > view.size()) {
        // Fewer rows than matches: walk the rows in order.
        for (std::size_t row = 0; row < view.size(); ++row) {
            if (value(view.position(row), field).starts_with(prefix))
                return static_cast<long long>(row);
        }
        return -1;
    }
    std::uint32_t best = UINT32_MAX;
    const std::uint32_t *p = index.data();
    for (std::size_t i = first; i < last; ++i) {
        if (p[i] < best && view.contains(p[i]))
            best = p[i];
    }
    return best == UINT32_MAX ? -1 : view.rowOf(best);
}

bool RecordTable::plausible(const std::vector<Positions> &sorted) const
{
    if (sorted.size() != static_cast<std::size_t>(packet_.records.fieldCount()))
        return false;
    const std::size_t n = size();
    for (std::size_t f = 0; f < sorted.size(); ++f) {
        const Positions &p = sorted[f];
        if (p.size() != n)
            return false;
        const std::size_t samples = std::min<std::size_t>(n > 0 ? n - 1 : 0, 1024);
        for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t i = k * (n - 1) / samples;
            const int c = value(p[i], static_cast<int>(f)).compare(value(p[i + 1], static_cast<int>(f)));
            if (c > 0 || (c == 0 && p[i] > p[i + 1]))
                return false;
        }
    }
    return true;
}

std::vector<const Positions *> RecordTable::sortedPositions() const
{
    std::vector<const Positions *> result;
    for (const FieldIndex &index : indexes_)
        result.push_back(&index.positions());
    return result;
}

std::size_t RecordTable::memoryBytes() const noexcept
{
    std::size_t bytes = packet_.records.memoryBytes();
    for (const auto &index : indexes_)
        bytes += index.size() * sizeof(std::uint32_t);
    return bytes;
}

} // namespace engine

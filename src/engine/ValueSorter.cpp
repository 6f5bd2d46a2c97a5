/*
 * Sorts a field's record positions by value, bytewise, and can give each record its value's rank.
 * Fields with few distinct values go through ValueDictionary's counting sort; past the limit,
 * byRadix radix-sorts items by their first eight bytes and a capped length, and TieBreaker reloads
 * the next eight bytes for runs still tied, level by level. items_, other_ and differs_ are member
 * scratch reused across calls, so parallel sorts each use their own ValueSorter.
 */
#include "engine/ValueSorter.h"

#include "engine/RecordStore.h"
#include "engine/FieldIndex.h"
#include "engine/Jobs.h"
#include "engine/ValueDictionary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

using Item = ValueSorter::Item;

// The value's length capped just past the eight bytes at `offset`: values
// that end within them order by length after their bytes.
std::size_t cappedLength(const Item &it, std::size_t offset) noexcept
{
    // At offset 0, lengths 0..8 stay and longer ones count as 9: "a" and "a" plus a zero byte
    // share a key, and lengths 1 and 2 put the shorter first.
    return std::min<std::size_t>(it.size, offset + 9);
}

void loadKey(Item &it, std::string_view value, std::size_t offset) noexcept
{
    unsigned char b[8] = {};
    if (value.size() > offset)
        std::memcpy(b, value.data() + offset, std::min<std::size_t>(value.size() - offset, 8));
    std::uint64_t k = 0;
    // Big-endian, so comparing keys as integers compares the bytes in order; missing bytes are
    // zero: "ab" gives 0x6162000000000000.
    for (const unsigned char c : b)
        k = (k << 8) | c;
    it.key = k;
}

// Stable LSD radix sort of items[0, n) by (key, capped length at offset);
// `other` is working space of n items.
void radix(Item *items, Item *other, std::size_t n, std::size_t offset)
{
    if (n < 2)
        return;
    // Digit 0 is the capped length minus offset (0..9), digits 1..8 the key's bytes from the
    // lowest; one pass fills all nine histograms.
    std::array<std::array<std::size_t, 256>, 9> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        counts[0][cappedLength(items[i], offset) - offset]++;
        for (int b = 0; b < 8; ++b)
            counts[static_cast<std::size_t>(b) + 1][(items[i].key >> (8 * b)) & 0xFF]++;
    }
    Item *from = items;
    Item *to = other;
    // Least significant digit first, so the top key byte decides last; each pass is stable, so
    // ties keep position order.
    for (std::size_t digit = 0; digit < 9; ++digit) {
        auto &count = counts[digit];
        // Counts are still raw here: a count of n means every item falls in one bucket and the
        // pass would move nothing.
        if (std::find(count.begin(), count.end(), n) != count.end())
            continue; // every item has the same byte here
        std::size_t sum = 0;
        for (auto &c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Item &it = from[i];
            const std::size_t byte = digit == 0 ? cappedLength(it, offset) - offset : (it.key >> (8 * (digit - 1))) & 0xFF;
            to[count[byte]++] = it;
        }
        std::swap(from, to);
    }
    // An odd number of passes leaves the result in the working space.
    if (from != items)
        std::copy(from, from + n, items);
}

class TieBreaker {
public:
    TieBreaker(const RecordStore &store, int field, Item *items, Item *other, std::uint8_t *differs)
        : store_(store), field_(field), items_(items), other_(other), differs_(differs)
    {
    }

    // Runs that agree in their eight bytes at `offset` and go on past them
    // are ordered by the following eight.
    void splitTies(Item *first, Item *last, std::size_t offset)
    {
        for (Item *i = first; i != last;) {
            const std::size_t len = cappedLength(*i, offset);
            Item *j = i + 1;
            while (j != last && j->key == i->key && cappedLength(*j, offset) == len)
                ++j;
            // A tied run shorter than the cap ends within these bytes, so its values are equal and
            // keep position order.
            if (j - i > 1 && len == offset + 9)
                order(i, j, offset + 8);
            i = j;
        }
    }

private:
    // Orders items that agree in their first `offset` bytes, already in position order.
    void order(Item *first, Item *last, std::size_t offset)
    {
        // Items hold only eight bytes, so each level reads the value again at the new offset.
        for (Item *it = first; it != last; ++it)
            loadKey(*it, store_.value(it->pos, field_), offset);
        const auto less = [offset](const Item &a, const Item &b) {
            return a.key < b.key || (a.key == b.key && cappedLength(a, offset) < cappedLength(b, offset));
        };
        if (!std::is_sorted(first, last, less)) {
            const auto n = static_cast<std::size_t>(last - first);
            // other_ is indexed like items_, so each run sorts in its own slice of the working
            // space.
            if (n > 256)
                radix(first, other_ + (first - items_), n, offset);
            else
                std::stable_sort(first, last, less);
        }
        if (differs_) {
            // Marks each item that differs from the one before at this level; the run's first item
            // keeps the mark from the level above.
            for (Item *it = first + 1; it < last; ++it)
                differs_[it - items_] = it->key != (it - 1)->key || cappedLength(*it, offset) != cappedLength(*(it - 1), offset);
        }
        splitTies(first, last, offset);
    }

    const RecordStore &store_;
    int field_;
    Item *items_;
    Item *other_;
    std::uint8_t *differs_;
};

// A column of `width` bytes per record holding rankOf(i) for record i.
template <typename RankOf>
LargeVector<std::uint8_t> rankColumn(std::size_t n, int width, RankOf rankOf)
{
    LargeVector<std::uint8_t> column(n * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t r = rankOf(i);
        for (int b = 0; b < width; ++b)
            column[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r >> (8 * b));
    }
    return column;
}

} // namespace

ValueSorter::Ranked ValueSorter::sortRanked(const RecordStore &store, int field)
{
    const std::size_t n = store.size();
    ValueDictionary dictionary(maxDistinct_);
    LargeVector<std::uint16_t> codes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const long code = dictionary.code(store.value(i, field));
        if (code < 0) {
            codes = {}; // too many distinct values
            Ranked ranked;
            ranked.sorted = byRadix(store, field, &ranked);
            return ranked;
        }
        codes[i] = static_cast<std::uint16_t>(code);
    }
    Ranked ranked;
    ranked.sorted = dictionary.sortedPositions(codes);
    const std::vector<std::uint32_t> rank = dictionary.ranks();
    // The count passed is at least 1, even for an empty store.
    ranked.width = RankColumn::widthFor(std::max<std::size_t>(rank.size(), 1));
    ranked.ranks = rankColumn(n, ranked.width, [&](std::size_t i) { return rank[codes[i]]; });
    return ranked;
}

std::vector<ValueSorter::Ranked> ValueSorter::sortAllRanked(const RecordStore &store)
{
    const auto fields = static_cast<std::size_t>(store.fieldCount());
    std::vector<Ranked> sorted(fields);
    // Each field is sorted on its own, so the fields go to threads of their
    // own: the result does not depend on how many there are or which
    // finishes first. Small stores are not worth a thread.
    const std::size_t threads =
        store.size() < 50000 ? 1 : std::min<std::size_t>(fields, std::max(1U, std::thread::hardware_concurrency()));
    if (threads <= 1) {
        for (std::size_t f = 0; f < fields; ++f)
            sorted[f] = sortRanked(store, static_cast<int>(f));
        return sorted;
    }
    runJobs(fields, threads, [&](std::size_t f) {
        // A sorter of its own per field, since byRadix writes the member scratch.
        sorted[f] = ValueSorter(maxDistinct_).sortRanked(store, static_cast<int>(f));
    });
    return sorted;
}

std::vector<Positions> ValueSorter::sortAll(const RecordStore &store)
{
    std::vector<Positions> sorted;
    for (Ranked &r : sortAllRanked(store))
        sorted.push_back(std::move(r.sorted));
    return sorted;
}

Positions ValueSorter::sort(const RecordStore &store, int field)
{
    ValueDictionary dictionary(maxDistinct_);
    LargeVector<std::uint16_t> codes(store.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        const long code = dictionary.code(store.value(i, field));
        if (code < 0)
            return byRadix(store, field);
        codes[i] = static_cast<std::uint16_t>(code);
    }
    return dictionary.sortedPositions(codes);
}

Positions ValueSorter::byRadix(const RecordStore &store, int field, Ranked *ranked)
{
    const std::size_t n = store.size();
    items_.resize(n);
    other_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view v = store.value(i, field);
        Item &it = items_[i];
        it.size = static_cast<std::uint32_t>(v.size());
        it.pos = static_cast<std::uint32_t>(i);
        loadKey(it, v, 0);
    }
    radix(items_.data(), other_.data(), n, 0);
    std::uint8_t *differs = nullptr;
    if (ranked) {
        differs_.resize(n);
        differs = differs_.data();
        for (std::size_t i = 1; i < n; ++i)
            differs[i] = items_[i].key != items_[i - 1].key || cappedLength(items_[i], 0) != cappedLength(items_[i - 1], 0);
    }
    TieBreaker(store, field, items_.data(), other_.data(), differs).splitTies(items_.data(), items_.data() + n, 0);
    Positions sorted;
    sorted.reserve(n + 1024); // room for records added later
    for (std::size_t i = 0; i < n; ++i)
        sorted.push_back(items_[i].pos);
    if (ranked) {
        // Ranks by sorted place, then by record.
        LargeVector<std::uint32_t> rank(n);
        std::uint32_t r = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Equal values share a rank: sorted values "a", "a", "b" give ranks 0, 0, 1.
            r += i > 0 && differs[i];
            rank[items_[i].pos] = r;
        }
        // r + 1 is the number of distinct values.
        ranked->width = RankColumn::widthFor(std::uint64_t{r} + 1);
        ranked->ranks = rankColumn(n, ranked->width, [&](std::size_t i) { return rank[i]; });
        // items_ and other_ stay sized for the next call.
        differs_ = {};
    }
    return sorted;
}

} // namespace engine

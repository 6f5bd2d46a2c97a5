#include "engine/RecordTable.h"

#include "engine/Jobs.h"
#include "engine/RecordView.h"
#include "engine/ValueSorter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace engine {

namespace {

// Sets pass[j] to whether the rank of record first + j lies in [low, low + span), for j < 64.
// The arithmetic is in the column's own width, so that a vector register
// tests as many records as it holds ranks; `span` must fit in that width.
template <typename T>
void rankTest(const T *ranks, T low, T span, unsigned char *pass) noexcept
{
    for (int j = 0; j < 64; ++j)
        pass[j] = static_cast<T>(ranks[j] - low) < span;
}

template <typename T>
void rankAnd(const T *ranks, T low, T span, unsigned char *pass) noexcept
{
    for (int j = 0; j < 64; ++j)
        pass[j] &= static_cast<T>(ranks[j] - low) < span;
}

bool anySet(const unsigned char *pass) noexcept
{
    std::uint64_t any = 0;
    for (int w = 0; w < 8; ++w) {
        std::uint64_t v;
        std::memcpy(&v, pass + 8 * w, 8);
        any |= v;
    }
    return any != 0;
}

// The 64 flags (0 or 1) as the bits of one word, flag j in bit j.
std::uint64_t packed(const unsigned char *pass) noexcept
{
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) {
        std::uint64_t v;
        std::memcpy(&v, pass + 8 * w, 8);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        // Gathers the low bit of each byte into the top byte, byte k to bit k.
        bits |= ((v * 0x0102040810204080ULL) >> 56) << (8 * w);
    }
    return bits;
}

template <typename T>
void testAs(const void *column, std::size_t first, std::uint32_t low, std::uint32_t span, unsigned char *pass,
            bool andWith) noexcept
{
    const T *r = static_cast<const T *>(column) + first;
    if (span > std::numeric_limits<T>::max() || low > std::numeric_limits<T>::max()) {
        // A range wider than the column's ranks: in full width.
        for (int j = 0; j < 64; ++j) {
            const bool in = static_cast<std::uint32_t>(r[j]) - low < span;
            pass[j] = andWith ? pass[j] & in : in;
        }
        return;
    }
    const auto l = static_cast<T>(low);
    const auto s = static_cast<T>(span);
    andWith ? rankAnd(r, l, s, pass) : rankTest(r, l, s, pass);
}

void test(const RankColumn &c, std::size_t first, std::uint32_t low, std::uint32_t span, unsigned char *pass,
          bool andWith) noexcept
{
    switch (c.width) {
    case 1: testAs<std::uint8_t>(c.data, first, low, span, pass, andWith); break;
    case 2: testAs<std::uint16_t>(c.data, first, low, span, pass, andWith); break;
    default: testAs<std::uint32_t>(c.data, first, low, span, pass, andWith); break;
    }
}

// The set bits of words[from, to) (bit positions), with the processor's own
// count instruction where it has one.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t countBits(const std::uint64_t *words, std::size_t from, std::size_t to) noexcept
{
    if (from >= to)
        return 0;
    std::size_t w = from >> 6;
    const std::size_t last = (to - 1) >> 6;
    std::uint64_t bits = words[w] & (~std::uint64_t{0} << (from & 63));
    std::size_t n = 0;
    for (; w < last; bits = words[++w])
        n += static_cast<std::size_t>(__builtin_popcountll(bits));
    if ((to & 63) != 0)
        bits &= (std::uint64_t{1} << (to & 63)) - 1;
    return n + static_cast<std::size_t>(__builtin_popcountll(bits));
}

bool matches(std::string_view value, const FilterCondition &c) noexcept
{
    return c.matches(value);
}

// Records worth a thread of their own in a pass over the rank columns.
std::atomic<std::size_t> recordsPerThread{std::size_t{2} << 20};

// Threads worth starting for work on `records` records, a thread taking
// recordsPerThread / share of them; no more than a few, so that a shared
// machine keeps some cores.
std::size_t threadsFor(std::size_t records, std::size_t share = 1) noexcept
{
    const std::size_t kPerThread = std::max<std::size_t>(recordsPerThread.load(std::memory_order_relaxed) / share, 1);
    // Asking costs a read of a system file: once is enough.
    static const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(records / kPerThread, 1, std::min<std::size_t>(cores, 4));
}

// Does f(0) .. f(chunks - 1) on this thread and up to `helpers` more, each
// taking the next chunk none has taken, and returns when all are done. On a
// busy machine a helper the system runs late finds no chunk left and is no
// cause to wait: the work never waits for a thread, only for a chunk under
// way. Helpers hold only the shared count, so they may outlive the call.
template <typename F>
void shareOut(std::size_t chunks, std::size_t helpers, F &f)
{
    struct Work {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::size_t chunks = 0;
        void *f = nullptr;
        void (*call)(void *, std::size_t) = nullptr;

        void run()
        {
            for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
                call(f, c);
                if (done.fetch_add(1) + 1 == chunks)
                    done.notify_all();
            }
        }
    };
    auto work = std::make_shared<Work>();
    work->chunks = chunks;
    work->f = &f;
    work->call = [](void *g, std::size_t c) { (*static_cast<F *>(g))(c); };
    for (std::size_t h = 0; h < helpers && h + 1 < chunks; ++h) {
        try {
            std::thread([work] { work->run(); }).detach();
        } catch (const std::system_error &) {
            break; // this thread does the rest
        }
    }
    work->run();
    for (std::size_t d = work->done.load(); d < chunks; d = work->done.load())
        work->done.wait(d);
}

// Setting a candidate's bit, in random order, and writing it out costs
// about six times what testing one record's rank in a pass does.
constexpr std::size_t kSetCost = 24;

// Sorts `keys`, which come as ascending runs (a value's records in the
// index lie in id order, mostly): merging the runs pairwise costs less than
// sorting when they are few. `spare` is memory to merge into.
void sortRuns(std::vector<std::uint64_t> &keys, std::vector<std::uint64_t> &spare)
{
    thread_local std::vector<std::size_t> starts;
    starts.clear();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || keys[i] < keys[i - 1])
            starts.push_back(i);
    if (starts.size() <= 1)
        return;
    if (starts.size() > keys.size() / 8) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    starts.push_back(keys.size());
    spare.resize(keys.size());
    while (starts.size() > 2) {
        std::size_t kept = 0;
        for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
            const auto first = keys.begin() + static_cast<std::ptrdiff_t>(starts[r]);
            const auto middle = keys.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]);
            const auto last = r + 2 < starts.size() ? keys.begin() + static_cast<std::ptrdiff_t>(starts[r + 2]) : middle;
            std::merge(first, middle, middle, last, spare.begin() + static_cast<std::ptrdiff_t>(starts[r]));
            starts[kept++] = starts[r];
        }
        starts[kept++] = keys.size();
        starts.resize(kept);
        keys.swap(spare);
    }
}

// Candidates few enough to be ordered by sorting their positions, with no
// pass over every id: sorting ten thousand costs about what clearing and
// reading a bitmap of ten million does.
std::size_t smallResult(std::size_t idSpace) noexcept
{
    return idSpace / 1024 + 64;
}

} // namespace

RecordTable::RecordTable(DataPacket packet)
    : fields_(std::move(packet.fields)), params_(std::move(packet.params)), store_(std::move(packet.records)),
      mapping_(std::move(packet.mapping))
{
    const int fields = store_.fieldCount();
    baseCount_ = store_.size();
    order_.reset(baseCount_);
    // Memory for the deleted records' bits now, so that the first change
    // does not wait for it.
    dead_.reserve(baseCount_ + baseCount_ / 8 + 1024);
    dead_.reset(baseCount_);
    indexes_.reserve(static_cast<std::size_t>(fields));
    if (packet.stored.size() == static_cast<std::size_t>(fields) && plausible(packet.stored)) {
        for (int f = 0; f < fields; ++f) {
            const auto &s = packet.stored[static_cast<std::size_t>(f)];
            indexes_.emplace_back(f, s.sorted, s.ranks);
        }
        if (mapping_) {
            // Checked. The records' bytes, most of the file, go back to the
            // file cache and come back when read, so that the program holds
            // little more than the file's indexes. The indexes, their rank
            // columns and the records' places come in at once and stay: the
            // signposts and every search read them at random, where a page
            // fault would cost more than the search itself.
            const std::span<const char> records = store_.adoptedArea();
            mapping_->dropPages(records.data(), records.size());
            const char *from = records.data() + records.size();
            mapping_->loadPages(from, static_cast<std::size_t>(mapping_->data() + mapping_->size() - from));
        }
        buildSignposts();
        return;
    }
    // Indexes of a file of the first version lack the ranks; sorting anew
    // gives both at about the cost of ranking what the file holds.
    for (auto &r : ValueSorter().sortAllRanked(store_))
        indexes_.emplace_back(static_cast<int>(indexes_.size()), std::move(r.sorted), std::move(r.ranks), r.width);
    buildSignposts();
}

void RecordTable::buildSignposts()
{
    // Counting a field's ranks is a pass over its column: worth a few
    // threads on a large table.
    const std::size_t threads = baseCount_ >= (std::size_t{1} << 20) ? 4 : 1;
    std::vector<std::vector<std::uint32_t>> ids(indexes_.size());
    runJobs(indexes_.size(), threads, [&](std::size_t f) { ids[f] = indexes_[f].placeSignposts(); });

    // Every value wanted, in the records' order, so that a file's records
    // are read part after part.
    struct Wanted {
        std::uint32_t id;
        std::uint32_t field;
        std::uint32_t slot;
    };
    std::vector<Wanted> wanted;
    std::vector<std::vector<std::uint64_t>> keys(indexes_.size());
    for (std::size_t f = 0; f < indexes_.size(); ++f) {
        keys[f].resize(ids[f].size());
        for (std::size_t k = 0; k < ids[f].size(); ++k)
            wanted.push_back({ids[f][k], static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(k)});
    }
    std::sort(wanted.begin(), wanted.end(), [](const Wanted &a, const Wanted &b) { return a.id < b.id; });
    auto read = [&](const Wanted &w) {
        keys[w.field][w.slot] = FieldIndex::keyOf(store_.value(w.id, static_cast<int>(w.field)));
    };
    if (!mapping_ || store_.adoptedArea().empty()) {
        for (const Wanted &w : wanted)
            read(w);
    } else {
        // A file's records come into this process a part at a time and go
        // again: brought in at once they cost far less than a fault each,
        // and they never all take memory together. Each thread reads the
        // parts of its share of the records.
        auto readShare = [&](std::size_t t) {
            constexpr std::size_t kPart = std::size_t{16} << 20;
            const std::size_t end = wanted.size() * (t + 1) / threads;
            for (std::size_t i = wanted.size() * t / threads; i < end;) {
                const char *from = store_.encoded(wanted[i].id).data();
                const char *to = from;
                std::size_t j = i;
                for (; j < end; ++j) {
                    const std::string_view record = store_.encoded(wanted[j].id);
                    if (record.data() >= from + kPart)
                        break;
                    to = std::max(to, record.data() + record.size());
                }
                mapping_->loadPages(from, static_cast<std::size_t>(to - from));
                for (; i < j; ++i)
                    read(wanted[i]);
                mapping_->dropPages(from, static_cast<std::size_t>(to - from));
            }
        };
        runJobs(threads, threads, readShare);
    }
    for (std::size_t f = 0; f < indexes_.size(); ++f)
        indexes_[f].setSignpostKeys(keys[f]);
}

bool RecordTable::plausible(const std::vector<DataPacket::StoredIndex> &indexes) const
{
    if (indexes.size() != static_cast<std::size_t>(store_.fieldCount()))
        return false;
    const std::size_t n = baseCount_;
    std::size_t read = 0; // pairs of samples
    const std::size_t dropEvery = mapping_ && store_.adoptedArea().size() > (std::size_t{32} << 20) ? 16 : 0;
    for (std::size_t f = 0; f < indexes.size(); ++f) {
        const auto &s = indexes[f];
        if (s.sorted.size() != n)
            return false;
        // A few samples: every read of a page not yet in memory costs.
        const std::size_t samples = std::min<std::size_t>(n > 0 ? n - 1 : 0, 64);
        for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t i = k * (n - 1) / samples;
            const std::uint32_t a = s.sorted[i];
            const std::uint32_t b = s.sorted[i + 1];
            const int c = store_.value(a, static_cast<int>(f)).compare(store_.value(b, static_cast<int>(f)));
            // A read of a file's record may bring in much of the file
            // around it: the records' pages of a large file go again every
            // few samples, so that the samples never hold them all together
            // (those of a small one cost less to hold than to read again).
            if (dropEvery && ++read % dropEvery == 0)
                mapping_->dropPages(store_.adoptedArea().data(), store_.adoptedArea().size());
            if (c > 0)
                return false;
            if (s.ranks.data && ((c == 0) != (s.ranks[a] == s.ranks[b]) || s.ranks[a] > s.ranks[b]))
                return false;
        }
    }
    return true;
}

void RecordTable::retire(std::uint32_t id)
{
    if (id >= baseCount_) {
        for (auto &index : indexes_)
            index.removeAdded(store_, id);
    }
    if (id >= dead_.size())
        dead_.resize(std::max<std::size_t>(store_.size(), id + 1));
    dead_.set(id);
    ++retired_;
}

std::uint32_t RecordTable::insert(std::size_t position, std::span<const std::string> values)
{
    const std::uint32_t id = store_.append(values);
    order_.insert(position, id);
    for (auto &index : indexes_)
        index.add(store_, id);
    return id;
}

std::uint32_t RecordTable::replace(std::size_t position, std::span<const std::string> values)
{
    const std::uint32_t old = order_.idAt(position);
    const std::uint32_t id = store_.append(values);
    order_.replace(position, id);
    retire(old);
    for (auto &index : indexes_)
        index.add(store_, id);
    return id;
}

void RecordTable::remove(std::size_t position)
{
    const std::uint32_t id = order_.idAt(position);
    order_.remove(position);
    retire(id);
}

Positions RecordTable::select(std::span<const FilterCondition> conditions) const
{
    Selection s;
    search(conditions, s);
    return std::move(s.ids);
}

void RecordTable::emitInOrder(const Bitmap &hits, std::size_t count, Positions &ids) const
{
    ids.resize(count);
    if (count == 0)
        return;
    const auto &pieces = order_.pieces();
    const std::size_t total = order_.size();
    // Writing a hit costs about what reading 64 records' bits does; a thread
    // costs about as much as a quarter of a million.
    std::size_t tasks =
        std::min(threadsFor(total / 64 + count, 8), pieces.empty() ? std::size_t{1} : total / 4096 + 1);
    auto alone = [&] {
        std::uint32_t *out = ids.data();
        for (const auto &piece : pieces)
            hits.forEachIn(piece.first, std::size_t{piece.first} + piece.count,
                           [&](std::size_t id) { *out++ = static_cast<std::uint32_t>(id); });
    };
    if (tasks <= 1) {
        alone();
        return;
    }
    // The positions in equal shares, a few per thread: each share's hits
    // are counted, then written after those of the shares before it.
    const std::size_t helpers = tasks - 1;
    tasks *= 4;
    struct Share {
        std::size_t piece; // where the share begins
        std::size_t offset;
        std::size_t positions;
        std::size_t hits = 0;
    };
    std::vector<Share> shares;
    {
        std::size_t piece = 0;
        std::size_t offset = 0;
        for (std::size_t t = 0; t < tasks; ++t) {
            const std::size_t from = total * t / tasks;
            const std::size_t to = total * (t + 1) / tasks;
            shares.push_back({piece, offset, to - from});
            for (std::size_t left = to - from; left > 0;) {
                const std::size_t step = std::min<std::size_t>(left, pieces[piece].count - offset);
                left -= step;
                offset += step;
                if (offset == pieces[piece].count) {
                    ++piece;
                    offset = 0;
                }
            }
        }
    }
    // Calls f(first id, end id) for each run of ids in share `s`.
    auto runs = [&](const Share &s, auto &&f) {
        std::size_t piece = s.piece;
        std::size_t offset = s.offset;
        for (std::size_t left = s.positions; left > 0; ++piece, offset = 0) {
            const std::size_t step = std::min<std::size_t>(left, pieces[piece].count - offset);
            const std::size_t first = std::size_t{pieces[piece].first} + offset;
            f(first, first + step);
            left -= step;
        }
    };
    // Counting, then writing after the shares before.
    auto countShare = [&](std::size_t t) {
        runs(shares[t],
             [&](std::size_t from, std::size_t to) { shares[t].hits += countBits(hits.words(), from, to); });
    };
    shareOut(shares.size(), helpers, countShare);
    std::vector<std::size_t> starts(shares.size(), 0);
    for (std::size_t t = 1; t < shares.size(); ++t)
        starts[t] = starts[t - 1] + shares[t - 1].hits;
    auto writeShare = [&](std::size_t t) {
        std::uint32_t *out = ids.data() + starts[t];
        runs(shares[t], [&](std::size_t from, std::size_t to) {
            hits.forEachIn(from, to, [&](std::size_t id) { *out++ = static_cast<std::uint32_t>(id); });
        });
    };
    shareOut(shares.size(), helpers, writeShare);
}

void RecordTable::search(std::span<const FilterCondition> conditions, Selection &out) const
{
    Positions &result = out.ids;
    result.clear();
    out.members.reset(0);
    if (conditions.empty()) {
        result.reserve(size());
        for (const auto &piece : order_.pieces()) {
            for (std::uint32_t k = 0; k < piece.count; ++k)
                result.push_back(piece.first + k);
        }
        return;
    }

    // Each condition names a range of its field's sorted ids, a range of
    // ranks, and a range of the added records; the narrowest go first.
    struct Part {
        const FilterCondition *condition;
        const FieldIndex *index;
        FieldIndex::Range base;
        FieldIndex::Range added;
        std::uint32_t low;
        std::uint32_t span;
        std::size_t size() const { return base.second - base.first + added.second - added.first; }
    };
    Part partsHere[8];
    std::vector<Part> partsMore;
    std::span<Part> parts;
    if (conditions.size() <= std::size(partsHere)) {
        parts = std::span<Part>(partsHere, conditions.size());
    } else {
        partsMore.resize(conditions.size());
        parts = partsMore;
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const FilterCondition &c = conditions[i];
        const FieldIndex &index = indexes_[static_cast<std::size_t>(c.field)];
        Part p{&c, &index, index.baseRange(store_, c.text, c.prefix), index.addedRange(store_, c.text, c.prefix), 0, 0};
        const auto [low, high] = index.rankRange(p.base);
        p.low = low;
        p.span = high - low;
        if (p.size() == 0)
            return;
        parts[i] = p;
    }
    std::sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.size() < b.size(); });

    auto passesByRank = [&](std::uint32_t id) {
        for (std::size_t k = 1; k < parts.size(); ++k) {
            if (parts[k].index->ranks()[id] - parts[k].low >= parts[k].span)
                return false;
        }
        return true;
    };
    auto passesByValue = [&](std::uint32_t id) {
        for (const Part &p : parts) {
            if (!matches(store_.value(id, p.condition->field), *p.condition))
                return false;
        }
        return true;
    };
    const bool anyDead = retired_ > 0;
    // Most searches run before anything was deleted: then no id is read in
    // the bits of the deleted ones, a read at random per candidate.
    auto dead = [&](std::uint32_t id) { return anyDead && id < dead_.size() && dead_.test(id); };
    const std::size_t idSpace = store_.size();

    // Testing the narrowest range's records costs a random read per record
    // and further condition: some 20 times a sequential one once the rank
    // columns outgrow the processor's caches, about 8 times while they fit
    // (the pass tests 64 records at once).
    // Reading the rank columns from end to end costs about one per record,
    // a little more for each further condition, shared among threads on a
    // large table. Take the cheaper.
    const std::size_t candidates = parts[0].base.second - parts[0].base.first;
    const std::size_t further = parts.size() - 1;
    std::size_t columnBytes = 0;
    for (const Part &p : parts)
        columnBytes += baseCount_ * static_cast<std::size_t>(p.index->ranks().width);
    const std::size_t randomCost = columnBytes > (std::size_t{16} << 20) ? 20 : 8;
    const std::size_t scanThreads = threadsFor(baseCount_);
    const bool scan = candidates * (further > 0 ? further * randomCost * 4 : kSetCost) * scanThreads
                      > baseCount_ * (4 + further);

    // Calls f(id) for each record read with the file that passes, from the
    // narrowest condition's range, reading the further rank columns ahead
    // when they lie beyond the caches.
    auto forEachCandidate = [&](auto &&f) {
        const auto sorted = parts[0].index->sorted();
        constexpr std::size_t kAhead = 16; // reads under way at once
        for (std::size_t i = parts[0].base.first; i < parts[0].base.second; ++i) {
            if (randomCost > 4 && further > 0 && i + kAhead < parts[0].base.second) {
                const std::uint32_t ahead = sorted[i + kAhead];
                for (std::size_t k = 1; k < parts.size(); ++k) {
                    const RankColumn &r = parts[k].index->ranks();
                    __builtin_prefetch(static_cast<const char *>(r.data)
                                       + std::size_t{ahead} * static_cast<std::size_t>(r.width));
                }
            }
            const std::uint32_t id = sorted[i];
            if (passesByRank(id) && !dead(id))
                f(id);
        }
    };

    if (!scan && parts[0].size() <= smallResult(idSpace)) {
        // A few candidates: their positions sorted give the order, and the
        // view needs no bitmap.
        keys_.clear();
        const bool identity = order_.identity();
        auto keep = [&](std::uint32_t id) {
            keys_.push_back(identity ? id : std::uint64_t{order_.positionOf(id)} << 32 | id);
        };
        forEachCandidate(keep);
        const auto &added = parts[0].index->added();
        for (std::size_t i = parts[0].added.first; i < parts[0].added.second; ++i) {
            if (passesByValue(added[i]))
                keep(added[i]);
        }
        sortRuns(keys_, merged_);
        result.resize(keys_.size());
        for (std::size_t i = 0; i < keys_.size(); ++i)
            result[i] = static_cast<std::uint32_t>(keys_[i]);
        return;
    }

    Bitmap &hits = out.members;
    hits.reserve(idSpace + idSpace / 8 + 64); // room for records added to the view later
    hits.reset(idSpace);
    std::size_t count = 0;
    if (!scan) {
        forEachCandidate([&](std::uint32_t id) {
            hits.set(id);
            ++count;
        });
    } else {
        // The records read with the file, 64 at a time by their ranks, each
        // thread a share of the words.
        const std::size_t words = baseCount_ / 64;
        const std::size_t chunks = scanThreads > 1 ? scanThreads * 8 : 1;
        std::vector<std::size_t> counts(chunks, 0);
        std::uint64_t *bits = hits.words();
        auto scanChunk = [&](std::size_t t) {
            alignas(64) unsigned char pass[64];
            std::size_t n = 0;
            for (std::size_t w = words * t / chunks, end = words * (t + 1) / chunks; w < end; ++w) {
                const std::size_t id = w * 64;
                test(parts[0].index->ranks(), id, parts[0].low, parts[0].span, pass, false);
                bool any = anySet(pass);
                for (std::size_t k = 1; any && k < parts.size(); ++k) {
                    test(parts[k].index->ranks(), id, parts[k].low, parts[k].span, pass, true);
                    any = anySet(pass);
                }
                if (!any)
                    continue;
                std::uint64_t word = packed(pass);
                if (anyDead)
                    word &= ~deadWord(w);
                bits[w] = word;
                n += countBits(&word, 0, 64);
            }
            counts[t] = n;
        };
        shareOut(chunks, scanThreads - 1, scanChunk);
        for (const std::size_t n : counts)
            count += n;
        for (std::size_t id = words * 64; id < baseCount_; ++id) {
            const auto r = static_cast<std::uint32_t>(id);
            if (parts[0].index->ranks()[r] - parts[0].low < parts[0].span && passesByRank(r) && !dead(r)) {
                hits.set(id);
                ++count;
            }
        }
    }
    // Records added since the file was read.
    const auto &added = parts[0].index->added();
    for (std::size_t i = parts[0].added.first; i < parts[0].added.second; ++i) {
        if (passesByValue(added[i])) {
            hits.set(added[i]);
            ++count;
        }
    }
    emitInOrder(hits, count, result);
}

long long RecordTable::findFirst(const RecordView &view, int field, std::string_view prefix) const
{
    const FieldIndex &index = indexes_[static_cast<std::size_t>(field)];
    const auto base = index.baseRange(store_, prefix, true);
    const auto added = index.addedRange(store_, prefix, true);
    const std::size_t matches = base.second - base.first + added.second - added.first;
    if (matches == 0)
        return -1;
    // Plain names: a lambda may not capture a structured binding before clang 16.
    const auto ranks = index.rankRange(base);
    const std::uint32_t low = ranks.first;
    const std::uint32_t span = ranks.second - low;
    auto passes = [&](std::uint32_t id) {
        return id < baseCount_ ? index.ranks()[id] - low < span : store_.value(id, field).starts_with(prefix);
    };
    // Walk the rows while that is likely to be quicker than going through
    // every match; then go through the matches for the first shown one.
    const std::size_t walk = std::min(view.size(), 4 * matches + 64);
    for (std::size_t row = 0; row < walk; ++row) {
        if (passes(view.id(row)))
            return static_cast<long long>(row);
    }
    if (walk == view.size())
        return -1;
    std::size_t best = SIZE_MAX;
    std::uint32_t bestId = 0;
    auto consider = [&](std::uint32_t id) {
        if (inUse(id) && view.contains(id)) {
            const std::size_t position = order_.positionOf(id);
            if (position < best) {
                best = position;
                bestId = id;
            }
        }
    };
    const auto sorted = index.sorted();
    for (std::size_t i = base.first; i < base.second; ++i)
        consider(sorted[i]);
    for (std::size_t i = added.first; i < added.second; ++i)
        consider(index.added()[i]);
    return best == SIZE_MAX ? -1 : view.rowOf(bestId);
}

void RecordTable::setRecordsPerThread(std::size_t records) noexcept
{
    recordsPerThread.store(records > 0 ? records : std::size_t{2} << 20, std::memory_order_relaxed);
}

void RecordTable::detachFromFile() noexcept
{
    if (mapping_)
        mapping_->detach();
}

std::size_t RecordTable::memoryBytes() const noexcept
{
    std::size_t bytes = store_.memoryBytes();
    for (const auto &index : indexes_)
        bytes += index.memoryBytes();
    return bytes;
}

} // namespace engine

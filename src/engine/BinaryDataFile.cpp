#include "engine/BinaryDataFile.h"

#include "engine/BinaryBody.h"
#include "engine/Bitmap.h"
#include "engine/Crc32.h"
#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/Jobs.h"
#include "engine/MappedFile.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/ValueSorter.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kHeaderSize = 24;

std::uint64_t getLe(const char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void putLe(std::string &out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        out.push_back(static_cast<char>(v & 0xFF));
}

void putNumber(std::string &out, std::uint64_t n)
{
    while (n >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

void putText(std::string &out, std::string_view s)
{
    putNumber(out, s.size());
    out.append(s);
}

std::string metaBytes(const std::vector<FieldDef> &fields, const std::vector<std::pair<std::string, std::string>> &params,
                      std::size_t count)
{
    std::string meta;
    putNumber(meta, fields.size());
    for (const FieldDef &f : fields) {
        putText(meta, f.name);
        putText(meta, f.type);
        putNumber(meta, static_cast<std::uint64_t>(std::max(f.width, 0)));
        meta.push_back(f.required ? 1 : 0);
        putNumber(meta, f.extra.size());
        for (const auto &[name, value] : f.extra) {
            putText(meta, name);
            putText(meta, value);
        }
    }
    putNumber(meta, params.size());
    for (const auto &[name, value] : params) {
        putText(meta, name);
        putText(meta, value);
    }
    putNumber(meta, count);
    return meta;
}

// The field descriptions and parameters at the start of either version's
// body; gives the record count, checked against what is left.
template <typename Reader>
std::uint64_t readMeta(Reader &body, DataPacket &packet)
{
    const std::uint64_t fieldCount = body.number();
    if (fieldCount == 0 || fieldCount > body.remaining())
        body.fail("the field count " + std::to_string(fieldCount) + " is impossible");
    for (std::uint64_t i = 0; i < fieldCount; ++i) {
        FieldDef f;
        f.name = body.text();
        f.type = body.text();
        const std::uint64_t width = body.number();
        if (width > 0x7FFFFFFF)
            body.fail("a field width is impossible");
        f.width = static_cast<int>(width);
        const unsigned char required = body.byte();
        if (required > 1)
            body.fail("a required flag is neither 0 nor 1");
        f.required = required == 1;
        const std::uint64_t extra = body.number();
        if (extra > body.remaining())
            body.fail("a field's attribute count is impossible");
        for (std::uint64_t k = 0; k < extra; ++k) {
            std::string name = body.text();
            f.extra.emplace_back(std::move(name), body.text());
        }
        packet.fields.push_back(std::move(f));
    }
    const std::uint64_t params = body.number();
    if (params > body.remaining())
        body.fail("the parameter count is impossible");
    for (std::uint64_t k = 0; k < params; ++k) {
        std::string name = body.text();
        packet.params.emplace_back(std::move(name), body.text());
    }
    const std::uint64_t count = body.number();
    if (count > body.remaining() / fieldCount)
        body.fail("the record count " + std::to_string(count) + " is impossible");
    return count;
}

// The body of a file of the current version, in memory.
class ImageBody {
public:
    ImageBody(const std::string &fileName, const char *image, std::uint64_t start, std::uint64_t end)
        : fileName_(fileName), image_(image), pos_(start), end_(end)
    {
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        throw DataSetError("Cannot read data file " + fileName_ + ": " + what + " (at byte " + std::to_string(pos_) +
                           ")");
    }
    std::uint64_t remaining() const noexcept { return end_ - pos_; }
    std::uint64_t pos() const noexcept { return pos_; }
    const char *here() const noexcept { return image_ + pos_; }
    void skip(std::uint64_t n) noexcept { pos_ += n; }

    std::uint64_t number()
    {
        std::uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (pos_ >= end_)
                fail("the body ends inside a number");
            const auto b = static_cast<unsigned char>(image_[pos_++]);
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (b < 0x80)
                return v;
        }
        fail("a number is too long");
    }
    std::string text()
    {
        const std::uint64_t n = number();
        if (n > remaining())
            fail("a text runs past the end of the body");
        std::string s(image_ + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return s;
    }
    unsigned char byte()
    {
        if (pos_ >= end_)
            fail("the body ends early");
        return static_cast<unsigned char>(image_[pos_++]);
    }

private:
    const std::string &fileName_;
    const char *image_;
    std::uint64_t pos_;
    std::uint64_t end_;
};

std::uint64_t padding(std::uint64_t offset)
{
    return (4 - offset % 4) % 4;
}

} // namespace

DataPacket BinaryDataFile::read(InputFile &file)
{
    const std::string prefix = "Cannot read data file " + file.fileName() + ": ";
    char header[kHeaderSize];
    if (file.size() < kHeaderSize + 4)
        throw DataSetError(prefix + "the file is too short for the binary form");
    file.readExactly(header, kHeaderSize);
    if (std::string_view(header, 8) != kMagic)
        throw DataSetError(prefix + "not a data file of this program");
    const auto version = static_cast<std::uint32_t>(getLe(header + 8, 4));
    if (version != kVersion && version != kFirstVersion)
        throw DataSetError(prefix + "version " + std::to_string(version) + " of the binary form is not supported");
    const auto flags = static_cast<std::uint32_t>(getLe(header + 12, 4));
    if ((flags & ~(version == kFirstVersion ? kFlagIndexes : 0)) != 0)
        throw DataSetError(prefix + "the file uses features of a later version of the binary form");
    const std::uint64_t length = getLe(header + 16, 8);
    if (length > file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file is cut short: its header announces " + std::to_string(length) +
                           " bytes of records, the file holds " + std::to_string(file.size() - kHeaderSize - 4));
    if (length < file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file has " + std::to_string(file.size() - kHeaderSize - 4 - length) +
                           " unexpected bytes after its records");
    return version == kFirstVersion ? readFirstVersion(file, flags, length) : readImage(file, length);
}

DataPacket BinaryDataFile::readImage(InputFile &file, std::uint64_t length)
{
    const std::string prefix = "Cannot read data file " + file.fileName() + ": ";
    // The file mapped where the system allows it safely, else read into
    // memory of its own (see MappedFile). A big-endian machine turns the
    // numbers round in memory of its own.
    const auto size = static_cast<std::size_t>(file.size());
    std::shared_ptr<const void> owner;
    std::shared_ptr<MappedFile> mapped =
        std::endian::native == std::endian::little ? MappedFile::map(file.fd(), size) : nullptr;
    char *data = nullptr;
    if (mapped) {
        data = const_cast<char *>(mapped->data());
        owner = mapped;
    } else {
        std::shared_ptr<char> image(static_cast<char *>(largememory::allocate(size)),
                                    [size](char *p) { largememory::release(p, size); });
        data = image.get();
        owner = image;
        file.rewind();
        constexpr std::size_t kChunk = std::size_t{4} << 20;
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(kChunk, size - at);
            file.readExactly(data + at, n);
            at += n;
        }
    }

    // The layout, from the first bytes.
    ImageBody body(file.fileName(), data, kHeaderSize, kHeaderSize + length);
    DataPacket packet;
    const std::uint64_t count = readMeta(body, packet);
    const std::size_t fields = packet.fields.size();
    std::vector<int> widths;
    for (std::size_t f = 0; f < fields; ++f) {
        const int w = body.byte();
        if (w != 1 && w != 2 && w != 4)
            body.fail("a rank width is neither 1, 2 nor 4");
        widths.push_back(w);
    }
    const std::uint64_t recordBytes = body.number();
    if (recordBytes > body.remaining())
        body.fail("the records' length runs past the end of the body");
    if (recordBytes >= (std::uint64_t{1} << 32))
        body.fail("the directory's text exceeds the 4 GiB the data set can hold");
    if (count > 0 && recordBytes / count < fields)
        body.fail("the records' length is too short for the record count");
    const std::uint64_t recordsAt = body.pos();
    const std::uint64_t refsAt = recordsAt + recordBytes + padding(recordsAt + recordBytes);
    std::uint64_t expected = refsAt + 4 * count;
    std::vector<std::uint64_t> sortedAt;
    for (const int w : widths) {
        sortedAt.push_back(expected);
        expected += 4 * count + static_cast<std::uint64_t>(w) * count + padding(static_cast<std::uint64_t>(w) * count);
    }
    if (expected != kHeaderSize + length)
        body.fail("the field indexes do not fit the records");

    // One pass over the body: the checksum, and that every reference to a
    // record or a record's bytes lies inside. A mapped file is read through
    // a small buffer, so that its pages are not all brought into this
    // process (they come when used).
    Crc32c crc;
    std::string buffer;
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::uint32_t previousRef = 0;
    bool refsOk = true;
    bool sortedOk = true;
    const auto n = static_cast<std::uint32_t>(count);
    auto check = [&](const char *bytes, std::uint64_t from, std::uint64_t to) {
        crc.update(bytes, static_cast<std::size_t>(to - from));
        // The sections hold whole numbers of four bytes and chunks start on
        // multiples of four, so no number is split.
        auto numbers = [&](std::uint64_t sectionFrom, std::uint64_t sectionTo, auto &&each) {
            const std::uint64_t a = std::max(from, sectionFrom);
            const std::uint64_t b = std::min(to, sectionTo);
            for (std::uint64_t at = a; at + 4 <= b; at += 4) {
                std::uint32_t v;
                std::memcpy(&v, bytes + (at - from), 4);
                if constexpr (std::endian::native == std::endian::big)
                    v = __builtin_bswap32(v);
                each(at, v);
            }
        };
        numbers(refsAt, refsAt + 4 * count, [&](std::uint64_t at, std::uint32_t v) {
            if (at == refsAt ? v != 0 : v <= previousRef)
                refsOk = false;
            previousRef = v;
        });
        for (const std::uint64_t s : sortedAt) {
            std::uint32_t highest = 0;
            numbers(s, s + 4 * count, [&](std::uint64_t, std::uint32_t v) { highest = std::max(highest, v); });
            if (to > s && from < s + 4 * count && highest >= n)
                sortedOk = false;
        }
    };
    for (std::uint64_t at = kHeaderSize; at < kHeaderSize + length;) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, kHeaderSize + length - at));
        if (mapped) {
            buffer.resize(take);
            std::size_t done = 0;
            while (done < take) {
                const ssize_t got = file.readAt(buffer.data() + done, take - done, at + done);
                if (got <= 0)
                    throw DataSetError("Cannot read file " + file.fileName() + ": " +
                                       (got < 0 ? std::strerror(errno) : "the file ends early"));
                done += static_cast<std::size_t>(got);
            }
            check(buffer.data(), at, at + take);
        } else {
            check(data + at, at, at + take);
        }
        at += take;
    }
    if (static_cast<std::uint32_t>(getLe(data + kHeaderSize + length, 4)) != crc.value())
        throw DataSetError(prefix + "the checksum does not match: the file is damaged");
    body.skip(recordBytes);
    if (!refsOk || (count > 0 && previousRef >= recordBytes)) {
        body.skip(refsAt - body.pos());
        body.fail("the records' places are damaged");
    }
    if (!sortedOk) {
        body.skip(sortedAt[0] - body.pos());
        body.fail("a field index is damaged");
    }

    auto *refs = reinterpret_cast<std::uint32_t *>(data + refsAt);
    const auto records = static_cast<std::size_t>(count);
    for (std::size_t f = 0; f < fields; ++f) {
        auto *sorted = reinterpret_cast<std::uint32_t *>(data + sortedAt[f]);
        char *ranks = data + sortedAt[f] + 4 * count;
        const int w = widths[f];
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < records; ++i)
                sorted[i] = __builtin_bswap32(sorted[i]);
            for (std::size_t i = 0; i < records; ++i)
                std::reverse(ranks + i * static_cast<std::size_t>(w), ranks + (i + 1) * static_cast<std::size_t>(w));
        }
        packet.stored.push_back({std::span<const std::uint32_t>(sorted, records), RankColumn{ranks, w}});
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < records; ++i)
            refs[i] = __builtin_bswap32(refs[i]);
    }
    packet.mapping = mapped;
    packet.records = RecordStore(static_cast<int>(fields));
    packet.records.adopt(std::move(owner), data + recordsAt, static_cast<std::size_t>(recordBytes),
                         std::span<const std::uint32_t>(refs, records));
    return packet;
}

DataPacket BinaryDataFile::readFirstVersion(InputFile &file, std::uint32_t flags, std::uint64_t length)
{
    BinaryBody body(file, kHeaderSize, length);
    DataPacket packet;
    const std::uint64_t count = readMeta(body, packet);
    const std::uint64_t fieldCount = packet.fields.size();
    const int fields = static_cast<int>(fieldCount);
    packet.records = RecordStore(fields);
    packet.records.reserve(static_cast<std::size_t>(count) + 1024); // room for records added later
    for (std::uint64_t r = 0; r < count; ++r)
        packet.records.appendEncoded(body.record(fields));
    if (flags & kFlagIndexes) {
        if (body.remaining() != 4 * count * fieldCount)
            body.fail("the field indexes do not fit the records");
        Bitmap seen;
        for (std::uint64_t f = 0; f < fieldCount; ++f) {
            Positions sorted;
            body.positions(sorted, static_cast<std::size_t>(count));
            seen.reset(static_cast<std::size_t>(count));
            for (const std::uint32_t p : sorted) {
                if (p >= count || seen.test(p))
                    body.fail("a field index is damaged");
                seen.set(p);
            }
            // Ranks are not in this version: the indexes are built anew with them.
        }
    }
    if (body.remaining() != 0)
        body.fail("unexpected bytes after the last record");

    char tail[4];
    file.readExactly(tail, 4);
    if (static_cast<std::uint32_t>(getLe(tail, 4)) != body.checksum())
        throw DataSetError("Cannot read data file " + file.fileName() + ": the checksum does not match: the file is damaged");
    return packet;
}

namespace {

// One part of the body, made on its own: its bytes, in order, from `offset`
// of the file on, and their checksum. With an output that writes at offsets
// the parts go out side by side (several threads); otherwise in the file's
// order through write().
class PartWriter {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    PartWriter(OutputStream &out, std::uint64_t offset, bool positional)
        : out_(out), offset_(offset), positional_(positional)
    {
        buffer_.resize(kChunk + 8);
    }
    PartWriter(const PartWriter &) = delete;
    PartWriter &operator=(const PartWriter &) = delete;

    // Bytes to copy.
    void append(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), room());
            std::memcpy(buffer_.data() + used_, bytes.data(), take);
            used_ += take;
            bytes.remove_prefix(take);
            if (room() == 0)
                flush();
        }
    }
    // Bytes that stay where they are until the part is done (the file's
    // image): written from there, not copied first.
    void appendInPlace(std::string_view bytes)
    {
        if (bytes.size() < 4096) {
            append(bytes);
            return;
        }
        flush();
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), room());
            emit(bytes.substr(0, take));
            bytes.remove_prefix(take);
        }
    }
    // A number of 1, 2 or 4 bytes, little-endian.
    void put(std::uint32_t v, int bytes)
    {
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap32(v);
        std::memcpy(buffer_.data() + used_, &v, 4); // the bytes past `bytes` are overwritten next
        used_ += static_cast<std::size_t>(bytes);
        if (used_ + 4 > limit())
            flush();
    }
    void flush()
    {
        if (used_ == 0)
            return;
        emit(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }
    std::uint32_t crc() const noexcept { return crc_.value(); }
    std::uint64_t end() const noexcept { return offset_ + used_; }

private:
    // The buffer's bytes end at the next multiple of kChunk in the file, so
    // that writes fall on whole pages wherever the part begins.
    std::size_t limit() const noexcept { return kChunk - static_cast<std::size_t>(offset_ % kChunk); }
    std::size_t room() const noexcept { return limit() - used_; }
    void emit(std::string_view bytes)
    {
        crc_.update(bytes.data(), bytes.size());
        if (positional_)
            out_.writeAt(offset_, bytes);
        else
            out_.write(bytes);
        offset_ += bytes.size();
    }

    OutputStream &out_;
    std::uint64_t offset_;
    bool positional_;
    std::string buffer_;
    std::size_t used_ = 0;
    Crc32c crc_;
};

// How one field's ranks change when the table is saved. A record read with
// the file keeps its rank, moved up by the number of new distinct values
// (values of added records that no read record holds) below its value; an
// added record takes the rank its value has among them. Ranks stay in the
// values' order and equal exactly for equal values; a value that is gone
// leaves a gap, which does no harm.
struct RankPlan {
    std::vector<std::uint32_t> below;     // per new distinct value: ranks of read values below it
    std::vector<std::size_t> insertAfter; // per added record (index order): read index entries before it
    std::vector<std::uint32_t> addedRank; // per added record (index order)
    std::uint64_t ranks = 0;              // ranks in use: the largest plus one

    std::uint32_t shifted(std::uint32_t rank) const noexcept
    {
        if (below.empty())
            return rank;
        return rank + static_cast<std::uint32_t>(std::upper_bound(below.begin(), below.end(), rank) - below.begin());
    }
};

RankPlan planRanks(const RecordTable &table, int field)
{
    const RecordStore &store = table.store();
    const FieldIndex &index = table.index(field);
    const auto sorted = index.sorted();
    const auto &added = index.added();
    RankPlan plan;
    plan.ranks = sorted.empty() ? 0 : std::uint64_t{index.ranks()[sorted.back()]} + 1;
    std::string_view previous;
    bool previousNew = false;
    for (std::size_t k = 0; k < added.size(); ++k) {
        const std::string_view v = store.value(added[k], field);
        const auto lo = std::partition_point(sorted.begin(), sorted.end(),
                                             [&](std::uint32_t id) { return store.value(id, field) < v; });
        const auto hi = std::partition_point(lo, sorted.end(), [&](std::uint32_t id) { return store.value(id, field) == v; });
        plan.insertAfter.push_back(static_cast<std::size_t>(hi - sorted.begin()));
        if (lo != hi) {
            // A value read records hold: counted below it are the new values smaller than it.
            plan.addedRank.push_back(index.ranks()[*lo] + static_cast<std::uint32_t>(plan.below.size()));
            previousNew = false;
        } else if (k > 0 && previousNew && v == previous) {
            plan.addedRank.push_back(plan.addedRank.back());
        } else {
            // Just above the read value below it (if any), after the new values below it.
            const std::uint32_t base = lo == sorted.begin() ? 0 : index.ranks()[*(lo - 1)] + 1;
            plan.addedRank.push_back(base + static_cast<std::uint32_t>(plan.below.size()));
            plan.below.push_back(base);
            previousNew = true;
        }
        previous = v;
    }
    plan.ranks += plan.below.size();
    for (const std::uint32_t r : plan.addedRank)
        plan.ranks = std::max<std::uint64_t>(plan.ranks, std::uint64_t{r} + 1);
    return plan;
}

// Where each record stands in the file's order. Records read with the file
// keep their order among themselves (a change inserts, deletes or replaces,
// never moves), so for them the place is the id moved by a step that changes
// only where a piece of the order begins: a few steps are looked up by
// comparing, many from a table of every record's place.
class Places {
public:
    Places(const RecordTable &table) : order_(table.order())
    {
        const std::size_t baseCount = table.baseCount();
        std::size_t start = 0;
        bool ascending = true;
        for (const auto &piece : order_.pieces()) {
            if (piece.first < baseCount) {
                ascending = ascending && (firsts_.empty() || piece.first > firsts_.back());
                firsts_.push_back(piece.first);
                starts_.push_back(static_cast<std::uint32_t>(start));
            }
            start += piece.count;
        }
        if (firsts_.size() > kFewSteps || !ascending) {
            table_.resize(table.store().size());
            std::size_t at = 0;
            for (const auto &piece : order_.pieces()) {
                for (std::uint32_t k = 0; k < piece.count; ++k)
                    table_[piece.first + k] = static_cast<std::uint32_t>(at++);
            }
            firsts_.clear();
        }
    }

    // The place of a record read with the file that stands in the order.
    std::uint32_t ofBase(std::uint32_t id) const noexcept
    {
        if (!table_.empty())
            return table_[id];
        std::size_t k = 0;
        for (std::size_t j = 1; j < firsts_.size(); ++j)
            k += id >= firsts_[j];
        return id - firsts_[k] + starts_[k];
    }
    // The place of any record that stands in the order.
    std::uint32_t of(std::uint32_t id) const noexcept
    {
        return table_.empty() ? static_cast<std::uint32_t>(order_.positionOf(id)) : table_[id];
    }

private:
    static constexpr std::size_t kFewSteps = 16;
    const RecordOrder &order_;
    std::vector<std::uint32_t> firsts_; // the pieces of read records, by their first id
    std::vector<std::uint32_t> starts_; // and their first place
    LargeVector<std::uint32_t> table_;
};

} // namespace

void BinaryDataFile::write(const RecordTable &table, OutputStream &sink)
{
    const RecordStore &store = table.store();
    const RecordOrder &order = table.order();
    const std::size_t n = table.size();
    const std::size_t fields = table.fields().size();
    const std::size_t baseCount = table.baseCount();

    // The records in runs of consecutive ids, none longer than a block, so
    // that the records too are taken apart among the threads.
    struct Run {
        std::uint32_t first;
        std::uint32_t count;
        std::uint64_t at;    // where its bytes begin among the records
        std::uint64_t place; // the place of its first record
    };
    constexpr std::uint32_t kRunRecords = 1U << 18;
    std::vector<Run> runs;
    std::uint64_t recordBytes = 0;
    std::uint64_t placed = 0;
    for (const auto &piece : order.pieces()) {
        for (std::uint32_t k = 0; k < piece.count; k += kRunRecords) {
            const Run run{piece.first + k, std::min(kRunRecords, piece.count - k), recordBytes, placed};
            const std::string_view bytes = store.encodedRun(run.first, run.count);
            if (!bytes.empty()) {
                recordBytes += bytes.size();
            } else {
                for (std::uint32_t j = 0; j < run.count; ++j)
                    recordBytes += store.encodedSize(run.first + j);
            }
            placed += run.count;
            runs.push_back(run);
        }
    }

    std::vector<RankPlan> plans;
    std::vector<int> widths;
    for (std::size_t f = 0; f < fields; ++f) {
        plans.push_back(planRanks(table, static_cast<int>(f)));
        widths.push_back(RankColumn::widthFor(std::max<std::uint64_t>(plans.back().ranks, 1)));
    }

    std::string meta = metaBytes(table.fields(), table.params(), n);
    for (const int w : widths)
        meta.push_back(static_cast<char>(w));
    putNumber(meta, recordBytes);
    const std::uint64_t recordsAt = kHeaderSize + meta.size();
    const std::uint64_t refsAt = recordsAt + recordBytes + padding(recordsAt + recordBytes);
    std::vector<std::uint64_t> sortedAt;
    std::uint64_t end = refsAt + 4 * std::uint64_t{n};
    for (const int w : widths) {
        sortedAt.push_back(end);
        end += 4 * std::uint64_t{n} + static_cast<std::uint64_t>(w) * n + padding(static_cast<std::uint64_t>(w) * n);
    }
    const std::uint64_t length = end - kHeaderSize;

    std::string header(kMagic);
    putLe(header, kVersion, 4);
    putLe(header, 0, 4);
    putLe(header, length, 8);

    const Places places(table);
    const std::string zeros(4, '\0');

    // The parts of the body in the file's order, each made by a job.
    struct Part {
        std::uint64_t at;
        std::function<void(PartWriter &)> make;
        std::uint32_t crc = 0;
        std::uint64_t length = 0;
    };
    std::vector<Part> parts;
    parts.push_back({kHeaderSize, [&](PartWriter &out) { out.append(meta); }});
    for (const Run &run : runs) {
        parts.push_back({recordsAt + run.at, [&store, run](PartWriter &out) {
                             const std::string_view bytes = store.encodedRun(run.first, run.count);
                             if (!bytes.empty()) {
                                 out.appendInPlace(bytes);
                             } else {
                                 for (std::uint32_t k = 0; k < run.count; ++k)
                                     out.append(store.encoded(run.first + k));
                             }
                         }});
    }
    parts.push_back({recordsAt + recordBytes, [&](PartWriter &out) {
                         out.append(std::string_view(zeros).substr(0, padding(recordsAt + recordBytes)));
                     }});
    // Where each record begins among the records.
    for (const Run &run : runs) {
        parts.push_back({refsAt + 4 * run.place, [&store, run](PartWriter &out) {
                             std::uint64_t at = run.at;
                             for (std::uint32_t k = 0; k < run.count; ++k) {
                                 out.put(static_cast<std::uint32_t>(at), 4);
                                 at += store.encodedSize(run.first + k);
                             }
                         }});
    }
    for (std::size_t f = 0; f < fields; ++f) {
        // The index: read records in their order, added ones merged in.
        parts.push_back({sortedAt[f], [&, f](PartWriter &out) {
                             const FieldIndex &index = table.index(static_cast<int>(f));
                             const RankPlan &plan = plans[f];
                             const auto sorted = index.sorted();
                             const auto &added = index.added();
                             std::size_t i = 0;
                             auto readUpTo = [&](std::size_t last) {
                                 for (; i < last; ++i) {
                                     const std::uint32_t id = sorted[i];
                                     if (table.inUse(id))
                                         out.put(places.ofBase(id), 4);
                                 }
                             };
                             for (std::size_t k = 0; k < added.size(); ++k) {
                                 readUpTo(plan.insertAfter[k]);
                                 out.put(places.of(added[k]), 4);
                             }
                             readUpTo(sorted.size());
                         }});
        // The ranks, record by record in the data set's order; runs of read
        // records whose ranks stay as they were are written from where they lie.
        parts.push_back({sortedAt[f] + 4 * std::uint64_t{n}, [&, f](PartWriter &out) {
                             const FieldIndex &index = table.index(static_cast<int>(f));
                             const RankPlan &plan = plans[f];
                             const int w = widths[f];
                             const bool unchanged = plan.below.empty() && index.ranks().width == w;
                             std::vector<std::uint32_t> addedRank(store.size() - baseCount, 0);
                             const auto &added = index.added();
                             for (std::size_t k = 0; k < added.size(); ++k)
                                 addedRank[added[k] - baseCount] = plan.addedRank[k];
                             std::uint64_t written = 0;
                             for (const auto &piece : order.pieces()) {
                                 std::uint32_t k = 0;
                                 if (unchanged && piece.first < baseCount) {
                                     k = static_cast<std::uint32_t>(
                                         std::min<std::size_t>(piece.count, baseCount - piece.first));
                                     out.appendInPlace(std::string_view(
                                         static_cast<const char *>(index.ranks().data) +
                                             std::size_t{piece.first} * static_cast<std::size_t>(w),
                                         std::size_t{k} * static_cast<std::size_t>(w)));
                                 }
                                 for (; k < piece.count; ++k) {
                                     const std::uint32_t id = piece.first + k;
                                     out.put(id < baseCount ? plan.shifted(index.ranks()[id])
                                                            : addedRank[id - baseCount],
                                             w);
                                 }
                                 written += piece.count;
                             }
                             out.append(std::string_view(zeros).substr(
                                 0, padding(written * static_cast<std::uint64_t>(w))));
                         }});
    }

    // Parts side by side where the output allows it and the table is worth
    // threads; the checksum of the body is then joined from theirs.
    // The system copies into one file's pages one write at a time, so more
    // threads than a few only wait for each other.
    const bool positional = sink.writesAt();
    const std::size_t threads =
        positional && n >= 50000
            ? std::min<std::size_t>(parts.size(), std::clamp(std::thread::hardware_concurrency(), 1U, 4U))
            : 1;
    if (positional)
        sink.writeAt(0, header);
    else
        sink.write(header);
    runJobs(parts.size(), threads, [&](std::size_t k) {
        Part &part = parts[k];
        PartWriter out(sink, part.at, positional);
        part.make(out);
        out.flush();
        part.crc = out.crc();
        part.length = out.end() - part.at;
    });
    Crc32c none;
    std::uint32_t crc = none.value();
    std::uint64_t at = kHeaderSize;
    for (const Part &part : parts) {
        if (part.at != at)
            throw std::logic_error("binary data file: the parts of the body do not meet");
        crc = Crc32c::combine(crc, part.crc, part.length);
        at += part.length;
    }
    if (at != kHeaderSize + length)
        throw std::logic_error("binary data file: the parts of the body do not fill it");
    std::string tail;
    putLe(tail, crc, 4);
    if (positional)
        sink.writeAt(kHeaderSize + length, tail);
    else
        sink.write(tail);
}

void BinaryDataFile::write(const DataPacket &packet, OutputStream &out)
{
    write(RecordTable(packet.copy()), out);
}

void BinaryDataFile::writeFirstVersion(const DataPacket &packet, OutputStream &sink,
                                       const std::vector<const Positions *> &sorted)
{
    std::vector<Positions> computed;
    std::vector<const Positions *> indexes = sorted;
    if (indexes.size() != packet.fields.size()) {
        computed = ValueSorter().sortAll(packet.records);
        indexes.clear();
        for (const Positions &p : computed)
            indexes.push_back(&p);
    }

    const RecordStore &records = packet.records;
    std::string meta = metaBytes(packet.fields, packet.params, records.size());

    std::uint64_t length = meta.size();
    for (std::size_t r = 0; r < records.size(); ++r)
        length += records.encoded(r).size();
    length += 4 * records.size() * indexes.size();

    std::string header(kMagic);
    putLe(header, kFirstVersion, 4);
    putLe(header, kFlagIndexes, 4);
    putLe(header, length, 8);

    OutputBuffer out(sink);
    Crc32 crc; // the first version's checksum
    out.append(header);
    out.append(meta);
    crc.update(meta.data(), meta.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::string_view bytes = records.encoded(r);
        crc.update(bytes.data(), bytes.size());
        out.append(bytes);
    }
    std::string block;
    for (const Positions *index : indexes) {
        for (std::size_t i = 0; i < index->size(); ++i) {
            putLe(block, (*index)[i], 4);
            if (block.size() >= 65536 || i + 1 == index->size()) {
                crc.update(block.data(), block.size());
                out.append(block);
                block.clear();
            }
        }
    }
    std::string tail;
    putLe(tail, crc.value(), 4);
    out.append(tail);
    out.flush();
}

} // namespace engine

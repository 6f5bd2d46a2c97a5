#include "engine/BinaryDataFile.h"

#include "engine/BinaryBody.h"
#include "engine/Bitmap.h"
#include "engine/Crc32.h"
#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/ValueSorter.h"

#include <algorithm>
#include <bit>
#include <memory>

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

// Bytes, from file and checksum, in pieces no bigger than the output's buffer.
class BodyWriter {
public:
    explicit BodyWriter(OutputStream &sink) : out_(sink) {}
    void append(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::string_view piece = bytes.substr(0, std::size_t{1} << 20);
            crc_.update(piece.data(), piece.size());
            out_.append(piece);
            bytes.remove_prefix(piece.size());
        }
    }
    void raw(std::string_view bytes) { out_.append(bytes); }
    void flush() { out_.flush(); }
    std::uint32_t crc() const { return crc_.value(); }

private:
    OutputBuffer out_;
    Crc32c crc_;
};

void writeRank(char *column, int width, std::size_t at, std::uint32_t rank)
{
    for (int b = 0; b < width; ++b)
        column[at * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)] = static_cast<char>(rank >> (8 * b));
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
    // The whole file in memory of its own: nothing of the data set depends
    // on the file once it is read, whatever happens to it later.
    const auto size = static_cast<std::size_t>(file.size());
    std::shared_ptr<char> image(static_cast<char *>(largememory::allocate(size)),
                                [size](char *p) { largememory::release(p, size); });
    char *data = image.get();
    file.rewind();
    Crc32c crc;
    constexpr std::size_t kChunk = std::size_t{4} << 20;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min(kChunk, size - at);
        file.readExactly(data + at, n);
        // Taken while the bytes are fresh in the cache.
        const std::size_t from = std::max<std::size_t>(at, kHeaderSize);
        const std::size_t to = std::min<std::size_t>(at + n, kHeaderSize + length);
        if (to > from)
            crc.update(data + from, to - from);
        at += n;
    }
    if (static_cast<std::uint32_t>(getLe(data + kHeaderSize + length, 4)) != crc.value())
        throw DataSetError(prefix + "the checksum does not match: the file is damaged");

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
    if (recordBytes >= (std::uint64_t{1} << 32) - Arena::kSlotSize)
        body.fail("the directory's text exceeds the 4 GiB the data set can hold");

    // Where each record starts, checking that each is whole.
    Positions refs;
    refs.reserve(static_cast<std::size_t>(count) + 1024); // room for records added later
    const char *area = body.here();
    const std::string_view records(area, static_cast<std::size_t>(recordBytes));
    std::size_t at = 0;
    const int fieldCount = static_cast<int>(fields);
    for (std::uint64_t r = 0; r < count; ++r) {
        const std::size_t n = RecordStore::encodedLength(records.substr(at), fieldCount);
        if (n == 0) {
            body.skip(at);
            body.fail("a record is damaged or cut short");
        }
        refs.push_back(static_cast<std::uint32_t>(at));
        at += n;
    }
    if (at != recordBytes) {
        body.skip(at);
        body.fail("unexpected bytes after the last record");
    }
    body.skip(recordBytes);

    std::uint64_t expected = padding(body.pos());
    for (const int w : widths)
        expected += 4 * count + static_cast<std::uint64_t>(w) * count + padding(static_cast<std::uint64_t>(w) * count);
    if (body.remaining() != expected)
        body.fail("the field indexes do not fit the records");
    body.skip(padding(body.pos()));
    for (std::size_t f = 0; f < fields; ++f) {
        auto *sorted = reinterpret_cast<std::uint32_t *>(data + body.pos());
        const auto n = static_cast<std::size_t>(count);
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n; ++i)
                sorted[i] = __builtin_bswap32(sorted[i]);
        }
        std::uint32_t highest = 0;
        for (std::size_t i = 0; i < n; ++i)
            highest = std::max(highest, sorted[i]);
        if (n > 0 && highest >= count)
            body.fail("a field index is damaged");
        body.skip(4 * count);
        char *ranks = data + body.pos();
        const int w = widths[f];
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n; ++i)
                std::reverse(ranks + i * static_cast<std::size_t>(w), ranks + (i + 1) * static_cast<std::size_t>(w));
        }
        packet.stored.push_back({std::span<const std::uint32_t>(sorted, n), RankColumn{ranks, w}});
        body.skip(static_cast<std::uint64_t>(w) * count + padding(static_cast<std::uint64_t>(w) * count));
    }
    packet.records = RecordStore(fieldCount);
    packet.records.adopt(std::shared_ptr<const void>(image, image.get()), area, static_cast<std::size_t>(recordBytes),
                         std::move(refs));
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
            packet.sorted.push_back(std::move(sorted));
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

void BinaryDataFile::write(const RecordTable &table, OutputStream &sink)
{
    const RecordStore &store = table.store();
    const RecordOrder &order = table.order();
    const std::size_t n = table.size();
    const std::size_t fields = table.fields().size();

    // Every record's place in the file.
    LargeVector<std::uint32_t> position(store.size());
    std::uint64_t recordBytes = 0;
    {
        std::size_t at = 0;
        for (const auto &piece : order.pieces()) {
            for (std::uint32_t k = 0; k < piece.count; ++k)
                position[piece.first + k] = static_cast<std::uint32_t>(at++);
            const std::string_view run = store.encodedRun(piece.first, piece.count);
            if (!run.empty()) {
                recordBytes += run.size();
            } else {
                for (std::uint32_t k = 0; k < piece.count; ++k)
                    recordBytes += store.encoded(piece.first + k).size();
            }
        }
    }
    // A rank width that holds every rank the records can have.
    std::vector<int> widths;
    for (std::size_t f = 0; f < fields; ++f) {
        const FieldIndex &index = table.index(static_cast<int>(f));
        const std::uint64_t baseRanks = index.baseCount() > 0 ? index.ranks()[index.sorted().back()] + 1 : 0;
        widths.push_back(RankColumn::widthFor(baseRanks + index.added().size()));
    }

    std::string meta = metaBytes(table.fields(), table.params(), n);
    for (const int w : widths)
        meta.push_back(static_cast<char>(w));
    putNumber(meta, recordBytes);
    std::uint64_t length = meta.size() + recordBytes;
    length += padding(kHeaderSize + length);
    for (const int w : widths)
        length += 4 * std::uint64_t{n} + static_cast<std::uint64_t>(w) * n + padding(static_cast<std::uint64_t>(w) * n);

    std::string header(kMagic);
    putLe(header, kVersion, 4);
    putLe(header, 0, 4);
    putLe(header, length, 8);

    BodyWriter out(sink);
    out.raw(header);
    out.append(meta);
    for (const auto &piece : order.pieces()) {
        const std::string_view run = store.encodedRun(piece.first, piece.count);
        if (!run.empty()) {
            out.append(run);
        } else {
            for (std::uint32_t k = 0; k < piece.count; ++k)
                out.append(store.encoded(piece.first + k));
        }
    }
    const std::string zeros(4, '\0');
    out.append(std::string_view(zeros).substr(0, padding(kHeaderSize + meta.size() + recordBytes)));

    // Per field: the records in value order, the read ones as their index
    // has them with the added ones merged in; ranks counted along.
    std::string block;
    block.reserve(std::size_t{1} << 16);
    LargeVector<char> ranks;
    for (std::size_t f = 0; f < fields; ++f) {
        const int field = static_cast<int>(f);
        const FieldIndex &index = table.index(field);
        const auto sorted = index.sorted();
        const auto &added = index.added();
        const int w = widths[f];
        ranks.assign(n * static_cast<std::size_t>(w), 0);
        std::uint32_t rank = 0;
        bool first = true;
        bool previousRead = false;
        std::uint32_t previousRank = 0;
        std::string_view previousValue;
        auto emit = [&](std::uint32_t id, bool read) {
            const std::string_view v = store.value(id, field);
            if (!first) {
                if (read && previousRead)
                    rank += index.ranks()[id] != previousRank;
                else
                    rank += v != previousValue;
            }
            first = false;
            previousRead = read;
            previousRank = read ? index.ranks()[id] : 0;
            previousValue = v;
            putLe(block, position[id], 4);
            if (block.size() >= std::size_t{1} << 16) {
                out.append(block);
                block.clear();
            }
            writeRank(ranks.data(), w, position[id], rank);
        };
        std::size_t i = 0;
        for (const std::uint32_t a : added) {
            const std::string_view v = store.value(a, field);
            const auto upto = static_cast<std::size_t>(
                std::partition_point(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.end(),
                                     [&](std::uint32_t id) { return store.value(id, field) <= v; }) -
                sorted.begin());
            for (; i < upto; ++i) {
                if (table.inUse(sorted[i]))
                    emit(sorted[i], true);
            }
            emit(a, false);
        }
        for (; i < sorted.size(); ++i) {
            if (table.inUse(sorted[i]))
                emit(sorted[i], true);
        }
        out.append(block);
        block.clear();
        out.append(std::string_view(ranks.data(), ranks.size()));
        out.append(std::string_view(zeros).substr(0, padding(ranks.size())));
    }
    std::string tail;
    putLe(tail, out.crc(), 4);
    out.raw(tail);
    out.flush();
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

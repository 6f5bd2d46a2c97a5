#include "engine/BinaryDataFile.h"

#include "engine/BinaryBody.h"
#include "engine/Bitmap.h"
#include "engine/Crc32.h"
#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"
#include "engine/ValueSorter.h"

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
    if (version != kVersion)
        throw DataSetError(prefix + "version " + std::to_string(version) + " of the binary form is not supported");
    const auto flags = static_cast<std::uint32_t>(getLe(header + 12, 4));
    if ((flags & ~kFlagIndexes) != 0)
        throw DataSetError(prefix + "the file uses features of a later version of the binary form");
    const std::uint64_t length = getLe(header + 16, 8);
    if (length > file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file is cut short: its header announces " + std::to_string(length) +
                           " bytes of records, the file holds " + std::to_string(file.size() - kHeaderSize - 4));
    if (length < file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file has " + std::to_string(file.size() - kHeaderSize - 4 - length) +
                           " unexpected bytes after its records");

    BinaryBody body(file, kHeaderSize, length);
    DataPacket packet;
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
    const int fields = static_cast<int>(fieldCount);
    if (count > body.remaining() / fieldCount)
        body.fail("the record count " + std::to_string(count) + " is impossible");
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
        throw DataSetError(prefix + "the checksum does not match: the file is damaged");
    return packet;
}

void BinaryDataFile::write(const DataPacket &packet, OutputStream &sink, const std::vector<const Positions *> &sorted)
{
    std::vector<Positions> computed;
    std::vector<const Positions *> indexes = sorted;
    if (indexes.size() != packet.fields.size()) {
        computed = ValueSorter().sortAll(packet.records);
        indexes.clear();
        for (const Positions &p : computed)
            indexes.push_back(&p);
    }

    std::string meta;
    putNumber(meta, packet.fields.size());
    for (const FieldDef &f : packet.fields) {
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
    putNumber(meta, packet.params.size());
    for (const auto &[name, value] : packet.params) {
        putText(meta, name);
        putText(meta, value);
    }
    const RecordStore &records = packet.records;
    putNumber(meta, records.size());

    std::uint64_t length = meta.size();
    for (std::size_t r = 0; r < records.size(); ++r)
        length += records.encoded(r).size();
    length += 4 * records.size() * indexes.size();

    std::string header(kMagic);
    putLe(header, kVersion, 4);
    putLe(header, kFlagIndexes, 4);
    putLe(header, length, 8);

    OutputBuffer out(sink);
    Crc32 crc;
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

#include "engine/BinaryDataFile.h"

#include "engine/Crc32.h"
#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"

#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kBlock = std::size_t{1} << 20;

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

// The body of the file, read a block at a time while its checksum is taken.
class Body {
public:
    Body(InputFile &file, std::uint64_t length) : file_(file), unread_(length) {}

    [[noreturn]] void fail(const std::string &what) const
    {
        throw DataSetError("Cannot read data file " + file_.fileName() + ": " + what + " (at byte " +
                           std::to_string(kHeaderSize + consumed_ + pos_) + ")");
    }

    // Makes at least `n` bytes available at pos_; false when the body ends first.
    bool ensure(std::size_t n)
    {
        while (buf_.size() - pos_ < n) {
            if (unread_ == 0)
                return false;
            buf_.erase(0, pos_);
            consumed_ += pos_;
            pos_ = 0;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, std::max(n, kBlock)));
            const std::size_t old = buf_.size();
            buf_.resize(old + want);
            file_.readExactly(buf_.data() + old, want);
            crc_.update(buf_.data() + old, want);
            unread_ -= want;
        }
        return true;
    }

    std::uint64_t number()
    {
        std::uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (!ensure(1))
                fail("the body ends inside a number");
            const auto b = static_cast<unsigned char>(buf_[pos_++]);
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
        ensure(static_cast<std::size_t>(n));
        std::string s(buf_.data() + pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }

    unsigned char byte()
    {
        if (!ensure(1))
            fail("the body ends early");
        return static_cast<unsigned char>(buf_[pos_++]);
    }

    // One record in the store's encoding.
    std::string_view record(int fieldCount)
    {
        for (;;) {
            const std::size_t n = RecordStore::encodedLength(std::string_view(buf_).substr(pos_), fieldCount);
            if (n > 0) {
                const std::string_view r(buf_.data() + pos_, n);
                pos_ += n;
                return r;
            }
            if (unread_ == 0)
                fail("a record is damaged or cut short");
            ensure(buf_.size() - pos_ + 1);
        }
    }

    std::uint64_t remaining() const noexcept { return unread_ + (buf_.size() - pos_); }
    std::uint32_t checksum() const noexcept { return crc_.value(); }

private:
    InputFile &file_;
    std::uint64_t unread_;
    std::uint64_t consumed_ = 0;
    std::string buf_;
    std::size_t pos_ = 0;
    Crc32 crc_;
};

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
    if (getLe(header + 12, 4) != 0)
        throw DataSetError(prefix + "the file uses features of a later version of the binary form");
    const std::uint64_t length = getLe(header + 16, 8);
    if (length > file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file is cut short: its header announces " + std::to_string(length) +
                           " bytes of records, the file holds " + std::to_string(file.size() - kHeaderSize - 4));
    if (length < file.size() - kHeaderSize - 4)
        throw DataSetError(prefix + "the file has " + std::to_string(file.size() - kHeaderSize - 4 - length) +
                           " unexpected bytes after its records");

    Body body(file, length);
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
    packet.records.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t r = 0; r < count; ++r)
        packet.records.appendEncoded(body.record(fields));
    if (body.remaining() != 0)
        body.fail("unexpected bytes after the last record");

    char tail[4];
    file.readExactly(tail, 4);
    if (static_cast<std::uint32_t>(getLe(tail, 4)) != body.checksum())
        throw DataSetError(prefix + "the checksum does not match: the file is damaged");
    return packet;
}

void BinaryDataFile::write(const DataPacket &packet, OutputStream &sink)
{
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

    std::string header(kMagic);
    putLe(header, kVersion, 4);
    putLe(header, 0, 4);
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
    std::string tail;
    putLe(tail, crc.value(), 4);
    out.append(tail);
    out.flush();
}

} // namespace engine

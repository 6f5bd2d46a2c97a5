/*
 * Reads the body of a first-version binary data file front to back from an InputFile, through a
 * buffer that holds only bytes not yet read. ensure refills that buffer in blocks of at least 1
 * MiB and folds each block into the checksum, so every body byte is checksummed once, in file
 * order. Each reading method calls ensure before touching buf_. Errors report the byte position as
 * start_ + consumed_ + pos_.
 */
#include "engine/BinaryBody.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/RecordStore.h"

#include <algorithm>

namespace engine {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Little-endian: p[3] is shifted in first and ends up highest, so bytes 01 00 00 00 give 1.
std::uint32_t getLe32(const char *p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

} // namespace

void BinaryBody::fail(const std::string &what) const
{
    throw DataSetError("Cannot read data file " + file_.fileName() + ": " + what + " (at byte " +
                       std::to_string(start_ + consumed_ + pos_) + ")");
}

bool BinaryBody::ensure(std::size_t n)
{
    while (buf_.size() - pos_ < n) {
        if (unread_ == 0)
            return false;
        // Drops bytes already read; consumed_ keeps their count so fail still reports the file
        // offset.
        buf_.erase(0, pos_);
        consumed_ += pos_;
        pos_ = 0;
        // Reads at least n bytes but never past the body; with n=3 and 10 bytes unread it reads
        // all 10.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, std::max(n, kBlock)));
        const std::size_t old = buf_.size();
        buf_.resize(old + want);
        file_.readExactly(buf_.data() + old, want);
        crc_.update(buf_.data() + old, want);
        unread_ -= want;
    }
    return true;
}

std::uint64_t BinaryBody::number()
{
    std::uint64_t v = 0;
    // At most ten bytes (shifts 0 to 63); an eleventh continuation byte fails.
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

std::string BinaryBody::text()
{
    const std::uint64_t n = number();
    if (n > remaining())
        fail("a text runs past the end of the body");
    // Cannot fall short here, since n was checked against remaining().
    ensure(static_cast<std::size_t>(n));
    std::string s(buf_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
}

unsigned char BinaryBody::byte()
{
    if (!ensure(1))
        fail("the body ends early");
    return static_cast<unsigned char>(buf_[pos_++]);
}

std::string_view BinaryBody::record(int fieldCount)
{
    for (;;) {
        // encodedLength returns 0 while the buffer lacks a whole record.
        const std::size_t n = RecordStore::encodedLength(std::string_view(buf_).substr(pos_), fieldCount);
        if (n > 0) {
            const std::string_view r(buf_.data() + pos_, n);
            pos_ += n;
            return r;
        }
        if (unread_ == 0)
            fail("a record is damaged or cut short");
        // Asks for one byte more than is buffered, which pulls in up to a further block before
        // retrying.
        ensure(buf_.size() - pos_ + 1);
    }
}

void BinaryBody::positions(Positions &out, std::size_t count)
{
    out.reserve(count + 1024); // room for records added later
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        if (!ensure(4))
            fail("the body ends inside an index");
        // Only whole four-byte numbers are taken; ensure(4) guarantees at least one.
        const std::size_t take = std::min(count - done, (buf_.size() - pos_) / 4);
        for (std::size_t k = 0; k < take; ++k)
            out[done + k] = getLe32(buf_.data() + pos_ + 4 * k);
        pos_ += 4 * take;
        done += take;
    }
}

} // namespace engine

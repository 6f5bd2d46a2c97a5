#pragma once

// The body of a binary data file, read a block at a time while its checksum
// is taken. Every read checks that the bytes it wants are there.

#include "engine/Crc32.h"
#include "engine/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class InputFile;

class BinaryBody {
public:
    // The body is `length` bytes from byte `start` of the file on.
    BinaryBody(InputFile &file, std::uint64_t start, std::uint64_t length)
        : file_(file), start_(start), unread_(length)
    {
    }

    // Throws DataSetError with `what` and the byte where reading stands.
    [[noreturn]] void fail(const std::string &what) const;
    // Makes at least `n` bytes available at pos_; false when the body ends first.
    bool ensure(std::size_t n);
    // An unsigned LEB128 number.
    std::uint64_t number();
    // A number giving the length, then that many bytes.
    std::string text();
    unsigned char byte();
    // One record in the store's encoding.
    std::string_view record(int fieldCount);
    // `count` numbers of four bytes each.
    void positions(Positions &out, std::size_t count);
    // Bytes of the body not read yet.
    std::uint64_t remaining() const noexcept { return unread_ + (buf_.size() - pos_); }
    std::uint32_t checksum() const noexcept { return crc_.value(); }

private:
    InputFile &file_;
    std::uint64_t start_;
    std::uint64_t unread_; // not yet taken from the file
    std::uint64_t consumed_ = 0;
    std::string buf_;
    std::size_t pos_ = 0;
    Crc32 crc_;
};

} // namespace engine

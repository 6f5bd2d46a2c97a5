#pragma once

// The text of an XML data file, read a block at a time into one buffer that
// is reused to the end, decoded to UTF-8 on the way and checked as it
// arrives: bytes that are not UTF-8 and characters that XML does not allow
// fail at once. The reader says how much of the buffer it still needs; the
// rest is dropped, so memory stays bounded by what one item needs. To say
// where an error is, the source reads the file again up to that point.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class InputFile;

class XmlSource {
public:
    enum class Encoding { Utf8, Cp1251 };

    // Reads the file's XML declaration (or, when it names no encoding, the
    // whole file) to tell its encoding; leaves the file at its beginning.
    static Encoding detectEncoding(InputFile &file);

    XmlSource(InputFile &file, Encoding encoding, bool verify = true);

    const char *data() const noexcept { return buffer_.data(); }
    std::size_t size() const noexcept { return buffer_.size(); }
    // Drops the bytes before `keep` and appends at least as many bytes as are
    // kept (and at least a block), so that an item read again after every
    // block still costs linear time. Returns how many bytes were dropped
    // through `dropped`; false at the end of the file.
    bool more(std::size_t keep, std::size_t &dropped);
    // Bytes of the file not read yet, and how many bytes of text each may become.
    std::uint64_t bytesLeft() const noexcept;
    unsigned growth() const noexcept { return encoding_ == Encoding::Cp1251 ? 3 : 1; }
    // The offset in the decoded text of a byte of the buffer.
    std::uint64_t offsetOf(std::size_t pos) const noexcept { return dropped_ + pos; }
    // "line L, column C" of an offset in the decoded text (reads the file again).
    std::string where(std::uint64_t offset);
    // Throws "Cannot read data file NAME: line L, column C: WHAT".
    [[noreturn]] void fail(const std::string &what, std::uint64_t offset);

private:
    // Checks the bytes appended since the last check; `last` when no more come.
    void check(bool last);

    InputFile &file_;
    Encoding encoding_;
    bool check_;
    std::string buffer_;
    std::string raw_;
    std::uint64_t dropped_ = 0; // decoded bytes dropped from the front
    std::size_t checked_ = 0;   // bytes of the buffer checked
    bool atEnd_ = false;
};

} // namespace engine

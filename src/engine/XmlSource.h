#pragma once

// The text of an XML data file, read a block at a time into one buffer that
// is reused to the end, decoded to UTF-8 on the way and checked as it
// arrives: bytes that are not UTF-8 and characters that XML does not allow
// fail at once. The reader says how much of the buffer it still needs; the
// rest is dropped, so memory stays bounded by what one item needs. To say
// where an error is, the source reads the file again up to that point.
//
// A source may also be a view of text another source holds, for reading a
// part of it on another thread: a view fails quietly (Refused), and says
// when an item runs past its end (Unfinished) unless it ends the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class InputFile;
class TaskCrew;

class XmlSource {
public:
    enum class Encoding { Utf8, Cp1251 };

    // Reads the file's XML declaration (or, when it names no encoding, the
    // whole file) to tell its encoding; leaves the file at its beginning.
    static Encoding detectEncoding(InputFile &file);

    XmlSource(InputFile &file, Encoding encoding, bool verify = true);
    // A view of `size` bytes of text whose first byte is at `offset`;
    // `last` when the file ends with them.
    XmlSource(const char *data, std::size_t size, std::uint64_t offset, bool last);
    XmlSource(const XmlSource &) = delete;
    XmlSource &operator=(const XmlSource &) = delete;

    // Thrown instead of an error by a view, and by a source told to fail quietly.
    struct Refused {};
    // Thrown by a view that is not the end of the file when more is wanted.
    struct Unfinished {};

    const char *data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Drops the bytes before `keep` and appends at least as many bytes as are
    // kept (and at least a block), so that an item read again after every
    // block still costs linear time. Returns how many bytes were dropped
    // through `dropped`; false at the end of the file.
    bool more(std::size_t keep, std::size_t &dropped);
    // The same for UTF-8 text, appending up to `want` bytes (at least as
    // many as are kept) read by the crew's threads and leaving them
    // unchecked: the caller checks them (see firstFault) and says so through
    // markChecked, or has them checked through checkRest.
    bool moreUnchecked(std::size_t keep, std::size_t want, TaskCrew *crew, std::size_t &dropped);
    void markChecked(std::size_t upto) noexcept { checked_ = std::max(checked_, upto); }
    void checkRest() { check(atEnd_); }
    std::size_t checkedUpto() const noexcept { return checked_; }
    bool atEnd() const noexcept { return atEnd_; }
    Encoding encoding() const noexcept { return encoding_; }
    // From now on errors throw Refused.
    void failQuietly() noexcept { quiet_ = true; }

    // What is wrong with UTF-8 text, if anything.
    struct Fault {
        enum Kind { None, Control, NotUtf8, NotAllowed } kind = None;
        std::size_t at = 0;  // where in the text
        unsigned byte = 0;   // the control character
    };
    // Checks text[from, size) as the source checks what it reads; `last`
    // when no more text follows, else a character cut short at the end is
    // left. `checkedUpto` tells where checking stopped.
    static Fault firstFault(const char *text, std::size_t from, std::size_t size, bool last,
                            std::size_t &checkedUpto) noexcept;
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
    // Drops the first `keep` bytes of the buffer, those the reader is done
    // with, less any not yet checked; returns how many went.
    std::size_t dropPassed(std::size_t keep);
    // Checks the bytes appended since the last check; `last` when no more come.
    void check(bool last);

    void synced() noexcept
    {
        data_ = buffer_.data();
        size_ = buffer_.size();
    }

    InputFile *file_ = nullptr; // none for a view
    Encoding encoding_ = Encoding::Utf8;
    bool check_ = true;
    bool quiet_ = false;
    const char *data_ = nullptr;
    std::size_t size_ = 0;
    std::string buffer_;
    std::string raw_;
    std::uint64_t dropped_ = 0; // decoded bytes dropped from the front
    std::size_t checked_ = 0;   // bytes of the buffer checked
    bool atEnd_ = false;
};

} // namespace engine

#pragma once

// The text of an XML data file, read a block at a time into a buffer and
// decoded to UTF-8 on the way. The reader drops what it has processed from
// the front of the buffer; the source keeps count of the lines dropped so
// that errors can say where they are.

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

    XmlSource(InputFile &file, Encoding encoding);

    std::string &buffer() noexcept { return buffer_; }
    const std::string &buffer() const noexcept { return buffer_; }
    // Appends the next block; false at the end of the file.
    bool more();
    bool atEnd() const noexcept { return atEnd_; }
    // Drops the first `n` bytes of the buffer.
    void consume(std::size_t n);
    // "line L, column C" of a byte of the buffer.
    std::string where(std::size_t pos) const;

private:
    InputFile &file_;
    Encoding encoding_;
    std::string buffer_;
    std::string raw_;
    std::uint64_t linesDropped_ = 0;
    std::size_t columnDropped_ = 0; // bytes of the current line already dropped
    bool atEnd_ = false;
};

} // namespace engine

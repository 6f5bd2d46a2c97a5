#pragma once

// Where a data file's bytes go, and a buffer in front of it that the
// writers append small pieces to.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(std::string_view bytes) = 0;

    // Whether writeAt() may be used in place of write(), from several
    // threads at once, each writing parts of its own, so that a file's parts
    // are made side by side; false where only write() can be used.
    virtual bool writesAt() const noexcept { return false; }
    // Writes `bytes` at `offset` from the file's start. The caller writes
    // every byte of the file exactly once, by write() or by writeAt(), never
    // both.
    virtual void writeAt(std::uint64_t offset, std::string_view bytes)
    {
        (void)offset;
        write(bytes);
    }
};

// Counts the bytes written to it and keeps none.
class ByteCounter : public OutputStream {
public:
    void write(std::string_view bytes) override { size_ += bytes.size(); }
    std::uint64_t size() const noexcept { return size_; }

private:
    std::uint64_t size_ = 0;
};

class OutputBuffer {
public:
    explicit OutputBuffer(OutputStream &sink, std::size_t capacity = std::size_t{1} << 20)
        : sink_(sink), capacity_(capacity)
    {
        buffer_.reserve(capacity + 4096);
    }
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void append(std::string_view bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= capacity_)
            flush();
    }
    void append(char c)
    {
        buffer_.push_back(c);
        if (buffer_.size() >= capacity_)
            flush();
    }
    void flush()
    {
        if (!buffer_.empty())
            sink_.write(buffer_);
        buffer_.clear();
    }

private:
    OutputStream &sink_;
    std::size_t capacity_;
    std::string buffer_;
};

} // namespace engine

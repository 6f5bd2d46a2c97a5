#pragma once

// A data file open for reading, read front to back in blocks.

#include "engine/FileOps.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class InputFile {
public:
    // Takes ownership of `fd`.
    InputFile(int fd, std::string fileName, std::uint64_t size, FileOps &ops);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const std::string &fileName() const noexcept { return fileName_; }
    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t offset() const noexcept { return offset_; }
    int fd() const noexcept { return fd_; }

    // Reads up to `size` bytes; returns how many (0 at the end). Throws
    // DataSetError when reading fails.
    std::size_t read(char *data, std::size_t size);
    // Appends up to `size` bytes to `out`; returns how many.
    std::size_t appendTo(std::string &out, std::size_t size);
    // Reads exactly `size` bytes or throws a "truncated" DataSetError.
    void readExactly(char *data, std::size_t size);
    // Reads up to `size` bytes at `offset`, leaving the reading position:
    // how many (0 at the end), or -1 with errno set.
    ssize_t readAt(char *data, std::size_t size, std::uint64_t offset);
    // Starts reading from the beginning again.
    void rewind();
    // Goes on reading at `offset`.
    void seek(std::uint64_t offset);

private:
    int fd_;
    std::string fileName_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    FileOps &ops_;
};

} // namespace engine

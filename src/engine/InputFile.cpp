/*
 * Reads one data file through FileOps, keeping its own reading position in offset_ instead of
 * asking the system. Read failures become DataSetError naming the file, and the descriptor is
 * closed when the object goes. appendTo and readExactly build on read(); readAt reads elsewhere
 * without moving the position.
 */
#include "engine/InputFile.h"

#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

InputFile::InputFile(int fd, std::string fileName, std::uint64_t size, FileOps &ops)
    : fd_(fd), fileName_(std::move(fileName)), size_(size), ops_(ops)
{
}

InputFile::~InputFile()
{
    ops_.close(fd_);
}

std::size_t InputFile::read(char *data, std::size_t size)
{
    std::size_t done = 0;
    // read() may return fewer bytes than asked, so it is called again until `size` is reached or
    // it returns 0 at the end.
    while (done < size) {
        const ssize_t n = ops_.read(fd_, data + done, size - done);
        if (n < 0)
            throw DataSetError("Cannot read file " + fileName_ + ": " + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    offset_ += done;
    return done;
}

std::size_t InputFile::appendTo(std::string &out, std::size_t size)
{
    // No more than is left; past the known end, one byte to see the end.
    if (offset_ < size_)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset_));
    else
        size = std::min<std::size_t>(size, 1);
    const std::size_t old = out.size();
    out.resize(old + size);
    const std::size_t n = read(out.data() + old, size);
    // Shrinks `out` back to the bytes that actually arrived.
    out.resize(old + n);
    return n;
}

void InputFile::readExactly(char *data, std::size_t size)
{
    // The start position is kept for the error message, since read() has already advanced offset_.
    const std::uint64_t at = offset_;
    if (read(data, size) != size)
        throw DataSetError("Cannot read data file " + fileName_ + ": the file ends early (at byte " +
                           std::to_string(offset_) + ", " + std::to_string(size) + " bytes wanted from byte " +
                           std::to_string(at) + ")");
}

ssize_t InputFile::readAt(char *data, std::size_t size, std::uint64_t offset)
{
    // pread moves neither the descriptor's position nor offset_.
    return ops_.pread(fd_, data, size, static_cast<off_t>(offset));
}

void InputFile::rewind()
{
    seek(0);
}

void InputFile::seek(std::uint64_t offset)
{
    // lseek returns the new position, or -1; anything but the asked offset is an error, and
    // offset_ is updated only on success.
    if (ops_.lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        throw DataSetError("Cannot read file " + fileName_ + ": " + std::strerror(errno));
    offset_ = offset;
}

} // namespace engine

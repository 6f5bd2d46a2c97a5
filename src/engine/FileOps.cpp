#include "engine/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

int FileOps::open(const char *path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t FileOps::read(int fd, void *data, std::size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t FileOps::write(int fd, const void *data, std::size_t size)
{
    ssize_t n;
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

int FileOps::fsync(int fd)
{
    return ::fsync(fd);
}

int FileOps::close(int fd)
{
    return ::close(fd);
}

int FileOps::rename(const char *from, const char *to)
{
    return std::rename(from, to);
}

int FileOps::unlink(const char *path)
{
    return ::unlink(path);
}

int FileOps::fallocate(int fd, off_t offset, off_t length)
{
    int error;
    do
        error = ::posix_fallocate(fd, offset, length);
    while (error == EINTR);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int FileOps::ftruncate(int fd, off_t length)
{
    int result;
    do
        result = ::ftruncate(fd, length);
    while (result < 0 && errno == EINTR);
    return result;
}

FileOps &FileOps::system()
{
    static FileOps ops;
    return ops;
}

} // namespace engine

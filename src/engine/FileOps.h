#pragma once

// The system calls the data file's reading and saving go through. Tests
// replace single calls to make them fail where the system would not.

#include <sys/types.h>

#include <cstddef>

namespace engine {

class FileOps {
public:
    virtual ~FileOps() = default;

    virtual int open(const char *path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void *data, std::size_t size);
    virtual ssize_t write(int fd, const void *data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char *from, const char *to);
    virtual int unlink(const char *path);
    // Makes room for the file's first `length` bytes from `offset` (growing
    // it when needed): 0, or -1 with errno set.
    virtual int fallocate(int fd, off_t offset, off_t length);
    virtual int ftruncate(int fd, off_t length);

    // The plain system calls.
    static FileOps &system();
};

} // namespace engine

#pragma once

// The system calls the engine goes through (the data file's reading and
// saving, and the memory of large blocks). Tests replace single calls to make
// them fail where the system would not. MappedFile alone calls the system
// directly: its signal handler must not reach a replaceable call.

// The seam itself: its signatures carry the system's own types (mode_t,
// ssize_t, off_t), so this header is the one engine header that includes a
// system header. Engine units include this one instead.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    virtual ssize_t pread(int fd, void *data, std::size_t size, off_t offset);
    virtual ssize_t pwrite(int fd, const void *data, std::size_t size, off_t offset);
    // Starts writing the range's changed pages to the disk and returns
    // without waiting for them (sync_file_range), so that a later fsync()
    // finds less to do. Only a hint: 0, or -1 with errno set, and nothing is
    // durable until fsync() says so.
    virtual int startWriteback(int fd, off_t offset, off_t length);
    virtual off_t lseek(int fd, off_t offset, int whence);

    // What stat() tells of a file.
    struct Status {
        enum class Kind { Regular, Folder, Link, Other };
        Kind kind = Kind::Other;
        mode_t mode = 0; // the permission bits
        uid_t uid = 0;
        gid_t gid = 0;
        std::uint64_t size = 0;
    };
    // 0, or -1 with errno set (as the system calls of the same names).
    virtual int stat(const char *path, Status &status);
    virtual int lstat(const char *path, Status &status);
    virtual int fstat(int fd, Status &status);
    // 0 when the process may write `path`, or -1 with errno set.
    virtual int writable(const char *path);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t uid, gid_t gid);
    // The names in a folder (with "." and ".."): 0, or -1 with errno set.
    virtual int listFolder(const char *path, std::vector<std::string> &names);
    // Makes the folder's entries durable: 0, or -1 with errno set.
    virtual int syncFolder(const char *path);
    virtual int kill(pid_t pid, int signal);
    virtual pid_t getpid();
    virtual uid_t geteuid();
    // The process's file creation mask, left as it is.
    virtual mode_t umask();

    // Anonymous memory for large blocks: mapped readable and writable, or
    // nullptr; given back; marked as wanting huge pages (a hint).
    virtual void *mapMemory(std::size_t size);
    virtual int unmapMemory(void *data, std::size_t size);
    virtual int adviseHugePages(void *data, std::size_t size);

    // Flags for open(): reading a data file; creating a new temporary file;
    // rewriting an existing file.
    static const int kOpenRead;
    static const int kOpenCreate;
    static const int kOpenRewrite;

    // The plain system calls.
    static FileOps &system();
};

} // namespace engine

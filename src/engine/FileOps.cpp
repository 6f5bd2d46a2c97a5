/*
 * The default FileOps: each virtual call passes straight to the POSIX call of the same purpose.
 * Calls that a signal can interrupt before they do anything (open, read, write, posix_fallocate,
 * ftruncate, pread, pwrite) are repeated on EINTR, so callers see only real failures. Every other
 * call returns the system's result as it is. The stat family shares one helper that turns struct
 * stat into Status. system() hands out the single instance used when nothing is replaced.
 */
#include "engine/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

int FileOps::open(const char *path, int flags, mode_t mode)
{
    int fd;
    // A signal arriving before any byte moves makes the call fail with EINTR; repeating it keeps
    // that from callers. A short count is returned as it is, not resumed here.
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
    // posix_fallocate returns the error number rather than setting errno, so the loop tests the
    // result itself.
    do
        error = ::posix_fallocate(fd, offset, length);
    while (error == EINTR);
    if (error != 0) {
        // Copied into errno to keep the "-1 with errno set" convention of the other calls.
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

ssize_t FileOps::pread(int fd, void *data, std::size_t size, off_t offset)
{
    ssize_t n;
    do
        n = ::pread(fd, data, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t FileOps::pwrite(int fd, const void *data, std::size_t size, off_t offset)
{
    ssize_t n;
    do
        n = ::pwrite(fd, data, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

int FileOps::startWriteback(int fd, off_t offset, off_t length)
{
    // SYNC_FILE_RANGE_WRITE alone starts writeback of dirty pages and does not wait for it.
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

off_t FileOps::lseek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

namespace {

// S_ISLNK can only match a result from lstat, since stat follows links.
void fill(const struct stat &st, FileOps::Status &status)
{
    using Kind = FileOps::Status::Kind;
    status.kind = S_ISREG(st.st_mode)   ? Kind::Regular
                  : S_ISDIR(st.st_mode) ? Kind::Folder
                  : S_ISLNK(st.st_mode) ? Kind::Link
                                        : Kind::Other;
    // Keeps the low twelve bits (permissions plus setuid, setgid and sticky) and drops the file
    // type bits.
    status.mode = st.st_mode & 07777;
    status.uid = st.st_uid;
    status.gid = st.st_gid;
    status.size = static_cast<std::uint64_t>(st.st_size);
}

} // namespace

int FileOps::stat(const char *path, Status &status)
{
    struct stat st {};
    // On failure `status` is left as it was.
    if (::stat(path, &st) != 0)
        return -1;
    fill(st, status);
    return 0;
}

int FileOps::lstat(const char *path, Status &status)
{
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return -1;
    fill(st, status);
    return 0;
}

int FileOps::fstat(int fd, Status &status)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    fill(st, status);
    return 0;
}

int FileOps::writable(const char *path)
{
    return ::access(path, W_OK);
}

int FileOps::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int FileOps::fchown(int fd, uid_t uid, gid_t gid)
{
    return ::fchown(fd, uid, gid);
}

int FileOps::listFolder(const char *path, std::vector<std::string> &names)
{
    // Names are appended to what `names` already holds, in readdir's order, which has no sorting.
    DIR *d = ::opendir(path);
    if (!d)
        return -1;
    while (const dirent *e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    return 0;
}

int FileOps::syncFolder(const char *path)
{
    // O_DIRECTORY makes the open fail on anything but a folder. fsync on the folder's descriptor
    // is what makes entries such as a rename durable; only its result is returned.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}

int FileOps::kill(pid_t pid, int signal)
{
    return ::kill(pid, signal);
}

pid_t FileOps::getpid()
{
    return ::getpid();
}

uid_t FileOps::geteuid()
{
    return ::geteuid();
}

mode_t FileOps::umask()
{
    // Read where the system tells it, without changing it (setting it to read
    // it would race with other threads creating files).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "Umask:\t0022"; stoul skips the blank and, in base 8, yields 022.
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    // Without that line, the mask can only be read by setting it, so it is set and put straight
    // back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void *FileOps::mapMemory(std::size_t size)
{
    // An anonymous private mapping with fd -1 gives zero-filled memory; MAP_FAILED becomes nullptr
    // as the header promises.
    void *data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : data;
}

int FileOps::unmapMemory(void *data, std::size_t size)
{
    return ::munmap(data, size);
}

int FileOps::adviseHugePages(void *data, std::size_t size)
{
    return ::madvise(data, size, MADV_HUGEPAGE);
}

const int FileOps::kOpenRead = O_RDONLY | O_CLOEXEC | O_NOCTTY;
// O_EXCL makes creation fail if the path exists, so a temporary never takes over an existing file.
const int FileOps::kOpenCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
const int FileOps::kOpenRewrite = O_WRONLY | O_CLOEXEC | O_NOCTTY;

FileOps &FileOps::system()
{
    // A function-local static: built on first use, with initialisation that is thread-safe since
    // C++11.
    static FileOps ops;
    return ops;
}

} // namespace engine

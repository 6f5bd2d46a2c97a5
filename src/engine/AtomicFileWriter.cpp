#include "engine/AtomicFileWriter.h"

#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <dirent.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

namespace fs = std::filesystem;

// The process's umask, read without changing it where the system tells it
// (setting it to read it would race with other threads creating files).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

constexpr std::string_view kTempEnd = ".tmp";

// The writer's process id in a temporary file's name ".BASE.PID-N-N.tmp",
// or 0 when the name is not one of this base's temporary files.
pid_t writerOf(std::string_view name, std::string_view base)
{
    if (name.size() < base.size() + 2 + kTempEnd.size() || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.' || !name.ends_with(kTempEnd))
        return 0;
    std::string_view rest = name.substr(base.size() + 2);
    rest.remove_suffix(kTempEnd.size());
    // PID-N-N, three runs of digits.
    long long pid = 0;
    int part = 0;
    std::size_t digits = 0;
    for (const char c : rest) {
        if (c >= '0' && c <= '9') {
            if (part == 0 && pid < 100000000000LL)
                pid = pid * 10 + (c - '0');
            ++digits;
        } else if (c == '-' && digits > 0 && part < 2) {
            ++part;
            digits = 0;
        } else {
            return 0;
        }
    }
    if (part != 2 || digits == 0 || pid <= 0 || pid > 0x7FFFFFFF)
        return 0;
    return static_cast<pid_t>(pid);
}

std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" + std::to_string(counter++);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string fileName, FileOps &ops)
    : fileName_(std::move(fileName)), target_(fileName_), ops_(ops)
{
    const std::string cannotCreate = "Cannot create file " + fileName_;
    if (fileName_.empty())
        throw DataSetError(cannotCreate);

    // Replace the file a symbolic link points to, not the link.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved.string();
    }
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(target_.c_str(), W_OK) != 0)
            throw DataSetError(cannotCreate);
        mode_ = st.st_mode & 07777;
        keepOwner_ = ::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0);
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else {
        mode_ = 0666 & ~currentUmask();
    }

    const bool exists = ::stat(target_.c_str(), &st) == 0;
    oldSize_ = exists ? static_cast<std::uint64_t>(st.st_size) : 0;

    fs::path dir = fs::path(target_).parent_path();
    const std::string base = fs::path(target_).filename().string();
    removeLeftovers(dir.string(), base);
    int error = 0;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = (dir / ("." + base + "." + uniqueSuffix() + std::string(kTempEnd))).string();
        fd_ = ops_.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = fd_ < 0 ? errno : 0;
        if (fd_ < 0 && error != EEXIST)
            break;
    }
    if (fd_ >= 0)
        return;
    temp_.clear();
    // The folder is closed to us but the file is not: rewrite it in place.
    if (exists && (error == EACCES || error == EPERM)) {
        fd_ = ops_.open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
        if (fd_ >= 0) {
            struct stat opened {};
            if (::fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode)) {
                inPlace_ = true;
                oldSize_ = static_cast<std::uint64_t>(opened.st_size);
                return;
            }
            ops_.close(fd_);
            fd_ = -1;
        }
    }
    throw DataSetError(cannotCreate);
}

void AtomicFileWriter::removeLeftovers(const std::string &dir, const std::string &base) noexcept
{
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    const pid_t self = ::getpid();
    while (const dirent *e = ::readdir(d)) {
        const pid_t pid = writerOf(e->d_name, base);
        if (pid == 0 || pid == self)
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // its writer still runs (or may: not ours to judge)
        const std::string path = (fs::path(dir) / e->d_name).string();
        ops_.unlink(path.c_str());
    }
    ::closedir(d);
}

void AtomicFileWriter::reserve(std::uint64_t size)
{
    if (!inPlace_ || size == 0)
        return;
    if (ops_.fallocate(fd_, 0, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        // Whatever was added goes again; the old bytes were not touched.
        if (size > oldSize_)
            ops_.ftruncate(fd_, static_cast<off_t>(oldSize_));
        fail("Cannot write file " + fileName_ + ": " + std::strerror(error));
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ops_.write(fd_, bytes.data(), bytes.size());
        if (n <= 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::uint64_t>(n);
    }
}

void AtomicFileWriter::commit()
{
    if (inPlace_) {
        if (ops_.ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ops_.fsync(fd_) != 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
        const int fd = fd_;
        fd_ = -1;
        if (ops_.close(fd) != 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
        return;
    }
    if (::fchmod(fd_, mode_) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    if (keepOwner_ && ::fchown(fd_, uid_, gid_) != 0) {
        // Not fatal: the content matters more than its owner.
    }
    if (ops_.fsync(fd_) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    if (ops_.rename(temp_.c_str(), target_.c_str()) != 0)
        fail("Cannot create file " + fileName_);
    temp_.clear();

    // Make the rename itself durable; nothing is lost when this fails.
    std::string dir = fs::path(target_).parent_path().string();
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void AtomicFileWriter::fail(const std::string &message)
{
    discard();
    throw DataSetError(message);
}

void AtomicFileWriter::discard() noexcept
{
    if (fd_ >= 0) {
        ops_.close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ops_.unlink(temp_.c_str());
        temp_.clear();
    }
}

} // namespace engine

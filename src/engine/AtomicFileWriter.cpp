#include "engine/AtomicFileWriter.h"

#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

namespace fs = std::filesystem;

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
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

    fs::path dir = fs::path(target_).parent_path();
    const std::string base = fs::path(target_).filename().string();
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = (dir / ("." + base + "." + uniqueSuffix() + ".tmp")).string();
        fd_ = ops_.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temp_.clear();
        throw DataSetError(cannotCreate);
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
    }
}

void AtomicFileWriter::commit()
{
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

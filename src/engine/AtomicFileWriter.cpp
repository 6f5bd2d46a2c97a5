/*
 * Saves a file through a temporary sibling named after the writing process, or rewrites the
 * existing file in place when the folder refuses new files. The constructor resolves a symbolic
 * link, records the target's mode and owner, removes stale temporaries and opens the output.
 * write() or writeAt() add the bytes, and commit() flushes them and puts them in place. Error
 * paths that go through fail() call discard(), which closes the descriptor and unlinks the
 * temporary file before the throw. The destructor also calls discard(), so a save that is never
 * committed leaves no temporary file behind.
 */
#include "engine/AtomicFileWriter.h"

#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempEnd = ".tmp";

// write(): how many bytes are gathered before they are sent to the disk.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// The writer's process id in a temporary file's name ".BASE.PID-N-N.tmp",
// or 0 when the name is not one of this base's temporary files.
pid_t writerOf(std::string_view name, std::string_view base)
{
    if (name.size() < base.size() + 2 + kTempEnd.size() || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.' || !name.ends_with(kTempEnd))
        return 0;
    // Example: base "notes.db" and name ".notes.db.1234-88-0.tmp" leave rest "1234-88-0", which
    // yields 1234.
    std::string_view rest = name.substr(base.size() + 2);
    rest.remove_suffix(kTempEnd.size());
    // PID-N-N, three runs of digits.
    long long pid = 0;
    int part = 0;
    std::size_t digits = 0;
    for (const char c : rest) {
        if (c >= '0' && c <= '9') {
            // Digits past the cap are counted but not added, so a long run cannot overflow; it is
            // then rejected by the range check below.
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
    // Exactly three non-empty runs are needed: "12-3" and "12--3-4" both give 0.
    if (part != 2 || digits == 0 || pid <= 0 || pid > 0x7FFFFFFF)
        return 0;
    return static_cast<pid_t>(pid);
}

std::string uniqueSuffix(FileOps &ops)
{
    static std::atomic<unsigned> counter{0};
    // The per-process random seed tells apart runs given the same process id; the atomic counter
    // tells apart writers within one process.
    static const unsigned seed = std::random_device{}();
    return std::to_string(ops.getpid()) + "-" + std::to_string(seed) + "-" + std::to_string(counter++);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string fileName, FileOps &ops)
    : fileName_(std::move(fileName)), target_(fileName_), ops_(ops)
{
    const std::string cannotCreate = "Cannot create file " + fileName_;
    if (fileName_.empty())
        throw DataSetError(cannotCreate);

    // Replace the file a symbolic link points to, not the link.
    FileOps::Status st;
    if (ops_.lstat(target_.c_str(), st) == 0 && st.kind == FileOps::Status::Kind::Link) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        // When the link cannot be resolved, the link's own path stays the target.
        if (!ec)
            target_ = resolved.string();
    }
    if (ops_.stat(target_.c_str(), st) == 0) {
        if (st.kind != FileOps::Status::Kind::Regular || ops_.writable(target_.c_str()) != 0)
            throw DataSetError(cannotCreate);
        mode_ = st.mode;
        // The owner is restored only when running as root and the file is not owned by root.
        keepOwner_ = ops_.geteuid() == 0 && (st.uid != 0 || st.gid != 0);
        uid_ = st.uid;
        gid_ = st.gid;
    } else {
        // A new file gets 0666 less the bits of ops_.umask().
        mode_ = 0666 & ~ops_.umask();
    }

    const bool exists = ops_.stat(target_.c_str(), st) == 0;
    oldSize_ = exists ? st.size : 0;

    fs::path dir = fs::path(target_).parent_path();
    const std::string base = fs::path(target_).filename().string();
    removeLeftovers(dir.string(), base);
    int error = 0;
    // Up to 16 names are tried, and only a name collision (EEXIST) leads to another try. The
    // temporary file is created 0600 and gets its final mode only in commit().
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temp_ = (dir / ("." + base + "." + uniqueSuffix(ops_) + std::string(kTempEnd))).string();
        fd_ = ops_.open(temp_.c_str(), FileOps::kOpenCreate, 0600);
        error = fd_ < 0 ? errno : 0;
        if (fd_ < 0 && error != EEXIST)
            break;
    }
    if (fd_ >= 0)
        return;
    temp_.clear();
    // The folder is closed to us but the file is not: rewrite it in place.
    if (exists && (error == EACCES || error == EPERM)) {
        fd_ = ops_.open(target_.c_str(), FileOps::kOpenRewrite, 0);
        if (fd_ >= 0) {
            FileOps::Status opened;
            // The opened file must itself be a regular file; otherwise it is closed and the
            // constructor throws.
            if (ops_.fstat(fd_, opened) == 0 && opened.kind == FileOps::Status::Kind::Regular) {
                inPlace_ = true;
                oldSize_ = opened.size;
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
    std::vector<std::string> names;
    try {
        if (ops_.listFolder(dir.empty() ? "." : dir.c_str(), names) != 0)
            return; // nothing cleaned up: the save goes on all the same
        const pid_t self = ops_.getpid();
        for (const std::string &name : names) {
            const pid_t pid = writerOf(name, base);
            if (pid == 0 || pid == self)
                continue;
            // Signal 0 only probes. ESRCH means no such process; any other error, such as EPERM
            // for another user's process, keeps the file.
            if (ops_.kill(pid, 0) == 0 || errno != ESRCH)
                continue; // its writer still runs (or may: not ours to judge)
            const std::string path = (fs::path(dir) / name).string();
            ops_.unlink(path.c_str());
        }
    } catch (const std::bad_alloc &) {
        // Clean-up is a courtesy; running short of memory here fails nothing.
    }
}

void AtomicFileWriter::reserve(std::uint64_t size)
{
    if (!inPlace_ || size == 0)
        return;
    // Example: an old file of 10 MiB and a new size of 12 MiB. If the allocation fails, the file
    // is cut back to 10 MiB and fail() closes it; there is no temporary file to remove.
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
    std::uint64_t written = written_.load(std::memory_order_relaxed);
    while (!bytes.empty()) {
        const ssize_t n = ops_.write(fd_, bytes.data(), bytes.size());
        // A write of zero bytes counts as ENOSPC, so the loop cannot spin.
        if (n <= 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::uint64_t>(n);
    }
    written_.store(written, std::memory_order_relaxed);
    // Example: once 8 MiB have been written past writebackFrom_, that range goes to startWriteback
    // and writebackFrom_ moves to the current end.
    if (written - writebackFrom_ >= kWritebackStep) {
        // A hint only: a failure shows, if it matters, in the flush.
        ops_.startWriteback(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written - writebackFrom_));
        writebackFrom_ = written;
    }
}

void AtomicFileWriter::writeAt(std::uint64_t offset, std::string_view bytes)
{
    const std::uint64_t start = offset;
    while (!bytes.empty()) {
        const ssize_t n = ops_.pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n <= 0)
            throw DataSetError("Cannot write file " + fileName_ + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    std::uint64_t end = written_.load(std::memory_order_relaxed);
    // Raises written_ to this write's end unless another thread has gone further; a failed
    // exchange reloads `end`. Ends of 6 MiB and 4 MiB leave 6 MiB in either order.
    while (end < offset && !written_.compare_exchange_weak(end, offset, std::memory_order_relaxed)) {
    }
    if (offset > start)
        ops_.startWriteback(fd_, static_cast<off_t>(start), static_cast<off_t>(offset - start));
}

void AtomicFileWriter::commit()
{
    if (inPlace_) {
        // written_ is the new size: an old file of 10 MiB rewritten with 7 MiB loses its last 3
        // MiB.
        if (ops_.ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ops_.fsync(fd_) != 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
        const int fd = fd_;
        // fd_ is cleared before close, so fail(), through discard(), does not close it again.
        fd_ = -1;
        if (ops_.close(fd) != 0)
            fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
        return;
    }
    if (ops_.fchmod(fd_, mode_) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    if (keepOwner_ && ops_.fchown(fd_, uid_, gid_) != 0) {
        // Not fatal: the content matters more than its owner.
    }
    if (ops_.fsync(fd_) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) != 0)
        fail("Cannot write file " + fileName_ + ": " + std::strerror(errno));
    // If the rename fails, fail() unlinks the temporary file and the old file stays.
    if (ops_.rename(temp_.c_str(), target_.c_str()) != 0)
        fail("Cannot create file " + fileName_);
    // Cleared so that discard() does not unlink the file now under the target name.
    temp_.clear();

    // Make the rename itself durable; nothing is lost when this fails.
    std::string dir = fs::path(target_).parent_path().string();
    ops_.syncFolder(dir.empty() ? "." : dir.c_str());
}

void AtomicFileWriter::fail(const std::string &message)
{
    discard();
    throw DataSetError(message);
}

void AtomicFileWriter::discard() noexcept
{
    // A second call does nothing, since each part is reset once undone; after commit() nothing is
    // left to undo.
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

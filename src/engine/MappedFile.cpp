#include "engine/MappedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine {

namespace {

// The mappings of the process, where the signal handler finds them. A slot
// goes Free -> Opening -> Mapped -> Busy -> Detached -> Free; whoever moves
// it from Mapped to Busy (the handler or detach()) copies and releases.
enum State : int { Free, Opening, Mapped, Busy, Detached };

struct Slot {
    std::atomic<int> state{Free};
    std::atomic<bool> pending{false}; // a lease break came while the slot was not Mapped
    int fd = -1;
    char *data = nullptr;
    std::size_t size = 0;
};

constexpr int kSlots = 64;

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22; // Linux 5.14 and later; older ones refuse it
#endif
Slot slots[kSlots];
struct sigaction previousAction;

// Only system calls and memcpy: safe in a signal handler.
void copyAndRelease(Slot &s) noexcept
{
    void *copy = ::mmap(nullptr, s.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy != MAP_FAILED) {
        std::memcpy(copy, s.data, s.size);
        ::mprotect(copy, s.size, PROT_READ);
        // Moves the copy over the mapping in one step: readers see the same
        // bytes before and after.
        if (::mremap(copy, s.size, s.size, MREMAP_MAYMOVE | MREMAP_FIXED, s.data) == MAP_FAILED)
            ::munmap(copy, s.size);
    }
    ::fcntl(s.fd, F_SETLEASE, F_UNLCK);
    s.state.store(Detached);
}

void onLeaseBreak(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    bool ours = false;
    for (Slot &s : slots) {
        if (s.fd != info->si_fd || s.state.load() == Free)
            continue;
        ours = true;
        int expected = Mapped;
        if (s.state.compare_exchange_strong(expected, Busy))
            copyAndRelease(s);
        else
            s.pending.store(true); // whoever holds the slot releases it
    }
    errno = savedErrno;
    if (!ours) {
        if (previousAction.sa_flags & SA_SIGINFO) {
            if (previousAction.sa_sigaction)
                previousAction.sa_sigaction(signal, info, context);
        } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
            previousAction.sa_handler(signal);
        }
    }
}

bool installHandler()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGIO, &action, &previousAction) == 0;
    }();
    return installed;
}

// Takes the slot from Mapped to Busy, waiting while the handler copies on
// another thread; false when it is already Detached.
bool acquire(Slot &s) noexcept
{
    for (;;) {
        int expected = Mapped;
        if (s.state.compare_exchange_strong(expected, Busy))
            return true;
        if (expected == Detached)
            return false;
        ::sched_yield(); // Busy: the handler is copying
    }
}

} // namespace

std::shared_ptr<MappedFile> MappedFile::map(int fd, std::size_t size)
{
    if (size == 0 || !installHandler())
        return nullptr;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Opening))
            slot = i;
    }
    if (slot < 0)
        return nullptr;
    Slot &s = slots[slot];
    s.pending.store(false);
    s.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st {};
    if (s.fd < 0 || ::fcntl(s.fd, F_SETSIG, SIGIO) != 0 || ::fcntl(s.fd, F_SETLEASE, F_RDLCK) != 0 ||
        ::fstat(s.fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != size) {
        // No lease, or the file changed before it was taken.
        if (s.fd >= 0)
            ::close(s.fd);
        s.fd = -1;
        s.state.store(Free);
        return nullptr;
    }
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, s.fd, 0);
    if (data == MAP_FAILED) {
        ::close(s.fd);
        s.fd = -1;
        s.state.store(Free);
        return nullptr;
    }
    s.data = static_cast<char *>(data);
    s.size = size;
    s.state.store(Mapped);
    std::shared_ptr<MappedFile> file(new MappedFile(slot, s.data, size));
    if (s.pending.exchange(false))
        file->detach();
    return file;
}

MappedFile::~MappedFile()
{
    Slot &s = slots[slot_];
    acquire(s);
    ::munmap(s.data, s.size);
    ::close(s.fd); // gives up a lease still held
    s.fd = -1;
    s.data = nullptr;
    s.size = 0;
    s.pending.store(false);
    s.state.store(Free);
}

void MappedFile::detach() noexcept
{
    Slot &s = slots[slot_];
    if (acquire(s))
        copyAndRelease(s);
}

bool MappedFile::mapped() const noexcept
{
    return slots[slot_].state.load() != Detached;
}

void MappedFile::dropPages() noexcept
{
    dropPages(data_, size_);
}

namespace {

// The pages inside both [from, from + bytes) and the mapping: those wholly
// inside, or (partial) those the range touches at all.
std::pair<std::uintptr_t, std::uintptr_t> pagesWithin(const void *from, std::size_t bytes, const char *data,
                                                     std::size_t size, bool partial) noexcept
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto mapping = reinterpret_cast<std::uintptr_t>(data);
    const auto start = std::max(reinterpret_cast<std::uintptr_t>(from), mapping);
    const auto end = std::min(reinterpret_cast<std::uintptr_t>(from) + bytes, mapping + size);
    if (partial)
        return {start / page * page, (end + page - 1) / page * page};
    return {(start + page - 1) / page * page, end / page * page};
}

} // namespace

void MappedFile::dropPages(const void *from, std::size_t bytes) noexcept
{
    // Only whole pages inside the range: still the file's pages, so dropping
    // them loses nothing: they come back from the file cache when read.
    advise(from, bytes, MADV_DONTNEED, false);
}

void MappedFile::loadPages(const void *from, std::size_t bytes) noexcept
{
    // Pages the range touches at all. A system without the advice reads
    // them page by page later, as before.
    advise(from, bytes, kPopulateRead, true);
}

void MappedFile::advise(const void *from, std::size_t bytes, int advice, bool partialPages) noexcept
{
    Slot &s = slots[slot_];
    if (!acquire(s))
        return;
    const auto [first, last] = pagesWithin(from, bytes, s.data, s.size, partialPages);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, advice);
    s.state.store(Mapped);
    if (s.pending.exchange(false))
        detach();
}

} // namespace engine

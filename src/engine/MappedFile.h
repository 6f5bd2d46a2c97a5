#pragma once

// A data file's bytes mapped into memory read-only, so that opening costs
// no copy and no fresh memory: the pages are the system's file cache.
//
// A mapping shows whatever happens to the file; a file cut short would make
// reading the missing part fatal (SIGBUS). So a file is mapped only under a
// read lease: before any program (this one included) may open the file for
// writing or cut it short, the system tells this process, which then copies
// the mapped bytes into memory of its own in the same place (the addresses
// stay valid, the bytes stay the same) and gives the lease up; only then may
// the other program go on. Where no lease can be had (a file of another
// user, a file system without leases, a file open for writing elsewhere),
// map() declines and the caller reads the file into memory instead.

#include <cstddef>
#include <memory>

namespace engine {

class MappedFile {
public:
    // Maps the `size` bytes of the open file `fd` (which stays the caller's)
    // under a read lease; null when that cannot be done.
    static std::shared_ptr<MappedFile> map(int fd, std::size_t size);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const char *data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // Copies the bytes into memory of the process's own now and lets the
    // file go: afterwards the file may be rewritten in place. Done at once
    // when the lease is broken; call it before this process writes the file
    // in place itself.
    void detach() noexcept;
    // Whether the bytes are still the file's pages (not yet detached).
    bool mapped() const noexcept;

    // Tells the system the mapped pages are not needed soon (they stay
    // readable); only while still mapped.
    void dropPages() noexcept;
    // The same for the whole pages of the `bytes` bytes at `from` (a part of
    // the mapping; what lies outside it is left alone).
    void dropPages(const void *from, std::size_t bytes) noexcept;
    // Brings the pages of the `bytes` bytes at `from` into this process at
    // once, where reading them would bring them one fault at a time, each
    // costing far more than its share of one call; only while still mapped.
    void loadPages(const void *from, std::size_t bytes) noexcept;

private:
    MappedFile(int slot, char *data, std::size_t size) : slot_(slot), data_(data), size_(size) {}
    // madvise() over the range's pages while the slot is held.
    void advise(const void *from, std::size_t bytes, int advice, bool partialPages) noexcept;

    int slot_;
    char *data_;
    std::size_t size_;
};

} // namespace engine

#pragma once

// Writes a file so that the old one stays whole until the new one is
// complete: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the old file, keeping its
// permissions. Any failure removes the temporary file and leaves the old
// file as it was.
//
// When no file can be created in the folder but the old file itself may be
// written, the file is rewritten in place instead (inPlace()): the caller
// says the new size first (reserve), so that a full disk fails before a
// byte is overwritten; then the bytes are written over the old ones, the
// file is cut to its new size and flushed. That path is not safe against a
// crash in the middle of writing.
//
// Written pages are sent to the disk while writing goes on (a hint to the
// system), so that the final flush waits for little more than the last of
// them; the flush before the rename stays what makes the file durable.
//
// Temporary files are named ".NAME.PID-N-N.tmp" after the process writing
// them; one left behind by a process that no longer runs (killed while
// saving) is removed by the next save of the same file.

#include "engine/FileOps.h"
#include "engine/OutputStream.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace engine {

class AtomicFileWriter : public OutputStream {
public:
    // Throws DataSetError "Cannot create file %s" (the name as given) when
    // the file cannot be written at all.
    AtomicFileWriter(std::string fileName, FileOps &ops);
    ~AtomicFileWriter() override;
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Whether the old file is rewritten in place (see above).
    bool inPlace() const noexcept { return inPlace_; }
    // In place: makes room for `size` bytes before anything is overwritten;
    // throws "Cannot write file %s: ..." when the disk has no room.
    void reserve(std::uint64_t size);

    void write(std::string_view bytes) override;
    // Writes at an offset, safe from several threads at once; the file ends
    // where the furthest write ended. Throws "Cannot write file %s: ..."
    // and leaves the clean-up to the destructor (other threads may still be
    // writing).
    bool writesAt() const noexcept override { return true; }
    void writeAt(std::uint64_t offset, std::string_view bytes) override;
    // Puts the written file in place of the old one.
    void commit();

private:
    [[noreturn]] void fail(const std::string &message);
    void discard() noexcept;
    // Removes temporary files of this file left by processes that are gone.
    void removeLeftovers(const std::string &dir, const std::string &base) noexcept;

    std::string fileName_;
    std::string target_;
    std::string temp_;
    FileOps &ops_;
    int fd_ = -1;
    mode_t mode_ = 0644;
    bool keepOwner_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool inPlace_ = false;
    std::uint64_t oldSize_ = 0;
    std::atomic<std::uint64_t> written_{0}; // where the file's written part ends
    std::uint64_t writebackFrom_ = 0;       // write(): the first byte not yet sent to the disk
};

} // namespace engine

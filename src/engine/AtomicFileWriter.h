#pragma once

// Writes a file so that the old one stays whole until the new one is
// complete: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the old file, keeping its
// permissions. Any failure removes the temporary file and leaves the old
// file as it was.

#include "engine/OutputStream.h"

#include <sys/types.h>

#include <string>

namespace engine {

class FileOps;

class AtomicFileWriter : public OutputStream {
public:
    // Throws DataSetError "Cannot create file %s" (the name as given) when
    // the file cannot be written at all.
    AtomicFileWriter(std::string fileName, FileOps &ops);
    ~AtomicFileWriter() override;
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    void write(std::string_view bytes) override;
    // Puts the written file in place of the old one.
    void commit();

private:
    [[noreturn]] void fail(const std::string &message);
    void discard() noexcept;

    std::string fileName_;
    std::string target_;
    std::string temp_;
    FileOps &ops_;
    int fd_ = -1;
    mode_t mode_ = 0644;
    bool keepOwner_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace engine

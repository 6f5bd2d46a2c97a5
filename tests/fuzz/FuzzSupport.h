#pragma once

// Helpers shared by the fuzz targets: inputs as files in memory, and the
// comparison of data packets.

#include "engine/DataPacket.h"
#include "engine/OutputStream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Stops the run with a message: libFuzzer saves the input that got here.
[[noreturn]] inline void failed(const std::string &what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// A file in memory holding `bytes`, named by a path that open() and stat()
// take like any file's.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes)
    {
        fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0)
            failed("memfd_create");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                failed("writing the input file");
            done += std::size_t(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    const std::string &path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Collects what a writer writes.
class StringStream : public engine::OutputStream {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

inline void putLe(std::string &bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// Why two packets differ, or an empty text when they hold the same fields,
// parameters and records.
inline std::string difference(const engine::DataPacket &a, const engine::DataPacket &b)
{
    if (a.fields.size() != b.fields.size())
        return "field count " + std::to_string(a.fields.size()) + " vs " + std::to_string(b.fields.size());
    for (std::size_t f = 0; f < a.fields.size(); ++f) {
        const engine::FieldDef &x = a.fields[f];
        const engine::FieldDef &y = b.fields[f];
        if (x.name != y.name || x.type != y.type || x.width != y.width || x.required != y.required
            || x.extra != y.extra)
            return "field " + std::to_string(f) + " ('" + x.name + "' vs '" + y.name + "')";
    }
    if (a.params != b.params)
        return "parameters";
    if (a.records.size() != b.records.size())
        return "record count " + std::to_string(a.records.size()) + " vs " + std::to_string(b.records.size());
    for (std::size_t r = 0; r < a.records.size(); ++r)
        for (int f = 0; f < int(a.fields.size()); ++f)
            if (a.records.value(r, f) != b.records.value(r, f))
                return "record " + std::to_string(r) + " field " + std::to_string(f) + ": '"
                       + std::string(a.records.value(r, f)) + "' vs '" + std::string(b.records.value(r, f)) + "'";
    return {};
}

} // namespace fuzz

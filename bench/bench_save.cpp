// bench_save [records] [runs]: saving alone, as bench_engine times it (each
// run opens the binary file of a generated city directory, deletes one
// record and closes, which writes the file), without bench_engine's other
// figures. Prints save_binary and save_xml under bench_engine's names, and
// where the last save's time went: the system calls the engine made (through
// a FileOps that times them; with several threads writing, their times add
// up) and the rest (building the bytes, the checksum). ABONIX_BENCH_NO_DISK
// leaves the disk's figures out, ABONIX_BENCH_NO_WRITEBACK starts no
// writeback before the flush (to compare).
// `where` picks the deleted record: start, middle or end (start unless given,
// as in bench_engine).
//
// Also the disk itself: writing a file of the binary file's size with
// write() and then fsync(), as a floor under any save that writes the file
// whole.

#include "BenchSupport.h"
#include "DirectoryGenerator.h"
#include "GeneratedFiles.h"

#include "engine/BinaryDataFile.h"
#include "engine/DataFile.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <atomic>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using abonixgen::DirectoryGenerator;


// The system's calls, each timed into a named sum.
class TimedOps : public engine::FileOps {
public:
    std::map<std::string, double> ms;
    std::atomic<std::uint64_t> writes{0};
    std::mutex lock;

    template <typename F>
    auto timed(const char *name, F &&f)
    {
        const auto start = bench::Clock::now();
        auto result = f();
        const std::lock_guard<std::mutex> hold(lock);
        ms[name] += std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
        return result;
    }

    int open(const char *path, int flags, mode_t mode) override
    {
        return timed("open", [&] { return FileOps::open(path, flags, mode); });
    }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        ++writes;
        return timed("write", [&] { return FileOps::write(fd, data, size); });
    }
    ssize_t pwrite(int fd, const void *data, std::size_t size, off_t offset) override
    {
        ++writes;
        return timed("write", [&] { return FileOps::pwrite(fd, data, size, offset); });
    }
    bool writeback = std::getenv("ABONIX_BENCH_NO_WRITEBACK") == nullptr;
    int startWriteback(int fd, off_t offset, off_t length) override
    {
        if (!writeback)
            return 0;
        return timed("start_writeback", [&] { return FileOps::startWriteback(fd, offset, length); });
    }
    int fsync(int fd) override
    {
        return timed("fsync", [&] { return FileOps::fsync(fd); });
    }
    int close(int fd) override
    {
        return timed("close", [&] { return FileOps::close(fd); });
    }
    int rename(const char *from, const char *to) override
    {
        return timed("rename", [&] { return FileOps::rename(from, to); });
    }
    int syncFolder(const char *path) override
    {
        return timed("sync_folder", [&] { return FileOps::syncFolder(path); });
    }
    int listFolder(const char *path, std::vector<std::string> &names) override
    {
        return timed("list_folder", [&] { return FileOps::listFolder(path, names); });
    }
};

// The disk: `bytes` written with write() in blocks of 4 MiB, then fsync().
void timeDisk(const std::string &dir, std::uint64_t bytes, int runs)
{
    const std::string path = dir + "/disk.test";
    std::string block(std::size_t{4} << 20, 'x');
    bench::Samples writes, syncs;
    for (int i = 0; i < runs; ++i) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        writes.add(bench::millisecondsOf([&] {
            for (std::uint64_t at = 0; at < bytes; at += block.size())
                if (::write(fd, block.data(), std::min<std::uint64_t>(block.size(), bytes - at)) < 0)
                    std::perror("write");
        }));
        syncs.add(bench::millisecondsOf([&] { ::fsync(fd); }));
        ::close(fd);
        ::unlink(path.c_str());
    }
    bench::print("disk_write_calls", writes, "ms");
    bench::print("disk_fsync", syncs, "ms");
}

// Keeps nothing, and takes writes at offsets as a file does: the bytes are
// made as a save makes them, without the system's part.
class Discard : public engine::OutputStream {
public:
    void write(std::string_view) override {}
    bool writesAt() const noexcept override { return true; }
    void writeAt(std::uint64_t, std::string_view) override {}
};

// Building the binary file's bytes alone, from the file read as a save reads
// it, one record deleted: on threads (as saving does) and in order.
void timeBuilding(const std::string &binary, int runs)
{
    auto packet = engine::DataFile::load(binary, engine::FileOps::system());
    engine::RecordTable table(std::move(*packet));
    table.remove(10);
    Discard discard;
    engine::ByteCounter counter;
    bench::print("save_binary_bytes_on_threads",
                 bench::timeRuns(runs, [&] { engine::BinaryDataFile::write(table, discard); }), "ms");
    bench::print("save_binary_bytes_in_order",
                 bench::timeRuns(runs, [&] { engine::BinaryDataFile::write(table, counter); }), "ms");
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Arguments args = bench::arguments(argc, argv);
    const std::size_t n = args.records;
    const int runs = args.runs;
    const std::string where = argc > 3 ? argv[3] : "start";
    char dirTemplate[] = "/var/tmp/abonix-bench-XXXXXX"; // on disk, not in memory
    const std::string dir = mkdtemp(dirTemplate);
    const std::string xml = dir + "/directory.xml";
    const std::string binary = dir + "/directory.cds";

    bench::print("records", static_cast<double>(n), "count");
    bench::print("runs", runs, "count");
    bench::generateFiles(n, xml, binary);
    const auto binarySize = std::filesystem::file_size(binary);
    bench::print("file_binary_size", static_cast<double>(binarySize) / (1024.0 * 1024.0), "MB");

    const bool disk = std::getenv("ABONIX_BENCH_NO_DISK") == nullptr;
    if (disk)
        timeDisk(dir, binarySize, runs);

    timeBuilding(binary, runs);

    engine::DataSet ds;
    auto ops = std::make_shared<TimedOps>();
    ds.setFileOps(ops);
    for (const auto &[path, form] : {std::pair{binary, "binary"}, std::pair{xml, "xml"}}) {
        ops->ms.clear();
        ops->writes = 0;
        const bench::Samples s = bench::timeRuns(runs, [&] { ds.close(); }, [&] {
            ds.setFileName(binary);
            ds.open();
            ds.setFileName(path);
            const int rows = ds.rowCount();
            ds.moveToRow(where == "end" ? rows - 10 : where == "middle" ? rows / 2 : 10);
            ds.remove();
            ops->ms.clear();
            ops->writes = 0;
        });
        bench::print(std::string("save_") + form, s, "ms");
        // The last run's parts.
        double calls = 0;
        for (const auto &[name, ms] : ops->ms) {
            bench::print(std::string("save_") + form + "_last_" + name, ms, "ms");
            calls += ms;
        }
        bench::print(std::string("save_") + form + "_last_write_count", static_cast<double>(ops->writes), "calls");
        bench::print(std::string("save_") + form + "_last_outside_calls", s.values.back() - calls, "ms");
    }
    ds.close();

    std::filesystem::remove_all(dir);
    return 0;
}

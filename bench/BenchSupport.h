#pragma once

// What every benchmark shares: its arguments, repeated timings reported as
// median and maximum, files dropped from the page cache, memory figures from
// /proc, and the machine's sequential memory bandwidth.
//
// Every figure is printed on a line of its own as `name value unit`; a timed
// figure is the median of its runs as `name_median` and the slowest run as
// `name_max`.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// `bench_x [records] [runs]`: the record count (default given) and how often
// each timing is repeated (at least 5).
struct Arguments {
    std::size_t records;
    int runs;
};

inline Arguments arguments(int argc, char **argv, std::size_t defaultRecords = 1000000)
{
    Arguments a{defaultRecords, 5};
    if (argc > 1)
        a.records = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2)
        a.runs = std::max(5, std::atoi(argv[2]));
    return a;
}

inline void print(const std::string &name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

struct Samples {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    double median() const
    {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

inline void print(const std::string &name, const Samples &s, const char *unit)
{
    print(name + "_median", s.median(), unit);
    print(name + "_max", s.max(), unit);
}

inline double millisecondsOf(const std::function<void()> &f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times `f` `runs` times in milliseconds; `prepare` runs untimed before each.
inline Samples timeRuns(int runs, const std::function<void()> &f, const std::function<void()> &prepare = {})
{
    Samples s;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        s.add(millisecondsOf(f));
    }
    return s;
}

// Writes the file's dirty pages and drops all its pages from the page cache,
// so that the next read comes from the disk.
inline void dropFromPageCache(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A value in kB from /proc/<pid>/status (VmRSS:, VmHWM:), in MB.
inline double procStatusMb(const char *key, const std::string &pid = "self")
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    return 0;
}

// Starts a new peak for VmHWM.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Sequential read bandwidth of this machine's memory in bytes per second:
// the median of several passes summing a buffer far larger than the caches.
inline double memoryBandwidth(int runs)
{
    const std::size_t words = std::size_t(64) << 20; // 512 MB
    std::vector<std::uint64_t> buffer(words);
    std::iota(buffer.begin(), buffer.end(), std::uint64_t(1));
    volatile std::uint64_t sink = 0;
    Samples s;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        std::uint64_t sum = 0;
        for (std::size_t w = 0; w < words; ++w)
            sum += buffer[w];
        sink = sink + sum;
        s.add(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return double(words * sizeof(std::uint64_t)) / s.median();
}

} // namespace bench

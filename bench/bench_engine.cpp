// bench_engine [N]: the data set on a generated directory of N records
// (1,000,000 unless given). Prints one figure a line: name value unit.

#include "DirectoryGenerator.h"
#include "SqliteBaseline.h"

#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Conditions = std::vector<std::pair<std::string, std::string>>;

double seconds(const std::function<void()> &f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `runs` timings, in milliseconds; `prepare` runs untimed before each.
double bestMs(int runs, const std::function<void()> &f, const std::function<void()> &prepare = {})
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        best = std::min(best, seconds(f) * 1000.0);
    }
    return best;
}

void print(const std::string &name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

double rssMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The process's peak resident memory so far (getrusage).
double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Peak resident memory since the last resetPhasePeak() (Linux: VmHWM).
double phasePeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

void resetPhasePeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string expression(const Conditions &conditions)
{
    std::string e;
    for (const auto &[field, prefix] : conditions)
        e += (e.empty() ? "" : " And ") + field + " = '" + prefix + "*'";
    return e;
}

// Writes both forms in a child process, so that the generator's memory
// does not count towards this process's peak.
void generate(std::size_t n, const std::string &xml, const std::string &binary)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const auto packet = abonixgen::DirectoryGenerator::directory(n);
        engine::DataFile::save(xml, packet, engine::FileOps::system());
        engine::DataFile::save(binary, packet, engine::FileOps::system());
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "generating the directory failed\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    char dirTemplate[] = "/tmp/abonix-bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string xml = dir + "/directory.xml";
    const std::string binary = dir + "/directory.cds";

    print("records", static_cast<double>(n), "count");
    generate(n, xml, binary);
    print("file_xml_size", static_cast<double>(std::filesystem::file_size(xml)) / (1024.0 * 1024.0), "MB");
    print("file_binary_size", static_cast<double>(std::filesystem::file_size(binary)) / (1024.0 * 1024.0), "MB");

    const std::vector<Conditions> filters = {
        {{"Nsa_famili", "К"}},
        {{"Nsa_famili", "С"}, {"Nsa_initsi", "А"}, {"Nsa_street", "Л"}},
        {{"Nsa_famili", "К"},
         {"Nsa_initsi", "А"},
         {"Nsa_street", "С"},
         {"Nsa_room", "1"},
         {"Nsa_home", "1"},
         {"Nsa_tele", "2"},
         {"Nsa_prim", "Д"}},
    };

    engine::DataSet ds;
    ds.setFileName(binary);
    resetPhasePeak();
    print("open_binary", seconds([&] { ds.open(); }), "s");
    print("peak_memory_open_binary", phasePeakMb(), "MB");
    print("rss_after_open", rssMb(), "MB");
    print("record_count", bestMs(5, [&] { (void)ds.recordCount(); }) * 1000.0, "us");

    ds.setFiltered(true);
    std::vector<double> ours;
    std::vector<int> matches;
    for (const auto &f : filters) {
        const std::string e = expression(f);
        const std::string name = "filter_" + std::to_string(f.size());
        ours.push_back(bestMs(15, [&] { ds.setFilter(e); (void)ds.recordCount(); }, [&] { ds.setFilter(""); }));
        matches.push_back(ds.recordCount());
        print(name, ours.back(), "ms");
        print(name + "_matches", matches.back(), "records");
    }
    ds.setFilter("");

    const std::string early(ds.text(0, 0));
    const std::string late(ds.text(ds.rowCount() - 1, 5));
    print("locate_early_hit", bestMs(5, [&] { ds.locate("Nsa_famili", early); }, [&] { ds.last(); }), "ms");
    print("locate_late_hit", bestMs(5, [&] { ds.locate("Nsa_tele", late); }, [&] { ds.first(); }), "ms");
    print("locate_miss", bestMs(5, [&] { ds.locate("Nsa_famili", "ЪЪЪ"); }), "ms");

    ds.moveToRow(static_cast<int>(n / 2));
    print("insert_middle", bestMs(1, [&] {
              ds.insert();
              ds.setFieldText(0, "НОВИКОВА");
              ds.setFieldText(5, "2345678");
              ds.post();
          }),
          "ms");
    print("delete_middle", bestMs(1, [&] { ds.remove(); }), "ms");
    ds.remove(); // one record fewer than generated, so that the save has something to write
    print("save_binary", seconds([&] { ds.close(); }), "s");

    ds.setFileName(xml);
    resetPhasePeak();
    print("open_xml", seconds([&] { ds.open(); }), "s");
    print("peak_memory_open_xml", phasePeakMb(), "MB");
    ds.moveToRow(10);
    ds.remove();
    print("save_xml", seconds([&] { ds.close(); }), "s");
    print("peak_memory", peakMb(), "MB");

    // SQLite on the same records, in the data set's order.
    ds.setFileName(binary);
    ds.open();
    SqliteBaseline db(ds);
    ds.close();
    std::vector<double> scan;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        std::size_t count = 0;
        scan.push_back(bestMs(5, [&] { count = db.select(filters[i]).size(); }));
        print("sqlite_scan_filter_" + std::to_string(filters[i].size()), scan.back(), "ms");
        if (count != static_cast<std::size_t>(matches[i]))
            std::fprintf(stderr, "sqlite found %zu records, the data set %d\n", count, matches[i]);
    }
    db.createIndexes();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        std::size_t count = 0;
        const double indexed = bestMs(5, [&] { count = db.select(filters[i]).size(); });
        const std::string k = std::to_string(filters[i].size());
        print("sqlite_index_filter_" + k, indexed, "ms");
        print("filter_" + k + "_vs_sqlite_scan_ratio", scan[i] / ours[i], "x");
        print("filter_" + k + "_vs_sqlite_index_ratio", indexed / ours[i], "x");
        if (count != static_cast<std::size_t>(matches[i]))
            std::fprintf(stderr, "sqlite found %zu records, the data set %d\n", count, matches[i]);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

// bench_engine [records] [runs]: the data set on a generated city directory
// of `records` records (1,000,000 unless given), each timing repeated `runs`
// times (5 unless given, never fewer). Prints one figure a line:
// name value unit; timings as name_median and name_max.
//
// Opens are timed cold (the file written back and dropped from the page
// cache first) and warm. The filters are five named queries a user types;
// beside them stand the physical floor (one pass over a column of 8-byte
// prefixes at this machine's memory bandwidth) and SQLite on the same
// records, whose figure for a query is the fastest of its plans.
//
// With BENCH_ENGINE_FILTERS_ONLY=1 in the environment only the filters and
// the searches by locate run (on a warm binary file, without SQLite, saving
// and the XML form): a quick loop while tuning the search.

#include "BenchSupport.h"
#include "DirectoryGenerator.h"
#include "GeneratedFiles.h"
#include "SqliteBaseline.h"

#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Conditions = std::vector<std::pair<std::string, std::string>>;
using abonixgen::DirectoryGenerator;

struct Query {
    std::string name;
    Conditions conditions;
};

std::string expression(const Conditions &conditions)
{
    std::string e;
    for (const auto &[field, prefix] : conditions)
        e += (e.empty() ? "" : " And ") + field + " = '" + prefix + "*'";
    return e;
}

// The first `n` characters of a UTF-8 text.
std::string leading(std::string_view text, int n)
{
    std::size_t end = 0;
    for (int i = 0; i < n && end < text.size(); ++i) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}


// The most frequent first character of a field's non-empty values.
std::string commonFirstCharacter(engine::DataSet &ds, int field)
{
    std::vector<int> counts(1 << 16);
    for (int row = 0, rows = ds.rowCount(); row < rows; ++row) {
        const std::string first = leading(ds.text(row, field), 1);
        if (!first.empty())
            ++counts[static_cast<unsigned char>(first[0]) << 8 | (first.size() > 1 ? static_cast<unsigned char>(first[1]) : 0)];
    }
    const auto key = std::max_element(counts.begin(), counts.end()) - counts.begin();
    std::string text(1, static_cast<char>(key >> 8));
    if (key & 0xFF)
        text += static_cast<char>(key & 0xFF);
    return text;
}

// The five queries, taken from the directory so that each finds records:
// a common surname by its first letter, a rare one by four letters, a
// surname with initials and street, a broad one on house and flat, and one
// on all seven fields, each by its most frequent first character.
std::vector<Query> queries(engine::DataSet &ds)
{
    const int rows = ds.rowCount();
    std::map<std::string, int> fourLetters;
    for (int row = 0; row < rows; ++row)
        ++fourLetters[leading(ds.text(row, 0), 4)];
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto &[prefix, count] : fourLetters)
        if (prefix.size() >= 8) // four Cyrillic letters
            byCount.emplace_back(count, prefix);
    std::sort(byCount.begin(), byCount.end());
    const std::string rare = byCount[byCount.size() / 20].second; // among the rarest twentieth

    const int middle = rows / 2;
    Conditions seven;
    for (int f = 0; f < 7; ++f)
        seven.emplace_back(ds.field(f).name, commonFirstCharacter(ds, f));
    return {
        {"common_surname_1_letter", {seven[0]}},
        {"rare_surname_4_letters", {{"Nsa_famili", rare}}},
        {"surname_initials_street",
         {{"Nsa_famili", std::string(ds.text(middle, 0))},
          {"Nsa_initsi", leading(ds.text(middle, 1), 2)},
          {"Nsa_street", leading(ds.text(middle, 2), 4)}}},
        {"house_and_flat", {{"Nsa_home", "1"}, {"Nsa_room", "1"}}},
        {"all_seven_fields", seven},
    };
}

// Opens `path` `runs` times cold and `runs` times warm; prints both and the
// highest peak of resident memory an open reached.
void timeOpens(engine::DataSet &ds, const std::string &path, const std::string &form, int runs)
{
    ds.setFileName(path);
    double peak = 0;
    for (const bool cold : {true, false}) {
        bench::Samples s;
        for (int i = 0; i < runs; ++i) {
            ds.close();
            if (cold)
                bench::dropFromPageCache(path);
            else if (i == 0)
                ds.open(), ds.close(); // the file in the page cache
            bench::resetPeakMemory();
            s.add(bench::millisecondsOf([&] { ds.open(); }));
            peak = std::max(peak, bench::procStatusMb("VmHWM:"));
        }
        bench::print("open_" + form + (cold ? "_cold" : "_warm"), s, "ms");
    }
    bench::print("peak_memory_open_" + form, peak, "MB");
}

// SQLite on the same records, in the data set's order: every plan of every
// query, without and then with indexes; its figure for a query is the
// fastest of them (each plan is tried once, the fastest repeated `runs`
// times), and each ratio is against that figure.
void compareWithSqlite(engine::DataSet &ds, const std::vector<Query> &all, const std::vector<double> &ours,
                       const std::vector<int> &matches, int runs)
{
    SqliteBaseline db(ds);
    std::vector<double> best(all.size(), 1e300);
    std::vector<std::string> bestPlan(all.size());
    for (const bool indexed : {false, true}) {
        if (indexed)
            db.createIndexes();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Each plan once; the fastest of them then runs `runs` times.
            SqliteBaseline::Plan fastest = SqliteBaseline::Plan::Glob;
            double fastestMs = 1e300;
            for (const SqliteBaseline::Plan plan : SqliteBaseline::kPlans) {
                std::size_t count = 0;
                const double ms = bench::millisecondsOf([&] { count = db.select(all[i].conditions, plan).size(); });
                const std::string how = std::string(SqliteBaseline::planName(plan)) + (indexed ? "_index" : "_scan");
                bench::print("sqlite_" + all[i].name + "_" + how + "_once", ms, "ms");
                if (count != static_cast<std::size_t>(matches[i]))
                    std::fprintf(stderr, "sqlite found %zu records for %s, the data set %d\n", count,
                                 all[i].name.c_str(), matches[i]);
                if (ms < fastestMs) {
                    fastestMs = ms;
                    fastest = plan;
                }
            }
            const bench::Samples s = bench::timeRuns(runs, [&] { (void)db.select(all[i].conditions, fastest); });
            const std::string how = std::string(SqliteBaseline::planName(fastest)) + (indexed ? "_index" : "_scan");
            bench::print("sqlite_" + all[i].name + "_" + how, s, "ms");
            if (s.median() < best[i]) {
                best[i] = s.median();
                bestPlan[i] = how;
            }
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::fprintf(stderr, "sqlite's best plan for %s: %s\n", all[i].name.c_str(), bestPlan[i].c_str());
        bench::print("sqlite_best_" + all[i].name, best[i], "ms");
        bench::print("filter_" + all[i].name + "_vs_sqlite_best_ratio", best[i] / ours[i], "x");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Arguments args = bench::arguments(argc, argv);
    const std::size_t n = args.records;
    const int runs = args.runs;
    char dirTemplate[] = "/var/tmp/abonix-bench-XXXXXX"; // on disk, not in memory
    const std::string dir = mkdtemp(dirTemplate);
    const std::string xml = dir + "/directory.xml";
    const std::string binary = dir + "/directory.cds";

    const char *only = std::getenv("BENCH_ENGINE_FILTERS_ONLY");
    const bool filtersOnly = only && *only && std::string(only) != "0";

    bench::print("records", static_cast<double>(n), "count");
    bench::print("runs", runs, "count");
    bench::generateFiles(n, filtersOnly ? std::string() : xml, binary);
    if (!filtersOnly)
        bench::print("file_xml_size", static_cast<double>(std::filesystem::file_size(xml)) / (1024.0 * 1024.0), "MB");
    bench::print("file_binary_size", static_cast<double>(std::filesystem::file_size(binary)) / (1024.0 * 1024.0),
                 "MB");

    // The floor under a filter: reading one 8-byte prefix per record once.
    const double bandwidth = bench::memoryBandwidth(runs);
    bench::print("memory_bandwidth_one_core", bandwidth / 1e9, "GB/s");
    const double floorMs = double(n) * 8.0 / bandwidth * 1000.0;
    bench::print("floor_prefix_column_pass", floorMs, "ms");

    engine::DataSet ds;
    if (filtersOnly) {
        ds.setFileName(binary);
        ds.open();
    } else {
        timeOpens(ds, binary, "binary", runs);
    }
    bench::print("rss_after_open", bench::procStatusMb("VmRSS:"), "MB");
    bench::print("record_count", bench::timeRuns(runs, [&] { (void)ds.recordCount(); }), "ms");

    const std::vector<Query> all = queries(ds);
    ds.setFiltered(true);
    std::vector<double> ours;
    std::vector<int> matches;
    for (const Query &q : all) {
        const std::string e = expression(q.conditions);
        std::fprintf(stderr, "query %s: %s\n", q.name.c_str(), e.c_str());
        const bench::Samples s = bench::timeRuns(runs, [&] { ds.setFilter(e); (void)ds.recordCount(); },
                                                 [&] { ds.setFilter(""); });
        ours.push_back(s.median());
        matches.push_back(ds.recordCount());
        bench::print("filter_" + q.name, s, "ms");
        bench::print("filter_" + q.name + "_matches", matches.back(), "records");
        bench::print("filter_" + q.name + "_vs_floor_ratio", s.median() / floorMs, "x");
    }
    ds.setFilter("");

    const std::string early(ds.text(0, 0));
    const std::string late(ds.text(ds.rowCount() - 1, 5));
    bench::print("locate_early_hit", bench::timeRuns(runs, [&] { ds.locate("Nsa_famili", early); }, [&] { ds.last(); }),
                 "ms");
    bench::print("locate_late_hit", bench::timeRuns(runs, [&] { ds.locate("Nsa_tele", late); }, [&] { ds.first(); }),
                 "ms");
    bench::print("locate_miss", bench::timeRuns(runs, [&] { ds.locate("Nsa_famili", "ЪЪЪ"); }), "ms");

    bench::Samples inserts, deletes;
    for (int i = 0; i < runs; ++i) {
        ds.moveToRow(static_cast<int>(n / 2));
        inserts.add(bench::millisecondsOf([&] {
            ds.insert();
            ds.setFieldText(0, "НОВИКОВА");
            ds.setFieldText(5, "2345678");
            ds.post();
        }));
        deletes.add(bench::millisecondsOf([&] { ds.remove(); }));
    }
    bench::print("insert_middle", inserts, "ms");
    bench::print("delete_middle", deletes, "ms");

    bench::print("peak_memory", bench::procStatusMb("VmHWM:"), "MB");
    if (filtersOnly) {
        ds.close();
        std::filesystem::remove_all(dir);
        return 0;
    }

    compareWithSqlite(ds, all, ours, matches, runs);

    // Saving: each run opens the binary file, deletes one record and closes,
    // which writes the file in the form its name asks for.
    for (const auto &[path, form] : {std::pair{binary, "binary"}, std::pair{xml, "xml"}}) {
        ds.close();
        const bench::Samples s = bench::timeRuns(runs, [&] { ds.close(); }, [&] {
            ds.setFileName(binary);
            ds.open();
            ds.setFileName(path);
            ds.moveToRow(10);
            ds.remove();
        });
        bench::print(std::string("save_") + form, s, "ms");
    }
    timeOpens(ds, xml, "xml", runs);
    ds.close();

    std::filesystem::remove_all(dir);
    return 0;
}

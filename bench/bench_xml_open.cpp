// Opening an existing XML data file, in its two steps: reading the file into
// a packet, then building the table (each field's order) from it. Quicker
// than bench_engine's open figures, which first write and measure a SQLite
// baseline; and, for comparison, reading item after item on one thread.
// Prints the peak resident memory beside what the table holds once open.
// `bench_xml_open FILE [runs]`.

#include "BenchSupport.h"

#include "engine/DataFile.h"
#include "engine/FileOps.h"
#include "engine/RecordTable.h"
#include "engine/XmlPacketReader.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [runs]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::Samples read;
    bench::Samples table;
    bench::Samples total;
    std::size_t records = 0;
    double held = 0; // MB the table holds: its records and its fields' orders
    for (int r = 0; r < runs; ++r) {
        std::optional<engine::DataPacket> packet;
        const double readMs =
            bench::millisecondsOf([&] { packet = engine::DataFile::load(file, engine::FileOps::system()); });
        records = packet->records.size();
        std::optional<engine::RecordTable> t;
        const double tableMs = bench::millisecondsOf([&] { t.emplace(std::move(*packet)); });
        held = static_cast<double>(t->memoryBytes()) / (1024.0 * 1024.0);
        read.add(readMs);
        table.add(tableMs);
        total.add(readMs + tableMs);
    }
    // The same reading item after item on one thread, for comparison.
    bench::Samples oneThread;
    const std::size_t rowsBetween = engine::XmlPacketReader::rowsBetween;
    engine::XmlPacketReader::rowsBetween = std::size_t{1} << 40;
    for (int r = 0; r < runs; ++r)
        oneThread.add(bench::millisecondsOf([&] { engine::DataFile::load(file, engine::FileOps::system()); }));
    engine::XmlPacketReader::rowsBetween = rowsBetween;
    bench::print("xml_read_one_thread", oneThread, "ms");
    bench::print("xml_records", static_cast<double>(records), "records");
    bench::print("xml_read", read, "ms");
    bench::print("xml_table", table, "ms");
    bench::print("xml_open", total, "ms");
    bench::print("xml_open_peak_memory", bench::procStatusMb("VmHWM:"), "MB");
    bench::print("xml_table_memory", held, "MB");
    return 0;
}

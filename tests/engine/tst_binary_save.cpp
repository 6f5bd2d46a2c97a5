// Saving the binary form of a table read where it lies in its file. The
// body is made in parts, side by side on several threads when the table is
// large: the file must hold exactly the bytes written one after another, read
// back as the table held them, with indexes and ranks that agree with the
// values, whatever changed, whatever happened to the old file meanwhile, and
// a failing write must leave the old file whole.

#include "TestFiles.h"

#include "engine/BinaryDataFile.h"
#include "engine/Crc32.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/ValueSorter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;
using engine::DataFile;

namespace {

namespace fs = std::filesystem;

engine::FileOps &ops()
{
    return engine::FileOps::system();
}

using Record = std::vector<std::string>;

// Large enough that saving takes several threads.
constexpr int kRecords = 60000;

// Surnames that repeat, a digit, streets of varying length (records of
// different sizes, so that removing one moves the rest by odd amounts).
std::vector<Record> directory(int n)
{
    std::mt19937 rng(5);
    std::vector<Record> rows;
    for (int i = 0; i < n; ++i) {
        rows.push_back({"ФАМИЛИЯ" + std::to_string(rng() % 5000), std::to_string(rng() % 10),
                        std::string(rng() % 13, static_cast<char>('a' + rng() % 26))});
    }
    return rows;
}

// Everything written to it, in order.
class MemoryStream : public engine::OutputStream {
public:
    std::string bytes;
    void write(std::string_view b) override { bytes.append(b); }
};

enum class Edit { None, Delete, Insert, Replace, Many };

struct SaveCase {
    const char *label;
    Edit edit;
    double where; // 0 the start, 1 the end
    bool firstVersion; // the file read was written in the first version of the form
};

void saveFirst(const std::string &name, const std::vector<Record> &model, bool firstVersion)
{
    const engine::DataPacket packet = packetOf(model);
    if (!firstVersion) {
        DataFile::save(name, packet, ops());
        return;
    }
    const std::vector<engine::Positions> sorted = engine::ValueSorter().sortAll(packet.records);
    std::vector<const engine::Positions *> indexes;
    for (const auto &s : sorted)
        indexes.push_back(&s);
    DataFile::save(name, packet, ops(), indexes);
}

engine::RecordTable load(const std::string &name)
{
    std::optional<engine::DataPacket> packet = DataFile::load(name, ops());
    if (!packet)
        throw std::runtime_error("nothing to read in " + name);
    return engine::RecordTable(std::move(*packet));
}

void change(engine::RecordTable &table, std::vector<Record> &model, const SaveCase &c)
{
    std::mt19937 rng(9);
    auto at = [&](std::size_t size) {
        return std::min(size - 1, static_cast<std::size_t>(c.where * static_cast<double>(size)));
    };
    auto fresh = [&] {
        return Record{"НОВАЯ" + std::to_string(rng() % 100), "Z", std::string(rng() % 20, 'n')};
    };
    switch (c.edit) {
    case Edit::None:
        break;
    case Edit::Delete: {
        const std::size_t p = at(model.size());
        table.remove(p);
        model.erase(model.begin() + static_cast<long>(p));
        break;
    }
    case Edit::Insert: {
        const std::size_t p = std::min(model.size(), at(model.size() + 1));
        const Record r = fresh();
        table.insert(p, r);
        model.insert(model.begin() + static_cast<long>(p), r);
        break;
    }
    case Edit::Replace: {
        const std::size_t p = at(model.size());
        const Record r = fresh();
        table.replace(p, r);
        model[p] = r;
        break;
    }
    case Edit::Many:
        // More pieces of the order than a few steps can describe.
        for (int k = 0; k < 100; ++k) {
            const std::size_t p = rng() % model.size();
            if (k % 3 == 0) {
                table.remove(p);
                model.erase(model.begin() + static_cast<long>(p));
            } else if (k % 3 == 1) {
                const Record r = fresh();
                table.insert(p, r);
                model.insert(model.begin() + static_cast<long>(p), r);
            } else {
                const Record r = fresh();
                table.replace(p, r);
                model[p] = r;
            }
        }
        break;
    }
}

// The file holds the model's records in order, and per field an index that
// names every record once, in value order, with ranks that follow the values.
void expectFileHolds(const std::string &name, const std::vector<Record> &model)
{
    std::optional<engine::DataPacket> packet = DataFile::load(name, ops());
    ASSERT_TRUE(packet);
    const engine::RecordStore &store = packet->records;
    ASSERT_EQ(store.size(), model.size());
    for (std::size_t r = 0; r < model.size(); ++r) {
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(store.value(r, f), model[r][static_cast<std::size_t>(f)]) << "record " << r << " field " << f;
    }
    ASSERT_EQ(packet->stored.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        const auto &index = packet->stored[static_cast<std::size_t>(f)];
        ASSERT_EQ(index.sorted.size(), model.size());
        std::vector<bool> seen(model.size());
        for (std::size_t i = 0; i < index.sorted.size(); ++i) {
            const std::uint32_t id = index.sorted[i];
            ASSERT_LT(id, model.size());
            ASSERT_FALSE(seen[id]) << "field " << f << ": record " << id << " twice";
            seen[id] = true;
            if (i == 0)
                continue;
            const std::uint32_t before = index.sorted[i - 1];
            const int c = store.value(before, f).compare(store.value(id, f));
            ASSERT_LE(c, 0) << "field " << f << " entry " << i;
            if (c == 0)
                ASSERT_EQ(index.ranks[before], index.ranks[id]) << "field " << f << " entry " << i;
            else
                ASSERT_LT(index.ranks[before], index.ranks[id]) << "field " << f << " entry " << i;
        }
    }
}

class BinarySave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(BinarySave, WritesTheBytesInOrderAndReadsBackAsTheTableHeldThem)
{
    TempDir dir;
    const std::string name = dir.file("directory.cds");
    std::vector<Record> model = directory(kRecords);
    saveFirst(name, model, GetParam().firstVersion);
    engine::RecordTable table = load(name);
    change(table, model, GetParam());

    MemoryStream inOrder;
    engine::BinaryDataFile::write(table, inOrder);
    DataFile::save(name, table, ops()); // over the very file the table reads
    ASSERT_TRUE(readFile(name) == inOrder.bytes) << "the parts do not make the bytes written in order";
    expectFileHolds(name, model);
    // What was saved saves again identically.
    const std::string once = readFile(name);
    {
        engine::RecordTable again = load(name);
        DataFile::save(name, again, ops());
    }
    ASSERT_TRUE(readFile(name) == once);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BinarySave,
    ::testing::Values(SaveCase{"NothingChanged", Edit::None, 0, false},
                      SaveCase{"DeleteAtStart", Edit::Delete, 0, false},
                      SaveCase{"DeleteInMiddle", Edit::Delete, 0.5, false},
                      SaveCase{"DeleteAtEnd", Edit::Delete, 1, false},
                      SaveCase{"InsertAtStart", Edit::Insert, 0, false},
                      SaveCase{"InsertInMiddle", Edit::Insert, 0.5, false},
                      SaveCase{"InsertAtEnd", Edit::Insert, 1, false},
                      SaveCase{"ReplaceAtStart", Edit::Replace, 0, false},
                      SaveCase{"ReplaceInMiddle", Edit::Replace, 0.5, false},
                      SaveCase{"ReplaceAtEnd", Edit::Replace, 1, false},
                      SaveCase{"ManyChanges", Edit::Many, 0, false},
                      SaveCase{"FirstVersionDeleteInMiddle", Edit::Delete, 0.5, true},
                      SaveCase{"FirstVersionManyChanges", Edit::Many, 0, true}),
    [](const auto &info) { return std::string(info.param.label); });

// Another program changes the file the table reads before it is saved: the
// save writes what the table holds all the same.
enum class Meddling { RewrittenInPlace, ReplacedByRename };

class OldFileChanged : public ::testing::TestWithParam<Meddling> {};

TEST_P(OldFileChanged, SaveWritesWhatTheTableHolds)
{
    TempDir dir;
    const std::string name = dir.file("directory.cds");
    std::vector<Record> model = directory(kRecords);
    saveFirst(name, model, false);
    engine::RecordTable table = load(name);
    change(table, model, SaveCase{"", Edit::Delete, 0.5, false});

    const std::string other = dir.file("other.cds");
    writeFile(other, "not a data file");
    const pid_t child = fork();
    if (child == 0) {
        bool ok = false;
        if (GetParam() == Meddling::RewrittenInPlace) {
            // Waits, if need be, until the table has let the file go.
            const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC);
            const char junk[] = "junk";
            ok = fd >= 0 && ::write(fd, junk, sizeof junk) == static_cast<ssize_t>(sizeof junk);
        } else {
            ok = ::rename(other.c_str(), name.c_str()) == 0;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_LT(readFile(name).size(), 100u);

    DataFile::save(name, table, ops());
    expectFileHolds(name, model);
}

INSTANTIATE_TEST_SUITE_P(Ways, OldFileChanged,
                         ::testing::Values(Meddling::RewrittenInPlace, Meddling::ReplacedByRename),
                         [](const auto &info) {
                             return std::string(info.param == Meddling::RewrittenInPlace ? "RewrittenInPlace"
                                                                                         : "ReplacedByRename");
                         });

// Positional writes that fail after a number of calls, or a writeback that
// is refused.
class FailingCalls : public engine::FileOps {
public:
    FailingCalls(int writesBeforeFailing, bool refuseWriteback)
        : left_(writesBeforeFailing), refuseWriteback_(refuseWriteback)
    {
    }
    ssize_t pwrite(int fd, const void *data, std::size_t size, off_t offset) override
    {
        if (left_.fetch_sub(1) <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return FileOps::pwrite(fd, data, std::min<std::size_t>(size, 3000), offset); // short writes too
    }
    int startWriteback(int fd, off_t offset, off_t length) override
    {
        if (refuseWriteback_) {
            errno = ENOSYS;
            return -1;
        }
        return FileOps::startWriteback(fd, offset, length);
    }

private:
    std::atomic<int> left_;
    bool refuseWriteback_;
};

struct FailingCase {
    const char *label;
    int writesBeforeFailing;
    bool refuseWriteback;
    bool saves;
};

class BinarySaveCalls : public ::testing::TestWithParam<FailingCase> {};

TEST_P(BinarySaveCalls, FailLeavingTheOldFileWholeOrSucceedAsTheyShould)
{
    TempDir dir;
    const std::string name = dir.file("directory.cds");
    std::vector<Record> model = directory(kRecords);
    saveFirst(name, model, false);
    const std::string before = readFile(name);
    std::vector<Record> changed = model;
    engine::RecordTable table = load(name);
    change(table, changed, SaveCase{"", Edit::Delete, 0.25, false});

    FailingCalls failing(GetParam().writesBeforeFailing, GetParam().refuseWriteback);
    if (GetParam().saves) {
        DataFile::save(name, table, failing);
        expectFileHolds(name, changed);
        return;
    }
    try {
        DataFile::save(name, table, failing);
        FAIL() << "the save succeeded";
    } catch (const engine::DataSetError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file " + name + ": " + std::strerror(ENOSPC));
    }
    EXPECT_TRUE(readFile(name) == before);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"directory.cds"})) << "no temporary file is left";
    // With the disk well again the same table saves.
    DataFile::save(name, table, ops());
    expectFileHolds(name, changed);
}

INSTANTIATE_TEST_SUITE_P(Calls, BinarySaveCalls,
                         ::testing::Values(FailingCase{"FirstWrite", 0, false, false},
                                           FailingCase{"LaterWrite", 200, false, false},
                                           FailingCase{"WritebackRefused", 1 << 30, true, true}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(Checksums, Crc32cOfPartsCombinesToThatOfTheWhole)
{
    std::mt19937 rng(4);
    std::string bytes(70000, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng());
    for (const std::size_t cut : {0u, 1u, 3u, 8u, 255u, 4096u, 40001u, 69999u, 70000u}) {
        engine::Crc32c whole, first, second;
        whole.update(bytes.data(), bytes.size());
        first.update(bytes.data(), cut);
        second.update(bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(engine::Crc32c::combine(first.value(), second.value(), bytes.size() - cut), whole.value()) << cut;
    }
}

} // namespace

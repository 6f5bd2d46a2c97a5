// Long ROWDATA is read in parts on several threads. Whatever the text and
// wherever the parts are cut (inside tags, values, references, multi-byte
// characters, comments), the result must be the one reading item after
// item gives: the same records, or the same message naming the same line
// and column.

#include "TestFiles.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/TaskCrew.h"
#include "engine/XmlPacketReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using enginetest::TempDir;
using enginetest::writeFile;
using engine::XmlPacketReader;

// Parts of `partBytes` bytes after every `rowsBetween` rows read one after
// another; restored afterwards.
class PartSize {
public:
    PartSize(std::size_t partBytes, std::size_t rowsBetween)
        : bytes_(XmlPacketReader::partBytes), rows_(XmlPacketReader::rowsBetween),
          threads_(XmlPacketReader::partThreads)
    {
        XmlPacketReader::partBytes = partBytes;
        XmlPacketReader::rowsBetween = rowsBetween;
        XmlPacketReader::partThreads = 4;
    }
    ~PartSize()
    {
        XmlPacketReader::partBytes = bytes_;
        XmlPacketReader::rowsBetween = rows_;
        XmlPacketReader::partThreads = threads_;
    }

private:
    std::size_t bytes_;
    std::size_t rows_;
    unsigned threads_;
};

// Never in parts.
constexpr std::size_t kOneAfterAnother = std::size_t{1} << 40;

// What loading the file gives, as text: every field, parameter and record,
// or the message.
std::string outcome(const std::string &path, engine::FileOps &ops = engine::FileOps::system())
{
    try {
        const auto p = engine::DataFile::load(path, ops);
        if (!p)
            return "nothing";
        std::string s = "fields";
        for (const auto &f : p->fields)
            s += " " + f.name + ":" + f.type + ":" + std::to_string(f.width);
        for (const auto &[name, value] : p->params)
            s += " param " + name + "=" + value;
        s += " records " + std::to_string(p->records.size()) + "\n";
        for (std::size_t id = 0; id < p->records.size(); ++id) {
            s += p->records.encoded(id);
            s += '\n';
        }
        return s;
    } catch (const engine::DataSetError &e) {
        return std::string("error: ") + e.what();
    }
}

std::string sequentialOutcome(const std::string &path)
{
    const PartSize never(XmlPacketReader::partBytes, kOneAfterAnother);
    return outcome(path);
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                          "<FIELD attrname=\"Nsa_famili\" fieldtype=\"string\" WIDTH=\"20\"/>"
                          "<FIELD attrname=\"Nsa_home\" fieldtype=\"string\" WIDTH=\"5\"/>"
                          "<FIELD attrname=\"Nsa_prim\" fieldtype=\"string\" WIDTH=\"20\"/>"
                          "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
const std::string kTail = "</ROWDATA></DATAPACKET>\n";

// Rows of every kind the reader takes, between items of every kind ROWDATA may hold.
std::string richRows(int count)
{
    static const char *const kRows[] = {
        "<ROW Nsa_famili=\"ИВАНОВ\" Nsa_home=\"12А\" Nsa_prim=\"КВ. 5\"/>\n",
        "<ROW Nsa_famili='ПЕТРОВ' Nsa_home='3/1'/>\r\n",
        "<ROW Nsa_famili=\"A &amp; B &lt;C&gt; &quot;D&quot; &apos;E&apos;\" Nsa_prim=\"&#x41;&#1046;&#x1F600;\"/>\n",
        "<ROW  Nsa_home = \"7\"\tNsa_famili=\"Ю\xE2\x82\xAC\xF0\x9F\x98\x80Я\" />\n",
        "<!-- <ROW Nsa_famili=\"NOT A ROW\"/> -->\n",
        "<ROW Nsa_famili=\"СИДОРОВ\" RowState=\"4\"/>\n",
        "<?note <ROW Nsa_famili=\"NOT EITHER\"/> ?>\n",
        "<ROW Nsa_prim=\"a\tb\nc\r\nd\"></ROW>\n",
        "   \n\t\n",
        "<ROW Nsa_famili=\"ДЛИННАЯ ФАМИЛИЯ, КОТОРАЯ ТЯНЕТСЯ ДАЛЬШЕ ЧАСТИ\" Nsa_home=\"1\"/>",
        "<ROW/>\n",
        "<ROW Nsa_home=\"9\"><!-- inside --></ROW>\n",
    };
    std::string s;
    for (int i = 0; i < count; ++i)
        s += kRows[static_cast<std::size_t>(i) % std::size(kRows)];
    return s;
}

// Part sizes that put the cuts in different places.
class EveryCut : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryCut, RichRowsReadAsOneAfterAnother)
{
    TempDir dir;
    const std::string path = dir.file("rich.xml");
    writeFile(path, kHead + richRows(120) + kTail);
    const std::string expected = sequentialOutcome(path);
    ASSERT_TRUE(expected.starts_with("fields")) << expected;
    const PartSize parts(GetParam(), 3);
    EXPECT_EQ(outcome(path), expected);
}

// A file cut short anywhere fails as it does when read item after item.
TEST_P(EveryCut, EveryPrefixFailsTheSameWay)
{
    TempDir dir;
    const std::string whole = kHead + richRows(40) + kTail;
    const std::string path = dir.file("cut.xml");
    for (std::size_t n = kHead.size(); n < whole.size(); ++n) {
        writeFile(path, whole.substr(0, n));
        const std::string expected = sequentialOutcome(path);
        const PartSize parts(GetParam(), 2);
        ASSERT_EQ(outcome(path), expected) << n << " bytes";
    }
}

// A byte changed anywhere: what is wrong is told at the same place, and what
// is still well-formed reads the same.
TEST_P(EveryCut, EveryChangedByteIsToldTheSameWay)
{
    TempDir dir;
    const std::string whole = kHead + richRows(24) + kTail;
    const std::string path = dir.file("damaged.xml");
    const char kBytes[] = {'<', '"', '&', ' ', '-', '\x01', '\xD0', '\xF0'};
    for (std::size_t at = kHead.size(); at < whole.size(); ++at) {
        for (const char b : kBytes) {
            if (whole[at] == b)
                continue;
            std::string damaged = whole;
            damaged[at] = b;
            writeFile(path, damaged);
            const std::string expected = sequentialOutcome(path);
            const PartSize parts(GetParam(), 2);
            ASSERT_EQ(outcome(path), expected) << "byte " << at << " set to " << int(static_cast<unsigned char>(b));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PartBytes, EveryCut, ::testing::Values(8, 33, 100, 512));

struct LateFault {
    const char *label;
    std::string row; // stands in for one row far into the file
    const char *says;
};

void PrintTo(const LateFault &f, std::ostream *os)
{
    *os << f.label;
}

class LateFaults : public ::testing::TestWithParam<LateFault> {};

// A fault deep in a long file, in a part read by another thread, names the
// line and column it has.
TEST_P(LateFaults, NameTheirLineAndColumn)
{
    TempDir dir;
    const std::string path = dir.file("late.xml");
    std::string rows;
    for (int i = 0; i < 20000; ++i)
        rows += "<ROW Nsa_famili=\"ФАМИЛИЯ" + std::to_string(i) + "\" Nsa_home=\"" + std::to_string(i % 90) + "\"/>\n";
    // Line 3 holds the first row: the fault is on line 19003.
    rows.insert(rows.find("<ROW Nsa_famili=\"ФАМИЛИЯ19000\""), GetParam().row);
    writeFile(path, kHead + rows + kTail);
    const std::string expected = sequentialOutcome(path);
    EXPECT_NE(expected.find(GetParam().says), std::string::npos) << expected;
    const PartSize parts(4096, 64);
    EXPECT_EQ(outcome(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFaults,
    ::testing::Values(
        LateFault{"NotUtf8", "<ROW Nsa_famili=\"ЖЖ\xD0\"/>\n", "line 19003, column 20: bytes that are not UTF-8"},
        LateFault{"ControlCharacter", "<ROW Nsa_famili=\"a\x02\"/>\n", "line 19003, column 19: the control character 2"},
        LateFault{"UndefinedEntity", "<ROW Nsa_famili=\"&x;\"/>\n", "line 19003, column 18: the entity &x; is not defined"},
        LateFault{"LessThanInValue", "<ROW Nsa_famili=\"a<b\"/>\n", "line 19003, column 19"},
        LateFault{"UnknownElement", "<RAW/>\n", "line 19003, column 1: unexpected element <RAW>"},
        LateFault{"AttributeTwice", "<ROW Nsa_home=\"1\" Nsa_home=\"2\"/>\n", "line 19003, column 19"},
        LateFault{"DoubleDashInComment", "<!-- a -- b -->\n", "line 19003"},
        LateFault{"CommentNeverClosed", "<!-- <ROW/>\n", "the file ends inside this comment"},
        LateFault{"TextBetweenRows", "text\n", "line 19003, column 1: unexpected content in ROWDATA"},
        LateFault{"EndTagTooEarly", "</ROWDATA></DATAPACKET>\n", "line 19004, column 1: unexpected content after </DATAPACKET>"}),
    [](const auto &info) { return std::string(info.param.label); });

// Heap in use, sampled at every read from the file, either kind.
class HeapWatch : public engine::FileOps {
public:
    HeapWatch() : base_(inUse()) {}
    ssize_t read(int fd, void *data, std::size_t size) override
    {
        sample();
        return FileOps::read(fd, data, size);
    }
    ssize_t pread(int fd, void *data, std::size_t size, off_t offset) override
    {
        sample();
        return FileOps::pread(fd, data, size, offset);
    }
    std::size_t growth() const { return peak_ > base_ ? peak_ - base_ : 0; }

private:
    void sample()
    {
        const std::size_t now = inUse();
        std::size_t seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    static std::size_t inUse()
    {
        const struct mallinfo2 m = ::mallinfo2();
        return m.uordblks + m.hblkhd;
    }
    std::size_t base_;
    std::atomic<std::size_t> peak_{0};
};

struct Filler {
    const char *label;
    std::string unit; // 16 MiB of it between rows read in parts
    std::string before = {};
    std::string after = {};
};

void PrintTo(const Filler &f, std::ostream *os)
{
    *os << f.label;
}

class PartsFiller : public ::testing::TestWithParam<Filler> {};

// However much lies between the rows, or however long a value, reading in
// parts keeps to a buffer bounded by the item it reads; the records are
// those read item after item.
TEST_P(PartsFiller, IsReadInBoundedMemory)
{
    TempDir dir;
    const std::string path = dir.file("filler.xml");
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += "<ROW Nsa_famili=\"F" + std::to_string(i) + "\"/>\n";
    std::string filler = GetParam().before;
    while (filler.size() < (std::size_t{16} << 20))
        filler += GetParam().unit;
    filler += GetParam().after;
    const std::size_t fillerSize = filler.size();
    writeFile(path, kHead + rows + filler + rows + kTail);
    filler = std::string();
    const PartSize parts(64 << 10, 100);
    HeapWatch watch;
    const std::string got = outcome(path, watch);
    ASSERT_TRUE(got.starts_with("fields")) << got.substr(0, 300);
    // The records (4000 short ones, or one of them the value) and a buffer
    // of a few batches.
    EXPECT_LT(watch.growth(), std::size_t{12} << 20) << "filler of " << fillerSize;
    EXPECT_EQ(got, sequentialOutcome(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartsFiller,
                         ::testing::Values(Filler{"Blanks", " \n\t "}, Filler{"OneLongComment", " x < y - ", "<!--", "-->"},
                                           Filler{"ManyComments", "<!-- <ROW/> -->"},
                                           Filler{"ProcessingInstructions", "<?a <b?>"}),
                         [](const auto &info) { return std::string(info.param.label); });

// A value longer than a batch is read whole.
TEST(XmlParts, ValueLongerThanABatchIsReadWhole)
{
    TempDir dir;
    const std::string path = dir.file("long.xml");
    std::string rows;
    for (int i = 0; i < 500; ++i)
        rows += "<ROW Nsa_famili=\"F" + std::to_string(i) + "\"/>\n";
    std::string value;
    while (value.size() < (std::size_t{3} << 20))
        value += "ЗНАЧЕНИЕ &amp; ";
    writeFile(path, kHead + rows + "<ROW Nsa_prim=\"" + value + "\"/>\n" + rows + kTail);
    const std::string expected = sequentialOutcome(path);
    ASSERT_TRUE(expected.starts_with("fields")) << expected.substr(0, 300);
    const PartSize parts(4096, 50);
    EXPECT_EQ(outcome(path), expected);
}

TEST(TaskCrew, RunsEveryTaskOnceEachRound)
{
    engine::TaskCrew crew(4);
    for (std::size_t round = 0; round < 200; ++round) {
        const std::size_t count = round % 9;
        std::vector<std::atomic<int>> runs(count);
        crew.run(count, [&](std::size_t i) { runs[i]++; });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "round " << round << " task " << i;
    }
}

TEST(TaskCrew, PassesOnWhatATaskThrew)
{
    engine::TaskCrew crew(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(crew.run(6,
                          [&](std::size_t i) {
                              ran++;
                              if (i == 4)
                                  throw std::runtime_error("task 4");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 6);
    // And serves the next round.
    crew.run(2, [&](std::size_t) { ran++; });
    EXPECT_EQ(ran.load(), 8);
}

} // namespace

/*
 * Tests opening and closing. Every unusable file name or file makes open fail with its own message
 * and leaves the data set closed, while a readable file opens with its fields and its records in
 * file order. The failure cases are rows of a parameterized suite, and each row prepares a name in
 * a temporary folder. One row also injects a FileOps whose every open is refused. A closed data
 * set reports both flags, no rows and a current row of -1, and its cursor operations throw the
 * closed-dataset message.
 */
#include "DataSetFixture.h"

#include "engine/FileOps.h"

#include <cerrno>
#include <filesystem>

using namespace enginetest;
using engine::DataSet;

namespace {

// Most failure rows expect this one message, whether the name is empty, absent, overlong, a
// folder, a link loop or an empty file.
const char kMissing[] = "Table1: Missing data provider or data packet";
// Thrown by recordCount, the moves and locate while the data set is not open.
const char kClosed[] = "Table1: Cannot perform this operation on a closed dataset";

// Fails every open() with "permission denied", as for a file the user may not read.
class UnreadableFiles : public engine::FileOps {
public:
    // Ignores its arguments and returns -1 with errno set to EACCES, the way the system open call
    // reports denied reading.
    int open(const char *, int, mode_t) override
    {
        errno = EACCES;
        return -1;
    }
};

// Checks the closed state through what the queries return, and checks that recordCount and each
// cursor operation throw kClosed instead of acting.
void expectClosed(DataSet &ds)
{
    EXPECT_FALSE(ds.isActive());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_EQ(errorOf([&] { ds.recordCount(); }), kClosed);
    EXPECT_EQ(errorOf([&] { ds.next(); }), kClosed);
    EXPECT_EQ(errorOf([&] { ds.prior(); }), kClosed);
    EXPECT_EQ(errorOf([&] { ds.first(); }), kClosed);
    EXPECT_EQ(errorOf([&] { ds.locate("Nsa_famili", "И"); }), kClosed);
}

// One failure row: a label that becomes the test name, a setup that chooses the file name, and the
// expected message.
struct OpenFailure {
    const char *label;
    void (*prepare)(const TempDir &dir, DataSet &ds);
    std::string expected; // the whole message, or the start of it when it ends in "..."
};

class OpeningFails : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpeningFails, WithItsMessageAndLeavesTheDataSetClosed)
{
    TempDir dir;
    DataSet ds;
    GetParam().prepare(dir, ds);
    const std::string message = errorOf([&] { ds.open(); });
    const std::string &expected = GetParam().expected;
    // An expected text ending in ... matches any message that starts with the text before the
    // dots, such as "Cannot open file" followed by the path.
    if (expected.ends_with("..."))
        EXPECT_TRUE(message.starts_with(expected.substr(0, expected.size() - 3))) << message;
    else
        EXPECT_EQ(message, expected);
    expectClosed(ds);
    // close on a data set that never opened must not throw.
    ds.close();
    // Nothing is created or written by the failed run.
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.cds")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpeningFails,
    ::testing::Values(
        OpenFailure{"EmptyName", [](const TempDir &, DataSet &) {}, kMissing},
        OpenFailure{"NoSuchFile", [](const TempDir &d, DataSet &ds) { ds.setFileName(d.file("new.cds")); }, kMissing},
        OpenFailure{"PartLongerThanANameMayBe",
                    [](const TempDir &d, DataSet &ds) { ds.setFileName(d.file(std::string(300, 'a') + ".cds")); },
                    kMissing},
        OpenFailure{"PathLongerThanAPathMayBe",
                    [](const TempDir &d, DataSet &ds) {
                        // Starting from the folder path, each pass adds the 9 characters of
                        // /abcdefgh, stopping at the first length of 5000 or more.
                        std::string name = d.path().string();
                        while (name.size() < 5000)
                            name += "/abcdefgh";
                        ds.setFileName(name);
                    },
                    kMissing},
        OpenFailure{"LoopOfLinks",
                    [](const TempDir &d, DataSet &ds) {
                        // The link points at itself, so following it never reaches a file.
                        std::filesystem::create_symlink(d.file("loop.cds"), d.file("loop.cds"));
                        ds.setFileName(d.file("loop.cds"));
                    },
                    kMissing},
        OpenFailure{"Folder",
                    [](const TempDir &d, DataSet &ds) {
                        std::filesystem::create_directory(d.file("folder.xml"));
                        ds.setFileName(d.file("folder.xml"));
                    },
                    kMissing},
        OpenFailure{"ZeroBytes",
                    [](const TempDir &d, DataSet &ds) {
                        writeFile(d.file("empty.cds"), "");
                        ds.setFileName(d.file("empty.cds"));
                    },
                    kMissing},
        OpenFailure{"Unreadable",
                    [](const TempDir &d, DataSet &ds) {
                        // The file itself holds a valid directory, so the only failure comes from
                        // the injected FileOps refusing to open it.
                        writeFile(d.file("locked.xml"), directoryXml(sampleRows()));
                        ds.setFileName(d.file("locked.xml"));
                        ds.setFileOps(std::make_shared<UnreadableFiles>());
                    },
                    "Cannot open file ..."},
        OpenFailure{"NotADataFile",
                    [](const TempDir &d, DataSet &ds) {
                        writeFile(d.file("text.cds"), "hello, world\n");
                        ds.setFileName(d.file("text.cds"));
                    },
                    "Cannot read data file ..."},
        OpenFailure{"BrokenXml",
                    [](const TempDir &d, DataSet &ds) {
                        // Only the first 400 bytes of a valid packet are kept, which cuts the XML
                        // off partway through.
                        writeFile(d.file("broken.xml"), directoryXml(sampleRows()).substr(0, 400));
                        ds.setFileName(d.file("broken.xml"));
                    },
                    "Cannot read data file ..."}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(Opening, UnreadableFileNamesTheFileAsGiven)
{
    TempDir dir;
    writeFile(dir.file("locked.xml"), directoryXml(sampleRows()));
    // The working folder is changed for the open and restored before the check, so a failed
    // expectation does not leave it changed.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DataSet ds;
    ds.setFileName("locked.xml");
    ds.setFileOps(std::make_shared<UnreadableFiles>());
    const std::string message = errorOf([&] { ds.open(); });
    std::filesystem::current_path(previous);
    // The message keeps the relative name as given, with no folder added.
    EXPECT_EQ(message, "Cannot open file locked.xml");
}

TEST(Opening, RelativeNameIsLookedUpInTheCurrentFolder)
{
    TempDir dir;
    writeFile(dir.file("abonix.xml"), directoryXml(sampleRows()));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DataSet ds;
    ds.setFileName("abonix.xml");
    ds.open();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 6);
}

using DataSetOpen = DataSetFixture;

TEST(SampleDirectory, OpensWithTheSevenFields)
{
    DataSet ds;
    ds.setFileName(ABONIX_SAMPLE_DIRECTORY);
    ds.open();
    const std::vector<std::pair<std::string, int>> expected = {{"Nsa_famili", 20}, {"Nsa_initsi", 5},
                                                               {"Nsa_street", 30}, {"Nsa_home", 5},
                                                               {"Nsa_room", 5},    {"Nsa_tele", 9},
                                                               {"Nsa_prim", 20}};
    ASSERT_EQ(ds.fieldCount(), 7);
    for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(ds.field(f).name, expected[static_cast<std::size_t>(f)].first);
        EXPECT_EQ(ds.field(f).width, expected[static_cast<std::size_t>(f)].second);
        EXPECT_TRUE(ds.field(f).isText());
    }
    // The sample holds 400 records, and the search below only needs to find at least one.
    EXPECT_EQ(ds.recordCount(), 400);
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВАНОВ*'");
    EXPECT_GT(ds.recordCount(), 0);
    ds.close();
    // Opening, searching and closing change no record, so nothing counts as changed.
    EXPECT_FALSE(ds.changedSinceOpen());
}

TEST_F(DataSetOpen, ShowsEveryRecordInFileOrderFirstCurrent)
{
    open();
    EXPECT_TRUE(ds.isActive());
    EXPECT_EQ(ds.state(), engine::DataSetState::Browse);
    EXPECT_EQ(ds.fieldCount(), 7);
    EXPECT_EQ(ds.field(0).name, "Nsa_famili");
    EXPECT_EQ(ds.field(0).width, 20);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ИВАНЕНКО", "ПЕТРОВ", "О'КОННОР", "ИВ*", "иванов"}));
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.filter(), "");
    // text takes the row first and the field second: these read row 1, fields 4 and 6.
    EXPECT_EQ(ds.text(1, 4), "");
    EXPECT_EQ(ds.text(1, 6), "ДОМАШНИЙ");
}

TEST_F(DataSetOpen, FieldNamesMatchWithoutRegardToCase)
{
    open();
    // findField returns -1 for an unknown name, while fieldIndex throws a message naming the data
    // set.
    EXPECT_EQ(ds.findField("NSA_FAMILI"), 0);
    EXPECT_EQ(ds.findField("nsa_Prim"), 6);
    EXPECT_EQ(ds.findField("Nsa_nothing"), -1);
    EXPECT_EQ(errorOf([&] { ds.fieldIndex("Nsa_x"); }), "Table1: Field 'Nsa_x' not found");
}

TEST_F(DataSetOpen, EmptyDirectoryOpensWithBothFlags)
{
    open({});
    EXPECT_TRUE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
}

TEST_F(DataSetOpen, ClosingReleasesRecordsAndSetsBothFlags)
{
    open();
    ds.next();
    ds.close();
    EXPECT_FALSE(ds.isActive());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.rowCount(), 0);
    // Reading text from a closed data set gives an empty string instead of throwing.
    EXPECT_EQ(ds.text(0, 0), "");
}

} // namespace

/*
 * Checks what engine::DataSet writes to its file on close, and what it leaves behind when writing
 * fails. A close with no posted change leaves the file untouched, and an unposted edit is dropped.
 * The written form must agree with DataFile::savesAsXml for the name. The tests expect a relative
 * name to be resolved at close, and an old file's mode and a symbolic link to survive.
 * FailingWrites and FailingStep, installed with setFileOps, make one step of a save fail: the old
 * file must stay as it was, no extra file may remain, and the data set stays open so a later close
 * can still save.
 */
#include "DataSetFixture.h"

#include "engine/DataFile.h"
#include "engine/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

using DataSetSave = DataSetFixture;

// Sorting makes the result independent of directory iteration order, so a whole listing can be
// compared with one expected vector, as the no-temporary-file checks do.
std::vector<std::string> filesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DataSetSave, NothingChangedWritesNothing)
{
    open();
    const std::string before = readFile(fileName);
    // Comparing the modification time as well catches a rewrite that happens to produce identical
    // bytes.
    const auto stamp = fs::last_write_time(fileName);
    // Setting a filter and editing a field without posting are not changes to the records, so the
    // close below must not touch the file.
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'И*'");
    ds.setFieldText(0, "НЕ ЗАПИСАН"); // pending at close: dropped
    ds.close();
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_EQ(fs::last_write_time(fileName), stamp);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"abonix.xml"}));
}

// The filter narrows what is shown, yet the file afterwards holds all five remaining records,
// including ones outside both filters used here.
TEST_F(DataSetSave, DeletedRecordIsGoneFromTheFileAndEveryRecordIsWritten)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'П*'");
    ds.remove();
    ds.setFilter("Nsa_famili = 'ИВ*'"); // a search in force at exit
    ds.close();
    engine::DataSet again;
    again.setFileName(fileName);
    again.open();
    EXPECT_EQ(again.recordCount(), 5);
    EXPECT_EQ(again.text(2, 0), "О'КОННОР");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"abonix.xml"})) << "no temporary file is left";
}

// Moving with next() posts the first edit; the second is still pending at close and is lost, so
// row 1 keeps its old surname.
TEST_F(DataSetSave, PendingEditIsDroppedButEarlierPostsAreKept)
{
    open();
    ds.setFieldText(0, "ПОСТНИКОВ");
    ds.next();
    ds.setFieldText(0, "БРОШЕННЫЙ");
    ds.close();
    ds.open();
    EXPECT_EQ(ds.text(0, 0), "ПОСТНИКОВ");
    EXPECT_EQ(ds.text(1, 0), "ИВАНЕНКО");
}

TEST_F(DataSetSave, FormFollowsTheExtensionAndEitherIsReadBack)
{
    // Upper-case, mixed-case, binary and missing extensions; the test does not say which form each
    // gets, only that the bytes written agree with savesAsXml and that either form opens again
    // with five records.
    for (const std::string name : {"a.XML", "a.Xml", "a.cds", "noextension"}) {
        engine::DataSet one;
        const std::string path = dir.file(name);
        writeFile(path, directoryXml(sampleRows()));
        one.setFileName(path);
        one.open();
        one.remove();
        one.close();
        EXPECT_EQ(readFile(path).starts_with("<?xml"), engine::DataFile::savesAsXml(path)) << name;
        one.open();
        EXPECT_EQ(one.recordCount(), 5) << name;
        one.close();
    }
}

// The name stays "d.xml" from open to close, so the save lands in whatever directory is current at
// close: "second" gets the new file and "first" keeps its original bytes.
TEST_F(DataSetSave, RelativeNameIsResolvedAgainAtClosing)
{
    const fs::path previous = fs::current_path();
    fs::create_directories(dir.path() / "first");
    fs::create_directories(dir.path() / "second");
    writeFile((dir.path() / "first" / "d.xml").string(), directoryXml(sampleRows()));
    const std::string original = readFile((dir.path() / "first" / "d.xml").string());
    fs::current_path(dir.path() / "first");
    ds.setFileName("d.xml");
    ds.open();
    ds.remove();
    fs::current_path(dir.path() / "second");
    ds.close();
    // The working directory is restored before any check, so a failing expectation cannot leave
    // later tests running in "second".
    fs::current_path(previous);
    EXPECT_EQ(readFile((dir.path() / "first" / "d.xml").string()), original);
    ASSERT_TRUE(fs::exists(dir.path() / "second" / "d.xml"));
    EXPECT_NE(readFile((dir.path() / "second" / "d.xml").string()).find("ИВАНЕНКО"), std::string::npos);
}

TEST_F(DataSetSave, KeepsThePermissionsOfTheOldFile)
{
    open();
    // The mode is changed after open, so the save must take it from the file on disk at close, not
    // from what it saw when opening.
    fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ds.remove();
    ds.close();
    EXPECT_EQ(fs::status(fileName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DataSetSave, NewFileGetsTheUsualPermissions)
{
    // With umask 027, a file created with mode 0666 ends up 0666 & ~027 = 0640, which is the owner
    // read/write plus group read expected below.
    const mode_t previous = ::umask(027);
    open();
    ds.remove();
    ds.setFileName(dir.file("new.xml"));
    ds.close();
    ::umask(previous);
    EXPECT_EQ(fs::status(dir.file("new.xml")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// After saving through the link, the link must still be a link and its target must hold the five
// saved records.
TEST_F(DataSetSave, SavingThroughASymbolicLinkReplacesItsTarget)
{
    open();
    ds.close();
    const std::string link = dir.file("link.xml");
    fs::create_symlink(fileName, link);
    ds.setFileName(link);
    ds.open();
    ds.remove();
    ds.close();
    EXPECT_TRUE(fs::is_symlink(link));
    ds.setFileName(fileName);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST_F(DataSetSave, FileThatCannotBeCreatedFailsAndKeepsTheRecords)
{
    open();
    ds.remove();
    // A regular file named "plain" stands where a directory is needed, so nothing can be created
    // under it.
    writeFile(dir.file("plain"), "a file, not a folder");
    ds.setFileName(dir.file("plain") + "/abonix.xml");
    EXPECT_EQ(errorOf([&] { ds.close(); }), "Cannot create file " + dir.file("plain") + "/abonix.xml");
    // A failed close keeps the records in memory; pointing the name back at a writable path and
    // closing again finishes the save.
    EXPECT_TRUE(ds.isActive()) << "nothing is lost: the records stay for another try";
    EXPECT_EQ(ds.recordCount(), 5);
    ds.setFileName(fileName);
    ds.close();
    EXPECT_FALSE(ds.isActive());
}

// Lets `failAfter` writes through, then fails every write as a full disk would.
class FailingWrites : public engine::FileOps {
public:
    explicit FailingWrites(int failAfter) : left_(failAfter) {}
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        // left_ counts down across every call: with 0 the first write fails, with 40 forty writes
        // succeed and every later one fails with ENOSPC until the ops are replaced.
        if (left_-- <= 0) {
            errno = ENOSPC;
            return -1;
        }
        // Capping each write at 1000 bytes means a save must keep writing until the whole buffer
        // is out.
        return FileOps::write(fd, data, std::min<std::size_t>(size, 1000)); // short writes too
    }

private:
    int left_;
};

// Fails exactly one step with a fixed errno: Create only refuses opens that carry O_CREAT, so
// other opens still pass; Fsync returns EIO and Rename returns EXDEV.
class FailingStep : public engine::FileOps {
public:
    enum Step { Fsync, Rename, Create };
    explicit FailingStep(Step step) : step_(step) {}
    int open(const char *path, int flags, mode_t mode) override
    {
        if (step_ == Create && (flags & O_CREAT)) {
            errno = EROFS;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }
    int fsync(int fd) override
    {
        if (step_ == Fsync) {
            errno = EIO;
            return -1;
        }
        return FileOps::fsync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        if (step_ == Rename) {
            errno = EXDEV;
            return -1;
        }
        return FileOps::rename(from, to);
    }

private:
    Step step_;
};

// One failure case: the label becomes the test name, ops is installed on the data set, and message
// is the text the error must start with before the file name.
struct SaveFailure {
    const char *label;
    std::shared_ptr<engine::FileOps> ops;
    const char *message; // start of the message after the file name
};

class SaveFailsMidway : public DataSetFixture, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFailsMidway, LeavesTheOldFileWholeAndNoTemporaryFile)
{
    // 2000 rows make the file far longer than forty writes of at most 1000 bytes, so the
    // LaterWrite case fails part way through the data.
    std::vector<Row> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({"ФАМИЛИЯ" + std::to_string(i), "А.Б.", "УЛИЦА", "1", "2", "3", "ПРИМЕЧАНИЕ"});
    open(rows);
    const std::string before = readFile(fileName);
    ds.remove();
    ds.setFileOps(GetParam().ops);
    const std::string message = errorOf([&] { ds.close(); });
    // For every case, including Create and Rename, the message names the target file fileName.
    EXPECT_TRUE(message.starts_with(std::string(GetParam().message) + fileName)) << message;
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"abonix.xml"}));
    // With the file system well again the same data set saves.
    ds.setFileOps(nullptr);
    ds.close();
    engine::DataSet again;
    again.setFileName(fileName);
    again.open();
    EXPECT_EQ(again.recordCount(), 1999);
}

// The last argument names each instantiation by its label, such as
// Steps/SaveFailsMidway.LeavesTheOldFileWholeAndNoTemporaryFile/Rename.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFailsMidway,
    ::testing::Values(SaveFailure{"FirstWrite", std::make_shared<FailingWrites>(0), "Cannot write file "},
                      SaveFailure{"LaterWrite", std::make_shared<FailingWrites>(40), "Cannot write file "},
                      SaveFailure{"Fsync", std::make_shared<FailingStep>(FailingStep::Fsync), "Cannot write file "},
                      SaveFailure{"Rename", std::make_shared<FailingStep>(FailingStep::Rename), "Cannot create file "},
                      SaveFailure{"Create", std::make_shared<FailingStep>(FailingStep::Create), "Cannot create file "}),
    [](const auto &info) { return std::string(info.param.label); });

// Saving under a .cds name and filtering after reopening tests the binary form together with its
// stored orders.
TEST_F(DataSetSave, BinaryFileKeepsTheIndexesAndFindsTheSameAfterReopening)
{
    open();
    ds.insert();
    ds.setFieldText(0, "ИВАНЦОВ");
    ds.post();
    ds.setFileName(dir.file("copy.cds"));
    ds.close();
    ds.open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВАН*'");
    // The expected order is not value order (ИВАНЕНКО sorts first bytewise), so the filter must
    // list matches in the data set's record order.
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНЦОВ", "ИВАНОВ", "ИВАНЕНКО"}));
}

// Writes a binary file whose seven stored orders are all the identity: valid permutations that are
// not sorted by value. Opening must rebuild them, or prefix filters and locate would search an
// unsorted order and miss records.
TEST(BinaryIndexes, OutOfOrderIndexesReadFromAFileAreBuiltAgain)
{
    TempDir dir;
    const std::string name = dir.file("odd.cds");
    {
        // Valid permutations, correct checksum, but not in value order.
        engine::DataSet source;
        writeFile(dir.file("a.xml"), directoryXml(sampleRows()));
        source.setFileName(dir.file("a.xml"));
        source.open();
        engine::DataPacket packet;
        for (int f = 0; f < source.fieldCount(); ++f)
            packet.fields.push_back(source.field(f));
        packet.records = engine::RecordStore(source.fieldCount());
        for (int r = 0; r < source.rowCount(); ++r) {
            std::vector<std::string> values;
            for (int f = 0; f < source.fieldCount(); ++f)
                values.emplace_back(source.text(r, f));
            packet.records.append(std::span<const std::string>(values));
        }
        engine::Positions identity;
        for (std::uint32_t i = 0; i < packet.records.size(); ++i)
            identity.push_back(i);
        // The same identity order is given once for each of the seven fields of the sample rows.
        const std::vector<const engine::Positions *> sorted(7, &identity);
        engine::DataFile::save(name, packet, engine::FileOps::system(), sorted);
    }
    engine::DataSet ds;
    ds.setFileName(name);
    ds.open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'П*'");
    EXPECT_EQ(ds.recordCount(), 1);
    // locate searches inside the filtered view and leaves the filter's record count unchanged.
    EXPECT_TRUE(ds.locate("Nsa_street", "ЛЕН"));
    EXPECT_FALSE(ds.locate("Nsa_street", "САД"));
    EXPECT_EQ(ds.recordCount(), 1);
    ds.setFilter("Nsa_street = 'МИРА*'");
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST(DataSetSaveNeverOpened, CreatesNothing)
{
    TempDir dir;
    {
        engine::DataSet ds;
        ds.setFileName(dir.file("never.cds"));
        // Closing a data set that was never opened must create no file, even with a file name set.
        ds.close();
    }
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

} // namespace

// Saving where the folder around the data file is in the way: a folder the
// user may not write, and temporary files that a killed save left behind.

#include "DataSetFixture.h"

#include "engine/DataFile.h"
#include "engine/FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Lists the names of the entries directly in dir, dot-files included, sorted so that tests can
// compare them with a sorted expected list whatever order the folder yields.
std::vector<std::string> filesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The inode identifies the file itself, so an unchanged value after a save shows the file was
// written over rather than replaced by another one renamed onto its name.
ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// A folder in which no file can be created, as for a user without write
// permission on it; the files already in it stay writable. Optionally a
// disk without room for growing a file.
class ClosedFolder : public engine::FileOps {
public:
    bool diskFull = false;
    // Counts every write call, passed through or not; tests read it to learn whether any byte
    // reached a file.
    int writes = 0;

    int open(const char *path, int flags, mode_t mode) override
    {
        // Any open that may create a file is refused with EACCES, as an unwritable folder would
        // refuse it, while opening an existing file still works, so only a rewrite in place can
        // succeed.
        if (flags & O_CREAT) {
            errno = EACCES;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        ++writes;
        // Each call passes at most 4096 bytes, so a larger save gets short writes and has the
        // whole file only by writing the rest, e.g. 10000 bytes as 4096, 4096 and 1808.
        return FileOps::write(fd, data, std::min<std::size_t>(size, 4096));
    }
    int fallocate(int fd, off_t offset, off_t length) override
    {
        // With diskFull set, reserving room fails before anything is written, as ENOSPC from a
        // full disk would.
        if (diskFull) {
            errno = ENOSPC;
            return -1;
        }
        return FileOps::fallocate(fd, offset, length);
    }
};

class ClosedFolderSave : public DataSetFixture, public ::testing::WithParamInterface<const char *> {
protected:
    // Runs once for each file name given in the instantiation below, one per saved form; fileName
    // must be set before open() reads it.
    void SetUp() override { fileName = dir.file(GetParam()); }
};

TEST_P(ClosedFolderSave, RewritesTheWritableFileInPlace)
{
    open();
    // Mode 0640, so the check below shows the save kept the file's own permissions.
    fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const ino_t inode = inodeOf(fileName);
    const std::size_t before = readFile(fileName).size();
    // Removing a record changes the contents, so the size check below proves new bytes were
    // written.
    ds.remove();
    ds.setFileOps(std::make_shared<ClosedFolder>());
    ds.close();
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(inodeOf(fileName), inode) << "the same file, written over";
    EXPECT_EQ(readFile(fileName).starts_with("<?xml"), engine::DataFile::savesAsXml(fileName));
    EXPECT_NE(readFile(fileName).size(), before);
    EXPECT_EQ(fs::status(fileName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the data file is left; no temporary file stays beside it.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{GetParam()});
    ds.setFileOps(nullptr);
    ds.open();
    // The fixture's six records, less the one removed.
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.text(0, 0), "ИВАНЕНКО");
}

TEST_P(ClosedFolderSave, FullDiskFailsBeforeAnyByteIsOverwritten)
{
    open();
    const std::string before = readFile(fileName);
    // Two hundred new records make the file grow, so the save must reserve room, which the full
    // disk refuses.
    for (int i = 0; i < 200; ++i) {
        ds.append();
        ds.setFieldText(0, "НОВИКОВ" + std::to_string(i));
        ds.post();
    }
    auto ops = std::make_shared<ClosedFolder>();
    ops->diskFull = true;
    ds.setFileOps(ops);
    EXPECT_TRUE(errorOf([&] { ds.close(); }).starts_with("Cannot write file " + fileName + ": "));
    // The failure comes before any write, so the old bytes are untouched.
    EXPECT_EQ(ops->writes, 0);
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_TRUE(ds.isActive()) << "the records stay for another try";
    // Six records from the fixture plus the 200 appended.
    EXPECT_EQ(ds.recordCount(), 206);
}

INSTANTIATE_TEST_SUITE_P(Forms, ClosedFolderSave, ::testing::Values("abonix.xml", "abonix.cds"));

// What reads the file's old bytes is told to stop before they are overwritten.
TEST(ClosedFolderSaveOrder, DetachesFromTheFileBeforeWritingInPlace)
{
    TempDir dir;
    const std::string name = dir.file("abonix.xml");
    writeFile(name, directoryXml(sampleRows()));
    const auto packet = engine::DataFile::load(name, engine::FileOps::system());
    ASSERT_TRUE(packet);

    ClosedFolder closed;
    int writesBeforeDetach = -1;
    // The last argument is run when the old file is about to be overwritten; recording the write
    // count then shows it ran before the first write.
    engine::DataFile::save(name, *packet, closed, {}, [&] { writesBeforeDetach = closed.writes; });
    EXPECT_EQ(writesBeforeDetach, 0);
    EXPECT_GT(closed.writes, 0);

    // Beside a new file nothing is overwritten, so nothing needs to let go.
    bool detached = false;
    // The system ops can create a new file, so the save never overwrites the old one and the
    // callback is not run.
    engine::DataFile::save(name, *packet, engine::FileOps::system(), {}, [&] { detached = true; });
    EXPECT_FALSE(detached);
}

// The same with real permissions: an ordinary user, a folder of mode 0555,
// a data file of mode 0644 that the user owns.
TEST(ClosedFolderSaveAsUser, WritesTheFileTheUserMayWrite)
{
    TempDir dir;
    const fs::path folder = dir.path() / "closed";
    fs::create_directories(folder);
    const std::string name = (folder / "abonix.xml").string();
    writeFile(name, directoryXml(sampleRows()));
    ::chmod(name.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0755);

    const auto saveOneLess = [&] {
        engine::DataSet ds;
        ds.setFileName(name);
        ds.open();
        ds.remove();
        ds.close();
    };
    // Root is not held back by folder permissions, so only an ordinary user can show the closed
    // folder.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        saveOneLess();
    } else {
        // Root may write anywhere: save as the unprivileged user instead.
        const uid_t nobody = 65534;
        // The unprivileged user must own the file so that its mode 0644 lets that user write it.
        ASSERT_EQ(::chown(name.c_str(), nobody, nobody), 0);
        ::chmod(folder.c_str(), 0555);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is dropped first, because after setuid the process can no longer change
            // its group; exit code 2 tells this failure apart from a failed save.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            try {
                saveOneLess();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an unprivileged user";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    }
    ::chmod(folder.c_str(), 0755);
    engine::DataSet again;
    again.setFileName(name);
    again.open();
    EXPECT_EQ(again.recordCount(), 5);
    // No temporary file is left in the closed folder.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"abonix.xml"});
}

// Ends the process in the middle of writing, as a kill -9 would.
class DiesWhileWriting : public engine::FileOps {
public:
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        // Writes at most 100 bytes, then ends the process with _exit, which runs no destructors,
        // so the partly written temporary file stays as a killed save leaves it.
        FileOps::write(fd, data, std::min<std::size_t>(size, 100));
        ::_exit(0);
    }
};

using LeftoverTemporaries = DataSetFixture;

TEST_F(LeftoverTemporaries, AreRemovedByTheNextSaveWhenTheirWriterIsGone)
{
    open();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ds.remove();
        ds.setFileOps(std::make_shared<DiesWhileWriting>());
        // The save dies at its first write; the _exit(1) after it is reached only if no write
        // happened.
        ds.close();
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> left = filesIn(dir.path());
    ASSERT_EQ(left.size(), 2u) << "the killed save left its temporary file";
    const std::string leftover = left[0] == "abonix.xml" ? left[1] : left[0];
    // The temporary name is a dot, the data file's name, a dot, the writer's pid and a dash.
    EXPECT_TRUE(leftover.starts_with(".abonix.xml." + std::to_string(child) + "-")) << leftover;

    // Not touched: a running writer's file, another data file's, and files
    // that only look alike.
    const std::string dead = std::to_string(child);
    // In order: a writer whose pid 1 is running, another data file's leftover, no dash after the
    // pid, no leading dot, and an extra suffix.
    const std::vector<std::string> kept = {".abonix.xml.1-5-6.tmp", ".other.xml." + dead + "-5-6.tmp",
                                           ".abonix.xml." + dead + ".tmp", "abonix.xml." + dead + "-5-6.tmp",
                                           ".abonix.xml." + dead + "-5-6.tmp.bak"};
    for (const std::string &k : kept)
        writeFile(dir.file(k), "x");

    // This save removes only the dead writer's temporary file, leaving every file in kept.
    ds.remove();
    ds.close();
    std::vector<std::string> expected = kept;
    expected.push_back("abonix.xml");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
}

// System calls the save can do without: when one fails, the save still
// succeeds; only the clean-up of leftovers may be skipped.
enum class Failing { FolderListing, ProcessCheck, FolderSync };

struct IncidentalCase {
    const char *name;
    Failing failing;
    // Whether the save still deletes the dead writer's leftover while this call fails.
    bool leftoverRemoved;
};

class IncidentalFailure : public engine::FileOps {
public:
    explicit IncidentalFailure(Failing failing) : failing_(failing) {}

    // Without a folder listing the save cannot find leftovers, so none are removed.
    int listFolder(const char *path, std::vector<std::string> &names) override
    {
        if (failing_ == Failing::FolderListing)
            return fail(EACCES);
        return FileOps::listFolder(path, names);
    }
    // Failing here leaves the save unable to tell whether a leftover's writer is gone, and the
    // leftover is kept.
    int kill(pid_t pid, int signal) override
    {
        if (failing_ == Failing::ProcessCheck)
            return fail(EPERM);
        return FileOps::kill(pid, signal);
    }
    int syncFolder(const char *path) override
    {
        if (failing_ == Failing::FolderSync)
            return fail(EIO);
        return FileOps::syncFolder(path);
    }

private:
    // Sets errno and returns -1, as the system calls it stands in for do.
    static int fail(int error)
    {
        errno = error;
        return -1;
    }
    Failing failing_;
};

class IncidentalCallFails : public DataSetFixture, public ::testing::WithParamInterface<IncidentalCase> {};

TEST_P(IncidentalCallFails, TheSaveStillSucceeds)
{
    open();
    // A temporary file left by a process that is gone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // Named as a temporary file of the data file written by that gone process.
    const std::string leftover = ".abonix.xml." + std::to_string(gone) + "-1-2.tmp";
    writeFile(dir.file(leftover), "x");

    ds.remove();
    ds.setFileOps(std::make_shared<IncidentalFailure>(GetParam().failing));
    ds.close();
    std::vector<std::string> expected = {"abonix.xml"};
    if (!GetParam().leftoverRemoved)
        expected.push_back(leftover);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
}

// The last argument names each instance after its case, so a failure shows which call was failing.
INSTANTIATE_TEST_SUITE_P(Calls, IncidentalCallFails,
                         ::testing::Values(IncidentalCase{"FolderListing", Failing::FolderListing, false},
                                           IncidentalCase{"ProcessCheck", Failing::ProcessCheck, false},
                                           IncidentalCase{"FolderSync", Failing::FolderSync, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

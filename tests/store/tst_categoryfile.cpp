#include "CategoryFile.h"
#include "FaultyFileSystem.h"
#include "FileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifndef _WIN32
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

std::string reasonFor(int error)
{
    return errorText({error, std::generic_category()});
}

} // namespace

// Length of the file, records read, and what writing them back leaves.
TEST(CategoryFile, LengthDecidesRecordsAndWriteBackKeepsWholeRecords)
{
    const struct {
        std::size_t length;
        std::size_t records;
    } cases[] = {{0, 0}, {179, 0}, {180, 1}, {181, 1}, {359, 1}, {360, 2}, {180 * 7 + 3, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TempDir dir;
        const fs::path file = dir / "books.db";
        const std::string bytes = patternBytes(c.length, static_cast<unsigned>(c.length));
        writeBytes(file, bytes);

        const ReadResult read = ReadCategoryFile(file);
        ASSERT_EQ(read.status, ReadResult::Status::Ok) << read.error.message();
        EXPECT_FALSE(read.error);
        ASSERT_EQ(read.records.size(), c.records);
        EXPECT_EQ(recordBytes(read.records), bytes.substr(0, c.records * RecordSize));

        ASSERT_TRUE(WriteCategoryFile(file, read.records));
        EXPECT_EQ(readBytes(file), bytes.substr(0, c.records * RecordSize));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"books.db"});
    }
}

// Bytes after the terminators, fields with no terminator at all, and the
// bytes that text-mode I/O would translate survive a read and a write.
TEST(CategoryFile, RoundTripIsByteExact)
{
    std::string bytes = patternBytes(180 * 3, 7);
    std::memset(bytes.data(), 'N', 50);            // record 0: Name without NUL
    std::memset(bytes.data() + 165, 'D', 15);      // record 0: Date without NUL
    std::memcpy(bytes.data() + 180, "ab\0garbage", 10);  // record 1: bytes after the NUL
    const char special[] = {10, 13, 26, 13, 10, 26, 0};
    std::memcpy(bytes.data() + 360, special, sizeof special);  // record 2: 10, 13, 26 in Name
    std::memcpy(bytes.data() + 360 + 150, "\r\n\x1A", 3);     // and in Phone

    TempDir dir;
    const fs::path file = dir / "disk.db";
    writeBytes(file, bytes);
    const ReadResult read = ReadCategoryFile(file);
    ASSERT_EQ(read.status, ReadResult::Status::Ok) << read.error.message();
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(fieldBytes(read.records[0].Name), std::string(50, 'N'));
    EXPECT_EQ(fieldBytes(read.records[0].Date), std::string(15, 'D'));
    EXPECT_EQ(fieldBytes(read.records[1].Name), "ab");
    EXPECT_EQ(fieldBytes(read.records[2].Name), std::string("\n\r\x1A\r\n\x1A"));
    EXPECT_EQ(fieldBytes(read.records[2].Phone).substr(0, 3), "\r\n\x1A");

    ASSERT_TRUE(WriteCategoryFile(file, read.records));
    EXPECT_EQ(readBytes(file), bytes);
}

TEST(CategoryFile, MissingFileIsNotAFailure)
{
    TempDir dir;
    const ReadResult read = ReadCategoryFile(dir / "dolg.db");
    EXPECT_EQ(read.status, ReadResult::Status::Missing);
    EXPECT_TRUE(read.records.empty());
    EXPECT_FALSE(read.error);
}

TEST(CategoryFile, WritingCreatesAMissingFile)
{
    TempDir dir;
    const RecordSequence records{tagPerson::fromUtf8("Диск", "", "", "", ""), tagPerson()};
    ASSERT_TRUE(WriteCategoryFile(dir / "disk.db", records));
    EXPECT_EQ(readBytes(dir / "disk.db"), recordBytes(records));
    ASSERT_TRUE(WriteCategoryFile(dir / "diff.db", {}));
    EXPECT_EQ(readBytes(dir / "diff.db"), "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"diff.db", "disk.db"}));
}

// The system's own exclusive create, on which the uniqueness of the
// temporary file rests: a file already there is never opened, and a new
// one holds every byte written to it.
TEST(FileSystem, ExclusiveCreateNeverOpensAnExistingFile)
{
    TempDir dir;
    FileSystem& fsys = FileSystem::real();
    const fs::path taken = dir / ".disk.db.a1B2c3.tmp";
    writeBytes(taken, "old");
    FileSystem::Handle handle = -1;
    EXPECT_EQ(fsys.createExclusive(taken, 0600, handle), std::errc::file_exists);
    EXPECT_EQ(readBytes(taken), "old");

    const fs::path fresh = dir / ".disk.db.d4E5f6.tmp";
    const std::string bytes = patternBytes(1000, 4);
    ASSERT_FALSE(fsys.createExclusive(fresh, 0600, handle));
    std::size_t done = 0;
    EXPECT_FALSE(fsys.write(handle, bytes.data(), bytes.size(), done));
    EXPECT_EQ(done, bytes.size());
    FileStatus st;
    EXPECT_FALSE(fsys.handleStatus(handle, st));
    EXPECT_EQ(st.type, FileStatus::Type::Regular);
    EXPECT_EQ(st.size, bytes.size());
    EXPECT_FALSE(fsys.sync(handle));
    EXPECT_FALSE(fsys.close(handle));
    EXPECT_EQ(readBytes(fresh), bytes);
}

TEST(CategoryFile, DirectoryInPlaceOfTheFileFailsBothWays)
{
    TempDir dir;
    const fs::path file = dir / "video.db";
    fs::create_directory(file);
    const ReadResult read = ReadCategoryFile(file);
    EXPECT_EQ(read.status, ReadResult::Status::Failed);
    EXPECT_EQ(errorText(read.error), reasonFor(EISDIR));

    const WriteResult written = WriteCategoryFile(file, {tagPerson("x", "", "", "", "")});
    EXPECT_FALSE(written);
    EXPECT_EQ(errorText(written.error), reasonFor(EISDIR));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"video.db"});
}

constexpr char CannotDropPrivileges[] = "(cannot drop privileges)";

#ifndef _WIN32

// Runs `body` in a child process and returns what it wrote to its pipe; the
// child's exit code must be 0.
template <typename Body>
std::string inChild(Body body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = body();
        const ssize_t n = ::write(fds[1], out.data(), out.size());
        _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

// Root reads and writes every file whatever its mode, so permission cases
// run in a child that has given up root for "nobody".
template <typename Body>
std::string asUnprivileged(Body body)
{
    return inChild([&]() -> std::string {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return CannotDropPrivileges;
        if (geteuid() == 0)
            return CannotDropPrivileges;
        return body();
    });
}

#else

// The read-only attribute binds every account alike.
template <typename Body>
std::string asUnprivileged(Body body)
{
    return body();
}

#endif

TEST(CategoryFile, UnreadableFileFailsWithTheSystemsReason)
{
    TempDir dir;
    const fs::path file = dir / "kasets.db";
    writeBytes(file, patternBytes(360, 1));
#ifdef _WIN32
    // What keeps a file from being read on Windows: another program has it
    // open and shares nothing.
    const HeldOpen other(file, 0);
    const ReadResult read = ReadCategoryFile(file);
    EXPECT_EQ(read.status, ReadResult::Status::Failed);
    EXPECT_EQ(read.error, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
#else
    fs::permissions(file, fs::perms::none);

    const std::string reason = asUnprivileged([&]() -> std::string {
        const ReadResult read = ReadCategoryFile(file);
        return read.status == ReadResult::Status::Failed ? errorText(read.error) : "not failed";
    });
    if (reason == CannotDropPrivileges)
        GTEST_SKIP() << "running as root and cannot switch to uid/gid 65534";
    EXPECT_EQ(reason, reasonFor(EACCES));
#endif
}

// A file that may not be written is not replaced, although the directory
// would let the rename through.
TEST(CategoryFile, ReadOnlyFileIsNotReplaced)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path file = dir / "diff.db";
    const std::string old = patternBytes(180, 2);
    writeBytes(file, old);
    fs::permissions(file, fs::perms(0444));

    const std::string reason = asUnprivileged([&]() -> std::string {
        const WriteResult written = WriteCategoryFile(file, {tagPerson("new", "", "", "", "")});
        return written ? "written" : errorText(written.error);
    });
    if (reason == CannotDropPrivileges)
        GTEST_SKIP() << "running as root and cannot switch to uid/gid 65534";
    EXPECT_EQ(reason, reasonFor(EACCES));
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"diff.db"});
}

#ifdef _WIN32

// A file another program has open, sharing less than a replace needs: the
// save fails with the system's reason, and the file keeps its bytes.
TEST(CategoryFile, FileInUseByAnotherProgramIsNotReplaced)
{
    const struct {
        const char* tag;
        DWORD share;  // what the other program lets others do
        DWORD error;
    } cases[] = {
        {"shares nothing", 0, ERROR_SHARING_VIOLATION},
        {"shares reading", FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {"shares all but renaming", FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TempDir dir;
        const fs::path file = dir / "diff.db";
        const std::string old = patternBytes(180 * 2, 8);
        writeBytes(file, old);
        {
            const HeldOpen other(file, c.share);
            const WriteResult written = WriteCategoryFile(file, {tagPerson("new", "", "", "", "")});
            EXPECT_EQ(written.status, WriteResult::Status::Failed);
            EXPECT_EQ(written.error, std::error_code(static_cast<int>(c.error), std::system_category()));
        }
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"diff.db"});
    }
}

#endif

// A full disk as the kernel reports it: the file size limit of a child
// process, with SIGXFSZ ignored so that write() fails with EFBIG.
TEST(CategoryFile, DiskFullKeepsTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit per process; the fault table fails the writes instead";
#else
    TempDir dir;
    const fs::path file = dir / "books.db";
    const std::string old = patternBytes(180 * 2, 3);
    writeBytes(file, old);
    RecordSequence bigger(20, tagPerson("new", "", "", "", ""));

    const std::string reason = inChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "setrlimit failed";
        const WriteResult written = WriteCategoryFile(file, bigger);
        return written ? "written" : errorText(written.error);
    });
    EXPECT_EQ(reason, reasonFor(EFBIG));
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"books.db"});
#endif
}

// The link stays a link, relative or absolute, through a chain of links
// and when its target does not exist yet; the temporary file lives beside
// the target, so the rename never crosses a file system.
TEST(CategoryFile, SymlinkedFileStaysALinkAndItsTargetIsReplaced)
{
    const struct {
        const char* tag;
        bool absolute;
        bool chain;
        bool targetExists;
    } cases[] = {
        {"relative", false, false, true},
        {"absolute", true, false, true},
        {"chain", false, true, true},
        {"dangling", false, false, false},
    };
    if (const std::string why = symlinksUnavailable(TempDir()); !why.empty())
        GTEST_SKIP() << why;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TempDir dir;
        fs::create_directory(dir / "data");
        const fs::path target = dir / "data" / "real.db";
        const std::string old = patternBytes(180, 11);
        if (c.targetExists) {
            writeBytes(target, old);
            fs::permissions(target, fs::perms(0604));
        }
        const fs::path link = dir / "disk.db";
        if (c.chain) {
            fs::create_symlink("real.db", dir / "data" / "middle.db");
            fs::create_symlink(fs::path("data") / "middle.db", link);
        } else {
            fs::create_symlink(c.absolute ? target : fs::path("data") / "real.db", link);
        }

        const ReadResult read = ReadCategoryFile(link);
        EXPECT_EQ(read.status, c.targetExists ? ReadResult::Status::Ok : ReadResult::Status::Missing);
        const RecordSequence records{tagPerson("new", "", "", "", ""), tagPerson("two", "", "", "", "")};
        const WriteResult written = WriteCategoryFile(link, records);
        ASSERT_TRUE(written) << errorText(written.error);

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(readBytes(target), recordBytes(records));
        if (c.targetExists) {
            EXPECT_EQ(fs::status(target).permissions(), fs::perms(0604));
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>({"data", "disk.db"}));
        const std::vector<std::string> inData =
            c.chain ? std::vector<std::string>{"middle.db", "real.db"} : std::vector<std::string>{"real.db"};
        EXPECT_EQ(entryNames(dir / "data"), inData);
    }
}

TEST(CategoryFile, SymlinkLoopFailsBothWays)
{
    TempDir dir;
    if (const std::string why = symlinksUnavailable(dir); !why.empty())
        GTEST_SKIP() << why;
    fs::create_symlink("b.db", dir / "disk.db");
    fs::create_symlink("disk.db", dir / "b.db");
    const ReadResult read = ReadCategoryFile(dir / "disk.db");
    EXPECT_EQ(read.status, ReadResult::Status::Failed);
    EXPECT_EQ(errorText(read.error), reasonFor(ELOOP));
    const WriteResult written = WriteCategoryFile(dir / "disk.db", {});
    EXPECT_FALSE(written);
    EXPECT_EQ(errorText(written.error), reasonFor(ELOOP));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.db", "disk.db"}));
}

TEST(CategoryFile, PermissionBitsAreKeptAndNewFilesFollowTheUmask)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no permission bits but read-only, and a read-only file is not replaced";
#else
    TempDir dir;
    // Under this umask the first two modes are what a new file gets anyway;
    // the last two lose bits to it and must be given back.
    const mode_t old = umask(027);
    for (const unsigned mode : {0640u, 0600u, 0604u, 0660u}) {
        SCOPED_TRACE(mode);
        const fs::path file = dir / "diskets.db";
        writeBytes(file, patternBytes(180, mode));
        fs::permissions(file, fs::perms(mode));
        ASSERT_TRUE(WriteCategoryFile(file, {tagPerson("x", "", "", "", "")}));
        EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), mode);
        fs::remove(file);
    }
    const WriteResult written = WriteCategoryFile(dir / "diff.db", {});
    umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "diff.db").permissions()), 0640u);
#endif
}

TEST(CategoryFile, StaleTemporariesOfThisFileAreRemoved)
{
    TempDir dir;
    const std::vector<std::string> stale = {".disk.db.a1B2c3.tmp", ".disk.db.zzzzzz.tmp"};
    const std::vector<std::string> kept = {
        ".disk.db.tmp",         ".disk.db.abc.tmp", ".disk.db.abcdefg.tmp", ".disk.db.ab-cd_.tmp",
        ".video.db.a1B2c3.tmp", "disk.db.a1B2c3.tmp", ".disk.db.a1B2c3.bak", "disk.db",
    };
    for (const auto& name : stale)
        writeBytes(dir / name, "x");
    for (const auto& name : kept)
        writeBytes(dir / name, "x");
    RemoveStaleTemporaries(dir / "disk.db");
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

TEST(CategoryFile, ShortAndInterruptedTransfersMoveEveryByte)
{
    TempDir dir;
    const fs::path file = dir / "dolg.db";
    const std::string bytes = patternBytes(180 * 5 + 17, 5);
    writeBytes(file, bytes);
    FaultyFileSystem faulty;
    faulty.chunk = 77;
    faulty.interrupt = true;
    const ReadResult read = ReadCategoryFile(file, faulty);
    ASSERT_EQ(read.status, ReadResult::Status::Ok) << read.error.message();
    EXPECT_EQ(recordBytes(read.records), bytes.substr(0, 180 * 5));
    ASSERT_TRUE(WriteCategoryFile(file, read.records, faulty));
    EXPECT_EQ(readBytes(file), bytes.substr(0, 180 * 5));
}

// Every call of a read made to fail: the read reports the failure with the
// system's reason and never yields a part of the file.
TEST(CategoryFile, AnyFailingCallOfAReadFailsTheRead)
{
    TempDir dir;
    const fs::path file = dir / "video.db";
    writeBytes(file, patternBytes(180 * 4, 9));
    for (long n = 1;; ++n) {
        FaultyFileSystem faulty;
        faulty.chunk = 180;
        faulty.failAt = n;
        const ReadResult read = ReadCategoryFile(file, faulty);
        if (faulty.failedCall.empty()) {
            EXPECT_EQ(read.status, ReadResult::Status::Ok);
            EXPECT_EQ(n, 10) << "a read makes stat, open, stat, four reads, stat and close";
            break;
        }
        SCOPED_TRACE(faulty.failedCall);
        EXPECT_EQ(read.status, ReadResult::Status::Failed);
        EXPECT_TRUE(read.records.empty());
        EXPECT_EQ(errorText(read.error), reasonFor(faulty.failedError));
    }
}

// The whole file moves in one transfer each way, whatever the number of records.
TEST(CategoryFile, FileLayerCallsDoNotGrowWithRecords)
{
    TempDir dir;
    const fs::path file = dir / "books.db";
    long callsFor[2][2] = {};
    const std::size_t counts[2] = {1, 20000};
    for (int i = 0; i < 2; ++i) {
        const RecordSequence records(counts[i], tagPerson("x", "y", "z", "1", "2"));
        writeBytes(file, "");
        FaultyFileSystem counting;
        ASSERT_TRUE(WriteCategoryFile(file, records, counting));
        callsFor[i][0] = counting.calls;
        counting.calls = 0;
        const ReadResult read = ReadCategoryFile(file, counting);
        ASSERT_EQ(read.records.size(), counts[i]);
        callsFor[i][1] = counting.calls;
    }
    EXPECT_EQ(callsFor[0][0], callsFor[1][0]) << "write";
    EXPECT_EQ(callsFor[0][1], callsFor[1][1]) << "read";
    EXPECT_LE(callsFor[1][1], 6) << "stat, open, stat, read, stat, close";
}

// What the store does when the disk is not as it left it: files changed,
// replaced or created by someone else between load and save, things that
// are not regular files, and the order of the calls that make a write
// durable.
#include "CategoryStore.h"
#include "FaultyFileSystem.h"
#include "Journal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

RecordSequence records(const char* name, std::size_t count)
{
    return RecordSequence(count, tagPerson(name, "", "", "", ""));
}

// Replaces `file` by a new file (another inode) holding `bytes`.
void replaceFile(const fs::path& file, const std::string& bytes)
{
    const fs::path other = file.parent_path() / "other.tmp";
    writeBytes(other, bytes);
    fs::rename(other, file);
}

void appendBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Race {
    const char* tag;
    bool loadedMissing;  // the file did not exist when it was read
    // What another program does after the load; `victim` is a file elsewhere
    // that must stay untouched.
    std::function<void(const fs::path& file, const fs::path& victim)> change;
    // Expected: the save refuses as Changed (else Failed, for what is not a
    // regular file).
    bool changed = true;
};

std::vector<Race> races()
{
    std::vector<Race> table = {
        {"file appeared after a missing load", true,
         [](const fs::path& file, const fs::path&) { writeBytes(file, patternBytes(180, 1)); }},
        {"replaced by another file", false,
         [](const fs::path& file, const fs::path&) { replaceFile(file, patternBytes(360, 2)); }},
        {"grown in place", false,
         [](const fs::path& file, const fs::path&) { appendBytes(file, patternBytes(180, 3)); }},
        {"shrunk in place", false, [](const fs::path& file, const fs::path&) { fs::resize_file(file, 180); }},
        {"rewritten in place, same size", false,
         [](const fs::path& file, const fs::path&) {
             // A later time, as a clock tick apart.
             const std::string bytes = patternBytes(360, 4);
             std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
             out.close();
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
         }},
        {"rewritten in place, same size, its time set back", false,
         [](const fs::path& file, const fs::path&) {
             // As a copy that keeps times does it; only the change time,
             // which the system keeps at a coarse tick, tells.
             const auto modified = fs::last_write_time(file);
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             const std::string bytes = patternBytes(360, 7);
             std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
             out.close();
             fs::last_write_time(file, modified);
         }},
#ifndef _WIN32
        {"link to another file swapped in", false,
         [](const fs::path& file, const fs::path& victim) {
             fs::remove(file);
             fs::create_symlink(victim, file);
         }},
        {"link swapped in after a missing load", true,
         [](const fs::path& file, const fs::path& victim) { fs::create_symlink(victim, file); }},
        {"FIFO in place of the file", false,
         [](const fs::path& file, const fs::path&) {
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         false},
        {"link to a FIFO swapped in", false,
         [](const fs::path& file, const fs::path&) {
             fs::remove(file);
             const fs::path fifo = file.parent_path() / "fifo";
             ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             fs::create_symlink(fifo, file);
         },
         false},
#endif
    };
    return table;
}

} // namespace

// For each change another program makes between load and save: the close's
// save and an addition refuse to write, the disk keeps what that program
// left, and the file the link leads to is untouched.
TEST(FileSafety, ChangesSinceTheLoadAreNeverOverwritten)
{
    for (const Race& race : races()) {
        for (const bool addition : {false, true}) {
            SCOPED_TRACE(std::string(race.tag) + (addition ? ", addition" : ", close"));
            TempDir dir;
            const fs::path file = dir / "books.db";
            const fs::path victim = dir / "victim";
            const std::string victimBytes = "the user's own file\n";
            writeBytes(victim, victimBytes);
            if (!race.loadedMissing)
                writeBytes(file, patternBytes(360, 9));

            CategoryStore store(dir.path());
            store.LoadAll();
            EXPECT_EQ(store.fileWasMissing(Category::Books), race.loadedMissing);
            race.change(file, victim);
            const auto before = dir.entries();
            const std::optional<std::string> onDisk =
                fs::is_regular_file(file) ? readBytes(file) : std::optional<std::string>{};

            const SaveOutcome saved = addition ? store.append(Category::Books, tagPerson("new", "", "", "", ""))
                                               : store.SaveCategory(Category::Books);
            if (race.changed) {
                // Nothing of this run is lost by leaving the file alone at a
                // close, and nothing is written: the disk wins.
                EXPECT_EQ(saved.status, addition ? SaveOutcome::Status::Changed : SaveOutcome::Status::Skipped);
                EXPECT_TRUE(store.unsaved(Category::Books) == addition);
            } else {
                EXPECT_EQ(saved.status, SaveOutcome::Status::Failed);
                EXPECT_EQ(saved.error, StoreError::NotRegularFile);
            }
            EXPECT_EQ(dir.entries(), before);
            EXPECT_EQ(readBytes(victim), victimBytes);
            if (onDisk && fs::is_regular_file(file)) {
                EXPECT_EQ(readBytes(file), onDisk);
            }
            if (addition && race.changed) {
                // The close then asks; only the user's word overwrites.
                EXPECT_EQ(store.SaveCategory(Category::Books).status, SaveOutcome::Status::Changed);
                EXPECT_EQ(readBytes(victim), victimBytes);
            }
        }
    }
}

// The same races inside one write, between its checks and its rename: the
// last look before the rename sees them, and the temporary file goes.
TEST(FileSafety, ChangesDuringAWriteAreNotOverwritten)
{
    for (const Race& race : races()) {
        if (!race.changed)
            continue;
        for (const char* during : {"createExclusive", "write", "sync"}) {
            SCOPED_TRACE(std::string(race.tag) + " during " + during);
            TempDir dir;
            const fs::path file = dir / "books.db";
            const fs::path victim = dir / "victim";
            writeBytes(victim, "victim");
            if (!race.loadedMissing)
                writeBytes(file, patternBytes(360, 9));
            FaultyFileSystem faulty;
            const ReadResult read = ReadCategoryFile(file, faulty);
            faulty.meddle = [&, done = false](long, const std::string& name) mutable {
                if (!done && name == during) {
                    done = true;
                    race.change(file, victim);
                }
            };
            const WriteResult written = WriteCategoryFile(file, records("new", 3), faulty, &read.identity);
            EXPECT_EQ(written.status, WriteResult::Status::Changed);
            EXPECT_EQ(readBytes(victim), "victim");
            const auto entries = dir.entries();
            EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                                     [](const std::string& n) { return n.rfind(".books.db.", 0) == 0; }));
            if (fs::is_regular_file(file)) {
                EXPECT_NE(readBytes(file), recordBytes(records("new", 3)));
            }
        }
    }
}

// A read that gets fewer bytes than the file had, or a file that changes
// while it is read, is read again; one that keeps changing is reported.
TEST(FileSafety, AShortReadIsNeverASuccess)
{
    const struct {
        const char* tag;
        int changes;  // how many reads see the file change under them
        bool shrink;
    } cases[] = {
        {"shrunk once", 1, true},
        {"grown once", 1, false},
        {"keeps shrinking", 99, true},
        {"keeps growing", 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TempDir dir;
        const fs::path file = dir / "video.db";
        writeBytes(file, patternBytes(180 * 10, 5));
        FaultyFileSystem faulty;
        int left = c.changes;
        faulty.meddle = [&](long, const std::string& name) {
            if (name != "read" || left == 0)
                return;
            --left;
            if (c.shrink)
                fs::resize_file(file, fs::file_size(file) - 180);
            else
                appendBytes(file, patternBytes(180, 6));
        };
        const ReadResult read = ReadCategoryFile(file, faulty);
        if (c.changes == 1) {
            ASSERT_EQ(read.status, ReadResult::Status::Ok);
            EXPECT_EQ(recordBytes(read.records), readBytes(file));
            EXPECT_EQ(read.identity.size, fs::file_size(file));
        } else {
            EXPECT_EQ(read.status, ReadResult::Status::Failed);
            EXPECT_EQ(read.error, StoreError::ChangedWhileReading);
            EXPECT_TRUE(read.records.empty());
        }
    }
}

// Only regular files are category files: what else stands in a file's place
// is reported at load without being opened, and never replaced.
TEST(FileSafety, OnlyRegularFilesAreRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no FIFO, device or socket among the files of a folder";
#else
    const struct {
        const char* tag;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
    } cases[] = {
        {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"device node",
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},  // null
        {"socket",
         [](const fs::path& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string name = p.string();
             if (fd < 0 || name.size() >= sizeof address.sun_path)
                 return false;
             std::copy(name.begin(), name.end(), address.sun_path);
             const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TempDir dir;
        const fs::path node = dir / "node";
        if (!c.make(node)) {
            std::cout << "skipped: cannot make a " << c.tag << " here\n";
            continue;
        }
        fs::create_symlink("node", dir / "disk.db");
        CategoryStore store(dir.path());
        const auto loaded = store.LoadAll();
        EXPECT_EQ(loaded[0].status, ReadResult::Status::Failed);
        EXPECT_EQ(loaded[0].error, StoreError::NotRegularFile);
        EXPECT_EQ(store.append(Category::Disks, tagPerson("x", "", "", "", "")).status,
                  SaveOutcome::Status::Unreadable);
        EXPECT_EQ(store.SaveCategory(Category::Disks).status, SaveOutcome::Status::Unreadable);
        EXPECT_EQ(WriteCategoryFile(dir / "disk.db", records("x", 1)).error, StoreError::NotRegularFile);
        EXPECT_FALSE(fs::is_regular_file(node));
        EXPECT_TRUE(fs::is_symlink(dir / "disk.db"));
    }
#endif
}

#ifndef _WIN32

// Runs `step` in a child process that has become `user` with primary group
// `group` and the one supplementary group `member`, as another user's
// program would; the child's exit status, 0 when `step` returned true.
int asUser(uid_t user, gid_t group, gid_t member, const std::function<bool()>& step)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(1, &member) != 0 || setgid(group) != 0 || setuid(user) != 0)
            _exit(2);
        _exit(step() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct stat statOf(const fs::path& file)
{
    struct stat st {};
    EXPECT_EQ(lstat(file.c_str(), &st), 0) << file;
    return st;
}

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
constexpr uid_t OtherUser = 4242;
constexpr gid_t SharedGroup = 4343;

#endif

// The new file gets the old one's owner and group where the process may set
// them: root may give it to anyone. Giving it away clears a set-user-ID bit,
// which the file keeps all the same. A user who may not give it away still
// gives it the old group, being a member: a register a group shares stays
// the group's when another member saves it.
TEST(FileSafety, OwnerAndGroupAreKept)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a new file belongs to its creator and takes the folder's access list";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user, or become one";
    for (const unsigned mode : {0664u, 04664u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const fs::path file = dir / "dolg.db";
        writeBytes(file, patternBytes(180, 1));
        ASSERT_EQ(chown(file.c_str(), OtherUser, SharedGroup), 0);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(WriteCategoryFile(file, records("x", 2)));
        EXPECT_EQ(statOf(file).st_uid, OtherUser);
        EXPECT_EQ(statOf(file).st_gid, SharedGroup);
        EXPECT_EQ(statOf(file).st_mode & 07777u, mode);
    }

    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const fs::path file = dir / "dolg.db";
    writeBytes(file, patternBytes(180, 1));
    ASSERT_EQ(chown(file.c_str(), OtherUser, SharedGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    EXPECT_EQ(asUser(Nobody, NoGroup, SharedGroup, [&] { return bool(WriteCategoryFile(file, records("y", 3))); }),
              0);
    EXPECT_EQ(readBytes(file), recordBytes(records("y", 3)));
    EXPECT_EQ(statOf(file).st_uid, Nobody);
    EXPECT_EQ(statOf(file).st_gid, SharedGroup);
    EXPECT_EQ(statOf(file).st_mode & 07777u, 0664u);
#endif
}

// The temporary file is made with the old file's permission bits, never
// more open than they are, even for a moment: whoever opens it in between
// keeps it open.
TEST(FileSafety, TheTemporaryFileIsNeverMoreOpenThanTheFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps only a read-only attribute";
#else
    const mode_t umaskBefore = umask(0);
    for (const unsigned mode : {0600u, 0640u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const fs::path file = dir / "kasets.db";
        writeBytes(file, patternBytes(180, 1));
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        FaultyFileSystem faulty;
        std::vector<unsigned> seen;  // every temporary file's mode, at each call after its creation
        faulty.meddle = [&](long, const std::string&) {
            for (const std::string& name : dir.entries())
                if (name.rfind(".kasets.db.", 0) == 0)
                    seen.push_back(statOf(dir / name).st_mode & 07777u);
        };
        ASSERT_TRUE(WriteCategoryFile(file, records("x", 2), faulty));
        ASSERT_FALSE(seen.empty());
        for (const unsigned m : seen)
            EXPECT_EQ(m, mode);
    }
    umask(umaskBefore);
#endif
}

// In a sticky folder that everyone may write, a link is followed only where
// it belongs to the user or to the folder's owner, whatever the kernel's
// fs.protected_symlinks says: a link another user planted there to one of
// the user's files is refused as unreadable, never written through, and
// what it leads to is not created.
TEST(FileSafety, LinksOfOthersInASharedFolderAreNotFollowed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders have no sticky bit";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a link and a folder to other users";
    const struct {
        const char* tag;
        unsigned folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link, sticky world-writable folder", 01777, 0, OtherUser, false},
        {"the user's own link", 01777, OtherUser, 0, true},
        {"the folder owner's link", 01777, Nobody, Nobody, true},
        {"not sticky", 0777, 0, OtherUser, true},
        {"sticky, not world-writable", 01775, 0, OtherUser, true},
    };
    for (const auto& c : cases) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(c.tag) + (targetExists ? "" : ", leading nowhere yet"));
            TempDir outside;
            TempDir dir;
            const fs::path victim = outside / "victim";
            const std::string victimBytes = recordBytes(records("victim", 2)) + "tail";
            if (targetExists)
                writeBytes(victim, victimBytes);
            const fs::path file = dir / "disk.db";
            fs::create_symlink(victim, file);
            ASSERT_EQ(lchown(file.c_str(), c.linkOwner, c.linkOwner), 0);
            ASSERT_EQ(chown(dir.path().c_str(), c.folderOwner, 0), 0);
            ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);

            const ReadResult read = ReadCategoryFile(file);
            const WriteResult written = WriteCategoryFile(file, records("x", 1));
            if (c.followed) {
                EXPECT_EQ(read.status, targetExists ? ReadResult::Status::Ok : ReadResult::Status::Missing);
                EXPECT_TRUE(written);
                EXPECT_EQ(readBytes(victim), recordBytes(records("x", 1)));
            } else {
                EXPECT_EQ(read.status, ReadResult::Status::Failed);
                EXPECT_EQ(read.error, std::errc::permission_denied);
                EXPECT_EQ(written.status, WriteResult::Status::Failed);
                EXPECT_EQ(written.error, std::errc::permission_denied);
                CategoryStore store(dir.path());
                store.LoadAll();
                EXPECT_TRUE(store.loadFailed(Category::Disks));
                store.SaveAll();
                EXPECT_EQ(readBytes(victim), targetExists ? std::optional(victimBytes) : std::nullopt);
            }
            EXPECT_TRUE(fs::is_symlink(file));
        }
    }
#endif
}

// The register's lock is a lock file only those who may write the register
// can open: the user, and the folder's group where the folder lets its
// group write. Another user who can read the folder, and locks it, keeps
// no one out; a member of the group is kept out. The file goes with the
// lock.
TEST(FileSafety, OnlyThoseWhoMayWriteTheRegisterCanLockIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows lock file is opened without sharing";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may become other users";
    const mode_t umaskBefore = umask(0);
    const struct {
        const char* tag;
        unsigned folderMode;
        unsigned lockMode;
        bool memberKeptOut;
    } cases[] = {
        {"the user's folder", 0755, 0600, false},
        {"a folder its group writes", 0775, 0660, true},
        {"a folder its group writes, giving new files its group", 02775, 0660, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TempDir dir;
        ASSERT_EQ(chown(dir.path().c_str(), 0, SharedGroup), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);
        // Held by an outsider all along, as `flock -n FOLDER sleep` would.
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        const int outsider = asUser(Nobody, NoGroup, NoGroup, [&] {
            const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        });
        EXPECT_EQ(outsider, 0);
        ASSERT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0);

        {
            const FolderLock lock = FolderLock::acquire(dir.path());
            ASSERT_EQ(lock.state(), FolderLock::State::Held) << lock.error().message();
            const struct stat file = statOf(dir / FolderLock::FileName);
            EXPECT_TRUE(S_ISREG(file.st_mode));
            EXPECT_EQ(file.st_mode & 07777u, c.lockMode);
            if (c.memberKeptOut) {
                EXPECT_EQ(file.st_gid, SharedGroup);
            }
            const int member = asUser(Nobody, NoGroup, SharedGroup, [&] {
                return FolderLock::acquire(dir.path()).state() == FolderLock::State::HeldElsewhere;
            });
            EXPECT_EQ(member == 0, c.memberKeptOut);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / FolderLock::FileName)));
        EXPECT_TRUE(FolderLock::acquire(dir.path()).held());
        close(folder);
    }
    umask(umaskBefore);
#endif
}

// The per-user data folder is made for the user alone, with that mode from
// the start.
TEST(FileSafety, APrivateFolderIsTheUsersAlone)
{
    TempDir dir;
    const fs::path folder = dir / "Lendvault";
#ifndef _WIN32
    const mode_t umaskBefore = umask(0);
#endif
    EXPECT_FALSE(createPrivateDirectory(folder));
#ifndef _WIN32
    umask(umaskBefore);
    EXPECT_EQ(statOf(folder).st_mode & 07777u, 0700u);
#endif
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(createPrivateDirectory(folder), std::errc::file_exists);
}

#ifdef _WIN32

// The holder of the lock for OneProgramPerFolder: this test program started
// again with the folder in LENDVAULT_TEST_LOCK_FOLDER, which takes the lock,
// says so with a file beside it and waits to be killed.
constexpr wchar_t LockFolderVariable[] = L"LENDVAULT_TEST_LOCK_FOLDER";

[[noreturn]] void holdLockUntilKilled(const fs::path& folder)
{
    const FolderLock lock = FolderLock::acquire(folder);
    writeBytes(folder / (lock.held() ? "held" : "not held"), "");
    for (;;)
        ::Sleep(INFINITE);
}

struct ChildProcess {
    PROCESS_INFORMATION info{};
    bool started = false;
    ~ChildProcess()
    {
        if (!started)
            return;
        ::TerminateProcess(info.hProcess, 1);
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
};

#endif

// The kernel drops the lock with the process, however it ends.
TEST(FileSafety, OneProgramPerFolder)
{
#ifdef _WIN32
    if (const wchar_t* folder = ::_wgetenv(LockFolderVariable))
        holdLockUntilKilled(folder);
#endif
    TempDir dir;
    FolderLock first = FolderLock::acquire(dir.path());
    ASSERT_EQ(first.state(), FolderLock::State::Held) << first.error().message();
    EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::HeldElsewhere);
    first = FolderLock();
    EXPECT_TRUE(FolderLock::acquire(dir.path()).held());

#ifdef _WIN32
    ChildProcess child;
    {
        wchar_t self[MAX_PATH];
        ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=FileSafety.OneProgramPerFolder";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(::SetEnvironmentVariableW(LockFolderVariable, dir.path().c_str()));
        child.started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                         nullptr, nullptr, &startup, &child.info);
        ::SetEnvironmentVariableW(LockFolderVariable, nullptr);
        ASSERT_TRUE(child.started) << "CreateProcessW: error " << ::GetLastError();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "held") && !fs::exists(dir / "not held") && std::chrono::steady_clock::now() < deadline)
        ::Sleep(20);
    ASSERT_TRUE(fs::exists(dir / "held")) << "the child did not take the lock";
    EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::HeldElsewhere);
    ASSERT_TRUE(::TerminateProcess(child.info.hProcess, 9));
    ASSERT_EQ(::WaitForSingleObject(child.info.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(FolderLock::acquire(dir.path()).held());
#else
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        FolderLock lock = FolderLock::acquire(dir.path());
        const char c = lock.held() ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(FolderLock::acquire(dir.path()).state(), FolderLock::State::HeldElsewhere);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(FolderLock::acquire(dir.path()).held());
    close(ready[0]);
    close(ready[1]);
#endif
}

// A write is durable before it reports success: the new bytes are synced
// before they take the file's name, and the name before the write returns;
// an appended record is synced before the append returns.
TEST(FileSafety, WritesAreSyncedBeforeTheyReportSuccess)
{
    auto position = [](const std::vector<std::string>& log, const std::string& name, std::size_t from = 0) {
        const auto it = std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), name);
        return static_cast<std::size_t>(it - log.begin());
    };
    TempDir dir;
    const fs::path file = dir / "disk.db";
    for (const bool exists : {false, true}) {
        ASSERT_EQ(fs::exists(file), exists);
        SCOPED_TRACE(exists ? "replace" : "create");
        FaultyFileSystem faulty;
        ASSERT_TRUE(WriteCategoryFile(file, records("x", 2), faulty));
        const auto& log = faulty.log;
        const std::size_t write = position(log, "write");
        const std::size_t sync = position(log, "sync", write);
        const std::size_t rename = position(log, "rename");
        ASSERT_LT(write, log.size());
        EXPECT_LT(sync, rename) << "the temporary file is synced before the rename";
        EXPECT_LT(position(log, "close", sync), rename);
        EXPECT_EQ(log.back(), "syncDirectory") << "the rename is made durable last";
    }
    const ReadResult read = ReadCategoryFile(file);
    FaultyFileSystem faulty;
    const RecordSequence more = records("y", 1);
    ASSERT_TRUE(AppendToCategoryFile(file, more.data(), 1, read.identity, faulty));
    const std::size_t write = position(faulty.log, "write");
    ASSERT_LT(write, faulty.log.size());
    EXPECT_LT(position(faulty.log, "sync", write), faulty.log.size()) << "the appended record is synced";
    EXPECT_EQ(readBytes(file), recordBytes(records("x", 2)) + recordBytes(more));
}

enum class Change { Addition, Deletion, Edit };

const char* nameOf(Change change)
{
    return change == Change::Addition ? "addition" : change == Change::Deletion ? "deletion" : "edit";
}

SaveOutcome make(CategoryStore& store, Category c, Change change)
{
    switch (change) {
    case Change::Addition:
        return store.append(c, tagPerson("new", "", "", "", ""));
    case Change::Deletion:
        return store.remove(c, 1);
    case Change::Edit:
        break;
    }
    tagPerson edited = store.sequence(c)[1];
    storeField(edited.Phone, tagPerson::PhoneWidth, "8-800");
    return store.replaceRecord(c, 1, edited);
}

// Every call of an addition, a deletion or an edit made to fail: the file
// holds its old records or its new ones, never a part; the change stays in
// memory, and a retry after the fault writes it.
TEST(FileSafety, FailingAnyCallOfAChangeLosesNothing)
{
    for (const Change change : {Change::Addition, Change::Deletion, Change::Edit}) {
        const bool addition = change == Change::Addition;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(nameOf(change)) + ", failing call " + std::to_string(n));
            TempDir dir;
            const std::string old = patternBytes(180 * 3, 12);
            writeBytes(dir / "kasets.db", old);
            FaultyFileSystem faulty;
            faulty.chunk = 100;  // an addition in two writes: the first one torn
            CategoryStore store(dir.path(), faulty);
            store.LoadAll();
            faulty.log.clear();
            faulty.calls = 0;
            faulty.failAt = n;
            const SaveOutcome changed = make(store, Category::Cassettes, change);
            const std::string now = recordBytes(store.sequence(Category::Cassettes));
            // Once the appended record is synced, a failing close loses
            // nothing; once the new file is renamed, neither does a failing
            // look at it.
            const auto failed = faulty.log.begin() + (faulty.failedCall.empty() ? 0 : n - 1);
            const bool renamed = std::find(faulty.log.begin(), failed, "rename") != failed;
            if (faulty.failedCall.empty() || (addition && faulty.failedCall == "close") ||
                (renamed && faulty.failedCall != "syncDirectory")) {
                EXPECT_EQ(changed.status, SaveOutcome::Status::Saved);
                EXPECT_EQ(readBytes(dir / "kasets.db"), now);
                EXPECT_GT(n, 3);
                if (faulty.failedCall.empty())
                    break;
                continue;
            }
            SCOPED_TRACE(faulty.failedCall);
            const auto onDisk = readBytes(dir / "kasets.db");
            if (changed.status == SaveOutcome::Status::Unconfirmed) {
                EXPECT_EQ(faulty.failedCall, "syncDirectory");
                EXPECT_EQ(onDisk, now);
            } else {
                EXPECT_EQ(changed.status, SaveOutcome::Status::Failed);
                EXPECT_EQ(changed.error, std::error_code(faulty.failedError, std::generic_category()));
                // The old records; after a torn append whose cut-back failed
                // too, with a partial tail behind them, which reading drops.
                ASSERT_TRUE(onDisk);
                EXPECT_EQ(onDisk->substr(0, old.size()), old);
                EXPECT_LT(onDisk->size(), old.size() + (addition ? 180 : 1));
                EXPECT_EQ(recordBytes(ReadCategoryFile(dir / "kasets.db").records), old);
                EXPECT_TRUE(store.unsaved(Category::Cassettes));
                faulty.failAt = 0;
                EXPECT_EQ(store.persist(Category::Cassettes).status, SaveOutcome::Status::Saved);
                EXPECT_EQ(readBytes(dir / "kasets.db"), now);
            }
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"kasets.db"});
        }
    }
}

// An addition appends one record, whatever the category's size; a file with
// a partial tail is replaced instead, so the record lands on a boundary.
TEST(FileSafety, AnAdditionWritesOneRecord)
{
    for (const std::size_t tail : {std::size_t{0}, std::size_t{17}}) {
        SCOPED_TRACE(tail);
        TempDir dir;
        const std::string old = patternBytes(180 * 1000 + tail, 3);
        writeBytes(dir / "diff.db", old);
        FaultyFileSystem faulty;
        CategoryStore store(dir.path(), faulty);
        store.LoadAll();
        faulty.log.clear();
        const tagPerson record("added", "", "", "", "");
        ASSERT_EQ(store.append(Category::Miscellaneous, record).status, SaveOutcome::Status::Saved);
        EXPECT_EQ(std::count(faulty.log.begin(), faulty.log.end(), "openAppend"), tail ? 0 : 1);
        EXPECT_EQ(readBytes(dir / "diff.db"), old.substr(0, 180 * 1000) + recordBytes({record}));
        // The store's own write is not someone else's change.
        ASSERT_EQ(store.append(Category::Miscellaneous, record).status, SaveOutcome::Status::Saved);
        EXPECT_EQ(fs::file_size(dir / "diff.db"), 180u * 1002);
    }
}

// What the user may choose when a file changed under the program: read it
// again (this run's additions go behind its records) or overwrite it.
TEST(FileSafety, AChangedFileIsRereadOrOverwrittenOnlyWhenAsked)
{
    TempDir dir;
    writeBytes(dir / "books.db", recordBytes(records("old", 2)));
    CategoryStore store(dir.path());
    store.LoadAll();
    const std::string theirs = recordBytes(records("theirs", 3));
    replaceFile(dir / "books.db", theirs);
    const tagPerson mine("mine", "", "", "", "");
    ASSERT_EQ(store.append(Category::Books, mine).status, SaveOutcome::Status::Changed);
    EXPECT_EQ(readBytes(dir / "books.db"), theirs);

    ASSERT_EQ(store.reread(Category::Books).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(readBytes(dir / "books.db"), theirs + recordBytes({mine}));
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)), theirs + recordBytes({mine}));
    EXPECT_FALSE(store.unsaved(Category::Books));

    replaceFile(dir / "books.db", "");
    ASSERT_EQ(store.remove(Category::Books, 0).status, SaveOutcome::Status::Changed);
    ASSERT_EQ(store.persist(Category::Books, true).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(readBytes(dir / "books.db"), recordBytes(store.sequence(Category::Books)));
    EXPECT_EQ(store.sequence(Category::Books).size(), 3u);
}

// An edit or deletion of a record the file held cannot be made over a file
// someone else rewrote, and a reread gives it up; the records this run added
// still go behind the file's records, wherever they stood.
TEST(FileSafety, ARereadKeepsThisRunsAdditionsAfterAnEditOrDeletionIsGivenUp)
{
    for (const Change change : {Change::Deletion, Change::Edit}) {
        SCOPED_TRACE(nameOf(change));
        TempDir dir;
        writeBytes(dir / "books.db", recordBytes(records("old", 3)));
        CategoryStore store(dir.path());
        store.LoadAll();
        // Written before the file changed: the other program's file is
        // what it has become since.
        ASSERT_EQ(store.append(Category::Books, tagPerson("saved", "", "", "", "")).status,
                  SaveOutcome::Status::Saved);
        const std::string theirs = recordBytes(records("theirs", 2));
        replaceFile(dir / "books.db", theirs);
        const tagPerson first("first", "", "", "", "");
        const tagPerson second("second", "", "", "", "");
        ASSERT_EQ(store.append(Category::Books, first).status, SaveOutcome::Status::Changed);
        ASSERT_EQ(make(store, Category::Books, change).status, SaveOutcome::Status::Changed);
        // As an import appends.
        std::vector<RecordSequence> pieces;
        pieces.push_back(RecordSequence{second});
        ASSERT_EQ(store.append(Category::Books, std::move(pieces)).status, SaveOutcome::Status::Changed);
        // An addition removed again is not written.
        ASSERT_EQ(store.append(Category::Books, tagPerson("gone", "", "", "", "")).status,
                  SaveOutcome::Status::Changed);
        ASSERT_EQ(store.remove(Category::Books, store.sequence(Category::Books).size() - 1).status,
                  SaveOutcome::Status::Changed);

        ASSERT_EQ(store.reread(Category::Books).status, SaveOutcome::Status::Saved);
        const std::string expected = theirs + recordBytes({first, second});
        EXPECT_EQ(readBytes(dir / "books.db"), expected);
        EXPECT_EQ(recordBytes(store.sequence(Category::Books)), expected);
        EXPECT_FALSE(store.unsaved(Category::Books));
    }
}

// A category whose file could not be read becomes writable once a new read
// succeeds: the file's records, then what the user added meanwhile.
TEST(FileSafety, AnUnreadableCategoryIsSavedAfterARereadSucceeds)
{
    TempDir dir;
    fs::create_directory(dir / "video.db");
    CategoryStore store(dir.path());
    store.LoadAll();
    const tagPerson added("added", "", "", "", "");
    EXPECT_EQ(store.append(Category::Video, added).status, SaveOutcome::Status::Unreadable);
    EXPECT_EQ(store.reread(Category::Video).status, SaveOutcome::Status::Unreadable);
    EXPECT_TRUE(fs::is_directory(dir / "video.db"));

    fs::remove(dir / "video.db");
    writeBytes(dir / "video.db", recordBytes(records("there", 2)));
    ASSERT_EQ(store.reread(Category::Video).status, SaveOutcome::Status::Saved);
    EXPECT_FALSE(store.loadFailed(Category::Video));
    EXPECT_EQ(readBytes(dir / "video.db"), recordBytes(records("there", 2)) + recordBytes({added}));
}

// A file deleted since it was read holds nothing of anyone's: the next
// change writes it anew, whole.
TEST(FileSafety, AFileDeletedSinceTheLoadIsWrittenAnew)
{
    for (const Change change : {Change::Addition, Change::Deletion, Change::Edit}) {
        SCOPED_TRACE(nameOf(change));
        TempDir dir;
        writeBytes(dir / "dolg.db", recordBytes(records("old", 2)));
        CategoryStore store(dir.path());
        store.LoadAll();
        fs::remove(dir / "dolg.db");
        const SaveOutcome changed = make(store, Category::Borrowed, change);
        EXPECT_EQ(changed.status, SaveOutcome::Status::Saved);
        EXPECT_EQ(readBytes(dir / "dolg.db"), recordBytes(store.sequence(Category::Borrowed)));
    }
}

// An edit puts the record in its place in memory, tells the observer which
// row, and is in the file at once; a file changed by someone else is left
// alone. An edit of an addition the file has not taken yet goes with it.
TEST(FileSafety, AnEditReplacesOneRecordInPlace)
{
    struct Seen final : CategoryStore::Observer {
        std::vector<std::size_t> rows;
        void aboutToAppend(std::size_t) override {}
        void appended() override {}
        void aboutToInsert(std::size_t) override {}
        void inserted() override {}
        void aboutToRemove(std::size_t) override {}
        void removed() override {}
        void changed(std::size_t row) override { rows.push_back(row); }
        void aboutToReset() override {}
        void reset() override {}
    } seen;

    TempDir dir;
    const RecordSequence old = records("old", 3);
    writeBytes(dir / "diff.db", recordBytes(old));
    FaultyFileSystem faulty;
    CategoryStore store(dir.path(), faulty);
    store.setObserver(Category::Miscellaneous, &seen);
    store.LoadAll();

    const tagPerson edited("old 1", "edited", "", "", "");
    ASSERT_EQ(store.replaceRecord(Category::Miscellaneous, 1, edited).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(seen.rows, std::vector<std::size_t>{1});
    EXPECT_EQ(readBytes(dir / "diff.db"), recordBytes({old[0], edited, old[2]}));
    EXPECT_FALSE(store.unsaved(Category::Miscellaneous));

    // An addition the file refused, then edited: the retry writes the edit.
    faulty.failing = {"openAppend", "createExclusive"};
    EXPECT_EQ(store.append(Category::Miscellaneous, tagPerson("added", "", "", "", "")).status,
              SaveOutcome::Status::Failed);
    faulty.failing.clear();
    const tagPerson addedEdited("added", "", "", "", "01.01.2027");
    ASSERT_EQ(store.replaceRecord(Category::Miscellaneous, 3, addedEdited).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(readBytes(dir / "diff.db"), recordBytes({old[0], edited, old[2], addedEdited}));

    const std::string theirs = recordBytes(records("theirs", 1));
    replaceFile(dir / "diff.db", theirs);
    EXPECT_EQ(store.replaceRecord(Category::Miscellaneous, 0, edited).status, SaveOutcome::Status::Changed);
    EXPECT_EQ(readBytes(dir / "diff.db"), theirs);
    EXPECT_TRUE(store.unsaved(Category::Miscellaneous));
    store.setObserver(Category::Miscellaneous, nullptr);
}

#ifndef _WIN32
// An edit of a record the file holds writes that record in its place, and
// a crash at any point of it (the process killed before each of its calls
// in turn, the record written in two pieces so that one point tears it)
// leaves, once the next start has finished what it found, the old record or
// the new one, never a mix, every other byte as it was, nothing left beside
// the file, and the old record in the journal wherever the new one is in
// the file. Before the file is written, its note is on the disk.
TEST(FileSafety, AnEditInPlaceLeavesTheOldOrTheNewRecordWhereverItStops)
{
    const std::string old = patternBytes(180 * 3, 14);
    const auto recordAt = [](const std::string& bytes, std::size_t row) { return bytes.substr(row * 180, 180); };
    // Other bytes at both ends, so that a torn record shows.
    const std::string fresh = patternBytes(180, 15);
    ASSERT_NE(fresh.substr(0, 100), recordAt(old, 1).substr(0, 100));
    ASSERT_NE(fresh.substr(100), recordAt(old, 1).substr(100));
    tagPerson edited;
    std::memcpy(&edited, fresh.data(), 180);
    const std::string withEdit = old.substr(0, 180) + fresh + old.substr(360);

    bool torn = false;      // some crash left a mix in the file, for the next start to finish
    bool finished = false;  // and the next start wrote the new record
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed before call " + std::to_string(n));
        TempDir dir;
        writeBytes(dir / "kasets.db", old);
        std::vector<std::string> calls;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultyFileSystem faulty;
            faulty.chunk = 100;
            CategoryStore store(dir.path(), faulty);
            store.holdLock(FolderLock::acquire(dir.path()));
            Journal journal(dir.path(), faulty);
            store.setJournal(&journal);
            store.LoadAll();
            faulty.calls = 0;
            faulty.meddle = [n](long call, const std::string&) {
                if (call == n)
                    ::_exit(3);
            };
            ::_exit(store.replaceRecord(Category::Cassettes, 1, edited).status == SaveOutcome::Status::Saved ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 1) << "the edit failed without a crash";
        const bool crashed = WEXITSTATUS(status) == 3;

        const std::string left = readBytes(dir / "kasets.db").value_or("");
        ASSERT_EQ(left.size(), old.size());
        torn = torn || (left != old && left != withEdit);
        {
            CategoryStore store(dir.path());
            store.holdLock(FolderLock::acquire(dir.path()));
            ASSERT_TRUE(store.lock().held());
            store.LoadAll();
            const std::string now = readBytes(dir / "kasets.db").value_or("");
            ASSERT_TRUE(now == old || now == withEdit);
            finished = finished || (now == withEdit && left != withEdit);
            EXPECT_EQ(recordBytes(store.sequence(Category::Cassettes)), now);
            if (now == withEdit) {
                const std::string journal = readBytes(dir / Journal::FileName).value_or("");
                EXPECT_NE(journal.find("изменено,kasets.db"), std::string::npos) << journal;
            }
        }
        const auto names = dir.entries();
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& e) {
                      return e != "kasets.db" && e != Journal::FileName;
                  }),
                  0);
        if (!crashed) {
            EXPECT_EQ(readBytes(dir / "kasets.db"), withEdit);
            EXPECT_GT(n, 10);
            break;
        }
    }
    EXPECT_TRUE(torn) << "no crash fell inside the record's write";
    EXPECT_TRUE(finished) << "no crash left the next start a note to finish";

    // The order that holds when the power goes instead: the journal, then
    // the note and its name, then the one record, in place.
    TempDir dir;
    writeBytes(dir / "kasets.db", old);
    FaultyFileSystem faulty;
    CategoryStore store(dir.path(), faulty);
    store.holdLock(FolderLock::acquire(dir.path()));
    Journal journal(dir.path(), faulty);
    store.setJournal(&journal);
    store.LoadAll();
    faulty.log.clear();
    ASSERT_EQ(store.replaceRecord(Category::Cassettes, 1, edited).status, SaveOutcome::Status::Saved);
    const auto note = std::find(faulty.log.begin(), faulty.log.end(), "linkStatus");
    const std::vector<std::string> journalled(faulty.log.begin(), note);
    EXPECT_NE(std::find(journalled.begin(), journalled.end(), "sync"), journalled.end()) << "the journal is synced first";
    const std::vector<std::string> expected = {
        // the note
        "linkStatus", "createExclusive", "write", "sync", "close", "syncDirectory",
        // the record
        "openRewrite", "handleStatus", "seek", "write", "sync", "handleStatus", "close", "remove"};
    EXPECT_EQ(std::vector<std::string>(note, faulty.log.end()), expected);
    EXPECT_EQ(readBytes(dir / "kasets.db"), withEdit);
}
#endif

// Every call of an edit in place made to fail: the edit is in the file, or
// the file holds the old record and the edit waits in memory, and a retry
// writes it; wherever the old record could not be put back, the note left
// beside the file finishes the new one at the next start. Nothing else is
// ever left beside the file.
TEST(FileSafety, FailingAnyCallOfAnEditInPlaceLosesNothing)
{
    const std::string old = patternBytes(180 * 3, 16);
    const std::string fresh = patternBytes(180, 17);
    tagPerson edited;
    std::memcpy(&edited, fresh.data(), 180);
    const std::string withEdit = old.substr(0, 180) + fresh + old.substr(360);
    const auto others = [](const std::vector<std::string>& names) {
        return std::count_if(names.begin(), names.end(), [](const std::string& e) {
            return e != "kasets.db" && e != FolderLock::FileName;
        });
    };
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        TempDir dir;
        writeBytes(dir / "kasets.db", old);
        FaultyFileSystem faulty;
        bool failed = false;
        {
            CategoryStore store(dir.path(), faulty);
            store.holdLock(FolderLock::acquire(dir.path()));
            store.LoadAll();
            faulty.calls = 0;
            faulty.failAt = n;
            const SaveOutcome outcome = store.replaceRecord(Category::Cassettes, 1, edited);
            faulty.failAt = 0;
            failed = !faulty.failedCall.empty();
            SCOPED_TRACE(faulty.failedCall);
            const std::string left = readBytes(dir / "kasets.db").value_or("");
            if (outcome.status == SaveOutcome::Status::Saved) {
                EXPECT_EQ(left, withEdit);
            } else {
                EXPECT_EQ(outcome.status, SaveOutcome::Status::Failed);
                EXPECT_TRUE(left == old || (left != withEdit && others(dir.entries()) == 1)) << "torn, no note";
                EXPECT_TRUE(store.unsaved(Category::Cassettes));
                EXPECT_EQ(store.persist(Category::Cassettes).status, SaveOutcome::Status::Saved);
                EXPECT_EQ(readBytes(dir / "kasets.db"), withEdit);
            }
        }
        {
            CategoryStore store(dir.path());
            store.holdLock(FolderLock::acquire(dir.path()));
            store.LoadAll();
            EXPECT_EQ(readBytes(dir / "kasets.db"), withEdit);
            EXPECT_EQ(others(dir.entries()), 0);
        }
        if (!failed)
            break;
    }
}

#include "CategoryStore.h"
#include "RecordSearch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

// Runs `change` in a process of its own, as another program would, and
// waits for it; meanwhile this process answers the lease's break.
void inAnotherProcess(const std::function<bool()>& change)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(change() ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Opens `file` for writing as a program that will not wait for the file:
// a view's lease makes the open fail at once and starts its break, and the
// view answers it in a moment. A view that held on would keep the file for
// the system's whole lease-break time (45 s unless lowered); this gives up
// long before that.
int openOnceFree(const fs::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool cut(int fd, off_t size)
{
    const bool done = fd >= 0 && ::ftruncate(fd, size) == 0;
    return fd >= 0 && ::close(fd) == 0 && done;
}

bool rewrite(int fd, const std::string& bytes)
{
    const bool written = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

// The same size and modification time as before, as `rsync --inplace -t`
// or `touch -r` leave a file: only its change time tells.
bool rewriteKeepingTimes(int fd, const std::string& bytes)
{
    struct stat before {};
    if (fd < 0 || ::fstat(fd, &before) != 0)
        return false;
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool kept = ::futimens(fd, times) == 0;
    return ::close(fd) == 0 && written && kept;
}

// Runs `check` in a child process and returns what it found wrong (empty
// when nothing), or how the child ended if it did not finish: a view that
// faults kills the child, not the test.
std::string inChild(const std::function<std::string()>& check)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string found = check();
        const bool told = ::write(pipeEnds[1], found.data(), found.size()) == static_cast<ssize_t>(found.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string found;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        found.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return found + "child killed by signal " + std::to_string(WTERMSIG(status));
    return found;
}

// The system's lease-break time, lowered for as long as this lives (it is a
// setting of the whole machine: kept low only for a moment). Only root may.
class ShortLeaseBreak {
public:
    ShortLeaseBreak()
    {
        std::ifstream in(Setting);
        if (::geteuid() != 0 || !(in >> m_old))
            return;
        m_lowered = static_cast<bool>(std::ofstream(Setting) << 1);
    }
    ~ShortLeaseBreak()
    {
        if (m_lowered)
            std::ofstream(Setting) << m_old;
    }
    ShortLeaseBreak(const ShortLeaseBreak&) = delete;
    ShortLeaseBreak& operator=(const ShortLeaseBreak&) = delete;

    bool lowered() const { return m_lowered; }

private:
    static constexpr const char* Setting = "/proc/sys/fs/lease-break-time";
    int m_old = 45;
    bool m_lowered = false;
};

void blockLeaseSignal(int how)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    pthread_sigmask(how, &set, nullptr);
}

} // namespace

// Another program cuts or rewrites a category file in place while the store
// shows it from a view: browsing goes on with the records that were loaded,
// and the file the other program left is not written over unasked. The
// other program is let through at once.
TEST(FileView, FileChangedInPlaceUnderTheStoreKeepsTheLoadedRecords)
{
    constexpr std::size_t Records = 300;  // many pages: the cut falls inside the view
    const std::string loaded = patternBytes(Records * RecordSize, 11);
    const std::string other = patternBytes(Records * RecordSize, 12);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string left;  // what the file holds after the change
    };
    const Case cases[] = {
        {"another program cuts it",
         [](const fs::path& f) { inAnotherProcess([&] { return cut(openOnceFree(f), 100); }); },
         loaded.substr(0, 100)},
        {"another program rewrites it in place",
         [&](const fs::path& f) { inAnotherProcess([&] { return rewrite(openOnceFree(f), other); }); }, other},
        {"this program cuts it", [](const fs::path& f) { fs::resize_file(f, RecordSize); },
         loaded.substr(0, RecordSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path disks = dir / "disk.db";
        writeBytes(disks, loaded);
        writeBytes(dir / "video.db", loaded.substr(0, 3 * RecordSize));
        CategoryStore store(dir.path());
        store.LoadAll();
        if (!store.sequence(Category::Disks).viewsFile())
            GTEST_SKIP() << "the system gives no read lease on this folder";

        c.change(disks);
        ASSERT_TRUE(readBytes(disks) == c.left);
        EXPECT_TRUE(recordBytes(store.sequence(Category::Disks)) == loaded);
        EXPECT_EQ(recordBytes(store.sequence(Category::Video)), loaded.substr(0, 3 * RecordSize));

        const auto saved = store.SaveAll();
        EXPECT_EQ(saved[categoryIndex(Category::Disks)].status, SaveOutcome::Status::Skipped);
        EXPECT_EQ(saved[categoryIndex(Category::Video)].status, SaveOutcome::Status::Skipped);
        EXPECT_EQ(readBytes(disks), c.left);

        // A change is not written over the other program's file unasked,
        // and with the user's word it holds every record of this run.
        const tagPerson added("added", "", "", "", "");
        EXPECT_EQ(store.append(Category::Disks, added).status, SaveOutcome::Status::Changed);
        EXPECT_EQ(readBytes(disks), c.left);
        EXPECT_EQ(store.persist(Category::Disks, true).status, SaveOutcome::Status::Saved);
        EXPECT_TRUE(readBytes(disks) == loaded + recordBytes(RecordSequence{added}));
    }
}

// A file another program already has open for writing gets no lease: what
// that program writes would reach a view unseen. It is read whole, and its
// cut and rewrite afterwards change nothing the store holds.
TEST(FileView, FileOpenForWritingElsewhereIsReadWhole)
{
    TempDir dir;
    const fs::path disks = dir / "disk.db";
    const std::string loaded = patternBytes(300 * RecordSize, 21);
    const std::string other = patternBytes(RecordSize, 22);
    writeBytes(disks, loaded);

    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(disks.c_str(), O_WRONLY);
        char byte = 0;
        const bool opened = fd >= 0 && ::write(ready[1], &byte, 1) == 1;
        const bool told = opened && ::read(go[0], &byte, 1) == 1;
        const bool done = told && ::ftruncate(fd, RecordSize) == 0 &&
                          ::pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size());
        ::_exit(done ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    CategoryStore store(dir.path());
    store.LoadAll();
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(store.sequence(Category::Disks).viewsFile());
    EXPECT_TRUE(recordBytes(store.sequence(Category::Disks)) == loaded);
    EXPECT_EQ(store.SaveAll()[categoryIndex(Category::Disks)].status, SaveOutcome::Status::Skipped);
    EXPECT_EQ(readBytes(disks), other);
}

// The store does not answer the break in time (a stopped or blocked
// program), so the system lets the writer through after its lease-break
// time. Touching the records then never faults, and since they need not be
// what was loaded any more, the file reads as changed under the program:
// never written over unasked, even when the writer kept its size and
// modification time.
TEST(FileView, BreakAnsweredTooLateReadsAsFileChanged)
{
    const ShortLeaseBreak shortBreak;
    if (!shortBreak.lowered())
        GTEST_SKIP() << "lowering the system's lease-break time needs root; at 45 s this would take minutes";
    const std::string loaded = patternBytes(300 * RecordSize, 31);
    const std::string other = patternBytes(300 * RecordSize, 32);
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> change;
        std::string left;
    };
    const Case cases[] = {
        {"cut", [](const fs::path& f) { return cut(::open(f.c_str(), O_WRONLY), 100); }, loaded.substr(0, 100)},
        {"rewritten in place, times kept",
         [&](const fs::path& f) { return rewriteKeepingTimes(::open(f.c_str(), O_WRONLY), other); }, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path disks = dir / "disk.db";
        writeBytes(disks, loaded);
        const std::string found = inChild([&]() -> std::string {
            CategoryStore store(dir.path());
            store.LoadAll();
            if (!store.sequence(Category::Disks).viewsFile())
                return "skip";
            blockLeaseSignal(SIG_BLOCK);
            const pid_t writer = ::fork();
            if (writer == 0)
                ::_exit(c.change(disks) ? 0 : 1);
            int status = 0;
            while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
            }
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                return "the writer failed";
            // Every record is touched before the late answer comes, and after.
            recordBytes(store.sequence(Category::Disks));
            blockLeaseSignal(SIG_UNBLOCK);
            recordBytes(store.sequence(Category::Disks));
            if (store.SaveAll()[categoryIndex(Category::Disks)].status != SaveOutcome::Status::Skipped)
                return "the close did not leave the file to the writer";
            if (store.append(Category::Disks, tagPerson("added", "", "", "", "")).status !=
                SaveOutcome::Status::Changed)
                return "a change was written without a question";
            if (readBytes(disks) != c.left)
                return "the writer's file was written over";
            return {};
        });
        if (found == "skip")
            GTEST_SKIP() << "the system gives no read lease on this folder";
        EXPECT_EQ(found, "");
    }
}

// With the lease signal blocked a break would go unanswered: the file is
// read whole instead, and a writer is not kept waiting.
TEST(FileView, LeaseSignalBlockedReadsWhole)
{
    TempDir dir;
    const fs::path disks = dir / "disk.db";
    const std::string loaded = patternBytes(300 * RecordSize, 41);
    writeBytes(disks, loaded);
    blockLeaseSignal(SIG_BLOCK);
    CategoryStore store(dir.path());
    store.LoadAll();
    const bool viewed = store.sequence(Category::Disks).viewsFile();
    inAnotherProcess([&] { return cut(openOnceFree(disks), 100); });
    blockLeaseSignal(SIG_UNBLOCK);
    EXPECT_FALSE(viewed);
    EXPECT_TRUE(recordBytes(store.sequence(Category::Disks)) == loaded);
}

// A view's records are the file's, until a change copies them to memory of
// the sequence's own; the file then takes changes as it always did.
TEST(FileView, ViewedCategoryChangesLikeAnyOther)
{
    TempDir dir;
    const std::string bytes = patternBytes(4 * RecordSize, 5);
    writeBytes(dir / "books.db", bytes + "tail");
    CategoryStore store(dir.path());
    store.LoadAll();
    const RecordSequence& books = store.sequence(Category::Books);
    if (!books.viewsFile())
        GTEST_SKIP() << "the system gives no read lease on this folder";
    EXPECT_EQ(recordBytes(books), bytes);

    const tagPerson added("added", "", "", "", "");
    ASSERT_EQ(store.append(Category::Books, added).status, SaveOutcome::Status::Saved);
    EXPECT_FALSE(books.viewsFile());
    // The partial tail is not followed by whole records: the file is replaced.
    EXPECT_TRUE(readBytes(dir / "books.db") == bytes + recordBytes(RecordSequence{added}));
    ASSERT_EQ(store.remove(Category::Books, 0).status, SaveOutcome::Status::Saved);
    EXPECT_TRUE(readBytes(dir / "books.db") == bytes.substr(RecordSize) + recordBytes(RecordSequence{added}));
}

// Another program (another user's window over a shared file, say) holds a
// read lease on a category file: an addition waits for it to be given up,
// as any writer would, instead of failing at once.
TEST(FileView, AnAdditionWaitsForAnotherProgramsLease)
{
    TempDir dir;
    const fs::path file = dir / "books.db";
    writeBytes(file, patternBytes(2 * RecordSize, 3));
    FileIdentity loaded;
    ASSERT_FALSE(CurrentIdentity(file, FileSystem::real(), loaded));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Takes the lease, and gives it up a while after its break begins.
        sigset_t breaks;
        sigemptyset(&breaks);
        sigaddset(&breaks, SIGIO);
        sigprocmask(SIG_BLOCK, &breaks, nullptr);
        const int fd = ::open(file.c_str(), O_RDONLY);
        const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1 || held != 'y')
            ::_exit(1);
        const timespec limit{10, 0};
        if (sigtimedwait(&breaks, nullptr, &limit) != SIGIO)
            ::_exit(2);
        const timespec pause{0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    if (held != 'y') {
        ::waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "the system gives no read lease on this folder";
    }

    const RecordSequence added{tagPerson("added", "", "", "", "")};
    const WriteResult written = AppendToCategoryFile(file, added.data(), 1, loaded, FileSystem::real());
    EXPECT_TRUE(written) << written.error.message();
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readBytes(file), patternBytes(2 * RecordSize, 3) + recordBytes(added));
}

namespace {

// The records of `bytes`, each as its 180 bytes.
std::vector<std::string> recordsOf(const std::string& bytes)
{
    std::vector<std::string> records;
    for (std::size_t at = 0; at + RecordSize <= bytes.size(); at += RecordSize)
        records.push_back(bytes.substr(at, RecordSize));
    return records;
}

std::string joined(const std::vector<std::string>& records)
{
    std::string bytes;
    for (const std::string& r : records)
        bytes += r;
    return bytes;
}

std::string bytesOf(const tagPerson& p)
{
    return {reinterpret_cast<const char*>(&p), RecordSize};
}

// The inode of the file whose pages this process sees at `address`; 0 where
// they are memory of its own (as a view's private copy is).
std::uint64_t mappedInode(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string range, perms, offset, device;
    std::uint64_t inode = 0;
    std::string rest;
    while (maps >> range >> perms >> offset >> device >> inode) {
        std::getline(maps, rest);
        const auto dash = range.find('-');
        const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (at >= start && at < end)
            return inode;
    }
    return 0;
}

// Whether this process holds a lease on the file `inode` (the system lists
// every lease; asking another program to open the file would break it).
bool leaseHeld(std::uint64_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string pid = " " + std::to_string(::getpid()) + " ";
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find("READ") != std::string::npos &&
            line.find(pid) != std::string::npos && line.find(file) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// The first change of a viewed category leaves every record it does not
// change in the view, where it was: nothing is copied, and the memory of the
// sequence's own holds what the change brought. The file takes the change
// as it always did, and the view keeps its lease: another program's write
// afterwards is answered with the view's copy, the loaded records kept.
TEST(FileView, FirstChangeCopiesOnlyWhatItChanges)
{
    constexpr std::size_t Records = 300;
    const std::string loaded = patternBytes(Records * RecordSize, 51);
    const tagPerson fresh("fresh", "", "", "", "");
    struct Case {
        const char* name;
        std::function<SaveOutcome::Status(CategoryStore&)> change;
        std::function<void(std::vector<std::string>&)> model;
        std::size_t changedRow;  // the row the change put a new record in, or none (Records + 1)
    };
    const Case cases[] = {
        {"an addition", [&](CategoryStore& s) { return s.append(Category::Disks, fresh).status; },
         [&](auto& m) { m.push_back(bytesOf(fresh)); }, Records},
        {"an edit of the first record", [&](CategoryStore& s) { return s.replaceRecord(Category::Disks, 0, fresh).status; },
         [&](auto& m) { m[0] = bytesOf(fresh); }, 0},
        {"an edit in the middle", [&](CategoryStore& s) { return s.replaceRecord(Category::Disks, 150, fresh).status; },
         [&](auto& m) { m[150] = bytesOf(fresh); }, 150},
        {"an edit of the last record",
         [&](CategoryStore& s) { return s.replaceRecord(Category::Disks, Records - 1, fresh).status; },
         [&](auto& m) { m[Records - 1] = bytesOf(fresh); }, Records - 1},
        {"a deletion of the first record", [&](CategoryStore& s) { return s.remove(Category::Disks, 0).status; },
         [&](auto& m) { m.erase(m.begin()); }, Records + 1},
        {"a deletion in the middle", [&](CategoryStore& s) { return s.remove(Category::Disks, 150).status; },
         [&](auto& m) { m.erase(m.begin() + 150); }, Records + 1},
        {"a deletion of the last record", [&](CategoryStore& s) { return s.remove(Category::Disks, Records - 1).status; },
         [&](auto& m) { m.pop_back(); }, Records + 1},
        {"an insertion in the middle", [&](CategoryStore& s) { return s.insert(Category::Disks, 150, fresh).status; },
         [&](auto& m) { m.insert(m.begin() + 150, bytesOf(fresh)); }, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path disks = dir / "disk.db";
        writeBytes(disks, loaded);
        CategoryStore store(dir.path());
        // The one program in the folder, which edits in place.
        store.holdLock(FolderLock::acquire(dir.path()));
        store.LoadAll();
        const RecordSequence& records = store.sequence(Category::Disks);
        if (!records.viewsFile())
            GTEST_SKIP() << "the system gives no read lease on this folder";
        FileIdentity file;
        ASSERT_FALSE(CurrentIdentity(disks, FileSystem::real(), file));
        ASSERT_EQ(mappedInode(&records[0]), file.inode);
        ASSERT_TRUE(leaseHeld(file.inode));
        std::vector<const tagPerson*> where;
        for (std::size_t row = 0; row < Records; ++row)
            where.push_back(&records[row]);
        // Which loaded record each row shows after the change, as the model
        // moves them: the rows of the records it does not change.
        std::vector<std::string> expected = recordsOf(loaded);
        std::vector<std::string> origin;
        for (std::size_t row = 0; row < Records; ++row)
            origin.push_back(std::to_string(row));
        std::vector<std::string> moved = origin;

        ASSERT_EQ(c.change(store), SaveOutcome::Status::Saved);
        c.model(expected);
        c.model(moved);
        EXPECT_TRUE(recordBytes(records) == joined(expected));
        EXPECT_TRUE(readBytes(disks) == joined(expected));
        ASSERT_EQ(records.size(), moved.size());
        for (std::size_t row = 0; row < moved.size(); ++row) {
            if (row == c.changedRow)
                continue;
            const std::size_t was = std::stoul(moved[row]);
            EXPECT_EQ(&records[row], where[was]) << "row " << row << " was copied";
        }
        EXPECT_LE(records.capacity(), records.size() + 8);
        // Still the file's pages, under its lease: no copy was made.
        EXPECT_EQ(mappedInode(where[Records / 2 + 10]), file.inode);
        EXPECT_TRUE(leaseHeld(file.inode));

        // The loaded file is still held under the lease; what another
        // program does to it reaches neither the records nor a fault.
        if (c.changedRow == Records) {
            inAnotherProcess([&] { return cut(openOnceFree(disks), 100); });
            EXPECT_TRUE(recordBytes(records) == joined(expected));
            EXPECT_EQ(store.append(Category::Disks, fresh).status, SaveOutcome::Status::Changed);
        }
    }
}

// A seeded walk of additions, insertions, edits and deletions over a viewed
// sequence, held after every step to a plain array of the same records: the
// runs it is made of always read as that array, piece by piece and row by
// row, and a record no step touched is never moved out of the view.
TEST(FileView, ChangedViewReadsAsAnArray)
{
    constexpr std::size_t Records = 64;
    // LENDVAULT_WALK_SEED walks another way, or replays a failure's.
    const char* given = std::getenv("LENDVAULT_WALK_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 2212u;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (LENDVAULT_WALK_SEED replays it)");
    TempDir dir;
    const fs::path file = dir / "disk.db";
    writeBytes(file, patternBytes(Records * RecordSize, 61));
    ReadResult read = ReadCategoryFile(file);
    RecordSequence records = std::move(read.records);
    if (!records.viewsFile())
        GTEST_SKIP() << "the system gives no read lease on this folder";
    const tagPerson* const view = &records[0];

    struct Row {
        std::string bytes;
        bool loaded;  // still the loaded record at its row of the file
        std::size_t fileRow;
    };
    std::vector<Row> model;
    for (std::size_t row = 0; row < Records; ++row)
        model.push_back({bytesOf(records[row]), true, row});

    std::mt19937 rng(seed);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::size_t size = model.size();
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        const tagPerson fresh(("r" + std::to_string(step)).c_str(), "", "", "", "");
        switch (pick(size == 0 ? 2 : 4)) {
        case 0:
            records.push_back(fresh);
            model.push_back({bytesOf(fresh), false, 0});
            break;
        case 1: {
            const std::size_t row = pick(size + 1);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(row), &fresh, &fresh + 1);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(row), {bytesOf(fresh), false, 0});
            break;
        }
        case 2: {
            const std::size_t row = pick(size);
            records.assign(row, fresh);
            model[row] = {bytesOf(fresh), false, 0};
            break;
        }
        default: {
            const std::size_t row = pick(size);
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(row));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(row));
            break;
        }
        }
        ASSERT_EQ(records.size(), model.size());
        std::string whole;
        for (const Row& r : model)
            whole += r.bytes;
        ASSERT_TRUE(recordBytes(records) == whole);
        ASSERT_EQ(records.end() - records.begin(), static_cast<std::ptrdiff_t>(model.size()));
        for (std::size_t row = 0; row < model.size(); ++row) {
            ASSERT_TRUE(bytesOf(records[row]) == model[row].bytes) << "row " << row;
            if (model[row].loaded) {
                ASSERT_EQ(&records[row], view + model[row].fileRow) << "row " << row;
            }
        }
        const std::size_t from = model.empty() ? 0 : pick(model.size());
        std::string tail;
        for (const RecordSequence::Piece& piece : records.pieces(from))
            tail.append(reinterpret_cast<const char*>(piece.records), piece.count * RecordSize);
        ASSERT_TRUE(tail == whole.substr(from * RecordSize));
    }
    // A copy is an array of its own with the same records.
    const RecordSequence copy = records;
    EXPECT_FALSE(copy.viewsFile());
    ASSERT_NE(copy.data(), nullptr);
    EXPECT_TRUE(recordBytes(copy) == recordBytes(records));
}

// While the lease is let go for the program's own write, another program is
// not held up: what it does to the file meanwhile leaves the records marked
// as no longer the file loaded, as a late break does, and the lease is taken
// again only over a file that nobody else changed.
TEST(FileView, LeaseTakenAgainAfterOwnWriteOnlyOverTheFileItLeft)
{
    const std::string loaded = patternBytes(300 * RecordSize, 71);
    struct Case {
        const char* name;
        bool otherWrites;
    };
    for (const Case c : {Case{"nobody else wrote", false}, Case{"another program wrote meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "disk.db";
        writeBytes(file, loaded);
        ReadResult read = ReadCategoryFile(file);
        RecordSequence& records = read.records;
        if (!records.viewsFile())
            GTEST_SKIP() << "the system gives no read lease on this folder";
        ASSERT_TRUE(records.pauseView(read.identity));
        EXPECT_FALSE(leaseHeld(read.identity.inode));
        if (c.otherWrites)
            inAnotherProcess([&] { return rewrite(::open(file.c_str(), O_WRONLY), patternBytes(RecordSize, 72)); });
        records.resumeView(std::nullopt);
        EXPECT_EQ(records.lostFile(), c.otherWrites);
        EXPECT_EQ(leaseHeld(read.identity.inode), !c.otherWrites);
        EXPECT_EQ(mappedInode(&records[0]) == read.identity.inode, !c.otherWrites);
    }
}

// Find scans every run of a changed view, the records the file holds and
// those a change brought, and numbers each match by its row in the
// category, whatever width the scan takes.
TEST(FileView, FindScansEveryRunOfAChangedView)
{
    constexpr std::size_t Records = 300;
    TempDir dir;
    const fs::path file = dir / "books.db";
    std::string bytes;
    for (std::size_t row = 0; row < Records; ++row)
        bytes += bytesOf(tagPerson::fromUtf8(row % 7 == 0 ? "Solaris " + std::to_string(row) : "Stalker", "", "", "", ""));
    writeBytes(file, bytes);
    ReadResult read = ReadCategoryFile(file);
    RecordSequence records = std::move(read.records);
    if (!records.viewsFile())
        GTEST_SKIP() << "the system gives no read lease on this folder";
    const tagPerson fresh = tagPerson::fromUtf8("solaris, fresh", "", "", "", "");
    records.assign(150, fresh);
    records.insert(records.begin() + 10, &fresh, &fresh + 1);
    records.push_back(fresh);
    records.erase(records.begin() + 200);
    ASSERT_GT(records.pieces().size(), 3u);

    const RecordQuery query("SOLARIS");
    std::vector<RecordMatch> expected;
    for (std::size_t row = 0; row < records.size(); ++row)
        if (query.matches(records[row]))
            expected.push_back({Category::Books, row});
    ASSERT_GT(expected.size(), 40u);
    for (const auto width :
         {RecordQuery::ScanWidth::Bytes, RecordQuery::ScanWidth::Sse2, RecordQuery::ScanWidth::Avx2,
          RecordQuery::ScanWidth::Avx512}) {
        RecordQuery::limitScan(width);
        FoundRecords found;
        EXPECT_TRUE(query.findIn(records, Category::Books, found, nullptr));
        EXPECT_EQ(found.list(), expected) << "width " << static_cast<int>(width);
    }
    RecordQuery::limitScan(RecordQuery::ScanWidth::Avx512);
}

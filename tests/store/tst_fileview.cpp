#include "CategoryStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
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

bool rewriteInPlace(const fs::path& file, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

} // namespace

// Another program cuts or rewrites a category file in place while the store
// shows it from a view: browsing goes on with the records that were loaded,
// and the file the other program left is not written over unasked.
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
         [](const fs::path& f) { inAnotherProcess([&] { return ::truncate(f.c_str(), 100) == 0; }); },
         loaded.substr(0, 100)},
        {"another program rewrites it in place",
         [&](const fs::path& f) { inAnotherProcess([&] { return rewriteInPlace(f, other); }); }, other},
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
        ASSERT_EQ(readBytes(disks), c.left);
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

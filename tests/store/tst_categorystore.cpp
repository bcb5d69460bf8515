#include "CategoryStore.h"
#include "FaultyFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> allFileNames()
{
    std::vector<std::string> names;
    for (const CategoryInfo& info : Categories)
        names.emplace_back(info.fileName);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(CategoryStore, FirstStartLoadsNothingAndSavingCreatesAllSeven)
{
    TempDir dir;
    CategoryStore store(dir.path());
    const auto loaded = store.LoadAll();
    for (int i = 0; i < CategoryCount; ++i) {
        EXPECT_EQ(loaded[i].category, Categories[i].category);
        EXPECT_EQ(loaded[i].fileName, Categories[i].fileName);
        EXPECT_EQ(loaded[i].status, ReadResult::Status::Missing);
        EXPECT_TRUE(loaded[i].reason.empty());
        EXPECT_TRUE(store.sequence(Categories[i].category).empty());
    }
    store.sequence(Category::Books).push_back(tagPerson::fromUtf8("Книга", "", "", "", ""));
    const auto saved = store.SaveAll();
    for (int i = 0; i < CategoryCount; ++i) {
        EXPECT_EQ(saved[i].category, Categories[i].category);
        EXPECT_EQ(saved[i].status, SaveOutcome::Status::Saved) << saved[i].reason;
    }
    EXPECT_EQ(dir.entries(), allFileNames());
    for (const CategoryInfo& info : Categories)
        EXPECT_EQ(fs::file_size(dir / info.fileName), info.category == Category::Books ? 180u : 0u);
}

// Some files present: they load, the rest start empty; records added are
// written behind the loaded ones, deleted ones are gone, and the next run
// sees exactly that.
TEST(CategoryStore, LoadEditSaveAndLoadAgain)
{
    TempDir dir;
    const std::string disks = patternBytes(180 * 3 + 20, 1);
    const std::string video = patternBytes(180 * 2, 2);
    writeBytes(dir / "disk.db", disks);
    writeBytes(dir / "video.db", video);

    RecordSequence expectedDisks, expectedVideo;
    {
        CategoryStore store(dir.path());
        const auto loaded = store.LoadAll();
        EXPECT_EQ(loaded[categoryIndex(Category::Disks)].status, ReadResult::Status::Ok);
        EXPECT_EQ(loaded[categoryIndex(Category::Video)].status, ReadResult::Status::Ok);
        EXPECT_EQ(loaded[categoryIndex(Category::Books)].status, ReadResult::Status::Missing);
        ASSERT_EQ(store.sequence(Category::Disks).size(), 3u);
        EXPECT_EQ(recordBytes(store.sequence(Category::Video)), video);

        RecordSequence& d = store.sequence(Category::Disks);
        d.erase(d.begin() + 1);
        d.push_back(tagPerson::fromUtf8("Новый", "", "", "", ""));
        store.sequence(Category::Miscellaneous).push_back(tagPerson("misc", "", "", "", ""));
        expectedDisks = d;
        expectedVideo = store.sequence(Category::Video);
        for (const SaveOutcome& o : store.SaveAll())
            EXPECT_EQ(o.status, SaveOutcome::Status::Saved) << o.fileName << ": " << o.reason;
    }
    EXPECT_EQ(readBytes(dir / "disk.db"), disks.substr(0, 180) + disks.substr(360, 180) +
                                              recordBytes({tagPerson::fromUtf8("Новый", "", "", "", "")}));
    EXPECT_EQ(readBytes(dir / "video.db"), video);

    CategoryStore again(dir.path());
    again.LoadAll();
    EXPECT_EQ(recordBytes(again.sequence(Category::Disks)), recordBytes(expectedDisks));
    EXPECT_EQ(recordBytes(again.sequence(Category::Video)), recordBytes(expectedVideo));
    ASSERT_EQ(again.sequence(Category::Miscellaneous).size(), 1u);
    EXPECT_EQ(fieldText(again.sequence(Category::Miscellaneous)[0].Name), "misc");
    EXPECT_EQ(dir.entries(), allFileNames());
}

TEST(CategoryStore, LoadingAppendsBehindExistingRecords)
{
    TempDir dir;
    const std::string books = patternBytes(180 * 2, 4);
    writeBytes(dir / "books.db", books);
    CategoryStore store(dir.path());
    store.sequence(Category::Books).push_back(tagPerson("first", "", "", "", ""));
    store.LoadCategory(Category::Books);
    ASSERT_EQ(store.sequence(Category::Books).size(), 3u);
    EXPECT_EQ(fieldBytes(store.sequence(Category::Books)[0].Name), "first");
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)).substr(180), books);
}

// A file that could not be read is never written in that run; the other
// categories are saved, and a failing save does not stop the rest.
TEST(CategoryStore, UnreadableFileIsSkippedAndFailuresDoNotStopSaving)
{
    TempDir dir;
    fs::create_directory(dir / "books.db");
#ifdef _WIN32
    // The save of video.db fails because another program holds the file
    // open without letting it be replaced.
    const std::string oldVideo = patternBytes(180, 3);
    writeBytes(dir / "video.db", oldVideo);
    const ReadResult::Status videoLoaded = ReadResult::Status::Ok;
#else
    // The save of video.db fails because the folder its link points into
    // does not exist.
    fs::create_symlink(fs::path("nowhere") / "video.db", dir / "video.db");
    const ReadResult::Status videoLoaded = ReadResult::Status::Missing;
#endif
    CategoryStore store(dir.path());
    const auto loaded = store.LoadAll();
    EXPECT_EQ(loaded[categoryIndex(Category::Books)].status, ReadResult::Status::Failed);
    EXPECT_FALSE(loaded[categoryIndex(Category::Books)].reason.empty());
    EXPECT_TRUE(store.loadFailed(Category::Books));
    EXPECT_EQ(loaded[categoryIndex(Category::Video)].status, videoLoaded);

    for (const CategoryInfo& info : Categories)
        store.sequence(info.category).push_back(tagPerson(info.fileName, "", "", "", ""));
#ifdef _WIN32
    const HeldOpen other(dir / "video.db", FILE_SHARE_READ | FILE_SHARE_WRITE);
    const std::error_code videoError(ERROR_ACCESS_DENIED, std::system_category());
#else
    const std::error_code videoError = std::make_error_code(std::errc::no_such_file_or_directory);
#endif
    const auto saved = store.SaveAll();
    for (const SaveOutcome& o : saved) {
        SCOPED_TRACE(o.fileName);
        if (o.category == Category::Books) {
            EXPECT_EQ(o.status, SaveOutcome::Status::Skipped);
        } else if (o.category == Category::Video) {
            EXPECT_EQ(o.status, SaveOutcome::Status::Failed);
            EXPECT_EQ(o.reason, errorText(videoError));
        } else {
            EXPECT_EQ(o.status, SaveOutcome::Status::Saved) << o.reason;
            EXPECT_EQ(fs::file_size(dir / o.fileName), 180u);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "books.db"));
    EXPECT_TRUE(fs::is_empty(dir / "books.db"));
#ifdef _WIN32
    EXPECT_EQ(readBytes(dir / "video.db"), oldVideo);
#endif
    EXPECT_EQ(dir.entries(), allFileNames());
}

// A folder named outside ASCII reaches the system whole (as UTF-16 on
// Windows): the files in it load, stale temporaries beside them go, and the
// temporary file of a save is made, written and renamed there.
TEST(CategoryStore, FolderWithCyrillicNameLoadsAndSaves)
{
    TempDir dir;
    const fs::path folder = dir / fs::path(u8"Учёт вещей") / fs::path(u8"Ящик");
    fs::create_directories(folder);
    const std::string books = patternBytes(180 * 2, 12);
    writeBytes(folder / "books.db", books);
    writeBytes(folder / ".books.db.Q7w8E9.tmp", "stale");

    CategoryStore store(folder);
    const auto loaded = store.LoadAll();
    EXPECT_EQ(loaded[categoryIndex(Category::Books)].status, ReadResult::Status::Ok)
        << loaded[categoryIndex(Category::Books)].reason;
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)), books);
    const tagPerson added = tagPerson::fromUtf8("Книга", "", "Пётр", "", "");
    store.sequence(Category::Books).push_back(added);
    for (const SaveOutcome& o : store.SaveAll())
        EXPECT_EQ(o.status, SaveOutcome::Status::Saved) << o.fileName << ": " << o.reason;
    EXPECT_EQ(readBytes(folder / "books.db"), books + recordBytes({added}));
    EXPECT_EQ(entryNames(folder), allFileNames());
}

TEST(CategoryStore, LoadRemovesStaleTemporaries)
{
    TempDir dir;
    writeBytes(dir / "kasets.db", patternBytes(180, 6));
    writeBytes(dir / ".kasets.db.Q7w8E9.tmp", patternBytes(100, 6));
    writeBytes(dir / ".diff.db.Q7w8E9.tmp", patternBytes(100, 6));
    CategoryStore store(dir.path());
    store.LoadCategory(Category::Cassettes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".diff.db.Q7w8E9.tmp", "kasets.db"}));
    EXPECT_EQ(store.sequence(Category::Cassettes).size(), 1u);
}

// For every N, the Nth file-layer call of saving all seven categories fails.
// Every file then holds its old bytes or its new bytes, never a mix; no
// temporary file is left; the failing file is the one reported, with the
// system's reason; every other category is saved.
TEST(CategoryStore, FailingAnyCallOfASaveLosesNothing)
{
    std::map<std::string, std::optional<std::string>> oldBytes;
    unsigned seed = 100;
    for (const CategoryInfo& info : Categories) {
        // diskets.db does not exist before the save
        if (info.category != Category::Diskettes)
            oldBytes[std::string(info.fileName)] = patternBytes(180 * (seed % 4) + 33, seed);
        else
            oldBytes[std::string(info.fileName)] = std::nullopt;
        ++seed;
    }

    long totalCalls = 0;
    std::vector<long> lastCallOf(CategoryCount);
    for (long n = 0;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        TempDir dir;
        for (const auto& [name, bytes] : oldBytes)
            if (bytes)
                writeBytes(dir / name, *bytes);
        fs::permissions(dir / "dolg.db", fs::perms(0640));
        // All of that Windows keeps is that the file may be written.
        const fs::perms dolgPermissions = fs::status(dir / "dolg.db").permissions();

        FaultyFileSystem faulty;
        CategoryStore store(dir.path(), faulty);
        store.LoadAll();
        std::map<std::string, std::string> newBytes;
        for (const CategoryInfo& info : Categories) {
            RecordSequence& seq = store.sequence(info.category);
            seq.push_back(tagPerson(info.fileName, "new", "", "", ""));
            if (info.category == Category::Video)
                seq.clear();
            newBytes[std::string(info.fileName)] = recordBytes(seq);
        }

        faulty.calls = 0;
        faulty.chunk = 100;  // several writes per file
        faulty.failAt = n;
        std::array<SaveOutcome, CategoryCount> saved;
        if (n == 0) {
            // A clean run to count the calls and learn which belong to which file.
            for (int i = 0; i < CategoryCount; ++i) {
                saved[i] = store.SaveCategory(Categories[i].category);
                lastCallOf[i] = faulty.calls;
            }
            totalCalls = faulty.calls;
            ASSERT_GT(totalCalls, 7 * 6);
        } else {
            saved = store.SaveAll();
        }

        int failures = 0;
        std::vector<std::string> expectedEntries;
        for (int i = 0; i < CategoryCount; ++i) {
            const std::string name(Categories[i].fileName);
            SCOPED_TRACE(name);
            const bool failing = n > 0 && n <= lastCallOf[i] && (i == 0 || n > lastCallOf[i - 1]);
            const std::optional<std::string> expected =
                failing && faulty.failedCall != "syncDirectory" ? oldBytes.at(name) : newBytes.at(name);
            EXPECT_EQ(readBytes(dir / name), expected);
            if (expected)
                expectedEntries.push_back(name);
            if (failing) {
                ++failures;
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Failed) << faulty.failedCall;
                EXPECT_EQ(saved[i].reason, errorText({faulty.failedError, std::generic_category()}));
            } else {
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Saved) << saved[i].reason;
            }
        }
        EXPECT_EQ(failures, n == 0 ? 0 : 1);
        EXPECT_EQ(fs::status(dir / "dolg.db").permissions(), dolgPermissions);
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_EQ(dir.entries(), expectedEntries);
        if (n == totalCalls)
            break;
    }
}

// For every N, the Nth file-layer call of loading all seven categories
// fails: that category reports the system's reason (unless the call only
// looked for stale temporary files, which is best effort), keeps no records,
// and is left alone by the save; the rest load and save as usual.
TEST(CategoryStore, FailingAnyCallOfALoadKeepsThatFileFromBeingWritten)
{
    std::map<std::string, std::string> oldBytes;
    unsigned seed = 200;
    for (const CategoryInfo& info : Categories) {
        oldBytes[std::string(info.fileName)] = patternBytes(180 * (seed % 3 + 1), seed);
        ++seed;
    }

    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        TempDir dir;
        for (const auto& [name, bytes] : oldBytes)
            writeBytes(dir / name, bytes);
        FaultyFileSystem faulty;
        faulty.failAt = n;
        CategoryStore store(dir.path(), faulty);
        const auto loaded = store.LoadAll();
        if (faulty.failedCall.empty())
            break;
        const bool staleSearch = faulty.failedCall == "list" || faulty.failedCall == "linkStatus";

        int failures = 0;
        for (const LoadOutcome& o : loaded) {
            SCOPED_TRACE(o.fileName);
            if (o.status == ReadResult::Status::Failed) {
                ++failures;
                EXPECT_EQ(o.reason, errorText({faulty.failedError, std::generic_category()}));
                EXPECT_TRUE(store.sequence(o.category).empty());
                EXPECT_TRUE(store.loadFailed(o.category));
            } else {
                EXPECT_EQ(o.status, ReadResult::Status::Ok);
                EXPECT_EQ(recordBytes(store.sequence(o.category)), oldBytes.at(o.fileName));
            }
            store.sequence(o.category).push_back(tagPerson("added", "", "", "", ""));
        }
        EXPECT_EQ(failures, staleSearch ? 0 : 1) << faulty.failedCall;

        faulty.failAt = 0;
        const auto saved = store.SaveAll();
        for (int i = 0; i < CategoryCount; ++i) {
            const std::string name(saved[i].fileName);
            SCOPED_TRACE(name);
            if (loaded[i].status == ReadResult::Status::Failed) {
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Skipped);
                EXPECT_EQ(readBytes(dir / name), oldBytes.at(name));
            } else {
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Saved) << saved[i].reason;
                EXPECT_EQ(fs::file_size(dir / name), oldBytes.at(name).size() + 180);
            }
        }
        EXPECT_EQ(dir.entries(), allFileNames());
    }
}

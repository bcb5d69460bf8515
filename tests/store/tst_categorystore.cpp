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
        EXPECT_FALSE(loaded[i].error);
        EXPECT_TRUE(store.sequence(Categories[i].category).empty());
    }
    EXPECT_EQ(store.append(Category::Books, tagPerson::fromUtf8("Книга", "", "", "", "")).status,
              SaveOutcome::Status::Saved);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"books.db"});
    // The close creates the six missing files; books.db holds its category
    // already and is left alone.
    const auto saved = store.SaveAll();
    for (int i = 0; i < CategoryCount; ++i) {
        EXPECT_EQ(saved[i].category, Categories[i].category);
        EXPECT_EQ(saved[i].status, Categories[i].category == Category::Books ? SaveOutcome::Status::Skipped
                                                                               : SaveOutcome::Status::Saved)
            << saved[i].error.message();
    }
    EXPECT_EQ(dir.entries(), allFileNames());
    for (const CategoryInfo& info : Categories)
        EXPECT_EQ(fs::file_size(dir / info.fileName), info.category == Category::Books ? 180u : 0u);
}

// A batch in pieces lands behind the loaded records in the pieces' order,
// an empty piece included, with one append and one sync of the file.
TEST(CategoryStore, ABatchInPiecesIsOneDurableAppend)
{
    TempDir dir;
    const std::string old = patternBytes(180 * 2, 4);
    writeBytes(dir / "video.db", old);
    FaultyFileSystem faulty;
    CategoryStore store(dir.path(), faulty);
    store.LoadAll();
    auto piece = [](std::initializer_list<const char*> names) {
        RecordSequence records;
        for (const char* name : names)
            records.push_back(tagPerson(name, "", "", "", ""));
        return records;
    };
    std::vector<RecordSequence> pieces;
    pieces.push_back(piece({"a", "b"}));
    pieces.push_back(piece({}));
    pieces.push_back(piece({"c"}));
    pieces.push_back(piece({"d", "e", "f"}));
    faulty.log.clear();
    ASSERT_EQ(store.append(Category::Video, std::move(pieces)).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(std::count(faulty.log.begin(), faulty.log.end(), "openAppend"), 1);
    EXPECT_EQ(std::count(faulty.log.begin(), faulty.log.end(), "sync"), 1);
    const std::string added = recordBytes(piece({"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(readBytes(dir / "video.db"), old + added);
    EXPECT_EQ(recordBytes(store.sequence(Category::Video)), old + added);
    EXPECT_FALSE(store.unsaved(Category::Video));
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

        EXPECT_EQ(store.remove(Category::Disks, 1).status, SaveOutcome::Status::Saved);
        EXPECT_EQ(store.append(Category::Disks, tagPerson::fromUtf8("Новый", "", "", "", "")).status,
                  SaveOutcome::Status::Saved);
        EXPECT_EQ(store.append(Category::Miscellaneous, tagPerson("misc", "", "", "", "")).status,
                  SaveOutcome::Status::Saved);
        expectedDisks = store.sequence(Category::Disks);
        expectedVideo = store.sequence(Category::Video);
        // Every change is in its file before the close, which then only
        // creates the missing files.
        EXPECT_EQ(readBytes(dir / "disk.db"), recordBytes(expectedDisks));
        EXPECT_EQ(readBytes(dir / "diff.db"), recordBytes(store.sequence(Category::Miscellaneous)));
        for (const SaveOutcome& o : store.SaveAll()) {
            const bool holds = o.category == Category::Disks || o.category == Category::Video ||
                               o.category == Category::Miscellaneous;
            EXPECT_EQ(o.status, holds ? SaveOutcome::Status::Skipped : SaveOutcome::Status::Saved)
                << o.fileName << ": " << o.error.message();
        }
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
    // Before loading, the store knows of no file: the one there is not written.
    EXPECT_EQ(store.append(Category::Books, tagPerson("first", "", "", "", "")).status, SaveOutcome::Status::Changed);
    EXPECT_EQ(readBytes(dir / "books.db"), books);
    store.LoadCategory(Category::Books);
    ASSERT_EQ(store.sequence(Category::Books).size(), 3u);
    EXPECT_EQ(fieldBytes(store.sequence(Category::Books)[0].Name), "first");
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)).substr(180), books);
}

// A file that could not be read is never written in that run, and a change
// to its category says so; the other categories are saved, and a failing
// save does not stop the rest.
TEST(CategoryStore, UnreadableFileIsNeverWrittenAndFailuresDoNotStopSaving)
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
    EXPECT_EQ(loaded[categoryIndex(Category::Books)].error, std::errc::is_a_directory);
    EXPECT_TRUE(store.loadFailed(Category::Books));
    EXPECT_EQ(loaded[categoryIndex(Category::Video)].status, videoLoaded);
    EXPECT_EQ(store.SaveCategory(Category::Books).status, SaveOutcome::Status::Skipped);

    for (const CategoryInfo& info : Categories) {
        const SaveOutcome added = store.append(info.category, tagPerson(info.fileName, "", "", "", ""));
        if (info.category == Category::Books) {
            EXPECT_EQ(added.status, SaveOutcome::Status::Unreadable);
            EXPECT_EQ(added.error, std::errc::is_a_directory);
        }
    }
#ifdef _WIN32
    const std::optional<std::string> videoBefore = readBytes(dir / "video.db");
    EXPECT_EQ(videoBefore, oldVideo + recordBytes({tagPerson("video.db", "", "", "", "")}));
    const HeldOpen other(dir / "video.db", FILE_SHARE_READ | FILE_SHARE_WRITE);
    const std::errc videoError = std::errc::permission_denied;
    // A change the file cannot take, left for the close.
    EXPECT_EQ(store.remove(Category::Video, 0).status, SaveOutcome::Status::Failed);
#else
    const std::errc videoError = std::errc::no_such_file_or_directory;
#endif
    const auto saved = store.SaveAll();
    for (const SaveOutcome& o : saved) {
        SCOPED_TRACE(o.fileName);
        if (o.category == Category::Books) {
            EXPECT_EQ(o.status, SaveOutcome::Status::Unreadable);
            EXPECT_FALSE(o.holdsChanges());
        } else if (o.category == Category::Video) {
            EXPECT_EQ(o.status, SaveOutcome::Status::Failed);
            EXPECT_EQ(o.error, videoError);
        } else {
            // Its addition is in the file already.
            EXPECT_EQ(o.status, SaveOutcome::Status::Skipped) << o.error.message();
            EXPECT_EQ(fs::file_size(dir / o.fileName), 180u);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "books.db"));
    EXPECT_TRUE(fs::is_empty(dir / "books.db"));
#ifdef _WIN32
    EXPECT_EQ(readBytes(dir / "video.db"), videoBefore);
#endif
    EXPECT_EQ(dir.entries(), allFileNames());
}

// A folder named outside ASCII reaches the system whole (as UTF-16 on
// Windows): it is locked, the files in it load, stale temporaries beside
// them go, an addition is appended, and the temporary file of a deletion and
// of the close is made, written and renamed there.
TEST(CategoryStore, FolderWithCyrillicNameLoadsAndSaves)
{
    TempDir dir;
    const fs::path folder = dir / fs::path(u8"Учёт вещей") / fs::path(u8"Ящик");
    fs::create_directories(folder);
    const std::string books = patternBytes(180 * 2, 12);
    writeBytes(folder / "books.db", books);
    writeBytes(folder / ".books.db.Q7w8E9.tmp", "stale");

    CategoryStore store(folder);
    store.holdLock(FolderLock::acquire(folder));
    ASSERT_TRUE(store.lock().held()) << store.lock().error().message();
    const auto loaded = store.LoadAll();
    EXPECT_EQ(loaded[categoryIndex(Category::Books)].status, ReadResult::Status::Ok)
        << loaded[categoryIndex(Category::Books)].error.message();
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)), books);
    const tagPerson added = tagPerson::fromUtf8("Книга", "", "Пётр", "", "");
    EXPECT_EQ(store.append(Category::Books, added).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(store.remove(Category::Books, 0).status, SaveOutcome::Status::Saved);
    for (const SaveOutcome& o : store.SaveAll())
        EXPECT_EQ(o.status, o.category == Category::Books ? SaveOutcome::Status::Skipped : SaveOutcome::Status::Saved)
            << o.fileName << ": " << o.error.message();
    EXPECT_EQ(readBytes(folder / "books.db"), books.substr(180) + recordBytes({added}));
    store.holdLock({});
    EXPECT_EQ(entryNames(folder), allFileNames());
}

// A close where no file can be made (a read-only or full disk): a category
// without changes loses nothing by its file not being written, and is not
// reported; a file that holds exactly its category is not even tried. A
// category whose records are not all in its file is reported.
TEST(CategoryStore, AnUnchangedCategoryIsNotReportedWhereNothingCanBeWritten)
{
    TempDir dir;
    std::map<std::string, std::string> old = {
        {"disk.db", patternBytes(180 * 2, 1)},         // whole records
        {"dolg.db", patternBytes(180 * 2 + 17, 2)},    // a partial tail, which a write would cut
        {"books.db", patternBytes(180 * 3, 3)},        // deleted by someone after the load
        {"diskets.db", patternBytes(180 * 2, 4)},      // a deletion not written yet
        {"diff.db", patternBytes(180, 5)},             // replaced by someone after the load
    };  // video.db missing and empty; kasets.db missing, with an addition not written yet
    for (const auto& [name, bytes] : old)
        writeBytes(dir / name, bytes);
    FaultyFileSystem faulty;
    CategoryStore store(dir.path(), faulty);
    store.LoadAll();
    faulty.failing = {"createExclusive", "openAppend", "openCreate"};
    EXPECT_EQ(store.remove(Category::Diskettes, 0).status, SaveOutcome::Status::Failed);
    EXPECT_EQ(store.append(Category::Cassettes, tagPerson("new", "", "", "", "")).status,
              SaveOutcome::Status::Failed);
    fs::remove(dir / "books.db");
    old.erase("books.db");
    const fs::path other = dir / "other";
    writeBytes(other, patternBytes(180 * 4, 6));
    fs::rename(other, dir / "diff.db");
    old["diff.db"] = patternBytes(180 * 4, 6);

    using S = SaveOutcome::Status;
    const std::map<Category, S> expected = {
        {Category::Disks, S::Skipped},  {Category::Borrowed, S::Skipped},  {Category::Video, S::Skipped},
        {Category::Books, S::Failed},   {Category::Diskettes, S::Failed},  {Category::Cassettes, S::Failed},
        {Category::Miscellaneous, S::Skipped},
    };
    faulty.log.clear();
    for (const SaveOutcome& o : store.SaveAll()) {
        SCOPED_TRACE(o.fileName);
        EXPECT_EQ(o.status, expected.at(o.category));
        EXPECT_EQ(o.holdsChanges(), o.status == S::Skipped);
    }
    // Tried: the tail, the missing file and the three with records to keep.
    EXPECT_EQ(std::count(faulty.log.begin(), faulty.log.end(), "createExclusive"), 5);
    for (const CategoryInfo& info : Categories) {
        SCOPED_TRACE(info.fileName);
        const auto it = old.find(std::string(info.fileName));
        EXPECT_EQ(readBytes(dir / info.fileName), it == old.end() ? std::nullopt : std::optional(it->second));
    }

    // Once files can be made, the tail is cut and every missing file made.
    faulty.failing.clear();
    for (const SaveOutcome& o : store.SaveAll()) {
        SCOPED_TRACE(o.fileName);
        EXPECT_EQ(o.status, o.category == Category::Disks || o.category == Category::Miscellaneous ? S::Skipped
                                                                                                   : S::Saved);
        if (o.category != Category::Miscellaneous) {
            EXPECT_EQ(readBytes(dir / o.fileName), recordBytes(store.sequence(o.category)));
        }
    }
}

// A write whose reaching the disk could not be confirmed is made again by
// the next save, though the file holds the category.
TEST(CategoryStore, AnUnconfirmedWriteIsWrittenAgain)
{
    TempDir dir;
    writeBytes(dir / "books.db", patternBytes(180 * 3, 1));
    FaultyFileSystem faulty;
    CategoryStore store(dir.path(), faulty);
    store.LoadAll();
    faulty.failing = {"syncDirectory"};
    EXPECT_EQ(store.remove(Category::Books, 0).status, SaveOutcome::Status::Unconfirmed);
    faulty.failing.clear();
    for (const SaveOutcome::Status then : {SaveOutcome::Status::Saved, SaveOutcome::Status::Skipped}) {
        faulty.log.clear();
        EXPECT_EQ(store.SaveCategory(Category::Books).status, then);
        EXPECT_EQ(std::count(faulty.log.begin(), faulty.log.end(), "syncDirectory"),
                  then == SaveOutcome::Status::Saved ? 1 : 0);
    }
    EXPECT_EQ(readBytes(dir / "books.db"), recordBytes(store.sequence(Category::Books)));
}

// Only the holder of the folder's lock clears away what interrupted saves
// left: without it they may belong to another program's running save.
TEST(CategoryStore, LoadRemovesStaleTemporariesOnlyUnderTheLock)
{
    TempDir dir;
    writeBytes(dir / "kasets.db", patternBytes(180, 6));
    writeBytes(dir / ".kasets.db.Q7w8E9.tmp", patternBytes(100, 6));
    writeBytes(dir / ".diff.db.Q7w8E9.tmp", patternBytes(100, 6));
    const std::vector<std::string> all{".diff.db.Q7w8E9.tmp", ".kasets.db.Q7w8E9.tmp", "kasets.db"};
    {
        CategoryStore store(dir.path());
        store.LoadCategory(Category::Cassettes);
        EXPECT_EQ(dir.entries(), all);
    }
    CategoryStore store(dir.path());
    store.holdLock(FolderLock::acquire(dir.path()));
    ASSERT_TRUE(store.lock().held());
    store.LoadCategory(Category::Cassettes);
    // On Windows the lock is a file in the folder, gone with the lock.
    store.holdLock({});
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
        // The changes stay in memory only, as after a write the user gave up:
        // the close is the first to write them.
        faulty.failing = {"openAppend", "createExclusive"};
        std::map<std::string, std::string> newBytes;
        for (const CategoryInfo& info : Categories) {
            const Category c = info.category;
            EXPECT_EQ(store.append(c, tagPerson(info.fileName, "new", "", "", "")).status,
                      SaveOutcome::Status::Failed);
            while (c == Category::Video && !store.sequence(c).empty())
                store.remove(c, 0);
            EXPECT_TRUE(store.unsaved(c));
            newBytes[std::string(info.fileName)] = recordBytes(store.sequence(c));
        }
        faulty.failing.clear();

        faulty.log.clear();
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
            const long first = i == 0 ? 0 : lastCallOf[i - 1];
            const bool failing = n > 0 && n <= lastCallOf[i] && n > first;
            // A call after the rename fails with the new bytes in place.
            const auto failed = faulty.log.begin() + (failing ? n - 1 : 0);
            const bool renamed = failing && (std::find(faulty.log.begin() + first, failed, "rename") != failed ||
                                             std::find(faulty.log.begin() + first, failed, "renameNoReplace") != failed);
            const std::optional<std::string> expected = failing && !renamed ? oldBytes.at(name) : newBytes.at(name);
            EXPECT_EQ(readBytes(dir / name), expected);
            if (expected)
                expectedEntries.push_back(name);
            if (failing && renamed && faulty.failedCall != "syncDirectory") {
                // The look at the file under its new name: saved all the same.
                ++failures;
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Saved) << faulty.failedCall;
                EXPECT_FALSE(store.unsaved(Categories[i].category));
            } else if (failing) {
                ++failures;
                // After the rename only the folder's sync fails the write: the
                // new bytes are in place, and the outcome says so.
                EXPECT_EQ(saved[i].status, faulty.failedCall == "syncDirectory" ? SaveOutcome::Status::Unconfirmed
                                                                                : SaveOutcome::Status::Failed)
                    << faulty.failedCall;
                EXPECT_EQ(saved[i].error, std::error_code(faulty.failedError, std::generic_category()));
                EXPECT_EQ(store.unsaved(Categories[i].category), faulty.failedCall != "syncDirectory");
            } else {
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Saved) << saved[i].error.message();
                EXPECT_FALSE(store.unsaved(Categories[i].category));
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
// fails: that category reports the system's reason, keeps no records, and
// is left alone by every write; the rest load and save as usual.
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

        int failures = 0;
        for (const LoadOutcome& o : loaded) {
            SCOPED_TRACE(o.fileName);
            if (o.status == ReadResult::Status::Failed) {
                ++failures;
                EXPECT_EQ(o.error, std::error_code(faulty.failedError, std::generic_category()));
                EXPECT_TRUE(store.sequence(o.category).empty());
                EXPECT_TRUE(store.loadFailed(o.category));
            } else {
                EXPECT_EQ(o.status, ReadResult::Status::Ok);
                EXPECT_EQ(recordBytes(store.sequence(o.category)), oldBytes.at(o.fileName));
            }
            faulty.failAt = 0;
            const SaveOutcome added = store.append(o.category, tagPerson("added", "", "", "", ""));
            EXPECT_EQ(added.status, o.status == ReadResult::Status::Failed ? SaveOutcome::Status::Unreadable
                                                                            : SaveOutcome::Status::Saved);
        }
        EXPECT_EQ(failures, 1) << faulty.failedCall;

        const auto saved = store.SaveAll();
        for (int i = 0; i < CategoryCount; ++i) {
            const std::string name(saved[i].fileName);
            SCOPED_TRACE(name);
            if (loaded[i].status == ReadResult::Status::Failed) {
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Unreadable);
                EXPECT_EQ(readBytes(dir / name), oldBytes.at(name));
            } else {
                // The addition is in the file already.
                EXPECT_EQ(saved[i].status, SaveOutcome::Status::Skipped) << saved[i].error.message();
                EXPECT_EQ(fs::file_size(dir / name), oldBytes.at(name).size() + 180);
            }
        }
        EXPECT_EQ(dir.entries(), allFileNames());
    }
}

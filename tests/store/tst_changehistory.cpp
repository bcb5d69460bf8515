#include "ChangeHistory.h"
#include "FaultyFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

constexpr Category Books = Category::Books;

const tagPerson A("Война и мир", "Толстой", "Иванов", "111", "01.01.2026");
const tagPerson B("Анна Каренина", "", "Петров", "222", "02.02.2026");
const tagPerson C("Идиот", "Достоевский", "", "", "");
const tagPerson N("Новая", "", "Сидорова", "333", "03.03.2026");
const RecordSequence Loaded{A, B, C};

struct Case {
    const char* tag;
    std::function<SaveOutcome(ChangeHistory&)> change;
    RecordSequence after;
    std::optional<std::size_t> shownAfterUndo;
    std::optional<std::size_t> shownAfterRedo;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.tag;
}

const Case Cases[] = {
    {"addition", [](ChangeHistory& h) { return h.append(Books, N); }, {A, B, C, N}, std::nullopt, 3},
    {"deletion of the first", [](ChangeHistory& h) { return h.remove(Books, 0); }, {B, C}, 0, std::nullopt},
    {"deletion in the middle", [](ChangeHistory& h) { return h.remove(Books, 1); }, {A, C}, 1, std::nullopt},
    {"deletion of the last", [](ChangeHistory& h) { return h.remove(Books, 2); }, {A, B}, 2, std::nullopt},
    {"edit", [](ChangeHistory& h) { return h.replaceRecord(Books, 1, N); }, {A, N, C}, 1, 1},
};

class ChangeHistoryTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        writeBytes(dir / "books.db", recordBytes(Loaded));
        store.LoadAll();
    }
    std::string file() const { return readBytes(dir / "books.db").value_or("<missing>"); }
    std::string records() const { return recordBytes(store.sequence(Books)); }

    TempDir dir;
    FaultyFileSystem faulty;
    CategoryStore store{dir.path(), faulty};
    ChangeHistory history{store};
};

// Undo puts the file back byte for byte and shows the record where it
// stands again; redo makes the change once more, each written at once.
TEST_P(ChangeHistoryTest, UndoAndRedoAreChangesWrittenAtOnce)
{
    const Case& c = GetParam();
    ASSERT_EQ(c.change(history).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(file(), recordBytes(c.after));
    ASSERT_NE(history.nextUndo(), nullptr);
    EXPECT_EQ(history.nextRedo(), nullptr);

    for (int round = 0; round < 2; ++round) {
        const std::optional<ChangeHistory::Step> undone = history.undo();
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->outcome.status, SaveOutcome::Status::Saved);
        EXPECT_EQ(undone->shownRow, c.shownAfterUndo);
        EXPECT_EQ(file(), recordBytes(Loaded));
        EXPECT_EQ(records(), recordBytes(Loaded));
        EXPECT_FALSE(store.unsaved(Books));
        EXPECT_EQ(history.nextUndo(), nullptr);
        EXPECT_FALSE(history.undo());

        const std::optional<ChangeHistory::Step> redone = history.redo();
        ASSERT_TRUE(redone);
        EXPECT_EQ(redone->outcome.status, SaveOutcome::Status::Saved);
        EXPECT_EQ(redone->shownRow, c.shownAfterRedo);
        EXPECT_EQ(file(), recordBytes(c.after));
        EXPECT_EQ(records(), recordBytes(c.after));
        EXPECT_FALSE(history.redo());
    }
}

// A change whose write failed is undone in memory and then in the file,
// which, written again, holds the records as they were; the redo writes
// the change that the file never took.
TEST_P(ChangeHistoryTest, UndoAfterAFailedWrite)
{
    const Case& c = GetParam();
    faulty.failing = {"openAppend", "createExclusive"};
    ASSERT_EQ(c.change(history).status, SaveOutcome::Status::Failed);
    ASSERT_EQ(file(), recordBytes(Loaded));
    ASSERT_TRUE(store.unsaved(Books));

    faulty.failing.clear();
    const std::optional<ChangeHistory::Step> undone = history.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->outcome.status, SaveOutcome::Status::Saved);
    EXPECT_EQ(file(), recordBytes(Loaded));
    EXPECT_EQ(records(), recordBytes(Loaded));
    EXPECT_FALSE(store.unsaved(Books));

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(file(), recordBytes(c.after));
    EXPECT_FALSE(store.unsaved(Books));
}

// A file another program replaced is never written over by an undo: the
// undo is made in memory and the file is left to the user's word.
TEST_P(ChangeHistoryTest, UndoLeavesAFileChangedByAnotherProgram)
{
    const Case& c = GetParam();
    ASSERT_EQ(c.change(history).status, SaveOutcome::Status::Saved);
    const std::string theirs = recordBytes({C});
    writeBytes(dir / "other.tmp", theirs);
    fs::rename(dir / "other.tmp", dir / "books.db");

    const std::optional<ChangeHistory::Step> undone = history.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->outcome.status, SaveOutcome::Status::Changed);
    EXPECT_EQ(file(), theirs);
    EXPECT_EQ(records(), recordBytes(Loaded));
    EXPECT_TRUE(store.unsaved(Books));
    // On the user's word to overwrite, the file holds the records as they were.
    EXPECT_EQ(store.persist(Books, true).status, SaveOutcome::Status::Saved);
    EXPECT_EQ(file(), recordBytes(Loaded));
}

// Rows remembered before the category was read again may stand for other
// records: those changes are given up, and nothing is changed by them.
TEST_P(ChangeHistoryTest, AChangeBeforeARereadIsNotUndone)
{
    const Case& c = GetParam();
    ASSERT_EQ(history.append(Category::Video, N).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(c.change(history).status, SaveOutcome::Status::Saved);
    const std::string reread = recordBytes({B, A});
    writeBytes(dir / "books.db", reread);
    ASSERT_EQ(store.reread(Books).status, SaveOutcome::Status::Saved);

    EXPECT_FALSE(history.undo());
    EXPECT_EQ(file(), reread);
    EXPECT_EQ(records(), reread);
    EXPECT_EQ(history.nextRedo(), nullptr);
    // Another category's changes are still there to undo.
    ASSERT_NE(history.nextUndo(), nullptr);
    EXPECT_EQ(history.nextUndo()->category, Category::Video);
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(store.sequence(Category::Video).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeHistoryTest, testing::ValuesIn(Cases), caseName<Case>);

// Steps undo in the reverse order they were made, across categories, and a
// new change drops what could have been redone.
TEST(ChangeHistory, StepsUndoInReverseAndANewChangeEndsRedo)
{
    TempDir dir;
    writeBytes(dir / "books.db", recordBytes(Loaded));
    CategoryStore store(dir.path());
    store.LoadAll();
    ChangeHistory history(store);
    history.remove(Books, 0);
    history.append(Category::Disks, N);
    history.replaceRecord(Books, 0, N);
    history.append(Books, A);
    EXPECT_EQ(readBytes(dir / "books.db"), recordBytes({N, C, A}));

    const RecordChange::Kind kinds[] = {RecordChange::Kind::Addition, RecordChange::Kind::Edit,
                                        RecordChange::Kind::Addition, RecordChange::Kind::Deletion};
    for (const RecordChange::Kind kind : kinds) {
        ASSERT_NE(history.nextUndo(), nullptr);
        EXPECT_EQ(history.nextUndo()->kind, kind);
        ASSERT_TRUE(history.undo());
    }
    EXPECT_EQ(readBytes(dir / "books.db"), recordBytes(Loaded));
    EXPECT_EQ(readBytes(dir / "disk.db").value_or(""), "");
    EXPECT_EQ(std::string_view(history.nextRedo()->record().Name), "Война и мир");

    history.redo();
    EXPECT_EQ(readBytes(dir / "books.db"), recordBytes({B, C}));
    history.append(Books, C);
    EXPECT_EQ(history.nextRedo(), nullptr);
    EXPECT_FALSE(history.redo());
}

} // namespace

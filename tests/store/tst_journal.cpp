#include "CategoryStore.h"
#include "FaultyFileSystem.h"
#include "Journal.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace lendvault;
using namespace lendvault::test;
namespace fs = std::filesystem;

namespace {

const tagPerson Kept = tagPerson::fromUtf8("Идиот", "", "", "", "");
const tagPerson Lent = tagPerson::fromUtf8("Война, и \"мир\"", "Том 1\nи 2", "Иванов", "111", "01.01.2026");

struct Register {
    TempDir dir;
    FaultyFileSystem faulty;
    CategoryStore store{dir.path(), faulty};
    Journal journal{dir.path(), faulty};

    explicit Register(const RecordSequence& books = {Kept, Lent})
    {
        writeBytes(dir / "books.db", recordBytes(books));
        store.setJournal(&journal);
        store.LoadAll();
    }
    std::string journalBytes() const { return readBytes(dir / Journal::FileName).value_or("<missing>"); }
    std::string books() const { return readBytes(dir / "books.db").value_or("<missing>"); }
};

bool holds(const std::string& haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

// One CSV row per record, readable as text: the time in UTC, what happened,
// the category's file and the five texts, quoted where they must be.
TEST(Journal, ARowIsPlainCsv)
{
    EXPECT_EQ(Journal::row(Journal::Action::Deletion, "books.db", Lent, 86400 * 365 + 3723),
              "1971-01-01T01:02:03Z,удалено,books.db,\"Война, и \"\"мир\"\"\",\"Том 1\nи 2\",Иванов,111,"
              "01.01.2026\r\n");
    EXPECT_EQ(Journal::row(Journal::Action::Edit, "diff.db", Kept, 0),
              "1970-01-01T00:00:00Z,изменено,diff.db,Идиот,,,,\r\n");
}

// A deletion and an edit each leave the old record in the journal, which
// the store creates beside the files and grows by one row per change.
TEST(Journal, DeletionsAndEditsAreJournalled)
{
    Register r;
    ASSERT_EQ(r.store.replaceRecord(Category::Books, 0, Lent).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(r.store.remove(Category::Books, 1).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(r.store.append(Category::Books, Kept).status, SaveOutcome::Status::Saved);
    const std::string journal = r.journalBytes();
    const std::string editRow = Journal::row(Journal::Action::Edit, "books.db", Kept, 0).substr(20);
    const std::string deleteRow = Journal::row(Journal::Action::Deletion, "books.db", Lent, 0).substr(20);
    ASSERT_EQ(std::count(journal.begin(), journal.end(), '\r'), 2) << journal;
    const std::size_t firstEnd = journal.find("\r\n") + 2;
    EXPECT_TRUE(journal.substr(0, firstEnd).ends_with(editRow)) << journal;
    EXPECT_TRUE(journal.ends_with(deleteRow)) << journal;
    EXPECT_EQ(r.books(), recordBytes({Lent, Kept}));
}

// Whichever call of a deletion fails (as a crash there would end it), the
// record is in the journal or still in its file, never in neither; and a
// journal that failed is left as it was, without a torn row.
TEST(Journal, ADeletionIsInTheJournalOrInItsFileAfterAnyFailure)
{
    long calls = 0;
    {
        Register r;
        r.faulty.calls = 0;
        ASSERT_EQ(r.store.remove(Category::Books, 1).status, SaveOutcome::Status::Saved);
        calls = r.faulty.calls;
    }
    ASSERT_GT(calls, 4);
    const std::string before = "1970-01-01T00:00:00Z,удалено,books.db,earlier,,,,\r\n";
    for (long n = 1; n <= calls; ++n) {
        Register r;
        writeBytes(r.dir / Journal::FileName, before);
        r.faulty.calls = 0;
        r.faulty.failAt = n;
        const SaveOutcome outcome = r.store.remove(Category::Books, 1);
        const std::string journal = r.journalBytes();
        const bool journalled = holds(journal, "books.db,\"Война, и \"\"мир\"\"\"");
        const bool inFile = holds(r.books(), std::string_view(Lent.Name));
        EXPECT_TRUE(journalled || inFile) << "failed " << r.faulty.failedCall << " at call " << n;
        EXPECT_TRUE(journalled ? journal.starts_with(before) : journal == before)
            << "failed " << r.faulty.failedCall << " at call " << n << ": " << journal;
        if (!journalled) {
            EXPECT_EQ(outcome.status, SaveOutcome::Status::Failed) << r.faulty.failedCall;
        }
    }
}

// A journal that cannot be written stops the file's replacement and says
// so, named as the journal; the change waits in memory and goes to both
// once the journal takes it.
TEST(Journal, AnUnwritableJournalHoldsTheFileBackAndSaysSo)
{
    struct Case {
        const char* tag;
        std::function<void(Register&)> breakIt;
        std::function<void(Register&)> mendIt;
    };
    const Case cases[] = {
        {"a folder in its place",
         [](Register& r) { fs::create_directory(r.dir / Journal::FileName); },
         [](Register& r) { fs::remove(r.dir / Journal::FileName); }},
        {"a full disk", [](Register& r) { r.faulty.failing = {"write"}; },
         [](Register& r) { r.faulty.failing.clear(); }},
        {"a sync that fails", [](Register& r) { r.faulty.failing = {"sync"}; },
         [](Register& r) { r.faulty.failing.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Register r;
        const std::string books = r.books();
        c.breakIt(r);
        const SaveOutcome outcome = r.store.remove(Category::Books, 1);
        EXPECT_EQ(outcome.status, SaveOutcome::Status::Failed);
        EXPECT_EQ(outcome.fileName, Journal::FileName);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(r.books(), books);
        EXPECT_TRUE(r.store.unsaved(Category::Books));
        // The close does not get past it either.
        EXPECT_EQ(r.store.SaveCategory(Category::Books).status, SaveOutcome::Status::Failed);
        EXPECT_EQ(r.books(), books);

        c.mendIt(r);
        EXPECT_EQ(r.store.persist(Category::Books).status, SaveOutcome::Status::Saved);
        EXPECT_EQ(r.books(), recordBytes({Kept}));
        const std::string journal = r.journalBytes();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), '\r'), 1) << journal;
        EXPECT_TRUE(holds(journal, "удалено,books.db,\"Война")) << journal;
    }
}

// Rows of records a reread gives back to the category are not journalled.
TEST(Journal, AReadAgainGivesUpTheWaitingRows)
{
    Register r;
    r.faulty.failing = {"write"};
    ASSERT_EQ(r.store.remove(Category::Books, 1).status, SaveOutcome::Status::Failed);
    r.faulty.failing.clear();
    ASSERT_EQ(r.store.reread(Category::Books).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(r.store.append(Category::Books, Kept).status, SaveOutcome::Status::Saved);
    ASSERT_EQ(r.store.SaveCategory(Category::Books, true).status, SaveOutcome::Status::Saved);
    EXPECT_FALSE(holds(r.journalBytes(), "удалено")) << r.journalBytes();
}

// The rows come back as written, records byte for byte; lines that are not
// the journal's own (hand-made, of another file, torn at the end) are passed
// over.
TEST(Journal, RowsReadBackAsWritten)
{
    Register r;
    std::vector<Journal::Entry> entries;
    ASSERT_FALSE(r.journal.read(entries));
    EXPECT_TRUE(entries.empty());

    ASSERT_EQ(r.store.replaceRecord(Category::Books, 0, Lent).status, SaveOutcome::Status::Saved);
    std::ofstream(r.dir / Journal::FileName, std::ios::binary | std::ios::app)
        << "not,a,row\r\n2026-01-01T00:00:00Z,удалено,other.db,a,b,c,d,e\r\n";
    ASSERT_EQ(r.store.remove(Category::Books, 1).status, SaveOutcome::Status::Saved);
    std::ofstream(r.dir / Journal::FileName, std::ios::binary | std::ios::app) << "2026-01-01T00:00:00Z,\"torn";

    ASSERT_FALSE(r.journal.read(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].action, Journal::Action::Edit);
    EXPECT_EQ(entries[1].action, Journal::Action::Deletion);
    EXPECT_EQ(entries[1].categoryFile, "books.db");
    EXPECT_EQ(entries[1].time.size(), 20u);
    EXPECT_EQ(recordBytes({entries[0].record, entries[1].record}), recordBytes({Kept, Lent}));
}

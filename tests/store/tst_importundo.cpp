#include "CategoryStore.h"
#include "FaultyFileSystem.h"
#include "ImportUndo.h"
#include "Journal.h"
#include "TempDir.h"
#include "Transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace lendvault;
using namespace lendvault::test;

namespace {

const tagPerson Idiot = tagPerson::fromUtf8("Идиот", "", "Петров", "", "01.02.2024");
const tagPerson War = tagPerson::fromUtf8("Война и мир", "Том 1", "Иванов", "111", "");
const tagPerson WarEdited = tagPerson::fromUtf8("Война и мир", "Том 1", "Сидоров", "111", "");
const tagPerson Disk = tagPerson::fromUtf8("Диск", "", "Оля", "", "");
const tagPerson Drill = tagPerson::fromUtf8("Дрель", "", "Пётр", "", "");
// A name as long as its field, without the terminator, as files may hold it.
const tagPerson FullName = [] {
    tagPerson record = tagPerson::fromUtf8("", "", "Ёлкин", "", "");
    std::memset(record.Name, '\xC6', tagPerson::NameWidth);
    return record;
}();

// A register in a folder of its own, opened as a run of the program opens
// it, with the journal and the import's memory beside it.
struct Folder {
    TempDir dir;
    FaultyFileSystem faulty;

    Folder(const RecordSequence& books, const RecordSequence& disks)
    {
        writeBytes(dir / "books.db", recordBytes(books));
        writeBytes(dir / "disk.db", recordBytes(disks));
    }
    std::string file(std::string_view name) const { return readBytes(dir / name).value_or("<missing>"); }

    struct Run {
        CategoryStore store;
        Journal journal;
        ImportUndo undo;
        Run(const TempDir& dir, FileSystem& fs) : store(dir.path(), fs), journal(dir.path(), fs), undo(store, journal, fs)
        {
            store.LoadAll();
        }
    };

    // Imports `csv` in a run of its own; false when a category was not written.
    bool import(const std::string& csv, bool replace)
    {
        Run run(dir, faulty);
        CsvImport import(run.store, false, [](const ImportProblem&) {});
        import.setCategoryWrite([&](Category c, std::vector<RecordSequence> records) {
            return replace ? run.undo.replace(c, std::move(records)) : run.undo.append(c, std::move(records));
        });
        import.read(csv);
        const ImportResult result = import.finish();
        EXPECT_FALSE(run.undo.remember());
        return result.failures.empty() && result.refusal.empty();
    }
    ImportUndo::Outcome undo()
    {
        Run run(dir, faulty);
        return run.undo.undo();
    }
    std::string exported()
    {
        Run run(dir, faulty);
        return exportCsv(run.store);
    }
};

std::string csv(std::initializer_list<std::pair<const char*, tagPerson>> rows)
{
    std::string text = std::string(CsvHeader) + "\r\n";
    for (const auto& [file, record] : rows)
        appendCsvRow(text, {file, fieldText(record.Name), fieldText(record.Description), fieldText(record.Person),
                            fieldText(record.Phone), fieldText(record.Date)});
    return text;
}

} // namespace

// The round trip a user makes: export, change one cell in a spreadsheet,
// import back with --replace. The category named holds exactly the file's
// rows, nothing doubled, the one not named keeps its bytes, and the journal
// took only the record that left, once, though its twin stayed.
TEST(ImportUndo, ReplaceThenUndoIsTheRoundTrip)
{
    Folder f({Idiot, War, Idiot, FullName}, {Disk});
    const std::string disks = f.file("disk.db");
    const std::string edited =
        csv({{"books.db", Idiot}, {"books.db", WarEdited}, {"books.db", Idiot}, {"books.db", FullName}});
    const std::string afterEdit = csv({{"disk.db", Disk},
                                       {"books.db", Idiot},
                                       {"books.db", WarEdited},
                                       {"books.db", Idiot},
                                       {"books.db", FullName}});

    ASSERT_TRUE(f.import(edited, true));
    EXPECT_EQ(f.exported(), afterEdit);
    EXPECT_EQ(f.file("disk.db"), disks);
    std::vector<Journal::Entry> journalled;
    ASSERT_FALSE(Journal(f.dir.path(), f.faulty).read(journalled));
    ASSERT_EQ(journalled.size(), 1u);
    EXPECT_EQ(recordBytes({journalled[0].record}), recordBytes({War}));
    EXPECT_EQ(journalled[0].categoryFile, "books.db");

    // The same file again changes nothing and journals nothing more.
    ASSERT_TRUE(f.import(edited, true));
    ASSERT_FALSE(Journal(f.dir.path(), f.faulty).read(journalled));
    EXPECT_EQ(journalled.size(), 1u);
    ASSERT_TRUE(f.import(edited, false) && f.import(edited, true));  // an addition doubles; a replacement undoes that

    // What a replacement took is back from the journal, in its place, the
    // full-width name whole, and no longer in the journal: it never left.
    const std::string books = f.file("books.db");
    const std::string journal = f.file(Journal::FileName);
    ASSERT_TRUE(f.import(csv({{"books.db", Drill}}), true));
    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Undone);
    EXPECT_EQ(f.exported(), afterEdit);
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.file(Journal::FileName), journal);
    EXPECT_FALSE(readBytes(f.dir / ImportUndo::FileName));
    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Nothing);
}

// An ordinary import is taken back to the bytes each category had, in
// every category it wrote; a category it did not name keeps its file.
TEST(ImportUndo, UndoRemovesExactlyWhatTheImportAdded)
{
    Folder f({Idiot, War}, {Disk});
    const std::string books = f.file("books.db");
    const std::string disks = f.file("disk.db");
    ASSERT_TRUE(f.import(csv({{"books.db", Drill}, {"dolg.db", Drill}, {"books.db", War}}), false));
    ASSERT_EQ(f.file("books.db"), recordBytes({Idiot, War, Drill, War}));

    const ImportUndo::Outcome undone = f.undo();
    EXPECT_EQ(undone.status, ImportUndo::Outcome::Status::Undone);
    EXPECT_EQ(undone.written.size(), 2u);
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.file("disk.db"), disks);
    EXPECT_EQ(f.file("dolg.db"), "");
    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Nothing);
}

// A replacement of two categories, taken back: each as it was, and the
// rows both gave the journal forgotten again, wherever they are in it.
TEST(ImportUndo, UndoOfAReplacementOfTwoCategories)
{
    Folder f({Idiot, War}, {Disk});
    const std::string books = f.file("books.db");
    const std::string disks = f.file("disk.db");
    ASSERT_TRUE(f.import(csv({{"books.db", WarEdited}, {"disk.db", Drill}}), true));
    std::vector<Journal::Entry> journalled;
    ASSERT_FALSE(Journal(f.dir.path(), f.faulty).read(journalled));
    ASSERT_EQ(journalled.size(), 3u);  // Disk, then Idiot and War

    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Undone);
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.file("disk.db"), disks);
    EXPECT_EQ(f.file(Journal::FileName), "");
}

struct Meddling {
    const char* name;
    bool replace;
    void (*meddle)(Folder&);
    ImportUndo::Outcome::Status refusal;
};

void PrintTo(const Meddling& m, std::ostream* os)
{
    *os << m.name;
}

class ImportUndoRefuses : public testing::TestWithParam<Meddling> {};

// Whatever changed since the import, the undo writes nothing, and says why.
TEST_P(ImportUndoRefuses, WhenSomethingChangedSince)
{
    const Meddling& m = GetParam();
    Folder f({Idiot, War}, {Disk});
    ASSERT_TRUE(f.import(csv({{"books.db", WarEdited}, {"disk.db", Drill}}), m.replace));
    m.meddle(f);
    const std::string books = f.file("books.db");
    const std::string disks = f.file("disk.db");
    const std::string memory = f.file(ImportUndo::FileName);

    EXPECT_EQ(f.undo().status, m.refusal);
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.file("disk.db"), disks);
    EXPECT_EQ(f.file(ImportUndo::FileName), memory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportUndoRefuses,
    testing::Values(
        Meddling{"a record added since", false,
                 [](Folder& f) { writeBytes(f.dir / "disk.db", f.file("disk.db") + recordBytes({Idiot})); },
                 ImportUndo::Outcome::Status::Changed},
        Meddling{"a record of the import edited in place", false,
                 [](Folder& f) { writeBytes(f.dir / "books.db", recordBytes({Idiot, War, Drill})); },
                 ImportUndo::Outcome::Status::Changed},
        Meddling{"a record put before the import's", true,
                 [](Folder& f) { writeBytes(f.dir / "disk.db", recordBytes({Drill, Disk})); },
                 ImportUndo::Outcome::Status::Changed},
        Meddling{"a category emptied", true, [](Folder& f) { writeBytes(f.dir / "books.db", ""); },
                 ImportUndo::Outcome::Status::Changed},
        Meddling{"the history cleared", true,
                 [](Folder& f) { ASSERT_FALSE(Journal(f.dir.path(), f.faulty).clear()); },
                 ImportUndo::Outcome::Status::RowsGone},
        Meddling{"a history row changed", true,
                 [](Folder& f) {
                     std::string journal = f.file(Journal::FileName);
                     journal[journal.find("Иванов")] = 'X';
                     writeBytes(f.dir / Journal::FileName, journal);
                 },
                 ImportUndo::Outcome::Status::RowsGone},
        Meddling{"the memory is not its own", false,
                 [](Folder& f) { writeBytes(f.dir / ImportUndo::FileName, "books.db 2\n"); },
                 ImportUndo::Outcome::Status::Unreadable},
        Meddling{"the memory's runs reach past the rows", false,
                 [](Folder& f) {
                     std::string memory = f.file(ImportUndo::FileName);
                     memory.replace(memory.find("kept 0 2"), 8, "kept 0 9");
                     writeBytes(f.dir / ImportUndo::FileName, memory);
                 },
                 ImportUndo::Outcome::Status::Unreadable}),
    [](const testing::TestParamInfo<Meddling>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A replacement whose journal write fails leaves the category as it was and
// remembers nothing of itself: the last import stays forgotten.
TEST(ImportUndo, ReplaceWaitsForTheJournal)
{
    Folder f({Idiot, War}, {Disk});
    const std::string books = f.file("books.db");
    f.faulty.failing = {"sync"};
    EXPECT_FALSE(f.import(csv({{"books.db", WarEdited}}), true));
    f.faulty.failing.clear();
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Nothing);
}

// A category the undo cannot write stays remembered, and the next undo
// puts back only that one: the other is no import's any more.
TEST(ImportUndo, AFailedUndoKeepsWhatItDidNotWrite)
{
    Folder f({Idiot}, {Disk});
    const std::string books = f.file("books.db");
    const std::string disks = f.file("disk.db");
    ASSERT_TRUE(f.import(csv({{"disk.db", Drill}, {"books.db", War}}), false));
    // disk.db is written first: the rename that ends its write goes through,
    // the one of books.db fails.
    int renames = 0;
    f.faulty.meddle = [&](long call, const std::string& name) {
        if (name == "rename" && ++renames == 2)
            f.faulty.failAt = call;
    };
    const ImportUndo::Outcome first = f.undo();
    f.faulty.meddle = nullptr;
    ASSERT_EQ(first.status, ImportUndo::Outcome::Status::Failed);
    ASSERT_EQ(first.written.size(), 1u);
    ASSERT_EQ(first.failures.size(), 1u);
    EXPECT_EQ(first.failures[0].fileName, "books.db");
    EXPECT_EQ(f.file("disk.db"), disks);

    EXPECT_EQ(f.undo().status, ImportUndo::Outcome::Status::Undone);
    EXPECT_EQ(f.file("books.db"), books);
    EXPECT_EQ(f.file("disk.db"), disks);
}

#pragma once

#include "CategoryStore.h"
#include "FileSystem.h"
#include "Journal.h"
#include "RecordSequence.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lendvault {

// What the last import did to the register, in a small plain file beside
// the journal, so that a later run can take it back: for each category it
// wrote, how many records it left there and a check of them, so that a
// category changed since is never touched; and what the category held
// before, as runs of rows it still holds and of rows the journal took when
// the import replaced them.
class ImportUndo {
public:
    static constexpr char FileName[] = "lendvault-last-import.txt";

    struct Run {
        bool journalled = false;  // rows of the step's journal span, not of the category
        std::size_t start = 0;
        std::size_t count = 0;
    };
    struct Step {
        Category category = Category::Disks;
        std::size_t records = 0;   // what the import left in the category
        std::uint64_t check = 0;   // of those records' bytes
        std::vector<Run> before;
        Journal::Span journalled;  // where the rows that left went; none when empty
    };

    ImportUndo(CategoryStore& store, Journal& journal, FileSystem& fs);

    // An import's write of one category's records: behind its records, or
    // in their place. What a replacement takes away that the records do not
    // hold again goes to the journal first, in one write; the journal's
    // failure leaves the category as it was.
    SaveOutcome append(Category c, std::vector<RecordSequence> pieces);
    SaveOutcome replace(Category c, std::vector<RecordSequence> pieces);

    // After the import's writes: the categories written are remembered in
    // place of the last import. Before the first write the last import is
    // forgotten, so that an undo never takes back an older import than the
    // last.
    std::error_code remember();

    struct Outcome {
        enum class Status {
            Undone,
            Nothing,     // no import is remembered
            Unreadable,  // the file is not one this program wrote (see `error`)
            Changed,     // `fileName` no longer holds what the import left
            RowsGone,    // the journal no longer holds what a replacement took away
            Failed,      // some categories were not written (see `failures`)
        };
        Status status = Status::Undone;
        std::string fileName;
        std::error_code error;
        std::vector<SaveOutcome> written;
        std::vector<SaveOutcome> failures;
    };
    // Puts every category the last import wrote back as it was, when none
    // of them changed since and the journal still holds what it took away;
    // otherwise nothing is written. Categories that could not be written
    // stay remembered, to be tried again. Once every category is back, the
    // journal forgets the rows a replacement gave it.
    Outcome undo();

    static std::string text(const std::vector<Step>& steps);
    // False when `text` is not one text() made.
    static bool parse(std::string_view text, std::vector<Step>& steps);
    static std::uint64_t checkOf(const RecordSequence& records);

private:
    SaveOutcome note(Category c, SaveOutcome outcome, std::vector<Run> before, Journal::Span journalled);
    void forgetLast();
    std::error_code write(const std::vector<Step>& steps);

    CategoryStore& m_store;
    Journal& m_journal;
    FileSystem& m_fs;
    std::filesystem::path m_file;
    bool m_forgotten = false;
    std::vector<Step> m_steps;
};

} // namespace lendvault

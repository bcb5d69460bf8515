#pragma once

#include "CategoryStore.h"
#include "Csv.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lendvault {

// The header row of an exported register.
inline constexpr std::string_view CsvHeader = "category,name,description,person,phone,date";

// Every record of the seven categories as UTF-8 CSV: the header, then one
// row per record in category and record order, the category named by its
// file name. Windows-1251 leaves byte 0x98 undefined; a text holding it
// exports it as U+0098, the C1 control at the same place, which the import
// reads back as the byte, so that a backup keeps every byte a text can hold
// while every other character stays what a spreadsheet shows.
std::string exportCsv(const CategoryStore& store);

// A row of an import that was left out, or stored cut to fit, and why.
struct ImportProblem {
    enum class Kind { Skipped, Cut };
    Kind kind = Kind::Skipped;
    std::size_t line = 0;
    std::string message;
};

struct ImportResult {
    // Set when the text is not an export at all; nothing was imported.
    std::string refusal;
    std::size_t rows = 0;      // data rows read
    std::size_t imported = 0;  // records the category files now hold
    std::size_t cut = 0;       // of them, records whose texts were cut to fit
    // Categories whose files took their rows, in category order; an
    // Unconfirmed one holds them, but that they reached the disk is not sure.
    std::vector<SaveOutcome> written;
    // Categories whose files did not take their rows (they stay unsaved).
    std::vector<SaveOutcome> failures;
    // Set when the import was asked to stop before every category with rows
    // was written: those not in `written` or `failures` were not tried.
    bool stopped = false;
};

// Appends the rows of an export to their categories as its bytes come, in
// pieces of any size, each category's rows with one durable write at the
// end; nothing is written when the text is refused. A row whose texts a
// record cannot hold whole (longer than the field in Windows-1251, or with
// a character it has no form for) is skipped, unless `cut` says to store
// what fits. A text as long as its field is stored whole, without the
// terminator, as files hold it. Every row skipped or cut is told to
// `problems` as it is read.
//
// What is held is the records to add and the row being read, nothing more
// of the text.
class CsvImport {
public:
    using ProblemSink = std::function<void(const ImportProblem&)>;

    CsvImport(CategoryStore& store, bool cut, ProblemSink problems);
    CsvImport(const CsvImport&) = delete;
    CsvImport& operator=(const CsvImport&) = delete;

    // The next bytes of the text.
    void read(std::string_view bytes);
    // Whether the text was refused already: the rest of it need not be read.
    bool refused() const noexcept { return !m_result.refusal.empty(); }
    // The end of the text: the records go to their files, one category after
    // another. `stop`, asked before each category, ends the import there: a
    // category is written whole or not at all.
    ImportResult finish(const std::function<bool()>& stop = {});

private:
    void take(const CsvRow& row);

    CategoryStore& m_store;
    bool m_cut;
    ProblemSink m_problems;
    CsvReader m_reader;
    bool m_headerSeen = false;
    ImportResult m_result;
    // Each category's records in pieces of a fixed size, so that they never
    // move while they are collected and the store can take them piece by
    // piece, letting each go once it holds it.
    std::array<std::vector<RecordSequence>, CategoryCount> m_additions;
    std::array<std::size_t, CategoryCount> m_cutPerCategory{};
};

} // namespace lendvault

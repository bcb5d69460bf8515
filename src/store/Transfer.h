#pragma once

#include "CategoryStore.h"
#include "Csv.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lendvault {

// The header row of an exported register, and the same columns as the
// window names them.
inline constexpr std::string_view CsvHeader = "category,name,description,person,phone,date";
inline constexpr std::string_view RussianCsvHeader = "Категория,Название,Описание,Кто,Телефон,Дата";

// Whom an export is for: other programs (RFC 4180: UTF-8, commas, the
// header above, each category by its file name), or a spreadsheet in a
// Russian locale, which opens in columns at once only what has a byte
// order mark and semicolons; it gets the Russian header and captions.
enum class CsvDialect { Programs, Spreadsheet };

// How much of an export is handed on at a time: enough that the write of
// a piece costs little beside its bytes, little beside a register.
inline constexpr std::size_t CsvExportPiece = std::size_t{1} << 20;

// Takes the next piece of an export; an error ends the export.
using CsvPieceSink = std::function<std::error_code(std::string_view)>;

// Every record of the seven categories as UTF-8 CSV: the header, then one
// row per record in category and record order. Windows-1251 leaves byte
// 0x98 undefined; a text holding it exports it as U+0098, the C1 control at
// the same place, which the import reads back as the byte, so that a backup
// keeps every byte a text can hold while every other character stays what
// a spreadsheet shows.
//
// The text goes to `write` in pieces of a fixed size, so that what an export
// holds does not grow with the register; the first error `write` returns
// ends it and is returned.
std::error_code exportCsv(const CategoryStore& store, CsvDialect dialect, const CsvPieceSink& write);
// The same export as one text.
std::string exportCsv(const CategoryStore& store, CsvDialect dialect = CsvDialect::Programs);

// Something an import tells: an English pattern with %1, %2, … standing
// for its arguments, so that whoever shows it can say it in the user's
// language; a field's name among the arguments is one of the header's.
struct TransferText {
    std::string pattern;
    std::vector<std::string> args;
    bool namesField = false;  // the first argument is a field's name

    // The pattern with its arguments put in.
    std::string english() const;
};

// A row of an import that was left out, or stored cut to fit, and why; or,
// once, how the text is read when that is not UTF-8 (Notice).
struct ImportProblem {
    enum class Kind { Skipped, Cut, Notice };
    Kind kind = Kind::Skipped;
    std::size_t line = 0;
    std::string message;               // every reason, in English, joined by "; "
    std::vector<TransferText> reasons;
};

struct ImportResult {
    // Set when the text is not an export at all; nothing was imported.
    std::string refusal;                // in English
    TransferText refusalText;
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
// end; nothing is written when the text is refused.
//
// It reads what spreadsheets write as well as its own exports: fields
// separated by the delimiter the header line uses (comma, semicolon or
// tab); UTF-8 with or without a byte order mark, or Windows-1251 where the
// bytes are not UTF-8 (until a row says otherwise, both read ASCII alike);
// the header's names in any order and case, in English or as the window
// names them; a category by its file name, its caption or its number 1-7,
// in any case, ё read as е.
//
// A row whose texts a
// record cannot hold whole (longer than the field in Windows-1251, or with
// a character it has no form for) is skipped, unless `cut` says to store
// what fits. A text as long as its field is stored whole, without the
// terminator, as files hold it. Every row skipped or cut is told to
// `problems` in the order of the text, once its block is read (by end() for
// the last).
//
// What is held is the records to add, the block being gathered for the
// threads and the row being read, nothing more
// of the text.
class CsvImport {
public:
    using ProblemSink = std::function<void(const ImportProblem&)>;

    CsvImport(CategoryStore& store, bool cut, ProblemSink problems);
    CsvImport(const CsvImport&) = delete;
    CsvImport& operator=(const CsvImport&) = delete;

    // How finish() hands each category its records; appended behind the
    // category's own unless set.
    using CategoryWrite = std::function<SaveOutcome(Category, std::vector<RecordSequence>)>;
    void setCategoryWrite(CategoryWrite write) { m_write = std::move(write); }

    // How the text is read on several threads at once: it is gathered into
    // blocks of `blockBytes`, each cut at line ends into parts of at least
    // `partBytes`, one for each of up to `threads` threads, and what they
    // read is taken in the order of the text, as one thread reading it all
    // would take it. A part whose start turns out not to be a row's (a line
    // end inside quotes) is read again in turn.
    struct Threads {
        std::size_t threads = 1;
        std::size_t blockBytes = 0;
        std::size_t partBytes = 0;
    };
    // As many threads as the machine runs at once, up to 8, in blocks of a
    // few MiB.
    static Threads defaultThreads();
    // Set before the first byte is read.
    void setThreads(const Threads& threads);

    // The next bytes of the text.
    void read(std::string_view bytes);
    // Whether the text was refused already: the rest of it need not be read.
    bool refused() const noexcept { return !m_result.refusal.empty(); }
    // The end of the text: the rows held for the threads are read, and
    // every problem is told by the time it returns.
    void end();
    // The end of the text, as end(), and the records go to their files, one
    // category after another. `stop`, asked before each category, ends the import there: a
    // category is written whole or not at all.
    ImportResult finish(const std::function<bool()>& stop = {});

    ~CsvImport();

private:
    enum class Encoding { Undecided, Utf8, Cp1251 };
    class RowTaker;
    class Parts;

    void startReading();
    bool settleEncoding(const CsvRow& row);
    std::string utf8(const std::string& field) const;
    bool takeHeader(const CsvRow& row);
    void take(const CsvRow& row);
    void add(std::size_t category, const tagPerson& record, bool cut);
    void readBlock(bool last);
    void takeFlight();
    struct Joining;
    void startJoin(Joining& joining, std::vector<RecordSequence> pieces, std::size_t count);
    std::vector<RecordSequence> joined(Joining& joining);
    void tell(ImportProblem::Kind kind, std::size_t line, std::vector<TransferText> reasons);
    void refuse(TransferText why);

    CategoryStore& m_store;
    bool m_cut;
    ProblemSink m_problems;
    CategoryWrite m_write;
    CsvReader m_reader;
    // The text up to the end of its first line, until the delimiter is known.
    std::string m_head;
    bool m_reading = false;
    bool m_ended = false;
    Encoding m_encoding = Encoding::Undecided;
    bool m_headerSeen = false;
    // Where each of the header's six columns is in a row.
    std::array<std::size_t, 6> m_columns{};
    // The names each category is known by, folded as a row's text is.
    std::array<std::vector<std::string>, CategoryCount> m_categoryNames;
    ImportResult m_result;
    // Each category's records in pieces of a fixed size, so that they never
    // move while they are collected and the store can take them piece by
    // piece, letting each go once it holds it.
    std::array<std::vector<RecordSequence>, CategoryCount> m_additions;
    std::array<std::size_t, CategoryCount> m_cutPerCategory{};
    // What turns the rows read in turn into records.
    std::unique_ptr<RowTaker> m_taker;
    Threads m_threads;
    // The text gathered for the threads, the block they read meanwhile, and
    // where its parts start; the threads with what each read.
    std::string m_block;
    std::string m_flying;
    struct Flight {
        std::size_t at;
        std::size_t parts;
    };
    std::optional<Flight> m_flight;
    std::unique_ptr<Parts> m_parts;
};

} // namespace lendvault

/*
 * Checks the way of a register out to CSV text and back: the row reader by itself, the export in
 * its two dialects, and the import into a store on a temporary folder. Most tests feed a text in
 * pieces of a chosen size, gather rows or problems through a callback, and then compare the
 * category files byte for byte with records built by hand. An import runs in a fixed order: the
 * store is loaded, threads are set before the first piece, and `finish` comes after the last one
 * and gives the result. Reading in turn serves as the reference for reading on threads.
 */
#include "CategoryStore.h"
#include "Cp1251.h"
#include "Csv.h"
#include "FaultyFileSystem.h"
#include "TempDir.h"
#include "Transfer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lendvault;
using namespace lendvault::test;
using namespace std::string_literals;

namespace {

// The case tables further down build their texts from this string during static initialisation,
// which runs in order of definition within a file, so it has to stay above them.
const std::string Header = std::string(CsvHeader) + "\r\n";

// A file that does not exist gives "<missing>" and an empty one gives "", so a test can tell a
// category that was never written from one whose file holds nothing.
std::string fileOf(const TempDir& dir, Category c)
{
    return readBytes(dir / std::string(categoryInfo(c).fileName)).value_or("<missing>");
}

// The text fed `piece` bytes at a time (0: all at once), every row read
// written as "LINE:FIELD|FIELD..." or "LINE!ERROR".
std::vector<std::string> rowsOf(std::string_view text, std::size_t piece = 0, char delimiter = ',')
{
    std::vector<std::string> rows;
    CsvReader reader([&rows](const CsvRow& row) {
        // A malformed row is expected to bring no field text: the tables show it as line and error
        // alone, so any field left in it would appear behind the message and fail the comparison.
        std::string shown = std::to_string(row.line) + (row.error.empty() ? ":" : "!" + row.error);
        for (std::size_t f = 0; f < row.fields.size(); ++f)
            shown += (f ? "|" : "") + row.fields[f];
        rows.push_back(shown);
    }, delimiter);
    // With `piece` 0 the step is the whole size, so one call takes everything. An empty text never
    // enters the loop, which also keeps that step from being 0. Five bytes in pieces of two are
    // read as 2, 2 and 1.
    for (std::size_t at = 0; at < text.size(); at += piece ? piece : text.size())
        reader.read(text.substr(at, piece ? piece : text.size()));
    // Only the end of the text settles a last row without a line end, or a quote still open, so
    // the rows are complete after this call and not before.
    reader.finish();
    return rows;
}

// What one import gave back and what it told on the way, sorted by kind of problem. `skippedLines`
// and `skipReasons` grow together, so equal indexes belong to the same row. Every kind other than
// Skipped goes to `cutLines`, a notice included.
struct Imported {
    ImportResult result;
    std::vector<std::size_t> skippedLines;
    std::vector<std::string> skipReasons;
    std::vector<std::size_t> cutLines;
};

// Read in turn on one thread.
const CsvImport::Threads InTurn{1, 0, 0};

// An import of `csv` fed `piece` bytes at a time (0: all at once).
Imported import(CategoryStore& store, std::string_view csv, bool cut, std::size_t piece = 0,
                const std::function<bool()>& stop = {}, const CsvImport::Threads& threads = InTurn)
{
    Imported out;
    // The callback writes into `out` by reference, so `out` is declared first and outlives the
    // import that calls it.
    CsvImport import(store, cut, [&out](const ImportProblem& problem) {
        if (problem.kind == ImportProblem::Kind::Skipped) {
            out.skippedLines.push_back(problem.line);
            out.skipReasons.push_back(problem.message);
        } else {
            out.cutLines.push_back(problem.line);
        }
    });
    import.setThreads(threads);
    for (std::size_t at = 0; at < csv.size(); at += piece ? piece : csv.size())
        import.read(csv.substr(at, piece ? piece : csv.size()));
    // `stop` is handed over only here. The default is an empty function, which stands for an
    // import that is not asked to stop.
    out.result = import.finish(stop);
    return out;
}

TEST(Csv, QuotesWhatMustBeQuotedAndReadsItBack)
{
    // A CR of its own is quoted too: other programs end a row there.
    const std::vector<std::string> fields{"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\nonly", "lone\rcr", "",
                                          " spaced "};
    std::string text;
    appendCsvRow(text, {fields.begin(), fields.end()});
    EXPECT_EQ(text,
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\nonly\",\"lone\rcr\",, spaced \r\n");
    // The second row starts after the two embedded line breaks.
    EXPECT_EQ(rowsOf(text + "next\n"),
              (std::vector<std::string>{"1:plain|a,b|say \"hi\"|two\r\nlines|lf\nonly|lone\rcr|| spaced ", "4:next"}));
    // A row of one empty field is not an empty line, which is no row.
    std::string lone;
    appendCsvRow(lone, {""});
    // Two empty fields need no quotes to be seen as a row, since the comma between them already
    // makes the line non-empty. It reads back as "2:|".
    appendCsvRow(lone, {"", ""});
    EXPECT_EQ(rowsOf(lone), (std::vector<std::string>{"1:", "2:|"}));
}

// The same rows however the text is cut into pieces: every piece size from
// one byte up puts a boundary inside the byte order mark, a CRLF, a doubled
// quote, a quoted field's line breaks and every row.
TEST(Csv, RowsAreTheSameWhereverThePiecesEnd)
{
    const struct {
        const char* tag;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"byte order mark and CRLF", "\xEF\xBB\xBF" "a,b\r\nc,d\r\n", {"1:a|b", "2:c|d"}},
        {"byte order mark alone", "\xEF\xBB\xBF", {}},
        {"the start of a byte order mark is text", "\xEF\xBBx,y\n\xEF", {"1:\xEF\xBBx|y", "2:\xEF"}},
        {"a text that is only the start of a mark", "\xEF\xBB", {"1:\xEF\xBB"}},
        {"quoted field with line breaks, quotes and commas",
         "k,\"line 1\r\nline \"\"2\"\",\nend\"\r\nnext,row\n",
         {"1:k|line 1\r\nline \"2\",\nend", "4:next|row"}},
        {"CRs of their own and empty lines", "a\rb,c\r\n\r\n\n\rx\n\r", {"1:a\rb|c", "4:\rx", "5:\r"}},
        {"empty fields and no last line end", ",\r\na,b,", {"1:|", "2:a|b|"}},
        {"a CR at the very end is text", "a,b\r", {"1:a|b\r"}},
        {"malformed rows and the rows after them",
         "x\"y,z\nok\n\"q\"junk\n\"q\"\rjunk\r\nafter\n\"unclosed,\nmore",
         {"1!a quote inside a field that does not start with one", "2:ok", "3!text after a closing quote",
          "4!text after a closing quote", "5:after", "6!a quoted field is not closed"}},
        {"CR after a closing quote at the end", "\"q\"\r", {"1!text after a closing quote"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(rowsOf(c.text), c.rows);
        // The last piece size equals the whole text, so the loop ends with the same single call
        // that the check above it made. An empty text would skip the loop altogether.
        for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(rowsOf(c.text, piece), c.rows);
        }
    }
}

// A row longer than the reader holds is malformed, however long it grows;
// the next row is read as usual.
// A long field is searched for the bytes that end its run many at a time:
// each such byte, at every place in it, quoted or not, ends the run where a
// reading a byte at a time finds it.
TEST(Csv, TheBytesThatEndAFieldAreFoundAnywhereInALongOne)
{
    // Forty bytes leave room for a terminator far from either end of the run, and `at` goes from 0
    // to 40 inclusive, so it also stands before the first letter and behind the last.
    const std::string run(40, 'x');
    for (const char delimiter : {',', ';', '\t'}) {
        for (const std::string_view end : {",", ";", "\t", "\r\n", "\n", "\r", "\"", "\"\""}) {
            for (std::size_t at = 0; at <= run.size(); ++at) {
                for (const bool quoted : {false, true}) {
                    // In quotes, a single quote mark put into the run makes the row malformed,
                    // while a doubled one is kept as text. Both are wanted here: errors have to
                    // agree between the two readings just as fields do.
                    std::string field = run.substr(0, at) + std::string(end) + run.substr(at);
                    if (quoted)
                        field = "\"" + field + "\"";
                    // The field stands twice, once between two delimiters and once as a whole row
                    // ended by LF, so that its run is ended by each of them in turn.
                    const std::string text = std::string("a") + delimiter + field + delimiter + "b\r\n" + field + "\n";
                    SCOPED_TRACE(testing::Message() << delimiter << " '" << end << "' at " << at << (quoted ? " quoted" : ""));
                    // Fed one byte at a time, the reader has no run of bytes to search ahead in,
                    // so its rows serve as the expected ones and no table is needed for the 1968
                    // texts.
                    EXPECT_EQ(rowsOf(text, 0, delimiter), rowsOf(text, 1, delimiter));
                }
            }
        }
    }
}

TEST(Csv, ARowPastTheLimitIsMalformed)
{
    const std::size_t limit = CsvReader::MaxRowBytes;
    // The limit counts bytes of content: limit - 1 letters and one line break come to exactly the
    // limit, and the row is still good although its text with the quotes is longer.
    const std::string fits = "\"" + std::string(limit - 1, 'a') + "\n\"";  // quotes are not kept
    const std::string tooLong = std::string(limit + 1, 'b');
    const std::string text = fits + "\n" + tooLong + ",\"open\nquote\"\nnext\n";
    const std::vector<std::string> rows = rowsOf(text, 64 * 1024);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "1:" + std::string(limit - 1, 'a') + "\n");
    EXPECT_EQ(rows[1], "3!the row is longer than " + std::to_string(limit) + " bytes");
    EXPECT_EQ(rows[2], "5:next");
}

TEST(Transfer, ExportThenImportIntoAnEmptyFolderGivesTheSameFiles)
{
    TempDir from;
    {
        CategoryStore store(from.path());
        store.LoadAll();
        // `n` runs on across categories, so each of these records has a number of its own and a
        // row that landed in the wrong file would show. Six categories of three records and the
        // one of full width make the 19 rows expected below.
        int n = 0;
        for (const CategoryInfo& info : Categories) {
            if (info.category == Category::Cassettes)
                continue;  // an empty category stays without a file
            for (int k = 0; k < 3; ++k, ++n) {
                const std::string i = std::to_string(n);
                ASSERT_TRUE(store.append(info.category,
                                         tagPerson::fromUtf8("Запись, \"" + i + "\"", "две\r\nстроки", "Ёжиков " + i,
                                                             "+7 495", k == 0 ? "" : "01.01.2000"))
                                .holdsChanges());
            }
        }
        // Texts of the full storable width.
        ASSERT_TRUE(store.append(Category::Books, tagPerson::fromUtf8(std::string(49, 'N'), std::string(49, 'D'),
                                                                      std::string(49, 'P'), std::string(14, '7'),
                                                                      std::string(14, '1')))
                        .holdsChanges());
    }
    // A new store reads the folder again, so the export shows what the files hold and not what the
    // first store still had in memory.
    CategoryStore source(from.path());
    source.LoadAll();
    const std::string csv = exportCsv(source);
    EXPECT_EQ(csv.substr(0, Header.size()), Header);

    TempDir to;
    CategoryStore target(to.path());
    target.LoadAll();
    // Cutting is off, so a text that did not fit its field would be told as a skipped row instead
    // of being shortened without failing the count.
    const Imported imported = import(target, csv, false, 1000);
    const ImportResult& result = imported.result;
    EXPECT_TRUE(result.refusal.empty()) << result.refusal;
    EXPECT_TRUE(imported.skippedLines.empty());
    EXPECT_EQ(result.rows, 19u);
    EXPECT_EQ(result.imported, 19u);
    for (const CategoryInfo& info : Categories)
        EXPECT_EQ(fileOf(to, info.category), fileOf(from, info.category)) << info.fileName;
}

// Records as other programs leave them: texts that fill their fields with
// no terminator, byte 0x98, Cyrillic, and every byte that makes a field need
// quotes in one dialect or the other.
std::string fullWidthFixture(std::size_t records)
{
    std::string bytes;
    // These are already Windows-1251 bytes, since the fixture is written to a file directly and no
    // conversion comes after it.
    const std::string texts[] = {
        encodeCp1251("Война и мир; том 1, \"первое\" издание\tс картой\r\n"),
        std::string("a\x98z\r") + encodeCp1251("Ёлкин"),
        encodeCp1251(" пробел спереди и сзади "),
        "",
    };
    const std::size_t widths[] = {tagPerson::NameWidth, tagPerson::DescriptionWidth, tagPerson::PersonWidth,
                                  tagPerson::PhoneWidth, tagPerson::DateWidth};
    for (std::size_t r = 0; r < records; ++r) {
        for (std::size_t f = 0; f < std::size(widths); ++f) {
            // When r + f is divisible by 3 the field is filled to its last byte with one letter
            // from 0xC0 to 0xFF. Otherwise it takes a text of at most width - 1 bytes. In record
            // 0, Name is full of 0xC0, Description takes the second text, and Date takes the first
            // one cut to 14 bytes.
            std::string field = (r + f) % 3 == 0 ? std::string(widths[f], static_cast<char>(0xC0 + (r + f) % 64))
                                                 : texts[(r + f) % std::size(texts)].substr(0, widths[f] - 1);
            // Fills a short text up with zeros to the field's width, so that the next field starts
            // at its proper offset. A field that is already full is left as it is.
            field.resize(widths[f], '\0');
            bytes += field;
        }
    }
    return bytes;
}

class RoundTrip : public testing::TestWithParam<CsvDialect> {};

// Whichever dialect it is written in, an export imported into an empty
// folder gives the same files, and exported again the same text.
TEST_P(RoundTrip, KeepsEveryText)
{
    TempDir from;
    // The files are written directly, since `fromUtf8` would end every text with a NUL. Each
    // category gets a different number of records, so files that were swapped could not pass for
    // each other.
    for (const CategoryInfo& info : Categories)
        if (info.category != Category::Video)  // an empty category stays without a file
            writeBytes(from / std::string(info.fileName), fullWidthFixture(5 + categoryIndex(info.category)));
    CategoryStore source(from.path());
    source.LoadAll();
    const std::string csv = exportCsv(source, GetParam());
    EXPECT_EQ(csv.starts_with("\xEF\xBB\xBF"), GetParam() == CsvDialect::Spreadsheet);

    TempDir to;
    CategoryStore target(to.path());
    target.LoadAll();
    const Imported imported = import(target, csv, false, 4096);
    EXPECT_TRUE(imported.skipReasons.empty()) << testing::PrintToString(imported.skipReasons);
    EXPECT_EQ(imported.result.rows, imported.result.imported);
    // Comparing the names in the two folders also shows that the import made no file for Video,
    // which had no rows.
    EXPECT_EQ(to.entries(), from.entries());
    for (const CategoryInfo& info : Categories)
        EXPECT_EQ(fileOf(to, info.category), fileOf(from, info.category)) << info.fileName;

    // The second export reads the imported files afresh, so it covers what was written and not
    // only the records the importing store holds.
    CategoryStore reread(to.path());
    reread.LoadAll();
    EXPECT_EQ(exportCsv(reread, GetParam()), csv);
}

INSTANTIATE_TEST_SUITE_P(Transfer, RoundTrip, testing::Values(CsvDialect::Programs, CsvDialect::Spreadsheet),
                         [](const testing::TestParamInfo<CsvDialect>& info) {
                             return info.param == CsvDialect::Spreadsheet ? "ForSpreadsheets" : "ForPrograms";
                         });

// What a spreadsheet in a Russian locale is given: a byte order mark,
// semicolons, the Russian header and captions, quotes where a semicolon or
// a line break is, not where a comma is.
TEST(Transfer, ExportForSpreadsheets)
{
    TempDir dir;
    {
        CategoryStore store(dir.path());
        store.LoadAll();
        ASSERT_TRUE(store.append(Category::Borrowed, tagPerson::fromUtf8("Дрель", "a, b", "Пётр; сосед", "", ""))
                        .holdsChanges());
        ASSERT_TRUE(store.append(Category::Miscellaneous, tagPerson::fromUtf8("Зонт", "", "", "", "")).holdsChanges());
    }
    CategoryStore store(dir.path());
    store.LoadAll();
    // The comma in "a, b" stays bare because it is not this dialect's delimiter, while the
    // semicolon in the person's name would split the field and so brings quotes.
    EXPECT_EQ(exportCsv(store, CsvDialect::Spreadsheet),
              "\xEF\xBB\xBFКатегория;Название;Описание;Кто;Телефон;Дата\r\n"
              "Взять в долг;Дрель;a, b;\"Пётр; сосед\";;\r\n"
              "Разное;Зонт;;;;\r\n");
}

// An export handed on in pieces stops at the first piece its writer
// refuses, and each piece stays small however large the register is.
TEST(Transfer, ExportComesInPieces)
{
    TempDir dir;
    writeBytes(dir / "diff.db", fullWidthFixture(20000));
    CategoryStore store(dir.path());
    store.LoadAll();
    const std::string whole = exportCsv(store);
    // The text has to be several pieces long, or the checks on the number and size of pieces would
    // say nothing about splitting.
    ASSERT_GT(whole.size(), 4 * CsvExportPiece);
    std::string joined;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    // An empty error code from the writer means go on, and the same from the export means that
    // every piece was taken. `piece` is a view, so its text is copied into `joined` during the
    // call.
    EXPECT_FALSE(exportCsv(store, CsvDialect::Programs, [&](std::string_view piece) {
        joined += piece;
        ++pieces;
        largest = std::max(largest, piece.size());
        return std::error_code();
    }));
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces, 3u);
    EXPECT_LT(largest, 2 * CsvExportPiece);

    std::size_t calls = 0;
    const std::error_code refused = std::make_error_code(std::errc::no_space_on_device);
    // The second piece is refused. The export must return that very error and must not offer a
    // third piece, which the count of two calls proves.
    EXPECT_EQ(exportCsv(store, CsvDialect::Programs, [&](std::string_view) {
        ++calls;
        return calls == 2 ? refused : std::error_code();
    }), refused);
    EXPECT_EQ(calls, 2u);
}

// One text and what must come of it. The table fills the members by position, so their order is
// part of every row of it.
struct HostileCase {
    const char* tag;
    std::string csv;
    // When false, a row with a text too long for its field or a character without a Windows-1251
    // byte is skipped. When true, such a text is shortened or gets '?' and the row is stored.
    // Other bad rows are skipped either way.
    bool cut;
    std::string refusal;            // part of the refusal, or empty when the file is taken
    std::size_t imported;
    std::vector<std::size_t> skippedLines;
    std::string firstSkipReason;    // part of the first skipped row's reason
    std::string books;              // what books.db holds afterwards
};

// GoogleTest finds this function through the parameter's namespace and uses it for its messages,
// which would otherwise show the bytes of the whole struct.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.tag;
}

class HostileCsv : public testing::TestWithParam<HostileCase> {};

// Each hostile text read whole and in pieces of 1, 2 and 5 bytes, so that
// the pieces end inside every mark, line end, quote and row; in turn, and
// on threads in blocks so small that parts start at every line.
TEST_P(HostileCsv, GetsWhatItDeserves)
{
    const HostileCase& c = GetParam();
    // The two loops share one body and give twelve runs for each case, each on a folder of its own
    // so that no run appends to the files of the one before.
    for (const CsvImport::Threads& threads : {InTurn, CsvImport::Threads{3, 24, 1}, CsvImport::Threads{8, 200, 1}})
    for (const std::size_t piece : {0, 1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << ", block " << threads.blockBytes);
        TempDir dir;
        CategoryStore store(dir.path());
        store.LoadAll();
        const Imported imported = import(store, c.csv, c.cut, piece, {}, threads);
        const ImportResult& result = imported.result;
        if (c.refusal.empty()) {
            EXPECT_EQ(result.refusal, "");
        } else {
            EXPECT_NE(result.refusal.find(c.refusal), std::string::npos) << result.refusal;
        }
        EXPECT_EQ(result.imported, c.imported);
        EXPECT_EQ(imported.skippedLines, c.skippedLines);
        // `front` needs a reason to be there. If the import told none, the comparison of skipped
        // lines above has already failed for a case that expects one.
        if (!c.firstSkipReason.empty() && !imported.skipReasons.empty()) {
            EXPECT_NE(imported.skipReasons.front().find(c.firstSkipReason), std::string::npos)
                << imported.skipReasons.front();
        }
        // Each cut row has to be told once: the number of rows told and the number in the result
        // are kept apart and must agree.
        EXPECT_EQ(imported.cutLines.size(), result.cut);
        EXPECT_EQ(fileOf(dir, Category::Books), c.books);
        EXPECT_EQ(fileOf(dir, Category::Disks), "<missing>");
    }
}

// The exact content expected of a category's file. Nothing in it depends on the category, so tests
// use it for the other files as well.
std::string books(std::initializer_list<tagPerson> records)
{
    return recordBytes(RecordSequence(records));
}

// Goes through `fromUtf8`, so a name of 50 bytes or more ends up as 49 and a NUL, and a character
// without a Windows-1251 byte becomes '?'.
tagPerson book(const char* name, const char* description = "")
{
    return tagPerson::fromUtf8(name, description, "", "", "");
}

// The import stores a text of exactly 50 bytes whole, with no NUL behind it, which `book` cannot
// build. That case therefore adds the zeros up to `RecordSize` by hand. A text of 51 bytes that is
// cut keeps 49, and there `book` gives the right bytes.
const std::string FiftyA(50, 'a');
const std::string FiftyOneA(51, 'a');

// An empty refusal means that the file was taken, even if no row of it was good: a header alone is
// taken and imports nothing. A bad header refuses the whole file, including a row that would have
// been good by itself. Where no row of books was stored, the expected file is "<missing>", since
// an import without rows for a category must not create its file.
const HostileCase HostileCases[] = {
    {"empty file", "", false, "empty", 0, {}, "", "<missing>"},
    {"only a byte order mark", "\xEF\xBB\xBF", false, "empty", 0, {}, "", "<missing>"},
    {"header only", Header, false, "", 0, {}, "", "<missing>"},
    {"no header", "books.db,Книга,,,,\r\n", false, "not the header", 0, {}, "", "<missing>"},
    {"byte order mark before the header", "\xEF\xBB\xBF" + Header + "books.db,Книга,,,,\r\n", false, "", 1, {}, "",
     books({book("Книга")})},
    {"LF line ends and a last line without one", std::string(CsvHeader) + "\nbooks.db,A,,,,\nbooks.db,B,,,,", false, "",
     2, {}, "", books({book("A"), book("B")})},
    {"quotes and commas", Header + "books.db,\"Он сказал \"\"да\"\", и ушёл\",,,,\r\n", false, "", 1, {}, "",
     books({book("Он сказал \"да\", и ушёл")})},
    {"embedded line break", Header + "books.db,Книга,\"строка 1\nстрока 2\",,,\r\nbooks.db,Вторая,,,,\r\n", false, "",
     2, {}, "", books({book("Книга", "строка 1\nстрока 2"), book("Вторая")})},
    {"unclosed quote", Header + "books.db,Хорошая,,,,\r\nbooks.db,\"Плохая,,,,\r\n", false, "", 1, {3},
     "not closed", books({book("Хорошая")})},
    {"quote inside an unquoted field", Header + "books.db,Кни\"га,,,,\r\nbooks.db,Книга,,,,\r\n", false, "", 1, {2},
     "quote", books({book("Книга")})},
    {"text after a closing quote", Header + "books.db,\"Кни\"га,,,,\r\n", false, "", 0, {2}, "closing quote",
     "<missing>"},
    {"too few columns", Header + "books.db,Книга,,,\r\n", false, "", 0, {2}, "5 columns", "<missing>"},
    {"too many columns", Header + "books.db,Книга,,,,,\r\n", false, "", 0, {2}, "7 columns", "<missing>"},
    {"Windows-1251 after UTF-8", Header + "books.db,Книга,,,,\r\nbooks.db,\xCA\xED\xE8\xE3\xE0,,,,\r\n", false, "", 1,
     {3}, "UTF-8", books({book("Книга")})},
    {"a byte order mark says UTF-8", "\xEF\xBB\xBF" + Header + "books.db,\xCA\xED\xE8\xE3\xE0,,,,\r\nbooks.db,A,,,,\r\n",
     false, "", 1, {2}, "UTF-8", books({book("A")})},
    {"unknown category", Header + "cars.db,Машина,,,,\r\nМашины,Книга,,,,\r\n8,Книга,,,,\r\n", false, "", 0, {2, 3, 4},
     "unknown category 'cars.db'", "<missing>"},
    {"a header name twice", "category,name,name,person,phone,date\r\n", false, "not the header", 0, {}, "",
     "<missing>"},
    {"a header name unknown", "category,title,description,person,phone,date\r\n", false, "not the header", 0, {}, "",
     "<missing>"},
    {"too long", Header + "books.db," + FiftyOneA + ",,,,\r\nbooks.db,Книга,,,,\r\n", false, "", 1, {2},
     "longer than 50", books({book("Книга")})},
    {"too long, cut", Header + "books.db," + FiftyOneA + ",,,,\r\n", true, "", 1, {}, "",
     books({book(FiftyOneA.c_str())})},
    {"as long as the field: stored whole", Header + "books.db," + FiftyA + ",,,,\r\n", false, "", 1, {}, "",
     FiftyA + std::string(RecordSize - 50, '\0')},
    {"U+0098 is byte 0x98", Header + "books.db,a\xC2\x98z,,,,\r\n", false, "", 1, {}, "",
     "a\x98z" + std::string(RecordSize - 3, '\0')},
    {"U+FFFD has no byte", Header + "books.db,a\xEF\xBF\xBDz,,,,\r\n", false, "", 0, {2}, "character", "<missing>"},
    {"no Windows-1251 form", Header + "books.db,Snow \xE2\x98\x83,,,,\r\n", false, "", 0, {2}, "character",
     "<missing>"},
    {"no Windows-1251 form, cut", Header + "books.db,Snow \xE2\x98\x83,,,,\r\n", true, "", 1, {}, "",
     books({book("Snow ?")})},
    {"a bad row is skipped under --force too", Header + "books.db,A,,\r\nbooks.db,B,,,,\r\n", true, "", 1, {2},
     "4 columns", books({book("B")})},
};

INSTANTIATE_TEST_SUITE_P(Import, HostileCsv, testing::ValuesIn(HostileCases), caseName<HostileCase>);

// Texts whose rows a part of a block may start inside: an import on
// threads must tell every problem at its line and add every record in the
// order that reading them in turn does, wherever the parts start.
struct SplitCase {
    // The cases hold no expected outcome, because the reading in turn supplies it.
    const char* tag;
    std::string csv;
    bool cut;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.tag;
}

// Everything an import tells and writes, as one text.
std::string everythingOf(std::string_view csv, bool cut, std::size_t piece, const CsvImport::Threads& threads)
{
    // A new folder for each call keeps the files of one run out of the text of the next.
    TempDir dir;
    CategoryStore store(dir.path());
    store.LoadAll();
    std::string told;
    // The problems are written down in the order they are told, so threads that told the right
    // ones in another order would also give a different text.
    CsvImport import(store, cut, [&told](const ImportProblem& problem) {
        told += std::to_string(static_cast<int>(problem.kind)) + " line " + std::to_string(problem.line) + ": " +
                problem.message + "\n";
    });
    import.setThreads(threads);
    // Unlike in `import`, `piece` must not be 0 here, as the loop would never advance. The caller
    // passes 7 or the size of a text that is not empty.
    for (std::size_t at = 0; at < csv.size(); at += piece)
        import.read(csv.substr(at, piece));
    const ImportResult result = import.finish();
    told += result.refusal + " rows " + std::to_string(result.rows) + ", imported " + std::to_string(result.imported) +
            ", cut " + std::to_string(result.cut) + "\n";
    // All the categories are listed, the absent ones as "<missing>", so a row that went to the
    // wrong file shows up as a difference as well.
    for (const CategoryInfo& info : Categories)
        told += std::string(info.fileName) + ": " + fileOf(dir, info.category) + "\n";
    return told;
}

class SplitCsv : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCsv, ReadsOnThreadsAsInTurn)
{
    const SplitCase& c = GetParam();
    const std::string inTurn = everythingOf(c.csv, c.cut, c.csv.size(), InTurn);
    ASSERT_NE(inTurn.find("imported"), std::string::npos);
    // These are 36 runs for each case. A block of 8 bytes is shorter than any row in the table, so
    // parts begin inside rows and quoted fields, while a block of 257 can hold several short rows
    // at once.
    for (const std::size_t threads : {2, 3, 8})
    for (const std::size_t block : {8, 13, 31, 64, 100, 257})
    for (const std::size_t piece : {std::size_t{7}, c.csv.size()}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, block " << block << ", piece " << piece);
        EXPECT_EQ(everythingOf(c.csv, c.cut, piece, {threads, block, 1}), inTurn);
    }
}

// `count` rows made by `row` from their number, behind the header.
std::string rows(std::size_t count, const std::function<std::string(std::size_t)>& row)
{
    std::string text = Header;
    for (std::size_t i = 0; i < count; ++i)
        text += row(i);
    return text;
}

const SplitCase SplitCases[] = {
    {"line breaks in quotes, CRLF, every fourth row bad",
     rows(40, [](std::size_t i) {
         // A sixth comma gives rows 0, 4, 8 and so on a seventh column, so ten of the forty are
         // skipped. Each row covers two lines, which makes the line numbers told depend on
         // counting the breaks inside quotes.
         return "books.db,Книга " + std::to_string(i) + ",\"строка 1\r\nстрока 2\",,," + (i % 4 ? "" : ",") + "\r\n";
     }),
     false},
    {"a row to be cut in quotes, and a part that reads it from a line start after it",
     rows(40, [](std::size_t i) {
         // The quoted name contains a line that would be a complete row if read from its start. A
         // part beginning there must not store it or tell of a cut. After every second row the
         // same line follows outside quotes, where it does count.
         return "books.db,\"Книга " + std::to_string(i) + "\ndolg.db,Snow \xE2\x98\x83,,,,\nb\",,,,\r\n" +
                (i % 2 ? "dolg.db,Snow \xE2\x98\x83,,,,\r\n" : "");
     }),
     true},
    {"fields of line breaks alone",
     rows(40, [](std::size_t i) { return "dolg.db,\"\n\n" + std::to_string(i) + "\n\",\"\n\",,,\n"; }), false},
    {"CRLF, LF, lone CRs and empty lines",
     rows(40, [](std::size_t i) {
         // The rows end in turn with CRLF and an empty CRLF line, with a bare LF, and with CRLF
         // and an empty LF line. The CR in the name belongs to the text and ends nothing.
         return "books.db,a\rb" + std::to_string(i) + ",,,," + (i % 3 == 0 ? "\r\n\r\n" : i % 3 == 1 ? "\n" : "\r\n\n");
     }),
     false},
    {"bad rows among good ones",
     rows(60, [](std::size_t i) {
         // In each group of six, one row is good and the others fail in five ways: a quote in an
         // unquoted field, text after a closing quote, a seventh column, 51 letters with cutting
         // off, and an unknown category.
         switch (i % 6) {
         // The lambda names no return type, so all its returns must have the same one. The `s`
         // suffix makes the literals strings like the texts built with `+`.
         case 1: return "books.db,Кни\"га,,,,\r\n"s;
         case 2: return "books.db,\"Кни\"га\",,,,\r\n"s;
         case 3: return "books.db,Книга,,,,,\r\n"s;
         case 4: return "books.db," + std::string(51, 'a') + ",,,,\r\n";
         case 5: return "cars.db,Машина,,,,\r\n"s;
         default: return "video.db,Фильм " + std::to_string(i) + ",,,,\r\n";
         }
     }),
     false},
    {"texts cut to fit",
     rows(40, [](std::size_t i) { return "books.db," + std::string(40 + i, 'a') + ",\"a \"\"b\"\"\",,,\r\n"; }), true},
    {"Windows-1251 after rows of ASCII",
     rows(20, [](std::size_t i) { return "books.db,A" + std::to_string(i) + ",,,,\r\n"; }) +
         encodeCp1251(rows(20, [](std::size_t i) { return "dolg.db,Дрель " + std::to_string(i) + ",,Пётр,,\r\n"; })
                          .substr(Header.size())),
     false},
    {"UTF-8 after rows of ASCII, then Windows-1251",
     rows(20, [](std::size_t i) { return "books.db,A" + std::to_string(i) + ",,,,\r\n"; }) + "books.db,Книга,,,,\r\n" +
         encodeCp1251("books.db,Книга,,,,\r\n") + "books.db,B,,,,\r\n",
     false},
    {"a row longer than a block, and no line end at the end",
     rows(10, [](std::size_t i) { return "books.db,\"" + std::string(i * 30, 'x') + "\n\",,,,\n"; }) + "books.db,Last,,,,",
     true},
    {"a quote that is never closed",
     rows(20, [](std::size_t i) { return "books.db,A" + std::to_string(i) + ",,,,\n"; }) + "books.db,\"open,,,,\n" +
         rows(20, [](std::size_t i) { return "books.db,B" + std::to_string(i) + ",,,,\n"; }),
     false},
};

INSTANTIATE_TEST_SUITE_P(Import, SplitCsv, testing::ValuesIn(SplitCases), caseName<SplitCase>);

// The same two records as spreadsheets and people write them: every row
// must give the same two files, read whole and in pieces that cut the
// header line, the byte order mark and the line ends.
struct SpreadsheetCase {
    const char* tag;
    std::string csv;
    // True where the import must say that it took the text for Windows-1251.
    bool readAsCp1251;
};

void PrintTo(const SpreadsheetCase& c, std::ostream* os)
{
    *os << c.tag;
}

class SpreadsheetCsv : public testing::TestWithParam<SpreadsheetCase> {};

TEST_P(SpreadsheetCsv, GivesTheSameRecords)
{
    const SpreadsheetCase& c = GetParam();
    // The phone has exactly 14 characters, the most that `fromUtf8` keeps, and the description
    // holds both a semicolon and a comma, so it needs its quotes under either delimiter.
    const std::string expectedBooks =
        books({tagPerson::fromUtf8("Война и мир", "Том 1; том 2, с закладкой", "Ёлкин", "+7 495 1234567", "01.02.2024")});
    const std::string expectedBorrowed = books({tagPerson::fromUtf8("Дрель", "", "Пётр", "", "до 15.08.2024")});
    for (const std::size_t piece : {0, 1, 3}) {
        SCOPED_TRACE(piece);
        TempDir dir;
        CategoryStore store(dir.path());
        store.LoadAll();
        std::vector<std::string> notices;
        // The import is set up here and not through the helper, because the helper counts a notice
        // as a cut row and drops its message.
        CsvImport import(store, false, [&](const ImportProblem& problem) {
            // A skipped or cut row fails right here with its line and reason, which says more than
            // the comparison of files at the end.
            EXPECT_EQ(problem.kind, ImportProblem::Kind::Notice) << problem.line << ": " << problem.message;
            notices.push_back(problem.message);
        });
        for (std::size_t at = 0; at < c.csv.size(); at += piece ? piece : c.csv.size())
            import.read(std::string_view(c.csv).substr(at, piece ? piece : c.csv.size()));
        const ImportResult result = import.finish();
        EXPECT_EQ(result.refusal, "");
        EXPECT_EQ(result.imported, 2u);
        // The notice comes once for the whole file and not for each row, and a UTF-8 text brings
        // none.
        EXPECT_EQ(notices, c.readAsCp1251 ? std::vector<std::string>{"read as Windows-1251"} : std::vector<std::string>{});
        EXPECT_EQ(fileOf(dir, Category::Books), expectedBooks);
        EXPECT_EQ(fileOf(dir, Category::Borrowed), expectedBorrowed);
    }
}

// Rows joined by `delimiter`, each ended with `lineEnd`.
std::string sheet(char delimiter, const char* lineEnd, std::initializer_list<std::initializer_list<const char*>> rows)
{
    // Fields are joined just as they come, so a field that needs quotes must be passed with them.
    std::string text;
    for (const auto& row : rows) {
        bool first = true;
        for (const char* field : row) {
            text += first ? "" : std::string(1, delimiter);
            text += field;
            first = false;
        }
        text += lineEnd;
    }
    return text;
}

// The description carries its own quotes for `sheet`. They stay in the text separated by tabs too,
// where nothing requires them, and must be removed on reading there as well.
const char* const BookRow[] = {"Война и мир", "\"Том 1; том 2, с закладкой\"", "Ёлкин", "+7 495 1234567", "01.02.2024"};

// The last case moves the category to the third column and puts spaces around its header name, so
// columns have to be found by trimmed name and not by place. The tab case gives categories as
// numbers: 4 is books.db and 2 is dolg.db.
const SpreadsheetCase SpreadsheetCases[] = {
    {"comma, UTF-8, LF",
     sheet(',', "\n", {{"category", "name", "description", "person", "phone", "date"},
                       {"books.db", BookRow[0], BookRow[1], BookRow[2], BookRow[3], BookRow[4]},
                       {"dolg.db", "Дрель", "", "Пётр", "", "до 15.08.2024"}}),
     false},
    {"semicolon, UTF-8 with a byte order mark, CRLF, Russian header and captions",
     "\xEF\xBB\xBF" + sheet(';', "\r\n", {{"Категория", "Название", "Описание", "Кто", "Телефон", "Дата"},
                                         {"Книги", BookRow[0], BookRow[1], BookRow[2], BookRow[3], BookRow[4]},
                                         {"Взять в долг", "Дрель", "", "Пётр", "", "до 15.08.2024"}}),
     false},
    {"semicolon, Windows-1251, CRLF, captions in other cases",
     encodeCp1251(sheet(';', "\r\n", {{"Категория", "Название", "Описание", "Кто", "Телефон", "Дата"},
                                      {"КНИГИ", BookRow[0], BookRow[1], BookRow[2], BookRow[3], BookRow[4]},
                                      {"взять В ДОЛГ", "Дрель", "", "Пётр", "", "до 15.08.2024"}})),
     true},
    {"Windows-1251 under an English header, the last line without its end",
     encodeCp1251(sheet(',', "\r\n", {{"category", "name", "description", "person", "phone", "date"},
                                      {"books.db", BookRow[0], BookRow[1], BookRow[2], BookRow[3], BookRow[4]}}) +
                  "dolg.db,Дрель,,Пётр,,до 15.08.2024"),
     true},
    {"tab, mixed-case header, categories by number",
     sheet('\t', "\r\n", {{"Category", "NAME", "Description", "pErSoN", "Phone", "Date"},
                           {"4", BookRow[0], BookRow[1], BookRow[2], BookRow[3], BookRow[4]},
                           {"2", "Дрель", "", "Пётр", "", "до 15.08.2024"}}),
     false},
    {"columns in another order, Russian header in capitals, file names in capitals",
     sheet(',', "\n", {{"ДАТА", "название", " Категория ", "КТО", "Телефон", "ОПИСАНИЕ"},
                       {BookRow[4], BookRow[0], "BOOKS.DB", BookRow[2], BookRow[3], BookRow[1]},
                       {"до 15.08.2024", "Дрель", "Dolg.db", "Пётр", "", ""}}),
     false},
};

INSTANTIATE_TEST_SUITE_P(Import, SpreadsheetCsv, testing::ValuesIn(SpreadsheetCases), caseName<SpreadsheetCase>);

// Every name a category is known by, and names that are none.
TEST(Transfer, CategoryNames)
{
    // Letter case does not matter, but the rest of a name must match exactly: "07" is not 7,
    // "books" lacks its ending, and two spaces in a caption are not one.
    const struct {
        const char* name;
        const char* file;  // nullptr: not a category
    } cases[] = {
        {"disk.db", "disk.db"},      {"Диски", "disk.db"},        {"1", "disk.db"},
        {"DOLG.DB", "dolg.db"},      {"Взять в долг", "dolg.db"}, {"2", "dolg.db"},
        {"видео", "video.db"},       {"3", "video.db"},           {"книги", "books.db"},
        {"дискёты", "diskets.db"},   {"ДИСКЁТЫ", "diskets.db"},   {"5", "diskets.db"},
        {"КАССЕТЫ", "kasets.db"},    {"6", "kasets.db"},          {"Разное", "diff.db"},
        {"7", "diff.db"},            {"0", nullptr},              {"8", nullptr},
        {"07", nullptr},             {"Книга", nullptr},          {"books", nullptr},
        {"", nullptr},               {"Взять  в долг", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name gets a folder of its own, since the check on its entries expects no file but
        // the one this name leads to.
        TempDir dir;
        CategoryStore store(dir.path());
        store.LoadAll();
        const Imported imported = import(store, Header + c.name + ",Вещь,,,,\r\n", false);
        EXPECT_EQ(imported.result.imported, c.file ? 1u : 0u);
        EXPECT_EQ(dir.entries(), c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    }
}

TEST(Transfer, ImportAppendsBehindWhatACategoryHolds)
{
    TempDir dir;
    {
        CategoryStore store(dir.path());
        store.LoadAll();
        ASSERT_TRUE(store.append(Category::Books, book("Старая")).holdsChanges());
    }
    // The new store finds the old record in the file, so the import has something to append to
    // that it did not write itself.
    CategoryStore store(dir.path());
    store.LoadAll();
    EXPECT_EQ(import(store, Header + "books.db,Новая,,,,\r\n", false).result.imported, 1u);
    EXPECT_EQ(fileOf(dir, Category::Books), books({book("Старая"), book("Новая")}));
}

// More rows than one piece of a category's additions holds, two categories
// taking turns: each file holds its rows in the order of the text, read in
// turn and on threads, whose pieces the store takes joined.
TEST(Transfer, ManyRowsKeepTheirOrder)
{
    for (const CsvImport::Threads& threads : {InTurn, CsvImport::Threads{4, 64 << 10, 1 << 10}}) {
    SCOPED_TRACE(threads.threads);
    TempDir dir;
    CategoryStore store(dir.path());
    store.LoadAll();
    // The text is longer than two blocks of 64 KiB, so on threads the rows of each category come
    // from several blocks and must be put together in order.
    std::string csv = Header;
    RecordSequence expectedBooks, expectedDisks;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = std::to_string(i);
        // Rows 3, 10, 17 and so on up to 9999 go to Disks, which makes 1429 of them, and the other
        // 8571 go to Books.
        const bool disk = i % 7 == 3;
        csv += (disk ? "disk.db," : "books.db,") + name + ",,,,\n";
        (disk ? expectedDisks : expectedBooks).push_back(book(name.c_str()));
    }
    const Imported imported = import(store, csv, false, 4096, {}, threads);
    EXPECT_EQ(imported.result.imported, 10000u);
    EXPECT_EQ(fileOf(dir, Category::Books), recordBytes(expectedBooks));
    EXPECT_EQ(fileOf(dir, Category::Disks), recordBytes(expectedDisks));
    // The records held in memory must have the same order as the file, since later changes start
    // from them.
    EXPECT_EQ(recordBytes(store.sequence(Category::Books)), recordBytes(expectedBooks));
    }
}

// A backup keeps every byte a text can hold: each of 1 to 255, the undefined
// 0x98 among them, in texts that fill their fields without a terminator, and
// 0x98 alone; the export shows that byte as U+0098 and Cyrillic as itself.
TEST(Transfer, EveryByteOfATextSurvivesExportAndImport)
{
    TempDir from;
    {
        CategoryStore store(from.path());
        store.LoadAll();
        std::string bytes;
        for (int b = 1; b < 256; ++b)
            bytes += static_cast<char>(b);
        // The 255 values are filled up with 'x' to two whole records. There is no zero among them,
        // so every field of both is full to its last byte.
        bytes += std::string(2 * RecordSize - bytes.size(), 'x');
        for (std::size_t at = 0; at < bytes.size(); at += RecordSize) {
            tagPerson r;
            std::memcpy(&r, bytes.data() + at, RecordSize);
            ASSERT_TRUE(store.append(Category::Borrowed, r).holdsChanges());
        }
        // This constructor is given bytes and not UTF-8, so 0x98 goes in as it is. The short texts
        // also give the export a row that can be searched for whole.
        ASSERT_TRUE(store.append(Category::Borrowed, tagPerson("\x98", "\xCA\xED\xE8\xE3\xE0", "", "", "")).holdsChanges());
    }
    CategoryStore source(from.path());
    source.LoadAll();
    const std::string csv = exportCsv(source);
    EXPECT_NE(csv.find("\r\ndolg.db,\xC2\x98,\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0,,,\r\n"), std::string::npos) << csv;

    TempDir to;
    CategoryStore target(to.path());
    target.LoadAll();
    // Pieces of 7 bytes end inside two-byte characters and quoted fields as well, so neither may
    // depend on arriving in one call.
    const Imported imported = import(target, csv, false, 7);
    EXPECT_TRUE(imported.skipReasons.empty()) << testing::PrintToString(imported.skipReasons);
    EXPECT_EQ(imported.result.imported, 3u);
    EXPECT_EQ(fileOf(to, Category::Borrowed), fileOf(from, Category::Borrowed));
}

// Only the categories whose files took their rows count as imported: a file
// that another program made since the register was read is left alone.
TEST(Transfer, ACategoryWhoseFileRefusedItsRowsIsNotCountedAsImported)
{
    TempDir dir;
    CategoryStore store(dir.path());
    store.LoadAll();
    // The order matters: the store has to read the folder while books.db is absent. Made earlier,
    // the file would simply be loaded as an empty category and would take the rows.
    writeBytes(dir / "books.db", "");
    const Imported imported =
        import(store, Header + "disk.db,Диск,,,,\r\nbooks.db,Книга,,,,\r\nbooks.db,Вторая,,,,\r\n", false);
    const ImportResult& result = imported.result;
    // `rows` counts what was read from the text, `imported` only what reached a file. Here the two
    // rows for Books make the difference between 3 and 1.
    EXPECT_EQ(result.rows, 3u);
    EXPECT_EQ(result.imported, 1u);
    ASSERT_EQ(result.written.size(), 1u);
    EXPECT_EQ(result.written[0].category, Category::Disks);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].category, Category::Books);
    EXPECT_EQ(result.failures[0].status, SaveOutcome::Status::Changed);
    // The file is still there and empty, not "<missing>", so the import neither wrote to it nor
    // removed it.
    EXPECT_EQ(fileOf(dir, Category::Books), "");
    EXPECT_EQ(fileOf(dir, Category::Disks), books({book("Диск")}));
    // The rows the file refused stay in memory as additions to it.
    EXPECT_EQ(store.sequence(Category::Books).size(), 2u);
    EXPECT_FALSE(store.unsavedRewrites(Category::Books));
}

// Rows that are in their files although the folder's sync failed count as
// imported, and the result says which are not confirmed.
TEST(Transfer, AnUnconfirmedWriteIsImportedAndSaysSo)
{
    TempDir dir;
    FaultyFileSystem fs;
    // Only the sync of the folder is made to fail. Writing the file itself goes through, which is
    // why the row counts as imported.
    fs.failing = {"syncDirectory"};
    CategoryStore store(dir.path(), fs);
    store.LoadAll();
    const ImportResult result = import(store, Header + "video.db,Фильм,,,,\r\n", false).result;
    EXPECT_EQ(result.imported, 1u);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.written.size(), 1u);
    // The category stands among the written ones and not among the failures, so a caller has to
    // look at the status to learn that the write is not confirmed.
    EXPECT_EQ(result.written[0].status, SaveOutcome::Status::Unconfirmed);
    EXPECT_TRUE(result.written[0].error);
}

// Asked to stop, the import ends at a category's boundary: what it wrote is
// whole, the rest is not touched, and the result tells them apart.
TEST(Transfer, AStopEndsTheImportBetweenCategories)
{
    TempDir dir;
    CategoryStore store(dir.path());
    store.LoadAll();
    const std::string csv = Header + "books.db,Книга,,,,\r\ndisk.db,Диск,,,,\r\ndisk.db,Ещё,,,,\r\ndiff.db,Прочее,,,,\r\n";
    // Turns true as soon as the first file exists, so the request to stop arrives in the middle of
    // the import. Disks is written before Books although Books comes first in the text: files are
    // taken in category order.
    const auto diskWritten = [&dir] { return std::filesystem::exists(dir / "disk.db"); };
    const ImportResult result = import(store, csv, false, 0, diskWritten).result;
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.rows, 4u);
    // Both rows of Disks count, since a category is written whole before the stop takes effect.
    // The four rows read include those that were not written.
    EXPECT_EQ(result.imported, 2u);
    ASSERT_EQ(result.written.size(), 1u);
    EXPECT_EQ(result.written[0].category, Category::Disks);
    EXPECT_EQ(fileOf(dir, Category::Disks), books({book("Диск"), book("Ещё")}));
    EXPECT_EQ(fileOf(dir, Category::Books), "<missing>");
    EXPECT_EQ(fileOf(dir, Category::Miscellaneous), "<missing>");

    TempDir other;
    CategoryStore untouched(other.path());
    untouched.LoadAll();
    // A stop that is already asked for leaves the folder without any file, so the question must be
    // put before the first category too.
    const ImportResult atOnce = import(untouched, csv, false, 0, [] { return true; }).result;
    EXPECT_TRUE(atOnce.stopped);
    EXPECT_EQ(atOnce.imported, 0u);
    EXPECT_TRUE(other.entries().empty());
}

// The bad sequences are, in order: '/' encoded in two bytes and in three where one is enough, the
// surrogate U+D800, U+110000 just above the last code point, a lead byte without its continuation,
// a continuation without a lead, and a byte that UTF-8 never uses.
TEST(Csv, Utf8Validity)
{
    EXPECT_TRUE(isUtf8("plain, Книга, \xE2\x82\xAC, \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "\x80", "\xFF"})
        EXPECT_FALSE(isUtf8(bad)) << testing::PrintToString(bad);
}

} // namespace

#include "CategoryStore.h"
#include "Csv.h"
#include "TempDir.h"
#include "Transfer.h"

#include <gtest/gtest.h>

using namespace lendvault;
using namespace lendvault::test;

namespace {

const std::string Header = std::string(CsvHeader) + "\r\n";

std::string fileOf(const TempDir& dir, Category c)
{
    return readBytes(dir / std::string(categoryInfo(c).fileName)).value_or("<missing>");
}

TEST(Csv, QuotesWhatMustBeQuotedAndReadsItBack)
{
    const std::vector<std::string> fields{"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\nonly", "", " spaced "};
    std::string text;
    appendCsvRow(text, {fields.begin(), fields.end()});
    EXPECT_EQ(text, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\nonly\",, spaced \r\n");
    const std::vector<CsvRow> rows = readCsv(text + "next\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fields, fields);
    EXPECT_EQ(rows[0].line, 1u);
    EXPECT_EQ(rows[1].line, 4u);  // after the two embedded line breaks
}

TEST(Transfer, ExportThenImportIntoAnEmptyFolderGivesTheSameFiles)
{
    TempDir from;
    {
        CategoryStore store(from.path());
        store.LoadAll();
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
    CategoryStore source(from.path());
    source.LoadAll();
    const std::string csv = exportCsv(source);
    EXPECT_EQ(csv.substr(0, Header.size()), Header);

    TempDir to;
    CategoryStore target(to.path());
    target.LoadAll();
    const ImportResult result = importCsv(target, csv, false);
    EXPECT_TRUE(result.refusal.empty()) << result.refusal;
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.rows, 19u);
    EXPECT_EQ(result.imported, 19u);
    for (const CategoryInfo& info : Categories)
        EXPECT_EQ(fileOf(to, info.category), fileOf(from, info.category)) << info.fileName;
}

struct HostileCase {
    const char* tag;
    std::string csv;
    bool cut;
    std::string refusal;            // part of the refusal, or empty when the file is taken
    std::size_t imported;
    std::vector<std::size_t> skippedLines;
    std::string firstSkipReason;    // part of the first skipped row's reason
    std::string books;              // what books.db holds afterwards
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.tag;
}

class HostileCsv : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCsv, GetsWhatItDeserves)
{
    const HostileCase& c = GetParam();
    TempDir dir;
    CategoryStore store(dir.path());
    store.LoadAll();
    const ImportResult result = importCsv(store, c.csv, c.cut);
    if (c.refusal.empty()) {
        EXPECT_EQ(result.refusal, "");
    } else {
        EXPECT_NE(result.refusal.find(c.refusal), std::string::npos) << result.refusal;
    }
    EXPECT_EQ(result.imported, c.imported);
    std::vector<std::size_t> lines;
    for (const auto& problem : result.skipped)
        lines.push_back(problem.line);
    EXPECT_EQ(lines, c.skippedLines);
    if (!c.firstSkipReason.empty() && !result.skipped.empty()) {
        EXPECT_NE(result.skipped.front().message.find(c.firstSkipReason), std::string::npos)
            << result.skipped.front().message;
    }
    EXPECT_EQ(fileOf(dir, Category::Books), c.books);
    EXPECT_EQ(fileOf(dir, Category::Disks), "<missing>");
}

std::string books(std::initializer_list<tagPerson> records)
{
    return recordBytes(RecordSequence(records));
}

tagPerson book(const char* name, const char* description = "")
{
    return tagPerson::fromUtf8(name, description, "", "", "");
}

const std::string FiftyA(50, 'a');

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
    {"not UTF-8", Header + "books.db,\xCA\xED\xE8\xE3\xE0,,,,\r\nbooks.db,Книга,,,,\r\n", false, "", 1, {2},
     "UTF-8", books({book("Книга")})},
    {"unknown category", Header + "cars.db,Машина,,,,\r\nBOOKS.DB,Книга,,,,\r\n", false, "", 0, {2, 3},
     "unknown category 'cars.db'", "<missing>"},
    {"too long", Header + "books.db," + FiftyA + ",,,,\r\nbooks.db,Книга,,,,\r\n", false, "", 1, {2},
     "longer than 49", books({book("Книга")})},
    {"too long, cut", Header + "books.db," + FiftyA + ",,,,\r\n", true, "", 1, {}, "",
     books({book(FiftyA.c_str())})},
    {"no Windows-1251 form", Header + "books.db,Snow \xE2\x98\x83,,,,\r\n", false, "", 0, {2}, "character",
     "<missing>"},
    {"no Windows-1251 form, cut", Header + "books.db,Snow \xE2\x98\x83,,,,\r\n", true, "", 1, {}, "",
     books({book("Snow ?")})},
    {"a bad row is skipped under --force too", Header + "books.db,A,,\r\nbooks.db,B,,,,\r\n", true, "", 1, {2},
     "4 columns", books({book("B")})},
};

INSTANTIATE_TEST_SUITE_P(Import, HostileCsv, testing::ValuesIn(HostileCases), caseName<HostileCase>);

TEST(Transfer, ImportAppendsBehindWhatACategoryHolds)
{
    TempDir dir;
    {
        CategoryStore store(dir.path());
        store.LoadAll();
        ASSERT_TRUE(store.append(Category::Books, book("Старая")).holdsChanges());
    }
    CategoryStore store(dir.path());
    store.LoadAll();
    const ImportResult result = importCsv(store, Header + "books.db,Новая,,,,\r\n", false);
    EXPECT_EQ(result.imported, 1u);
    EXPECT_EQ(fileOf(dir, Category::Books), books({book("Старая"), book("Новая")}));
}

TEST(Csv, Utf8Validity)
{
    EXPECT_TRUE(isUtf8("plain, Книга, \xE2\x82\xAC, \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "\x80", "\xFF"})
        EXPECT_FALSE(isUtf8(bad)) << testing::PrintToString(bad);
}

} // namespace

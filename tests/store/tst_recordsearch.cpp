#include "RecordSearch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace lendvault;
using namespace lendvault::test;

namespace {

// A record from UTF-8 texts, each field's bytes past its terminator set to
// `tail` so that a search reading past a terminator would find them.
tagPerson record(const char* name, const char* description = "", const char* person = "", const char* phone = "",
                 const char* date = "", char tail = '\0')
{
    tagPerson r = tagPerson::fromUtf8(name, description, person, phone, date);
    if (tail) {
        auto fill = [tail](char* field, std::size_t width) {
            const std::size_t used = fieldBytes(field, width).size();
            if (used + 1 < width)
                std::memset(field + used + 1, tail, width - used - 1);
        };
        fill(r.Name, sizeof r.Name);
        fill(r.Description, sizeof r.Description);
        fill(r.Person, sizeof r.Person);
        fill(r.Phone, sizeof r.Phone);
        fill(r.Date, sizeof r.Date);
    }
    return r;
}

struct MatchCase {
    const char* tag;
    tagPerson record;
    const char* query;
    bool found;
};

void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << c.tag;
}

class Matching : public testing::TestWithParam<MatchCase> {};

TEST_P(Matching, FindsWhatTheUserMeans)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(RecordQuery(c.query).matches(c.record), c.found) << c.tag << ": '" << c.query << "'";
}

tagPerson noTerminators()
{
    tagPerson r;
    std::memset(r.Name, 'x', sizeof r.Name);
    std::memcpy(r.Name + sizeof r.Name - 3, "END", 3);
    std::memset(r.Date, 'y', sizeof r.Date);
    std::memcpy(r.Date + sizeof r.Date - 4, "LAST", 4);
    return r;
}

// A record whose Name and Phone are their fields' full width of text.
tagPerson fullFields()
{
    tagPerson r;
    std::memset(r.Name, 'n', sizeof r.Name);
    std::memset(r.Phone, '7', sizeof r.Phone);
    return r;
}

const std::string FiftyN(50, 'N');

const MatchCase MatchCases[] = {
    {"exact Russian", record("Война и мир"), "Война и мир", true},
    {"lower finds upper", record("ВОЙНА И МИР"), "война", true},
    {"upper finds lower", record("война и мир"), "ВОЙНА", true},
    {"mixed case", record("Мастер и Маргарита"), "мАРГАРИТА", true},
    {"yo finds ye", record("Елка"), "ёлка", true},
    {"ye finds yo", record("Ёлка"), "елка", true},
    {"capital yo finds small ye", record("зелёный"), "ЗЕЛЁНЫЙ", true},
    {"Latin case", record("The Matrix"), "matrix", true},
    {"Latin upper query", record("the matrix"), "THE MAT", true},
    {"part of a word", record("Солярис"), "ляр", true},
    {"Ukrainian letters fold too", record("Їжак"), "їжак", true},
    {"description", record("Диск", "Концерт Queen"), "queen", true},
    {"person", record("Диск", "", "Иванов И. И."), "иванов", true},
    {"phone", record("Диск", "", "", "495 123-45-67"), "123-45", true},
    {"date", record("Диск", "", "", "", "01.02.2003"), "02.20", true},
    {"no match", record("Война и мир", "Толстой", "Петров", "555", "2003"), "Чехов", false},
    {"not across fields", record("Война", "мир"), "войнамир", false},
    {"query longer than any field", record("Книга"), "книгакнигакнигакнигакнигакнигакнигакнигакнигакнигакн", false},
    {"Latin is not Cyrillic", record("Cat"), "Сat", false},  // first letter Cyrillic С
    {"empty query finds nothing", record("Книга"), "", false},
    {"no Windows-1251 form finds nothing", record("Книга?"), "Книга\xE2\x98\x83", false},
    {"bytes past a terminator", record("Книга", "", "", "", "", 'Z'), "z", false},
    {"a match that would run past a terminator", record("Кни", "", "", "", "", 'Z'), "книz", false},
    {"a field without NUL, at its very end", noTerminators(), "end", true},
    {"the last field without NUL", noTerminators(), "last", true},
    {"a field without NUL does not run on", noTerminators(), "xendx", false},
    {"a query as long as the Name", fullFields(), FiftyN.c_str(), true},
    {"a query as long as the Phone", fullFields(), "777777777777777", true},
    {"a query one longer than the Phone", fullFields(), "7777777777777777", false},
};

INSTANTIATE_TEST_SUITE_P(RecordQuery, Matching, testing::ValuesIn(MatchCases), caseName<MatchCase>);

TEST(RecordQuery, FoldingTreatsEveryCyrillicCasePairAndNothingElse)
{
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::u32string lower = std::u32string(1, cp1251ToUnicode(RecordQuery::fold(byte)));
        const char32_t cp = cp1251ToUnicode(byte);
        char32_t expected = cp;
        if ((cp >= U'A' && cp <= U'Z'))
            expected = cp + 0x20;
        else if (cp >= 0x0410 && cp <= 0x042F)
            expected = cp + 0x20;
        else if (cp >= 0x0400 && cp <= 0x040F)
            expected = cp + 0x50;
        else if (cp == 0x0490)  // Ґ
            expected = 0x0491;
        if (expected == 0x0451)  // ё
            expected = 0x0435;
        EXPECT_EQ(lower.front(), expected) << "byte " << b;
    }
}

TEST(FindRecords, ListsMatchesInCategoryThenRecordOrderAndStopsWhenCancelled)
{
    TempDir dir;
    CategoryStore store(dir.path());
    ASSERT_TRUE(store.append(Category::Video, record("Солярис")).holdsChanges());
    ASSERT_TRUE(store.append(Category::Disks, record("Прочее")).holdsChanges());
    ASSERT_TRUE(store.append(Category::Disks, record("Сталкер", "Солярис тоже")).holdsChanges());
    ASSERT_TRUE(store.append(Category::Miscellaneous, record("", "", "СОЛЯРИС")).holdsChanges());

    const std::vector<RecordMatch> expected{
        {Category::Disks, 1}, {Category::Video, 0}, {Category::Miscellaneous, 0}};
    EXPECT_EQ(findRecords(store, RecordQuery("солярис")).list(), expected);
    EXPECT_TRUE(findRecords(store, RecordQuery("")).empty());

    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(findRecords(store, RecordQuery("солярис"), &cancelled).empty());
}

// The matches are seen as they grow, at the first screenful and each time
// they double, and the whole result holds them all; a watcher that takes
// them as they come gets each match once, in order, the result holding
// those found after the last part it took.
TEST(FindRecords, MatchesAreSeenAsTheyGrow)
{
    TempDir dir;
    CategoryStore store(dir.path());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(store.append(i % 2 ? Category::Books : Category::Video, record("Солярис")).holdsChanges());
    std::vector<std::size_t> seen;
    const FoundRecords found = findRecords(
        store, RecordQuery("солярис"), nullptr, [&](const FoundRecords& soFar) { seen.push_back(soFar.size()); },
        64);
    EXPECT_EQ(seen, (std::vector<std::size_t>{64, 128, 256}));
    ASSERT_EQ(found.size(), 300u);
    const std::vector<RecordMatch> all = found.list();
    EXPECT_EQ(std::vector<RecordMatch>(all.end() - 2, all.end()),
              (std::vector<RecordMatch>{{Category::Books, 148}, {Category::Books, 149}}));

    seen.clear();
    std::vector<RecordMatch> taken;
    const FoundRecords rest = findRecords(
        store, RecordQuery("солярис"), nullptr,
        [&](FoundRecords& soFar) {
            const FoundRecords part = soFar.take();
            seen.push_back(part.size());
            const std::vector<RecordMatch> matches = part.list();
            taken.insert(taken.end(), matches.begin(), matches.end());
            EXPECT_TRUE(soFar.empty());
        },
        64);
    EXPECT_EQ(seen, (std::vector<std::size_t>{64, 64, 128}));
    const std::vector<RecordMatch> last = rest.list();
    taken.insert(taken.end(), last.begin(), last.end());
    EXPECT_EQ(taken, all);
}

// Matches are kept at four bytes each, in blocks: many matches across block
// boundaries and categories read back as found, and take no more than four
// bytes a match beyond one block being filled and the block table.
TEST(FindRecords, MatchesAreKeptAtFourBytesEachAndReadBackAsFound)
{
    FoundRecords found;
    std::vector<RecordMatch> expected;
    const std::pair<Category, std::size_t> runs[] = {
        {Category::Disks, 3}, {Category::Books, 40'000}, {Category::Video, 1}, {Category::Books, 20'000}};
    for (const auto& [category, count] : runs)
        for (std::size_t row = 0; row < count; ++row) {
            const std::size_t at = row == count - 1 ? FoundRecords::MaxRow : row * 7;
            found.add(category, at);
            expected.push_back({category, at});
        }
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found.list(), expected);
    EXPECT_EQ(found[3], (RecordMatch{Category::Books, 0}));
    EXPECT_EQ(found[40'003], (RecordMatch{Category::Video, FoundRecords::MaxRow}));
    EXPECT_LE(found.bytes(), 4 * found.size() + 64 * 1024 + 1024);
}

// Matches added to others in one go follow them in order, wherever either
// side's blocks end, and a watcher sees them grow to the same sizes as it
// does when they are added one by one.
TEST(FindRecords, AppendedMatchesFollowInOrderAndAreWatchedAsTheyGrow)
{
    // Both sides of a block of matches (16 384) and of the watcher's sizes.
    for (const std::size_t held : {0u, 1u, 100u, 16'383u, 16'384u, 20'000u}) {
        for (const std::size_t more : {1u, 64u, 16'383u, 16'385u, 40'000u}) {
            std::vector<std::size_t> seen;
            const std::function<void(FoundRecords&)> grown = [&](FoundRecords& soFar) {
                seen.push_back(soFar.size());
            };
            FoundRecords found;
            found.watch(&grown, 64);
            FoundRecords part;
            std::vector<RecordMatch> expected;
            for (std::size_t row = 0; row < held; ++row) {
                found.add(Category::Books, row);
                expected.push_back({Category::Books, row});
            }
            for (std::size_t row = 0; row < more; ++row) {
                part.add(Category::Video, row * 3);
                expected.push_back({Category::Video, row * 3});
            }
            found.append(part);
            found.watch(nullptr, 0);
            EXPECT_EQ(found.list(), expected) << held << " + " << more;
            std::vector<std::size_t> sizes;
            for (std::size_t size = 64; size <= held + more; size *= 2)
                sizes.push_back(size);
            EXPECT_EQ(seen, sizes) << held << " + " << more;
        }
    }
}

// A search by several threads finds what one thread finds, in the same
// order, and its watcher sees the same sizes and, taking them, the same
// matches, as it does when the others are never let start: three categories of thousands of records, one of them grown
// after loading so that it is made of runs, the others left empty.
TEST(FindRecords, EveryNumberOfThreadsFindsTheSameInTheSameOrder)
{
    TempDir dir;
    const auto writeCategory = [&](const char* file, std::size_t count, std::size_t every) {
        std::string bytes;
        for (std::size_t row = 0; row < count; ++row) {
            const tagPerson r = record(row % every == 0 ? "Солярис" : "Сталкер", "", std::to_string(row).c_str());
            bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        writeBytes(dir / file, bytes);
    };
    writeCategory("disk.db", 5000, 3);
    writeCategory("books.db", 3, 1);
    writeCategory("diff.db", 9000, 1);
    CategoryStore store(dir.path());
    store.LoadAll();
    ASSERT_TRUE(store.append(Category::Disks, record("солярис")).holdsChanges());
    ASSERT_TRUE(store.append(Category::Disks, record("Сталкер")).holdsChanges());

    const RecordQuery query("СОЛЯРИС");
    std::vector<RecordMatch> expected;
    for (const CategoryInfo& info : Categories) {
        const RecordSequence& records = store.sequence(info.category);
        for (std::size_t row = 0; row < records.size(); ++row)
            if (query.matches(records[row]))
                expected.push_back({info.category, row});
    }
    ASSERT_EQ(expected.size(), 1667u + 1 + 3 + 9000);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 64; size <= expected.size(); size *= 2)
        sizes.push_back(size);

    for (const std::size_t threads : {1u, 2u, 3u, 8u}) {
        useFindThreads(threads);
        std::vector<std::size_t> seen;
        const FoundRecords found = findRecords(
            store, query, nullptr, [&](const FoundRecords& soFar) { seen.push_back(soFar.size()); }, 64);
        EXPECT_EQ(found.list(), expected) << threads << " threads";
        EXPECT_EQ(seen, sizes) << threads << " threads";

        std::vector<RecordMatch> taken;
        FoundRecords rest = findRecords(
            store, query, nullptr,
            [&](FoundRecords& soFar) {
                const std::vector<RecordMatch> part = soFar.take().list();
                taken.insert(taken.end(), part.begin(), part.end());
            },
            64);
        const std::vector<RecordMatch> last = rest.list();
        taken.insert(taken.end(), last.begin(), last.end());
        EXPECT_EQ(taken, expected) << threads << " threads";
        // Kept to the calling thread, it scans every run itself.
        EXPECT_EQ(findRecords(store, query, nullptr, {}, 0, [] { return false; }).list(), expected)
            << threads << " threads";

        const std::atomic<bool> cancelled{true};
        EXPECT_TRUE(findRecords(store, query, &cancelled).empty()) << threads << " threads";
    }
    useFindThreads(0);
}

} // namespace

namespace {

// Each width of the scan, the processor's widest last; one the processor
// lacks falls back to the next, which then runs twice.
constexpr RecordQuery::ScanWidth Widths[] = {RecordQuery::ScanWidth::Bytes, RecordQuery::ScanWidth::Sse2,
                                             RecordQuery::ScanWidth::Avx2, RecordQuery::ScanWidth::Avx512};

// A scan no wider than `width` while it lives.
class WidestScan {
public:
    explicit WidestScan(RecordQuery::ScanWidth width) { RecordQuery::limitScan(width); }
    ~WidestScan() { RecordQuery::limitScan(RecordQuery::ScanWidth::Avx512); }
    WidestScan(const WidestScan&) = delete;
    WidestScan& operator=(const WidestScan&) = delete;
};

// Every byte of a category's run can start a match, the ones past the last
// whole block the vector scan takes too: records of text without
// terminators, the query put once at each offset in turn.
TEST(FindRecords, AMatchIsFoundAtEveryOffset)
{
    for (const std::string query : {"q", "qz", "qzq"}) {
        for (std::size_t count : {1u, 2u, 3u}) {
            for (std::size_t at = 0; at + query.size() <= count * RecordSize; ++at) {
                std::string bytes(count * RecordSize, 'x');
                bytes.replace(at, query.size(), query);
                RecordSequence records;
                for (std::size_t k = 0; k < count; ++k) {
                    tagPerson r;
                    std::memcpy(&r, bytes.data() + k * RecordSize, RecordSize);
                    records.push_back(r);
                }
                const RecordQuery q(query);
                const std::size_t row = at / RecordSize;
                const bool inOneRecord = (at + query.size() - 1) / RecordSize == row;
                std::vector<RecordMatch> expected;
                if (inOneRecord && q.matches(records[row]))
                    expected.push_back({Category::Books, row});
                for (const RecordQuery::ScanWidth width : Widths) {
                    const WidestScan limit(width);
                    FoundRecords found;
                    EXPECT_TRUE(q.findIn(records, Category::Books, found, nullptr));
                    EXPECT_EQ(found.list(), expected) << query << " at " << at << " of " << count << " records, "
                                                      << "width " << static_cast<int>(width);
                    if (query.size() == 1) {
                        EXPECT_EQ(found.size(), 1u) << "at " << at;
                    }
                }
            }
        }
    }
}

// The straight scan over a category's bytes finds exactly the records that
// match field by field: random bytes from a small alphabet (NULs, both cases,
// е and ё) put candidates across fields, records and terminators, and at the
// very end of the sequence.
TEST(FindRecords, TheByteScanFindsWhatMatchingRecordByRecordFinds)
{
    const unsigned char alphabet[] = {0, 0, 'a', 'A', 'b', 0xE5, 0xC5, 0xB8, 0xA8, 0xE6};
    std::mt19937 rng(7);
    const auto pick = [&] { return static_cast<char>(alphabet[rng() % sizeof alphabet]); };
    for (std::size_t count : {0u, 1u, 2u, 3u, 17u, 200u}) {
        RecordSequence records;
        for (std::size_t i = 0; i < count; ++i) {
            tagPerson r;
            for (std::size_t k = 0; k < RecordSize; ++k)
                reinterpret_cast<char*>(&r)[k] = pick();
            records.push_back(r);
        }
        for (const char* query : {"a", "е", "Ё", "ab", "ea", "eё", "aeb", "ббб", "AaAa", "жЕ", "ёa", "eeee"}) {
            const RecordQuery q(query);
            std::vector<RecordMatch> expected;
            for (std::size_t row = 0; row < records.size(); ++row)
                if (q.matches(records[row]))
                    expected.push_back({Category::Books, row});
            for (const RecordQuery::ScanWidth width : Widths) {
                const WidestScan limit(width);
                FoundRecords found;
                EXPECT_TRUE(q.findIn(records, Category::Books, found, nullptr));
                EXPECT_EQ(found.list(), expected)
                    << count << " records, query " << query << ", width " << static_cast<int>(width);
            }
        }
    }
}

} // namespace

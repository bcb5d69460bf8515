/*
 * Checks how a typed loan date becomes a day and how that day decides whether a loan is late.
 * Tables of cases drive two parameterised tests: one compares parseLoanDate's answer with an
 * expected kind and day, the other feeds a whole record through loanStatus. Both measure from the
 * same fixed Today, so the results don't depend on the clock. Separate tests pin down dayNumber
 * itself, which the expected dates are built from, and the date fields that hold no date or no
 * terminator.
 */
#include "Cp1251.h"
#include "LoanDate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace lendvault;

namespace {

// Every case is read on this day, a Tuesday in spring of a year after a
// leap year.
const DayNumber Today = dayNumber(2025, 3, 10);

struct DateCase {
    const char* text;  // UTF-8, as typed
    // nullopt means the text must be refused as a date, not read as some nearby one.
    std::optional<LoanDate> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DateCase; a failure then shows the typed text.
void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

LoanDate lent(int y, int m, int d)
{
    return {LoanDate::Kind::Lent, dayNumber(y, m, d)};
}

LoanDate due(int y, int m, int d)
{
    return {LoanDate::Kind::Due, dayNumber(y, m, d)};
}

class DateForms : public testing::TestWithParam<DateCase> {};

TEST_P(DateForms, ReadsWhatIsWrittenAndNothingElse)
{
    const DateCase& c = GetParam();
    // The parser takes the bytes a record holds, so the UTF-8 literal goes through Windows-1251
    // first; without that the "до" rows would not match. The comparison covers the kind as well as
    // the day.
    EXPECT_EQ(parseLoanDate(encodeCp1251(c.text), Today), c.expected);
}

// "5.8.25" lies ahead of Today yet stays in 2025, because a two-digit year is compared by year
// alone. A due date without a year takes this year even when past: "до 1.3" is 1 March 2025, while
// a lent "11.03" falls back to 2024.
INSTANTIATE_TEST_SUITE_P(Read, DateForms, testing::Values(
    DateCase{"15.08.2024", lent(2024, 8, 15)},
    DateCase{"5.8.24", lent(2024, 8, 5)},
    DateCase{"05.08.2024", lent(2024, 8, 5)},
    DateCase{"15/08/2024", lent(2024, 8, 15)},
    DateCase{"1/2/23", lent(2023, 2, 1)},
    DateCase{"2024-08-15", lent(2024, 8, 15)},
    DateCase{"2023-2-1", lent(2023, 2, 1)},
    DateCase{"  15.08.2024 ", lent(2024, 8, 15)},
    DateCase{"29.02.2024", lent(2024, 2, 29)},
    DateCase{"31.12.1999", lent(1999, 12, 31)},
    // A two-digit year past this one is last century's.
    DateCase{"5.8.25", lent(2025, 8, 5)},
    DateCase{"5.8.26", lent(1926, 8, 5)},
    DateCase{"5.8.98", lent(1998, 8, 5)},
    // Without a year: this year's, or last year's while this year's is ahead.
    DateCase{"10.03", lent(2025, 3, 10)},
    DateCase{"1.3", lent(2025, 3, 1)},
    DateCase{"11.03", lent(2024, 3, 11)},
    DateCase{"15.08", lent(2024, 8, 15)},
    DateCase{"до 15.08.2024", due(2024, 8, 15)},
    DateCase{"До 1/4/25", due(2025, 4, 1)},
    DateCase{"ДО 2025-04-01", due(2025, 4, 1)},
    DateCase{"до15.08.2025", due(2025, 8, 15)},
    DateCase{"до 15.08", due(2025, 8, 15)},
    DateCase{"до 1.3", due(2025, 3, 1)}));

// Many rows are one step from an accepted form: "15.08" reads but "15/08" does not, and dashes
// need a four-digit year in front. "29.02" is refused because 2025 has no such day, although 2024
// had one.
INSTANTIATE_TEST_SUITE_P(NearMisses, DateForms, testing::Values(
    DateCase{"", std::nullopt},
    DateCase{"   ", std::nullopt},
    DateCase{"32.01.2024", std::nullopt},
    DateCase{"15.13.24", std::nullopt},
    DateCase{"0.1.2024", std::nullopt},
    DateCase{"29.02.2023", std::nullopt},
    DateCase{"31.04.2024", std::nullopt},
    DateCase{"29.02", std::nullopt},
    DateCase{"вчера", std::nullopt},
    DateCase{"сегодня", std::nullopt},
    DateCase{"2024", std::nullopt},
    DateCase{"15", std::nullopt},
    DateCase{"до", std::nullopt},
    DateCase{"до вчера", std::nullopt},
    DateCase{"15.08.", std::nullopt},
    DateCase{".15.08", std::nullopt},
    DateCase{"15..08", std::nullopt},
    DateCase{"15.08/2024", std::nullopt},
    DateCase{"15-08-2024", std::nullopt},
    DateCase{"15/08", std::nullopt},
    DateCase{"15.08.202", std::nullopt},
    DateCase{"15.08.20245", std::nullopt},
    DateCase{"115.08.2024", std::nullopt},
    DateCase{"24-08-15", std::nullopt},
    DateCase{"2024-008-15", std::nullopt},
    DateCase{"15.08.1899", std::nullopt},
    DateCase{"15.08.2024 г.", std::nullopt},
    DateCase{"ok 15.08.2024", std::nullopt},
    DateCase{"1.2.3.4", std::nullopt},
    DateCase{"15 08 2024", std::nullopt}));

TEST(DayNumbers, CountFromTheEpochAcrossCenturiesAndLeapDays)
{
    EXPECT_EQ(dayNumber(1970, 1, 1), 0);
    EXPECT_EQ(dayNumber(1969, 12, 31), -1);
    // 2000 is a leap year, being divisible by 400, so 29 February lies between; 1900 is not, and
    // the gap is one day.
    EXPECT_EQ(dayNumber(2000, 3, 1) - dayNumber(2000, 2, 28), 2);
    EXPECT_EQ(dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28), 1);
    EXPECT_EQ(dayNumber(2024, 1, 1), 19723);
    // Every day of four centuries follows the one before it.
    DayNumber previous = dayNumber(1899, 12, 31);
    for (int y = 1900; y < 2300; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) {
                const std::string text = std::to_string(d) + '.' + std::to_string(m) + '.' + std::to_string(y);
                const std::optional<LoanDate> read = parseLoanDate(text, Today);
                // Impossible dates such as 31.4 are skipped here. A real day wrongly refused still
                // shows, since the next one read is then two past previous.
                if (!read)
                    continue;
                ASSERT_EQ(read->day, previous + 1) << text;
                previous = read->day;
            }
    // Catches refused days at the very end, which have no later day to expose them.
    EXPECT_EQ(previous, dayNumber(2299, 12, 31));
}

struct StatusCase {
    const char* tag;
    Category category;
    const char* date;
    // Days since the loan for a lent date, but days left until a due date, so a negative count
    // means opposite things for the two.
    int days;
    bool overdue;
    // Days past the limit, negative while time remains: lent 31 days ago with a period of 30 gives
    // 1, due in 7 days gives -7.
    int lateness;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.tag;
}

class Status : public testing::TestWithParam<StatusCase> {};

TEST_P(Status, OverdueAfterTheDueDateOrThePeriod)
{
    const StatusCase& c = GetParam();
    const tagPerson record = tagPerson::fromUtf8("thing", "", "", "", c.date);
    const LoanStatus status = loanStatus(c.category, record, Today, 30);
    EXPECT_TRUE(status.date.has_value());
    EXPECT_EQ(status.days, c.days);
    EXPECT_EQ(status.overdue, c.overdue);
    EXPECT_EQ(status.lateness, c.lateness);
}

// The rows sit on both sides of the limit: day 30 of 30 and the due day itself are still in time,
// the day after is overdue. For Borrowed the lateness is still counted, 68 days here, but the flag
// stays false.
INSTANTIATE_TEST_SUITE_P(Period30, Status, testing::Values(
    StatusCase{"lent today", Category::Books, "10.03.2025", 0, false, -30},
    StatusCase{"lent for the whole period", Category::Books, "08.02.2025", 30, false, 0},
    StatusCase{"lent a day past the period", Category::Disks, "07.02.2025", 31, true, 1},
    StatusCase{"due today", Category::Video, "до 10.03.2025", 0, false, 0},
    StatusCase{"due yesterday", Category::Video, "до 9.3.25", -1, true, 1},
    StatusCase{"due in a week", Category::Miscellaneous, "до 17.03", 7, false, -7},
    StatusCase{"what the user owes is never overdue to them", Category::Borrowed, "до 1.1.2025", -68, false, 68},
    StatusCase{"lent in the future", Category::Books, "20.03.2025", -10, false, -40}));

TEST(StatusOfAField, NoDateIsNeitherOverdueNorCounted)
{
    const LoanStatus status = loanStatus(Category::Books, tagPerson::fromUtf8("thing", "", "", "", "вчера"), Today, 1);
    EXPECT_FALSE(status.date.has_value());
    EXPECT_FALSE(status.overdue);
    EXPECT_EQ(status.days, 0);
}

TEST(StatusOfAField, ReadsTheWholeFieldEvenWithoutATerminator)
{
    tagPerson record;
    const char text[] = "   01.02.2025  ";
    // Text and field must both be 15 bytes, so the copy fills Date to its last byte and leaves the
    // literal's terminator out.
    static_assert(sizeof text - 1 == sizeof record.Date);
    std::memcpy(record.Date, text, sizeof record.Date);
    // From 1 February to 10 March is 37 days, reached only if the surrounding spaces are trimmed
    // and reading stops at the field's end.
    EXPECT_EQ(loanStatus(Category::Books, record, Today, 30).days, 37);
}

} // namespace

/*
 * Reads a record's Date text into a day number and weighs it against the loan period.
 * parseLoanDate strips blanks and the due mark, has splitGroups cut the rest into digit runs, and
 * picks the form by their count, lengths and separator; validDate must pass before dayNumber is
 * used. loanStatus turns the result into days and lateness. Nothing is kept between calls: today
 * comes from the caller.
 */
#include "LoanDate.h"

namespace lendvault {

namespace {

struct Civil {
    int year;
    int month;
    int day;
};

// The inverse of dayNumber, by the same era arithmetic.
Civil civilDate(DayNumber n) noexcept
{
    // Years run from 1 March, which puts a leap day last. Day 0 gives z 719468, era 4, doe 135080,
    // yoe 369, doy 306 and mp 10: 1 January, whose calendar year is one more than its March year,
    // so 1970.
    const long z = static_cast<long>(n) + 719468;
    // Division truncates towards zero, so a negative z is shifted first to round down: -1 belongs
    // to era -1, not 0.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

bool leapYear(int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool validDate(int year, int month, int day) noexcept
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    return day <= lengths[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) noexcept
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// «до» in either case, Windows-1251.
bool startsWithDue(std::string_view s) noexcept
{
    if (s.size() < 2)
        return false;
    const auto d = static_cast<unsigned char>(s[0]);
    const auto o = static_cast<unsigned char>(s[1]);
    return (d == 0xE4 || d == 0xC4) && (o == 0xEE || o == 0xCE);
}

// Up to three runs of digits split by one and the same separator.
struct Groups {
    int count = 0;
    int value[3] = {};
    int digits[3] = {};
    char separator = 0;
};

std::optional<Groups> splitGroups(std::string_view s) noexcept
{
    Groups g;
    std::size_t i = 0;
    for (;;) {
        if (g.count == 3)
            return std::nullopt;
        int value = 0;
        int digits = 0;
        // A fifth digit is taken only so that the run is refused below; stopping there also keeps
        // the value far from overflow.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 5) {
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 4)
            return std::nullopt;
        g.value[g.count] = value;
        g.digits[g.count] = digits;
        ++g.count;
        if (i == s.size())
            return g;
        const char sep = s[i];
        if (sep != '.' && sep != '/' && sep != '-')
            return std::nullopt;
        if (g.separator != 0 && sep != g.separator)
            return std::nullopt;
        g.separator = sep;
        ++i;
    }
}

} // namespace

DayNumber dayNumber(int year, int month, int day) noexcept
{
    const long y = static_cast<long>(year) - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long mp = month > 2 ? month - 3 : month + 9;
    // (153 * mp + 2) / 5 is the days before month mp, counted from March: 0, 31, 61, 92. For
    // 2000-02-29, mp is 11 and doy 337 + 28 = 365, the last day of its era.
    const long doy = (153 * mp + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<DayNumber>(era * 146097 + doe - 719468);
}

bool writtenAsDue(std::string_view cp1251) noexcept
{
    return startsWithDue(trimmed(cp1251));
}

std::optional<LoanDate> parseLoanDate(std::string_view cp1251, DayNumber today) noexcept
{
    std::string_view s = trimmed(cp1251);
    LoanDate::Kind kind = LoanDate::Kind::Lent;
    if (startsWithDue(s)) {
        kind = LoanDate::Kind::Due;
        s = trimmed(s.substr(2));
    }
    const std::optional<Groups> groups = splitGroups(s);
    if (!groups)
        return std::nullopt;
    const Groups& g = *groups;
    const Civil now = civilDate(today);
    int year = 0;
    int month = 0;
    int day = 0;
    if (g.count == 3 && g.separator == '-') {
        if (g.digits[0] != 4 || g.digits[1] > 2 || g.digits[2] > 2)
            return std::nullopt;
        year = g.value[0];
        month = g.value[1];
        day = g.value[2];
    } else if (g.count == 3) {
        if (g.digits[0] > 2 || g.digits[1] > 2 || (g.digits[2] != 2 && g.digits[2] != 4))
            return std::nullopt;
        day = g.value[0];
        month = g.value[1];
        year = g.value[2];
        if (g.digits[2] == 2) {
            year += 2000;
            // With today in 2026, 26 reads as 2026 and 27 as 1927.
            if (year > now.year)
                year -= 100;
        }
    } else if (g.count == 2 && g.separator == '.') {
        if (g.digits[0] > 2 || g.digits[1] > 2)
            return std::nullopt;
        day = g.value[0];
        month = g.value[1];
        year = now.year;
        // On 5 January 2026 a lent 20.12 becomes 20 December 2025, while a due one stays in 2026.
        // validDate comes first because dayNumber needs a real date.
        if (kind == LoanDate::Kind::Lent && validDate(year, month, day) && dayNumber(year, month, day) > today)
            --year;
    } else {
        return std::nullopt;
    }
    if (year < 1900 || !validDate(year, month, day))
        return std::nullopt;
    return LoanDate{kind, dayNumber(year, month, day)};
}

LoanStatus loanStatus(Category category, const tagPerson& record, DayNumber today, int loanDays) noexcept
{
    LoanStatus status;
    status.date = parseLoanDate(fieldBytes(record.Date), today);
    if (!status.date)
        return status;
    if (status.date->kind == LoanDate::Kind::Due) {
        status.days = status.date->day - today;
        status.lateness = -status.days;
    } else {
        status.days = today - status.date->day;
        // Lent 30 days ago with loanDays 30 gives lateness 0, not yet overdue; the next day gives
        // 1. A due date of yesterday gives days -1 and lateness 1 as well.
        status.lateness = status.days - loanDays;
    }
    status.overdue = category != Category::Borrowed && status.lateness > 0;
    return status;
}

} // namespace lendvault

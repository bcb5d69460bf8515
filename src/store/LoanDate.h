#pragma once

#include "CategoryStore.h"
#include "Person.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lendvault {

// A calendar day as a count of days from 1970-01-01 (negative before it), so
// that the distance between two days is a subtraction.
using DayNumber = std::int32_t;

// The day number of a proleptic Gregorian date; the date must be valid.
DayNumber dayNumber(int year, int month, int day) noexcept;

// What a record's Date field says, when it says something the program can
// read: the day the thing was lent, or (written «до …») the day it is due.
struct LoanDate {
    enum class Kind { Lent, Due };
    Kind kind = Kind::Lent;
    DayNumber day = 0;

    bool operator==(const LoanDate&) const = default;
};

// Reads the Date field's Windows-1251 bytes. The forms read are D.M.YYYY,
// D.M.YY, D/M/YYYY, D/M/YY, YYYY-M-D and D.M, each also after «до» (a due
// date), with spaces around; anything else, or a day that no calendar has,
// is no date at all. A two-digit year is in this century unless that puts it
// after this year. D.M without a year is this year's, or last year's when
// this year's is still ahead: a thing is never lent in the future; a due
// date without a year is this year's. A 29.02 that the year so chosen lacks
// is no date.
std::optional<LoanDate> parseLoanDate(std::string_view cp1251, DayNumber today) noexcept;
// Whether a Date written so is a due date («до …») if it reads as a date at
// all: what parseLoanDate tells by its first letters, for a caller that
// knows the text reads as a date and wants its kind without reading it again.
bool writtenAsDue(std::string_view cp1251) noexcept;

// Where a record stands against the loan period, on `today`.
struct LoanStatus {
    std::optional<LoanDate> date;
    // Days since the lend date, or days left to the due date (negative once
    // it has passed); 0 when there is no date.
    int days = 0;
    // Whether the thing should have come back: lent things only, past their
    // due date or out longer than the period.
    bool overdue = false;
    // Days past the moment the thing should have come back (negative: days
    // left), so that the thing out longest comes first in one order over lend
    // and due dates alike; meaningless without a date.
    int lateness = 0;
};

LoanStatus loanStatus(Category category, const tagPerson& record, DayNumber today, int loanDays) noexcept;

// The days a thing may stay out before it is overdue, unless set otherwise.
inline constexpr int DefaultLoanDays = 30;

} // namespace lendvault

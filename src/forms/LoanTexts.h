#pragma once

#include "CategoryStore.h"
#include "LoanDate.h"

#include <QDate>
#include <QString>

namespace lendvault {

// Today, as the loan dates count days.
DayNumber currentDay();
// The calendar day of a day number.
QDate calendarDate(DayNumber day);

// The days column of a loan: days out since the lend date, or days left to
// (or over) a due date; empty when the Date says no date.
QString loanDaysText(const LoanStatus& status);

// The category's name as its switch button shows it.
QString categoryName(Category category);

} // namespace lendvault

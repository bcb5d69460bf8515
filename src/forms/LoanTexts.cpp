/*
 * Gives day numbers, calendar dates and the Russian wording of a loan's days, and reads category
 * names from their bindings.
 */
#include "LoanTexts.h"

#include "CategoryBinding.h"

#include <QDate>

namespace lendvault {

namespace {

// The Julian day of 1970-01-01, where day numbers start.
constexpr qint64 EpochJulianDay = 2440588;

} // namespace

DayNumber currentDay()
{
    // 1970-01-02 is Julian day 2440589, so it gives 1.
    return static_cast<DayNumber>(QDate::currentDate().toJulianDay() - EpochJulianDay);
}

QDate calendarDate(DayNumber day)
{
    return QDate::fromJulianDay(day + EpochJulianDay);
}

QString loanDaysText(const LoanStatus& status)
{
    if (!status.date)
        return {};
    if (status.date->kind == LoanDate::Kind::Lent)
        return QStringLiteral("%1 дн.").arg(status.days);
    // Days of -3 read as 3 overdue; 0, the due day itself, falls through to 0 left.
    if (status.days < 0)
        return QStringLiteral("просрочено на %1 дн.").arg(-status.days);
    return QStringLiteral("осталось %1 дн.").arg(status.days);
}

QString categoryName(Category category)
{
    return QString::fromUtf8(categoryBinding(category).switchCaption);
}

} // namespace lendvault

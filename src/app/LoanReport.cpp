/*
 * Reads every category file, keeps the loans the command line asks for, sorts them and prints them
 * as one table padded to its widest cells. The records stay in an array that outlives the loans,
 * which only point into it. A file that fails to read is reported and skipped, so the rest still
 * prints, but the failure decides the exit status.
 */
#include "LoanReport.h"

#include "CategoryFile.h"
#include "CategoryStore.h"
#include "FileSystem.h"
#include "LoanDate.h"
#include "LoanTexts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace lendvault {

namespace {

constexpr int ReadFailure = 1;
constexpr int NoRows = 3;

struct Loan {
    Category category;
    // Points into the records array of runLoanReport, so a Loan must not outlive it, and those
    // sequences must not change once loans exist.
    const tagPerson* record;
    LoanStatus status;
};

// Dated loans first, the latest to come back first; the undated keep the
// register's order behind them.
bool comesFirst(const Loan& a, const Loan& b)
{
    // A greater lateness sorts first: 12 comes before 3. Two undated loans compare false both
    // ways, which makes them equal, and only a stable sort then keeps their order.
    if (a.status.date.has_value() != b.status.date.has_value())
        return a.status.date.has_value();
    return a.status.date && a.status.lateness > b.status.lateness;
}

// The days column as the command line says it: the window's words under a
// Russian locale, English under any other.
QString daysText(const LoanStatus& status)
{
    // For a date that is not of the Lent kind the sign picks the words: -4 gives "overdue by 4 d",
    // while 0 still gives "0 d left".
    if (!status.date)
        return {};
    if (status.date->kind == LoanDate::Kind::Lent)
        return CommandLine::tr("%1 d").arg(status.days);
    if (status.days < 0)
        return CommandLine::tr("overdue by %1 d").arg(-status.days);
    return CommandLine::tr("%1 d left").arg(status.days);
}

// A category by its caption where the command line speaks Russian, as the
// window does, and by its file name where it does not.
QString categoryText(const CategoryInfo& info)
{
    return CommandLine::speaksRussian() ? categoryName(info.category)
                                        : QString::fromUtf8(info.fileName.data(), qsizetype(info.fileName.size()));
}

} // namespace

int runLoanReport(const CommandLine& commandLine)
{
    // Taken once, so that a run across midnight measures every loan against the same day.
    const DayNumber today = currentDay();
    std::array<RecordSequence, CategoryCount> records;
    std::vector<Loan> loans;
    int status = 0;
    for (const CategoryInfo& info : Categories) {
        const std::filesystem::path file = commandLine.dataFolder / std::filesystem::path(info.fileName);
        ReadResult read = ReadCategoryFile(file);
        if (read.status == ReadResult::Status::Failed) {
            printText(stderr, CommandLine::tr("lendvault: %1 cannot be read: %2\n")
                                  .arg(QString::fromUtf8(info.fileName.data(), qsizetype(info.fileName.size())),
                                       CommandLine::errorText(read.error)));
            status = ReadFailure;
            continue;
        }
        RecordSequence& sequence = records[categoryIndex(info.category)];
        // Moved into the outer array before any address is taken; pointers into `read` would
        // dangle after this pass of the loop.
        sequence = std::move(read.records);
        for (const tagPerson& record : sequence) {
            Loan loan{info.category, &record, loanStatus(info.category, record, today, commandLine.loanDays)};
            if (commandLine.loanReport == CommandLine::LoanReport::All || loan.status.overdue)
                loans.push_back(loan);
        }
    }
    std::stable_sort(loans.begin(), loans.end(), comesFirst);

    // The headings are an ordinary first row, so they count towards the widths and table.front()
    // exists even without loans.
    QList<QStringList> table{{CommandLine::tr("Category"), CommandLine::tr("Name"), CommandLine::tr("Person"),
                              CommandLine::tr("Phone"), CommandLine::tr("Date"), CommandLine::tr("Days")}};
    for (const Loan& loan : loans) {
        const tagPerson& r = *loan.record;
        table.append({categoryText(categoryInfo(loan.category)), QString::fromStdString(fieldText(r.Name)),
                      QString::fromStdString(fieldText(r.Person)), QString::fromStdString(fieldText(r.Phone)),
                      QString::fromStdString(fieldText(r.Date)), daysText(loan.status)});
    }
    std::vector<qsizetype> widths(table.front().size(), 0);
    for (const QStringList& row : table)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    QString text;
    for (const QStringList& row : table) {
        QString line;
        // Two spaces part the columns: a widest cell of 8 characters gives a column of 10. The
        // last column needs no padding.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        // An undated loan has an empty last cell, and trimming removes the padding left before it.
        text += line.trimmed() + QLatin1Char('\n');
    }
    if (!loans.empty())
        printText(stdout, text);
    // A read failure outranks the row count: status 3 is returned only when no file failed, so it
    // reliably means that nothing matched.
    if (status != 0)
        return status;
    return loans.empty() ? NoRows : 0;
}

} // namespace lendvault

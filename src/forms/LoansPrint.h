#pragma once

#include "LoansModel.h"

#include <QString>

#include <cstddef>
#include <vector>

class QPagedPaintDevice;
class QWidget;

namespace lendvault {

// One printed page: `count` things of section `section` from `first`.
struct PrintedPage {
    std::size_t section = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

// The pages of the sections, `rowsPerPage` things a page: each section
// starts a page of its own; a view without things is one page that says so.
std::vector<PrintedPage> paginate(const std::vector<LoansModel::Section>& sections, std::size_t rowsPerPage);

// The overview's view as it is shown (sorted, narrowed by `filter`, one
// person's things, or a page for each person) on the device's pages, each
// with the title, today's date and its number of all. The device's page
// size and orientation are left as they are. False when it cannot be painted.
bool paintLoans(const LoansModel& model, const QString& filter, QPagedPaintDevice& device);

// The view as a PDF file, A4, landscape for the whole table and portrait for
// a person's things. False when the file could not be written.
bool saveLoansPdf(const LoansModel& model, const QString& filter, const QString& file);

// Whether this build prints through the system's print dialog.
bool canPrintLoans();
// The system's print dialog, and the view printed as it says.
void printLoans(const LoansModel& model, const QString& filter, QWidget* parent);

} // namespace lendvault

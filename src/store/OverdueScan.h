#pragma once

#include "CategoryStore.h"
#include "LoanDate.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace lendvault {

// The lent things overdue on `today` in the category files as they are on
// disk, read apart from any store that has them open, so that it may run on
// a thread of its own beside the window. A file that is missing or cannot
// be read counts nothing; a partial record at the end is left out, as
// loading leaves it. Nothing when `stop` was set before the count was done.
std::optional<std::size_t> countOverdueOnDisk(const std::array<std::filesystem::path, CategoryCount>& files,
                                              DayNumber today, int loanDays, const std::atomic<bool>& stop);

} // namespace lendvault

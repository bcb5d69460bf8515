#pragma once

#include "CommandLine.h"

namespace lendvault {

// Prints the loans of the register in `commandLine.dataFolder` (--loans), or
// only the overdue ones (--overdue), as an aligned table, the thing out
// longest first. It only reads: no lock, nothing written, so it runs beside
// a window that has the register open. Returns 0 with rows, 3 with none, 1
// when a category file could not be read.
int runLoanReport(const CommandLine& commandLine);

} // namespace lendvault

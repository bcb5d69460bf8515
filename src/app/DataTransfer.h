#pragma once

#include "CommandLine.h"

namespace lendvault {

// Runs --export or --import over the register in `commandLine.dataFolder`,
// without a window, as the folder's one program. Returns the exit status:
// 0 when everything moved, 1 otherwise. The summary goes to stdout, every
// problem to stderr.
int runTransfer(const CommandLine& commandLine);

} // namespace lendvault

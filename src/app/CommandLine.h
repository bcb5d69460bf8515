#pragma once

#include "LoanDate.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

class QString;

namespace lendvault {

// What the command line asks of this run.
struct CommandLine {
    // Set: end at once with this status; the help, the version or an error
    // has been printed. Nothing needs a display for that.
    std::optional<int> exitStatus;
    // The folder of the seven category files, created if it was missing;
    // empty for the current folder.
    std::filesystem::path dataFolder;

    // --export or --import: the register moves to or from a CSV file with
    // no window (`-`: standard output or input); `force` cuts texts that do
    // not fit; `forSpreadsheet` exports for a spreadsheet in a Russian locale.
    // `replace`: each category the file names holds its rows in place of
    // its own. --undo-import takes the last import back.
    enum class Transfer { None, Export, Import, UndoImport };
    Transfer transfer = Transfer::None;
    std::filesystem::path transferFile;
    bool force = false;
    bool forSpreadsheet = false;
    bool replace = false;

    // A text of the command line in the user's language: Russian under a
    // Russian locale, otherwise the English it is written in. It needs no
    // application object, which the command line runs before; the window
    // keeps its Russian texts whatever the locale.
    static QString tr(const char* sourceText);
    // Whether tr() speaks Russian in this run.
    static bool speaksRussian();
    // What went wrong, as tr() says it: under a Russian locale our own
    // words for the errors a run can meet, the system's for any other.
    static QString errorText(const std::error_code& error);

    // --loans or --overdue: the loans are printed with no window; `loanDays`
    // is the period after which a lent thing is overdue (--loan-days).
    enum class LoanReport { None, All, Overdue };
    LoanReport loanReport = LoanReport::None;
    int loanDays = DefaultLoanDays;
};

// Reads argv before QApplication exists. QApplication's own options
// (-platform, -display, -style, -session, …) are left for it to read.
CommandLine readCommandLine(int argc, char** argv);

// Writes `text` to the terminal's stream in the terminal's encoding.
void printText(std::FILE* stream, const QString& text);

// What a start of the window says on stderr, in the command line's
// language: that it has no display (none is named, or the one named cannot
// be reached), or that it runs with the data folder unlocked.
enum class DisplayTrouble { NoneNamed, Unreachable };
void reportNoDisplay(DisplayTrouble trouble);
void reportUnlockedFolder(const std::error_code& error);

} // namespace lendvault

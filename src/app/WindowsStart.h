#pragma once

#include <QString>
#include <QStringList>

namespace lendvault {

// What a start on Windows differs in; elsewhere each is the plain answer.

// The program's arguments as the user typed them. On Windows argv is in the
// ANSI code page, which turns a folder named outside it (Kőbánya under
// code page 1250, any Cyrillic under 1252) into another name or none; the
// wide command line keeps every character.
QStringList programArguments(int argc, char** argv);

// Lets what the program prints reach the console it was started from. A
// Windows program with a window has no console of its own, so --help,
// --version and the export's and import's reports would go nowhere; the
// streams the caller redirected to a file or pipe are kept as they are.
// Only called before something is printed: a program that stays attached
// would be ended by a Ctrl+C typed later in that console.
void attachToParentConsole();

// True when Explorer started the program: a double click, a shortcut, the
// Start menu or the Run box. Such a start has no current folder the user
// chose, so the register is not kept there.
bool startedByDesktopShell();

// The folder of the register for a start by Explorer: the per-user folder
// `userFolder` once it holds a category file; else the program's own
// folder if the user keeps an older register beside the program; else the
// per-user folder.
QString desktopDataFolder(const QString& userFolder);

} // namespace lendvault

/*
 * Answers what a start needs to know before a window exists: the arguments, a console to print to,
 * whether Explorer was the parent, and which folder holds the register. The Windows branches ask
 * the system directly, and when a query fails they fall back to a plain answer: argv, no console,
 * false, or the per-user folder.
 */
#include "WindowsStart.h"

#include "CategoryStore.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace lendvault {

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments += QString::fromWCharArray(wide[i]);
        // The array and its strings are one block, so a single call frees them, after the strings
        // have been copied.
        LocalFree(wide);
        return arguments;
    }
#endif
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    return arguments;
}

#ifdef Q_OS_WIN
namespace {

UINT s_consoleCodePage = 0;

void restoreConsoleCodePage()
{
    SetConsoleOutputCP(s_consoleCodePage);
}

bool isOpen(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    // A program without a console may have a null handle here, or one that refers to nothing,
    // which the file type reveals.
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace
#endif

void attachToParentConsole()
{
#ifdef Q_OS_WIN
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    // Both streams are examined before attaching, because AttachConsole can change the standard
    // handles. With both already open there is no need to attach.
    const bool out = isOpen(STD_OUTPUT_HANDLE);
    const bool err = isOpen(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!out)
        std::freopen("CONOUT$", "w", stdout);
    if (!err)
        std::freopen("CONOUT$", "w", stderr);
    // Everything the program prints is UTF-8; the console's own code page
    // is given back at exit, since it is the caller's.
    s_consoleCodePage = GetConsoleOutputCP();
    // The exit handler is registered only if the change succeeded, and the old code page must be
    // stored by then.
    if (SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsoleCodePage);
#endif
}

bool startedByDesktopShell()
{
#ifdef Q_OS_WIN
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The first pass finds this process's own entry to learn its parent's id; the second looks up
    // that id's program name. A parent that is not in the snapshot gives false.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !parent; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    }
    bool shell = false;
    // The size must be set before Process32FirstW, which fails otherwise.
    entry.dwSize = sizeof entry;
    for (BOOL more = parent && Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == parent) {
            shell = QString::fromWCharArray(entry.szExeFile).compare(QLatin1String("explorer.exe"),
                                                                     Qt::CaseInsensitive) == 0;
            break;
        }
    }
    CloseHandle(snapshot);
    return shell;
#else
    return false;
#endif
}

QString desktopDataFolder(const QString& userFolder)
{
    // One category file of any kind is enough to count as a register.
    const auto holdsRegister = [](const QString& folder) {
        for (const CategoryInfo& info : Categories) {
            if (QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(info.fileName.data(), qsizetype(info.fileName.size())))))
                return true;
        }
        return false;
    };
    if (holdsRegister(userFolder))
        return userFolder;
#ifdef Q_OS_WIN
    // Asked before the application object exists, which applicationDirPath() needs.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Zero means failure and MAX_PATH a path cut short; neither names a usable folder.
    if (length > 0 && length < MAX_PATH) {
        const QString programFolder = QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
        if (holdsRegister(programFolder))
            return programFolder;
    }
#endif
    return userFolder;
}

} // namespace lendvault

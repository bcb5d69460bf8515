#include "Application.h"
#include "Base.h"
#include "CommandLine.h"
#include "DataTransfer.h"
#include "FileReports.h"
#include "FileSystem.h"
#include "FileView.h"
#include "InstanceChannel.h"
#include "LoanReport.h"
#include "SessionGuard.h"
#include "WindowsStart.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

namespace {

// Without a display QGuiApplication aborts with a message about platform
// plugins; say plainly what is missing instead.
bool haveDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
#else
    return true;
#endif
}

// While the application object connects to the display: a display that is
// named but cannot be reached ends the program with the same plain words,
// not with the platform plugin's abort.
QtMessageHandler s_defaultHandler = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        lendvault::reportNoDisplay(lendvault::DisplayTrouble::Unreachable);
        std::_Exit(EXIT_FAILURE);
    }
    // The plugin's own account of the failure comes before the fatal one.
    if (context.category && QByteArray(context.category).startsWith("qt.qpa."))
        return;
    if (s_defaultHandler)
        s_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // Views of category files give way to another program's write only when
    // the lease signal reaches them: a mask inherited from whatever started
    // the program would keep it out. Before any thread, which inherits it.
    lendvault::FileView::unblockLeaseSignal();
    // First of all: --help, --version and a mistyped option need no display.
    const lendvault::CommandLine commandLine = lendvault::readCommandLine(argc, argv);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    if (commandLine.loanReport != lendvault::CommandLine::LoanReport::None)
        return lendvault::runLoanReport(commandLine);
    if (commandLine.transfer != lendvault::CommandLine::Transfer::None) {
        lendvault::attachToParentConsole();
        return lendvault::runTransfer(commandLine);
    }
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with EFBIG, and the save's
    // failure box offers Retry, instead of the signal killing the program
    // with every change still in memory.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (!haveDisplay()) {
        lendvault::reportNoDisplay(lendvault::DisplayTrouble::NoneNamed);
        return EXIT_FAILURE;
    }

    s_defaultHandler = qInstallMessageHandler(startupMessages);
    lendvault::Application app(argc, argv);
    qInstallMessageHandler(s_defaultHandler);
    try {
        app.setUp();

        const std::filesystem::path& folder = commandLine.dataFolder;
        lendvault::FolderLock lock = lendvault::FolderLock::acquire(folder);
        if (lock.state() == lendvault::FolderLock::State::HeldElsewhere) {
            // One writer per register: the window that has it open comes to
            // the front, and this start writes nothing.
            lendvault::InstanceChannel::askToActivate(folder);
            lendvault::reportAlreadyOpen(nullptr);
            return EXIT_FAILURE;
        }
        if (!lock.held())
            lendvault::reportUnlockedFolder(lock.error());
        lendvault::InstanceChannel channel;
        if (lock.held())
            channel.listen(folder);

        auto base = std::make_unique<lendvault::TBase>(folder, lendvault::FileSystem::real(), std::move(lock));
        QObject::connect(&channel, &lendvault::InstanceChannel::activationRequested, base.get(),
                         &lendvault::TBase::bringToFront);
        lendvault::SessionGuard guard([window = base.get()] { return window->saveWithoutAsking(); });

        base->show();
        const int code = QApplication::exec();
        base.reset();
        return code;
    } catch (const std::exception& error) {
        lendvault::Application::showException(error);
        return EXIT_FAILURE;
    }
}

#include "About.h"
#include "Application.h"
#include "Base.h"
#include "CommandLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

} // namespace

int main(int argc, char** argv)
{
    // First of all: --help, --version and a mistyped option need no display.
    const lendvault::CommandLine commandLine = lendvault::readCommandLine(argc, argv);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with EFBIG, and the save's
    // failure box offers Retry, instead of the signal killing the program
    // with every change still in memory.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (!haveDisplay()) {
        std::fputs("lendvault: no display to show the window on "
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return EXIT_FAILURE;
    }

    lendvault::Application app(argc, argv);
    try {
        app.setUp();

        auto base = std::make_unique<lendvault::TBase>(commandLine.dataFolder);
        // Stays hidden until the About command shows it.
        auto about = std::make_unique<lendvault::TAbout>(base.get());
        base->setAboutBox(about.get());

        base->show();
        const int code = QApplication::exec();
        about.reset();
        base.reset();
        return code;
    } catch (const std::exception& error) {
        lendvault::Application::showException(error);
        return EXIT_FAILURE;
    }
}

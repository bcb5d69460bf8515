#include "Application.h"
#include "Base.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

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
    if (!haveDisplay()) {
        std::fputs("lendvault: no display to show the window on "
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return EXIT_FAILURE;
    }

    lendvault::Application app(argc, argv);
    try {
        // The name captions message boxes that have none of their own. It is
        // not set as the display name, which Qt would append to the caption.
        QApplication::setApplicationName(QStringLiteral("Lendvault"));
        QApplication::setWindowIcon(lendvault::TBase::icon());

        QTranslator qtTranslator;
        if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                              QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTranslator);

        auto base = std::make_unique<lendvault::TBase>();
        // Stays hidden until the About command shows it.
        auto about = std::make_unique<QWidget>();
        about->setObjectName(QStringLiteral("About"));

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

#include "Application.h"

#include "AppInfo.h"
#include "FormLook.h"
#include "WindowIcon.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

#include <algorithm>

namespace lendvault {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
}

void Application::setUp()
{
    // The name captions message boxes that have none of their own. It is
    // not set as the display name, which Qt would append to the caption.
    setApplicationName(QString::fromLatin1(AppTitle));
    setDesktopFileName(QString::fromLatin1(AppId));
    setWindowIcon(programIcon());
#ifdef Q_OS_WIN
    // Windows' own style frames a button four pixels deep on each side,
    // which leaves the designed 17-pixel buttons 9 pixels for a caption, and
    // cuts every caption at the bottom. Fusion, which the forms are drawn in
    // on Linux too, keeps to two. A style the user asks for is kept.
    const QStringList arguments = QCoreApplication::arguments();
    const bool styleAsked = qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE") ||
                            std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
                                const QString name = argument.section(QLatin1Char('='), 0, 0);
                                return name == QLatin1String("-style") || name == QLatin1String("--style");
                            });
    if (!styleAsked)
        setStyle(QStringLiteral("Fusion"));
#endif
    makeFormFontTheApplicationFont();
    if (m_qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
        return false;
    }
}

void Application::showException(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(AppTitle), QString::fromUtf8(error.what()),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace lendvault

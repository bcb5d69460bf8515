#include "Application.h"

#include "AppInfo.h"
#include "FormLook.h"
#include "WindowIcon.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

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

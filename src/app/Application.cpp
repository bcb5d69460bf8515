#include "Application.h"

#include <QMessageBox>

namespace lendvault {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lendvault"), QString::fromUtf8(error.what()),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace lendvault

#pragma once

#include <QApplication>

#include <exception>

namespace lendvault {

// Shows an exception that escapes an event handler and lets the program go on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The exception box: the message, the application's name, an error icon, OK.
    static void showException(const std::exception& error);
};

} // namespace lendvault

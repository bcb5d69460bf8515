#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>

namespace lendvault {

// Shows an exception that escapes an event handler and lets the program go on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // What start-up sets before the first window: the name, the desktop
    // entry, the icon, and the Russian captions of the standard buttons.
    void setUp();

    bool notify(QObject* receiver, QEvent* event) override;

    // The exception box: the message, the application's name, an error icon, OK.
    static void showException(const std::exception& error);

private:
    QTranslator m_qtTranslator;
};

} // namespace lendvault

#pragma once

#include <QObject>

class QSocketNotifier;

namespace lendvault {

class TBase;

// Ends the program the way its close does when the system asks instead of
// the user: SIGTERM, SIGHUP (the terminal or the session went away) and
// SIGINT (Ctrl+C) save every category without a question and quit. The
// handlers only write to a pipe; the saving runs in the event loop.
class SessionGuard : public QObject {
    Q_OBJECT

public:
    explicit SessionGuard(TBase& window, QObject* parent = nullptr);
    ~SessionGuard() override;

private:
    void saveAndQuit();

    TBase& m_window;
    QSocketNotifier* m_notifier = nullptr;
    bool m_saving = false;
};

} // namespace lendvault

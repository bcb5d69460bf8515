#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace lendvault {

// Ends the program the way its close does when the system asks instead of
// the user: SIGTERM, SIGHUP (the terminal or the session went away) and
// SIGINT (Ctrl+C) save every category without a question and quit. The
// handlers only write to a pipe; the saving runs in the event loop.
class SessionGuard : public QObject {
    Q_OBJECT

public:
    // `saveWithoutAsking` writes every category without a question and
    // tells whether each one held its changes.
    explicit SessionGuard(std::function<bool()> saveWithoutAsking, QObject* parent = nullptr);
    ~SessionGuard() override;

private:
    void saveAndQuit();

    std::function<bool()> m_saveWithoutAsking;
    QSocketNotifier* m_notifier = nullptr;
    bool m_saving = false;
};

} // namespace lendvault

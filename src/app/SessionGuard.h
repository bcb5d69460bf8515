#pragma once

#include "StopSignals.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace lendvault {

// Ends the program the way its close does when the system asks instead of
// the user: SIGTERM, SIGHUP (the terminal or the session went away) and
// SIGINT (Ctrl+C) save every category without a question and quit, with a
// non-zero status when a category could not be saved. The handlers only
// write to a pipe; the saving runs in the event loop. The session manager's
// commit request saves the same way and lets the program go on.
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
    std::unique_ptr<StopSignals> m_signals;
    bool m_saving = false;
};

} // namespace lendvault

#include "SessionGuard.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lendvault {

namespace {

#ifndef _WIN32
int s_pipe[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

SessionGuard::SessionGuard(std::function<bool()> saveWithoutAsking, QObject* parent)
    : QObject(parent), m_saveWithoutAsking(std::move(saveWithoutAsking))
{
    // The session manager's last call before it ends the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_saveWithoutAsking(); });
#ifndef _WIN32
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char drained[16];
        while (::read(s_pipe[0], drained, sizeof drained) > 0) {
        }
        saveAndQuit();
    });
    m_signals = std::make_unique<StopSignals>(onSignal);
#endif
}

SessionGuard::~SessionGuard()
{
#ifndef _WIN32
    if (!m_notifier)
        return;
    m_signals.reset();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
#endif
}

void SessionGuard::saveAndQuit()
{
    if (m_saving)
        return;
    m_saving = true;
    const bool saved = m_saveWithoutAsking();
    // Every event loop ends, a dialog's too: nothing more is asked.
    QCoreApplication::exit(saved ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace lendvault

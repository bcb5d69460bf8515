/*
 * Installs one handler for three signals and undoes that on destruction, restoring just the
 * actions it replaced.
 */
#include "StopSignals.h"

namespace lendvault {

#ifndef _WIN32

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

} // namespace

StopSignals::StopSignals(Handler handler)
{
    static_assert(sizeof Signals / sizeof Signals[0] == Count);
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocks all three while the handler runs, so that none of them interrupts it.
    for (int signal : Signals)
        sigaddset(&action.sa_mask, signal);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < Count; ++k) {
        if (::sigaction(Signals[k], nullptr, &m_earlier[k]) != 0 || m_earlier[k].sa_handler == SIG_IGN)
            continue;
        // Stays false on failure, so the destructor leaves that signal alone.
        m_installed[k] = ::sigaction(Signals[k], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals()
{
    for (int k = 0; k < Count; ++k)
        if (m_installed[k])
            ::sigaction(Signals[k], &m_earlier[k], nullptr);
}

#else

StopSignals::StopSignals(Handler) {}
StopSignals::~StopSignals() = default;

#endif

} // namespace lendvault

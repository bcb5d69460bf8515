#pragma once

#ifndef _WIN32
#include <csignal>
#endif

namespace lendvault {

// SIGTERM, SIGHUP and SIGINT: the system, the terminal or the user asks the
// program to end. While the object lives, each of them goes to `handler`,
// which may do only what a signal handler may; one that was ignored when the
// object was made stays ignored, as whoever started the program asked (nohup
// ignores SIGHUP, a shell's background job SIGINT). The earlier actions come
// back when the object goes. Nothing is done where there are no such signals.
class StopSignals {
public:
    using Handler = void (*)(int);

    explicit StopSignals(Handler handler);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
#ifndef _WIN32
    static constexpr int Count = 3;
    struct sigaction m_earlier[Count] = {};
    bool m_installed[Count] = {};
#endif
};

} // namespace lendvault

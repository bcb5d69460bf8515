#include "FileView.h"

#include <utility>

#if defined(__linux__)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace lendvault {

#if defined(__linux__)

namespace {

// The system tells of a lease being broken with this signal, sent to the
// thread that took the lease: that thread masks it while it changes the
// table below, so the handler never sees the table half changed.
constexpr int LeaseSignal = SIGIO;
constexpr int MaxViews = 64;

struct Slot {
    void* base = nullptr;
    std::size_t size = 0;
    int handle = -1;  // holds the lease; -1 once the bytes are a private copy
    bool used = false;
};

Slot s_slots[MaxViews];
struct sigaction s_previous;
bool s_installed = false;

// Runs while the program that wants to write the file waits for the lease:
// the file still holds the bytes the view showed.
void keepPrivateCopy(Slot& slot) noexcept
{
    void* copy = ::mmap(nullptr, slot.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without memory for the copy the lease is kept: the writer waits the
    // system's break time, and the view stays whole meanwhile.
    if (copy == MAP_FAILED)
        return;
    std::memcpy(copy, slot.base, slot.size);
    ::mprotect(copy, slot.size, PROT_READ);
    if (::mremap(copy, slot.size, slot.size, MREMAP_MAYMOVE | MREMAP_FIXED, slot.base) == MAP_FAILED) {
        ::munmap(copy, slot.size);
        return;
    }
    ::fcntl(slot.handle, F_SETLEASE, F_UNLCK);
    ::close(slot.handle);
    slot.handle = -1;
}

void onLeaseBreak(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    bool ours = false;
    for (Slot& slot : s_slots) {
        if (!slot.used || slot.handle < 0)
            continue;
        // A lease being broken already reads as the type it is going to.
        if (slot.handle == info->si_fd || ::fcntl(slot.handle, F_GETLEASE) != F_RDLCK) {
            ours = ours || slot.handle == info->si_fd;
            keepPrivateCopy(slot);
        }
    }
    errno = savedErrno;
    if (!ours && (s_previous.sa_flags & SA_SIGINFO) && s_previous.sa_sigaction)
        s_previous.sa_sigaction(signal, info, context);
    else if (!ours && !(s_previous.sa_flags & SA_SIGINFO) && s_previous.sa_handler != SIG_DFL &&
             s_previous.sa_handler != SIG_IGN)
        s_previous.sa_handler(signal);
}

// Keeps the lease signal out while the table changes.
class SignalMask {
public:
    SignalMask() noexcept
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, LeaseSignal);
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalMask() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalMask(const SignalMask&) = delete;
    SignalMask& operator=(const SignalMask&) = delete;

private:
    sigset_t m_old;
};

bool installHandler() noexcept
{
    if (s_installed)
        return true;
    struct sigaction action {};
    action.sa_sigaction = onLeaseBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    s_installed = ::sigaction(LeaseSignal, &action, &s_previous) == 0;
    return s_installed;
}

} // namespace

bool FileView::map(int handle, std::size_t size, FileView& view) noexcept
{
    if (size == 0)
        return false;
    const SignalMask masked;
    if (!installHandler())
        return false;
    int slot = 0;
    while (slot < MaxViews && s_slots[slot].used)
        ++slot;
    if (slot == MaxViews)
        return false;

    const int own = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::syscall(SYS_gettid))};
    // The lease refuses when anyone has the file open for writing: what such
    // a program writes would reach the view.
    if (::fcntl(own, F_SETSIG, LeaseSignal) != 0 || ::fcntl(own, F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(own, F_SETLEASE, F_RDLCK) != 0) {
        ::close(own);
        return false;
    }
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, own, 0);
    if (base == MAP_FAILED) {
        ::fcntl(own, F_SETLEASE, F_UNLCK);
        ::close(own);
        return false;
    }
    s_slots[slot] = {base, size, own, true};
    view.release();
    view.m_data = base;
    view.m_size = size;
    view.m_slot = slot;
    return true;
}

void FileView::release() noexcept
{
    if (m_slot < 0)
        return;
    {
        const SignalMask masked;
        Slot& slot = s_slots[m_slot];
        ::munmap(slot.base, slot.size);
        if (slot.handle >= 0)
            ::close(slot.handle);
        slot = {};
    }
    m_data = nullptr;
    m_size = 0;
    m_slot = -1;
}

#else

bool FileView::map(int, std::size_t, FileView&) noexcept
{
    return false;
}

void FileView::release() noexcept
{
}

#endif

FileView::FileView(FileView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_slot(std::exchange(other.m_slot, -1))
{
}

FileView& FileView::operator=(FileView&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

FileView::~FileView()
{
    release();
}

} // namespace lendvault

#include "FileView.h"

#include <utility>

#if defined(__linux__)
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace lendvault {

#if defined(__linux__)

namespace {

// The system tells of a lease being broken with this signal, sent to the
// thread that took the lease.
constexpr int LeaseSignal = SIGIO;
constexpr int MaxViews = 64;

struct Slot {
    void* base = nullptr;
    void* spare = nullptr;  // room for the private copy, until it is made
    std::size_t size = 0;
    int handle = -1;  // holds the lease; -1 once the bytes are a private copy
    // The file when the lease was taken: any change since shows in these.
    off_t fileSize = 0;
    timespec modified{};
    timespec changed{};
    dev_t device = 0;
    ino_t inode = 0;
    bool paused = false;  // the lease let go for the program's own write
    bool intact = true;
    bool used = false;
};

Slot s_slots[MaxViews];
struct sigaction s_previousLease;
struct sigaction s_previousBus;
bool s_installed = false;

// The table is changed on the thread that takes the views, and read by the
// handlers, on that thread (the lease signal) or on any thread that touches
// a view (a fault). A thread holding the lock never touches a view, and
// masks the lease signal while it holds it, so no handler waits for the
// thread it interrupted.
std::atomic_flag s_tableBusy = ATOMIC_FLAG_INIT;

class TableLock {
public:
    TableLock() noexcept
    {
        while (s_tableBusy.test_and_set(std::memory_order_acquire))
            ::sched_yield();
    }
    ~TableLock() { s_tableBusy.clear(std::memory_order_release); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// Keeps the lease signal out of the calling thread for as long as it lives.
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

bool sameTime(const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const Slot& slot, const struct stat& now) noexcept
{
    return now.st_size == slot.fileSize && sameTime(now.st_mtim, slot.modified) &&
           sameTime(now.st_ctim, slot.changed);
}

// File systems on which every write to a file, from this machine or any
// other, passes through the kernel that keeps the lease and breaks it first.
// An overlay (its layers can be written around it), FUSE (its daemon's own
// files can) and network file systems (other machines can) are not.
bool deliversLeaseBreaks(int handle) noexcept
{
    struct statfs fs {};
    if (::fstatfs(handle, &fs) != 0)
        return false;
    constexpr unsigned long Local[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
    };
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    for (const unsigned long local : Local) {
        if (type == local)
            return true;
    }
    return false;
}

bool leaseSignalBlocked() noexcept
{
    sigset_t current;
    return pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0 || sigismember(&current, LeaseSignal) == 1;
}

// The file's bytes up to `end` into `copy`, which holds zeros: the file's
// holes are left as they are, costing no memory (a sparse file of gigabytes
// copies in no time). Reads, so that a file cut meanwhile cannot fault it.
bool readInto(int handle, char* copy, off_t end) noexcept
{
    off_t at = 0;
    while (at < end) {
        off_t data = ::lseek(handle, at, SEEK_DATA);
        off_t hole = end;
        if (data < 0) {
            if (errno == ENXIO)  // nothing but a hole up to the file's end
                return true;
            data = at;  // no word on holes: all of it is read
        } else {
            hole = ::lseek(handle, data, SEEK_HOLE);
            if (hole <= data || hole > end)
                hole = end;
        }
        if (data >= end)
            return true;
        while (data < hole) {
            const ssize_t got = ::pread(handle, copy + data, static_cast<std::size_t>(hole - data), data);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            data += got;
        }
        at = hole;
    }
    return true;
}

// Puts a private copy in place of the view and gives the lease up. Answering
// a break in time, the file still holds the bytes the view showed; too late,
// it holds what the writer left, and only what reaches its current end is
// there to copy. Only calls that are safe in a signal handler.
void keepPrivateCopy(Slot& slot) noexcept
{
    struct stat now {};
    bool intact = ::fstat(slot.handle, &now) == 0 && unchanged(slot, now);
    off_t end = static_cast<off_t>(slot.size);
    if (!intact && now.st_size < end)
        end = now.st_size;
    char* copy = static_cast<char*>(slot.spare);
    intact = readInto(slot.handle, copy, end) && intact;
    intact = intact && ::fstat(slot.handle, &now) == 0 && unchanged(slot, now);
    ::mprotect(copy, slot.size, PROT_READ);
    if (::mremap(copy, slot.size, slot.size, MREMAP_MAYMOVE | MREMAP_FIXED, slot.base) == MAP_FAILED) {
        // Zeros rather than a view that can fault.
        ::munmap(copy, slot.size);
        ::mmap(slot.base, slot.size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        intact = false;
    }
    slot.spare = nullptr;
    slot.intact = intact;
    // Closing the handle here does not end the lease in time: without the
    // unlock the writer waits out the system's whole lease-break time.
    ::fcntl(slot.handle, F_SETLEASE, F_UNLCK);
    ::close(slot.handle);
    slot.handle = -1;
}

bool hasHandler(const struct sigaction& action) noexcept
{
    return (action.sa_flags & SA_SIGINFO) ? action.sa_sigaction != nullptr
                                          : action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Hands a signal that is not about a view to whoever had it before.
void passOn(const struct sigaction& previous, int signal, siginfo_t* info, void* context) noexcept
{
    if (!hasHandler(previous))
        return;
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
}

void onLeaseBreak(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    bool ours = false;
    {
        const TableLock locked;
        for (Slot& slot : s_slots) {
            if (!slot.used || slot.handle < 0 || slot.paused)
                continue;
            // A lease being broken already reads as the type it is going to,
            // and one the system took away reads as none.
            if (slot.handle == info->si_fd || ::fcntl(slot.handle, F_GETLEASE) != F_RDLCK) {
                ours = ours || slot.handle == info->si_fd;
                keepPrivateCopy(slot);
            }
        }
    }
    errno = savedErrno;
    if (!ours)
        passOn(s_previousLease, signal, info, context);
}

// A view faults only when the lease was gone before its copy was made (the
// file cut past the byte touched) or the file cannot be read there. The copy
// is made now, from what the file holds, and the touch is tried again on it.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    bool ours = false;
    {
        const TableLock locked;
        const char* at = static_cast<const char*>(info->si_addr);
        for (Slot& slot : s_slots) {
            const char* base = static_cast<const char*>(slot.base);
            if (slot.used && slot.handle >= 0 && at >= base && at < base + slot.size) {
                keepPrivateCopy(slot);
                ours = true;
            }
        }
    }
    errno = savedErrno;
    if (ours)
        return;
    if (hasHandler(s_previousBus)) {
        passOn(s_previousBus, signal, info, context);
        return;
    }
    // The fault is not a view's: it happens again with the system's own
    // handling, which ends the program.
    ::sigaction(SIGBUS, &s_previousBus, nullptr);
}

bool installHandlers() noexcept
{
    if (s_installed)
        return true;
    struct sigaction lease {};
    lease.sa_sigaction = onLeaseBreak;
    lease.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&lease.sa_mask);
    struct sigaction bus {};
    bus.sa_sigaction = onBusError;
    bus.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&bus.sa_mask);
    sigaddset(&bus.sa_mask, LeaseSignal);
    if (::sigaction(SIGBUS, &bus, &s_previousBus) != 0)
        return false;
    if (::sigaction(LeaseSignal, &lease, &s_previousLease) != 0) {
        ::sigaction(SIGBUS, &s_previousBus, nullptr);
        return false;
    }
    s_installed = true;
    return true;
}

} // namespace

void FileView::unblockLeaseSignal() noexcept
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, LeaseSignal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool FileView::map(int handle, std::size_t size, FileView& view) noexcept
{
    // A break this thread would never hear of leaves the view to the writer.
    if (size == 0 || leaseSignalBlocked() || !deliversLeaseBreaks(handle))
        return false;
    const SignalMask masked;
    const TableLock locked;
    if (!installHandlers())
        return false;
    int slot = 0;
    while (slot < MaxViews && s_slots[slot].used)
        ++slot;
    if (slot == MaxViews)
        return false;

    // The copy's room is taken now: a category the program has no memory to
    // hold is read instead (and reported if that fails too), never found
    // short of room while another program waits.
    void* spare = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (spare == MAP_FAILED)
        return false;
    const int own = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        ::munmap(spare, size);
        return false;
    }
    f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::syscall(SYS_gettid))};
    struct stat st {};
    // The lease refuses when anyone has the file open for writing: what such
    // a program writes would reach the view.
    bool ok = ::fcntl(own, F_SETSIG, LeaseSignal) == 0 && ::fcntl(own, F_SETOWN_EX, &owner) == 0 &&
              ::fcntl(own, F_SETLEASE, F_RDLCK) == 0;
    // Cut since it was measured: the pages past its end would fault.
    ok = ok && ::fstat(own, &st) == 0 && st.st_size >= static_cast<off_t>(size);
    void* base = ok ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, own, 0) : MAP_FAILED;
    if (base == MAP_FAILED) {
        ::fcntl(own, F_SETLEASE, F_UNLCK);
        ::close(own);
        ::munmap(spare, size);
        return false;
    }
    Slot& s = s_slots[slot];
    s = {};
    s.base = base;
    s.spare = spare;
    s.size = size;
    s.handle = own;
    s.fileSize = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.used = true;
    view.release();
    view.m_data = base;
    view.m_size = size;
    view.m_slot = slot;
    return true;
}

bool FileView::intact() const noexcept
{
    if (m_slot < 0)
        return true;
    const SignalMask masked;
    const TableLock locked;
    return s_slots[m_slot].intact;
}

void FileView::willReadAll() const noexcept
{
#ifdef MADV_POPULATE_READ
    // A page that cannot be read is reported, never faulted.
    if (m_data && ::madvise(const_cast<void*>(m_data), m_size, MADV_POPULATE_READ) == 0)
        return;
#endif
    if (m_data)
        ::madvise(const_cast<void*>(m_data), m_size, MADV_WILLNEED);
}

bool FileView::pauseLease(const FileIdentity& file) noexcept
{
    if (m_slot < 0)
        return false;
    const SignalMask masked;
    const TableLock locked;
    Slot& slot = s_slots[m_slot];
    if (slot.handle < 0 || slot.paused || !file.exists || static_cast<std::uint64_t>(slot.device) != file.device ||
        static_cast<std::uint64_t>(slot.inode) != file.inode)
        return false;
    if (::fcntl(slot.handle, F_SETLEASE, F_UNLCK) != 0) {
        keepPrivateCopy(slot);
        return false;
    }
    slot.paused = true;
    return true;
}

namespace {

timespec fromNanoseconds(std::int64_t ns) noexcept
{
    constexpr std::int64_t PerSecond = 1000000000;
    return {static_cast<time_t>(ns / PerSecond), static_cast<long>(ns % PerSecond)};
}

} // namespace

void FileView::resumeLease(const std::optional<FileIdentity>& left) noexcept
{
    if (m_slot < 0)
        return;
    const SignalMask masked;
    const TableLock locked;
    Slot& slot = s_slots[m_slot];
    if (!slot.paused)
        return;
    slot.paused = false;
    if (slot.handle < 0)  // a fault meanwhile made the copy
        return;
    if (left) {
        // Unknown: no file has this size, so the copy is not intact.
        slot.fileSize = left->exists ? static_cast<off_t>(left->size) : -1;
        slot.modified = fromNanoseconds(left->modified);
        slot.changed = fromNanoseconds(left->changed);
    }
    struct stat now {};
    const bool leased = ::fcntl(slot.handle, F_SETLEASE, F_RDLCK) == 0;
    if (!leased || ::fstat(slot.handle, &now) != 0 || !unchanged(slot, now))
        keepPrivateCopy(slot);
}

void FileView::release() noexcept
{
    if (m_slot < 0)
        return;
    {
        const SignalMask masked;
        const TableLock locked;
        Slot& slot = s_slots[m_slot];
        ::munmap(slot.base, slot.size);
        if (slot.spare)
            ::munmap(slot.spare, slot.size);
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

void FileView::unblockLeaseSignal() noexcept
{
}

bool FileView::intact() const noexcept
{
    return true;
}

void FileView::willReadAll() const noexcept
{
}

bool FileView::pauseLease(const FileIdentity&) noexcept
{
    return false;
}

void FileView::resumeLease(const std::optional<FileIdentity>&) noexcept
{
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

#include "FileSystem.h"
#include "FileSystemDetail.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lendvault {

using detail::lastError;
using detail::RealFileSystem;

namespace {

FileStatus fromStat(const struct stat& st)
{
    FileStatus status;
    if (S_ISREG(st.st_mode))
        status.type = FileStatus::Type::Regular;
    else if (S_ISDIR(st.st_mode))
        status.type = FileStatus::Type::Directory;
    else if (S_ISLNK(st.st_mode))
        status.type = FileStatus::Type::Symlink;
    else
        status.type = FileStatus::Type::Other;
    status.mode = static_cast<unsigned>(st.st_mode) & 07777u;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    status.identity.exists = true;
    status.identity.device = static_cast<std::uint64_t>(st.st_dev);
    status.identity.inode = static_cast<std::uint64_t>(st.st_ino);
    status.identity.size = status.size;
    status.identity.modified =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    status.identity.changed =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return status;
}

} // namespace

std::error_code detail::statPath(const fs::path& file, FileStatus& status, bool followLinks)
{
    struct stat st {};
    const int rc = followLinks ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st);
    if (rc != 0) {
        status = {};
        return lastError();
    }
    status = fromStat(st);
    return {};
}

namespace {

// How long an open for writing waits for the holder of a read lease to give
// it up. A holder that answers the break (this program's own views do at
// once) lets go within milliseconds; one that does not is made to by the
// kernel only after its lease-break time (45 s by default), which the window
// does not wait out: the user is told the file is busy and may retry.
constexpr auto LeaseWait = std::chrono::seconds(5);

// open() going on after EINTR; O_NOCTTY and O_NONBLOCK keep a device or
// FIFO in place of a file from taking over the terminal or hanging.
//
// Opening for writing a file under a read lease fails with EWOULDBLOCK and
// starts the lease's break; the open is tried again, ever less often, as a
// blocking writer would wait for the lease to go.
std::error_code openFlags(const fs::path& file, int flags, unsigned mode, int& handle)
{
    const auto deadline = std::chrono::steady_clock::now() + LeaseWait;
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        handle = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode));
        if (handle >= 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK && (flags & O_ACCMODE) != O_RDONLY && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(100));
            continue;
        }
        return lastError();
    }
}

// flock() without waiting for another holder.
std::error_code flockNow(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? lastError() : std::error_code{};
}

} // namespace

std::error_code detail::openPath(const fs::path& file, OpenFor purpose, unsigned mode, int& handle)
{
    switch (purpose) {
    case OpenFor::Reading:
        return openFlags(file, O_RDONLY, mode, handle);
    case OpenFor::Appending:
        return openFlags(file, O_WRONLY | O_APPEND, mode, handle);
    case OpenFor::Writing:
        return openFlags(file, O_WRONLY | O_CREAT, mode, handle);
    case OpenFor::Rewriting:
        return openFlags(file, O_WRONLY, mode, handle);
    case OpenFor::CreatingNew:
        break;
    }
    return openFlags(file, O_WRONLY | O_CREAT | O_EXCL, mode, handle);
}

std::error_code RealFileSystem::read(Handle handle, void* buffer, std::size_t size, std::size_t& done)
{
    return detail::transferred(::read(handle, buffer, size), done);
}

std::error_code RealFileSystem::handleStatus(Handle handle, FileStatus& status)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return lastError();
    status = fromStat(st);
    return {};
}

std::error_code RealFileSystem::finalPath(const fs::path& file, Handle handle, fs::path& resolved)
{
    (void)handle;
    // realpath() walks the name itself; the caller checks that what it
    // names is the file the system opened.
    const std::unique_ptr<char, decltype(&std::free)> path(::realpath(file.c_str(), nullptr), &std::free);
    if (!path)
        return lastError();
    resolved = fs::path(path.get());
    return {};
}

std::error_code RealFileSystem::write(Handle handle, const void* buffer, std::size_t size, std::size_t& done)
{
    return detail::transferred(::write(handle, buffer, size), done);
}

std::error_code RealFileSystem::seek(Handle handle, std::uint64_t offset)
{
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::truncate(Handle handle, std::uint64_t size)
{
    int rc;
    do
        rc = ::ftruncate(handle, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::setMode(Handle handle, unsigned mode)
{
    return ::fchmod(handle, static_cast<mode_t>(mode)) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group)
{
    return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0 ? lastError()
                                                                                       : std::error_code{};
}

std::error_code RealFileSystem::sync(Handle handle)
{
    return ::fsync(handle) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::close(Handle handle)
{
    // The descriptor is gone even when close() reports EINTR; retrying
    // could close a descriptor another thread has just been given.
    if (::close(handle) != 0 && errno != EINTR)
        return lastError();
    return {};
}

std::error_code RealFileSystem::rename(const fs::path& from, const fs::path& to)
{
    return ::rename(from.c_str(), to.c_str()) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::renameNoReplace(const fs::path& from, const fs::path& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
#endif
    // File systems without an exclusive rename: a hard link fails in
    // the same way when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return lastError();
    ::unlink(from.c_str());
    return {};
}

std::error_code RealFileSystem::remove(const fs::path& file)
{
    return ::unlink(file.c_str()) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::syncDirectory(const fs::path& directory)
{
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
    int fd;
    do
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    std::error_code result;
    if (::fsync(fd) != 0)
        result = lastError();
    ::close(fd);
    return result;
}

std::error_code RealFileSystem::checkWritable(const fs::path& file)
{
    return ::access(file.c_str(), W_OK) != 0 ? lastError() : std::error_code{};
}

std::uint32_t FileSystem::processUser()
{
    return static_cast<std::uint32_t>(::geteuid());
}

std::error_code createPrivateDirectory(const fs::path& directory)
{
    // Made with its mode at once: a folder narrowed later could be opened
    // by anyone in between.
    return ::mkdir(directory.c_str(), 0700) != 0 ? lastError() : std::error_code{};
}

std::string errorText(const std::error_code& error)
{
    return error.message();
}

FolderLock FolderLock::acquire(const fs::path& directory)
{
    FolderLock lock;
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
    const fs::path file = dir / FileName;
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0) {
        lock.m_state = State::Unavailable;
        lock.m_error = lastError();
        return lock;
    }
    // Made with its mode at once, never more open than that: whoever can
    // open the file can take the lock.
    const mode_t mode = (folder.st_mode & S_IWGRP) ? 0660 : 0600;
    // A holder that lets go removes the file first: a lock taken on a file
    // the name no longer holds keeps no one out, and is taken again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd;
        do
            fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const std::error_code ec = lastError();
            struct stat there {};
            const bool cannotMake = ec == std::errc::permission_denied || ec == std::errc::read_only_file_system ||
                                    ec == std::errc::operation_not_permitted;
            if (!cannotMake || ::lstat(file.c_str(), &there) == 0 || errno != ENOENT) {
                lock.m_state = State::Unavailable;
                lock.m_error = ec;
                return lock;
            }
            // A folder this user may only read: no one who may only read it
            // can change the register through it either.
            do
                fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            lock.m_error = fd < 0 ? lastError() : flockNow(fd);
            if (lock.m_error) {
                lock.m_state = lock.m_error == std::errc::operation_would_block ? State::HeldElsewhere
                                                                                 : State::Unavailable;
                if (fd >= 0)
                    ::close(fd);
                return lock;
            }
            lock.m_handle = fd;
            lock.m_state = State::Held;
            return lock;
        }
        struct stat held {};
        struct stat named {};
        std::error_code ec;
        if (::fstat(fd, &held) != 0)
            ec = lastError();
        else if (!S_ISREG(held.st_mode))
            ec = make_error_code(StoreError::NotRegularFile);
        else
            ec = flockNow(fd);
        // In a folder whose group writes the register without handing new
        // files its group, the lock file made here takes the folder's group,
        // so that every member can take it; where the maker is no member,
        // it stays with the maker's own group.
        if (!ec && (folder.st_mode & S_IWGRP) && held.st_uid == ::geteuid() && held.st_gid != folder.st_gid) {
            const int given = ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
            (void)given;
        }
        if (ec) {
            lock.m_error = ec;
            lock.m_state = ec == std::errc::operation_would_block ? State::HeldElsewhere : State::Unavailable;
            ::close(fd);
            return lock;
        }
        if (::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            lock.m_handle = fd;
            lock.m_file = file;
            lock.m_state = State::Held;
            return lock;
        }
        ::close(fd);
    }
    lock.m_state = State::Unavailable;
    lock.m_error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return lock;
}

void FolderLock::release() noexcept
{
    if (m_handle == -1)
        return;
    // Removed while still locked, so that whoever opened it meanwhile finds
    // the name gone once its lock is granted, and takes the lock anew.
    if (!m_file.empty())
        ::unlink(m_file.c_str());
    ::close(static_cast<int>(m_handle));
    m_handle = -1;
    m_file.clear();
    m_state = State::None;
}

} // namespace lendvault

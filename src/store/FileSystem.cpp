#include "FileSystem.h"
#include "FileView.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lendvault {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

#ifdef _WIN32
std::error_code lastWinError()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
}
#endif

#ifndef _WIN32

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

std::error_code statPath(const fs::path& file, FileStatus& status, bool followLinks)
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
std::error_code openPath(const fs::path& file, int flags, unsigned mode, int& handle)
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

#else

HANDLE osHandle(int handle)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

std::int64_t fileTimeNs(const FILETIME& t)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

std::error_code statHandle(HANDLE h, FileStatus& status)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return lastWinError();
    status = {};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.type = FileStatus::Type::Directory;
    else if (::GetFileType(h) == FILE_TYPE_DISK)
        status.type = FileStatus::Type::Regular;
    else
        status.type = FileStatus::Type::Other;
    status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.identity.exists = true;
    status.identity.device = info.dwVolumeSerialNumber;
    status.identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.identity.size = status.size;
    status.identity.modified = fileTimeNs(info.ftLastWriteTime);
    // The change time of NTFS and ReFS; file systems without one (FAT) leave
    // it at zero, and the identity rests on the rest.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        status.identity.changed = static_cast<std::int64_t>(basic.ChangeTime.QuadPart) * 100;
    return {};
}

std::error_code statPath(const fs::path& file, FileStatus& status, bool followLinks)
{
    status = {};
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::make_error_code(std::errc::no_such_file_or_directory);
        return {static_cast<int>(error), std::system_category()};
    }
    std::error_code ec = statHandle(h, status);
    if (!ec && !followLinks) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag.ReparseTag == IO_REPARSE_TAG_SYMLINK)
            status.type = FileStatus::Type::Symlink;
    }
    ::CloseHandle(h);
    return ec;
}

// The C runtime's open flags, carried out by CreateFileW and handed to the
// runtime as a descriptor. CreateFileW because _wopen shares a file with no
// one who would rename or delete it, and reports a file another program
// keeps to itself as a bare "permission denied"; the system's own error
// names the sharing violation. The handle is not inherited.
std::error_code openPath(const fs::path& file, int flags, unsigned mode, int& handle)
{
    // Windows has only the read-only attribute, and a new file must be
    // writable through its handle.
    (void)mode;
    handle = -1;
    const DWORD access = (flags & _O_WRONLY) ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (flags & _O_CREAT)
        disposition = (flags & _O_EXCL) ? CREATE_NEW : OPEN_ALWAYS;
    const HANDLE h = ::CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastWinError();
    handle = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & (_O_WRONLY | _O_APPEND)) | _O_BINARY);
    if (handle < 0) {
        const std::error_code ec = lastError();
        ::CloseHandle(h);
        return ec;
    }
    return {};
}

#endif

// One read() or write(); the Windows runtime takes an unsigned count, so a
// transfer is cut to 1 GiB there and the caller's loop does the rest.
template <typename Call, typename Buffer>
std::error_code transfer(Call call, int handle, Buffer buffer, std::size_t size, std::size_t& done)
{
    done = 0;
#ifdef _WIN32
    const auto n = call(handle, buffer, size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size));
#else
    const auto n = call(handle, buffer, size);
#endif
    if (n < 0)
        return lastError();
    done = static_cast<std::size_t>(n);
    return {};
}

class RealFileSystem final : public FileSystem {
public:
    std::error_code openRead(const fs::path& file, Handle& handle) override
    {
#ifdef _WIN32
        return openPath(file, _O_RDONLY, 0, handle);
#else
        return openPath(file, O_RDONLY, 0, handle);
#endif
    }

    std::error_code mapRead(Handle handle, std::size_t size, FileView& view) override
    {
        return FileView::map(handle, size, view) ? std::error_code{} : std::make_error_code(std::errc::not_supported);
    }

    std::error_code openAppend(const fs::path& file, Handle& handle) override
    {
#ifdef _WIN32
        return openPath(file, _O_WRONLY | _O_APPEND, 0, handle);
#else
        return openPath(file, O_WRONLY | O_APPEND, 0, handle);
#endif
    }

    std::error_code openCreate(const fs::path& file, unsigned mode, Handle& handle) override
    {
#ifdef _WIN32
        (void)mode;
        return openPath(file, _O_WRONLY | _O_CREAT, _S_IREAD | _S_IWRITE, handle);
#else
        return openPath(file, O_WRONLY | O_CREAT, mode, handle);
#endif
    }

    std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override
    {
#ifdef _WIN32
        return transfer(::_read, handle, buffer, size, done);
#else
        return transfer(::read, handle, buffer, size, done);
#endif
    }

    std::error_code handleStatus(Handle handle, FileStatus& status) override
    {
#ifdef _WIN32
        return statHandle(osHandle(handle), status);
#else
        struct stat st {};
        if (::fstat(handle, &st) != 0)
            return lastError();
        status = fromStat(st);
        return {};
#endif
    }

    std::error_code finalPath(const fs::path& file, Handle handle, fs::path& resolved) override
    {
#ifdef _WIN32
        (void)file;
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = ::GetFinalPathNameByHandleW(osHandle(handle), buffer.data(),
                                                        static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
            if (n == 0)
                return lastWinError();
            if (n < buffer.size()) {
                buffer.resize(n);
                break;
            }
            buffer.resize(n);
        }
        // "\\?\C:\..." and "\\?\UNC\server\..." name the same file as the
        // plain forms, which every other call takes.
        if (buffer.rfind(LR"(\\?\UNC\)", 0) == 0)
            buffer.replace(0, 8, LR"(\\)");
        else if (buffer.rfind(LR"(\\?\)", 0) == 0)
            buffer.erase(0, 4);
        resolved = fs::path(buffer);
        return {};
#else
        (void)handle;
        // realpath() walks the name itself; the caller checks that what it
        // names is the file the system opened.
        const std::unique_ptr<char, decltype(&std::free)> path(::realpath(file.c_str(), nullptr), &std::free);
        if (!path)
            return lastError();
        resolved = fs::path(path.get());
        return {};
#endif
    }

    std::error_code createExclusive(const fs::path& file, unsigned mode, Handle& handle) override
    {
#ifdef _WIN32
        // The only permission Windows knows is read-only, and the new file
        // must be writable through its handle.
        (void)mode;
        return openPath(file, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE, handle);
#else
        return openPath(file, O_WRONLY | O_CREAT | O_EXCL, mode, handle);
#endif
    }

    std::error_code write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override
    {
#ifdef _WIN32
        return transfer(::_write, handle, buffer, size, done);
#else
        return transfer(::write, handle, buffer, size, done);
#endif
    }

    std::error_code truncate(Handle handle, std::uint64_t size) override
    {
#ifdef _WIN32
        return std::error_code(::_chsize_s(handle, static_cast<__int64>(size)), std::generic_category());
#else
        int rc;
        do
            rc = ::ftruncate(handle, static_cast<off_t>(size));
        while (rc != 0 && errno == EINTR);
        return rc != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code setMode(Handle handle, unsigned mode) override
    {
#ifdef _WIN32
        // Windows has only the read-only attribute; the temporary file keeps
        // its default attributes.
        (void)handle;
        (void)mode;
        return {};
#else
        return ::fchmod(handle, static_cast<mode_t>(mode)) != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) override
    {
#ifdef _WIN32
        // A new file belongs to its creator; access lists are inherited from
        // the folder.
        (void)handle;
        (void)owner;
        (void)group;
        return {};
#else
        return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0 ? lastError()
                                                                                           : std::error_code{};
#endif
    }

    std::error_code sync(Handle handle) override
    {
#ifdef _WIN32
        const HANDLE h = osHandle(handle);
        // Windows stamps the times of the last write and change again when
        // the last handle that wrote is closed, unless they were set through
        // the handle: set now, they are the times in the identity the store
        // reads before it closes, and stay so. Zero leaves a time alone.
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        FILE_BASIC_INFO times{};
        times.LastWriteTime.QuadPart = static_cast<LONGLONG>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                                             now.dwLowDateTime);
        times.ChangeTime = times.LastWriteTime;
        if (!::SetFileInformationByHandle(h, FileBasicInfo, &times, sizeof times))
            return lastWinError();
        return ::FlushFileBuffers(h) ? std::error_code{} : lastWinError();
#else
        return ::fsync(handle) != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code close(Handle handle) override
    {
#ifdef _WIN32
        return ::_close(handle) != 0 ? lastError() : std::error_code{};
#else
        // The descriptor is gone even when close() reports EINTR; retrying
        // could close a descriptor another thread has just been given.
        if (::close(handle) != 0 && errno != EINTR)
            return lastError();
        return {};
#endif
    }

    std::error_code rename(const fs::path& from, const fs::path& to) override
    {
#ifdef _WIN32
        // Within one volume this is a single rename that replaces `to`, or
        // fails and leaves it as it was.
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return lastWinError();
        return {};
#else
        return ::rename(from.c_str(), to.c_str()) != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code renameNoReplace(const fs::path& from, const fs::path& to) override
    {
#ifdef _WIN32
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                return std::make_error_code(std::errc::file_exists);
            return {static_cast<int>(error), std::system_category()};
        }
        return {};
#else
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
#endif
    }

    std::error_code remove(const fs::path& file) override
    {
#ifdef _WIN32
        return ::_wunlink(file.c_str()) != 0 ? lastError() : std::error_code{};
#else
        return ::unlink(file.c_str()) != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code syncDirectory(const fs::path& directory) override
    {
#ifdef _WIN32
        // MOVEFILE_WRITE_THROUGH waits only for a move made as a copy; a
        // rename within the folder reaches the disk when the folder is
        // flushed. File systems and folders that refuse to flush a folder
        // (FAT, no write access to it) say so as "not supported".
        const fs::path dir = directory.empty() ? fs::path(L".") : directory;
        const HANDLE h = ::CreateFileW(dir.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        std::error_code ec;
        if (h == INVALID_HANDLE_VALUE) {
            ec = lastWinError();
        } else {
            if (!::FlushFileBuffers(h))
                ec = lastWinError();
            ::CloseHandle(h);
        }
        switch (ec.category() == std::system_category() ? ec.value() : 0) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NOT_SUPPORTED:
            return std::make_error_code(std::errc::not_supported);
        default:
            return ec;
        }
#else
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
#endif
    }

    std::error_code checkWritable(const fs::path& file) override
    {
#ifdef _WIN32
        // _waccess looks at the read-only attribute only; opening for
        // writing (and closing, nothing written) asks the access list too.
        if (::_waccess(file.c_str(), 2) != 0)
            return lastError();
        const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return lastWinError();
        ::CloseHandle(h);
        return {};
#else
        return ::access(file.c_str(), W_OK) != 0 ? lastError() : std::error_code{};
#endif
    }

    std::error_code status(const fs::path& file, FileStatus& st) override
    {
        return statPath(file, st, true);
    }

    std::error_code linkStatus(const fs::path& file, FileStatus& st) override
    {
        return statPath(file, st, false);
    }

    std::error_code list(const fs::path& directory, std::vector<fs::path>& names) override
    {
        names.clear();
        std::error_code ec;
        const fs::path dir = directory.empty() ? fs::path(".") : directory;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
        return ec;
    }
};

class StoreErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "lendvault-store"; }
    std::string message(int value) const override
    {
        switch (static_cast<StoreError>(value)) {
        case StoreError::NotRegularFile:
            return "Not a regular file";
        case StoreError::ChangedWhileReading:
            return "The file changed while it was being read";
        }
        return "Unknown store error";
    }
};

} // namespace

std::error_code FileSystem::mapRead(Handle, std::size_t, FileView&)
{
    return std::make_error_code(std::errc::not_supported);
}

std::uint32_t FileSystem::processUser()
{
#ifdef _WIN32
    return 0;
#else
    return static_cast<std::uint32_t>(::geteuid());
#endif
}

std::error_code createPrivateDirectory(const fs::path& directory)
{
#ifdef _WIN32
    // A folder under the user's profile takes its access list, which
    // admits the user alone.
    if (!::CreateDirectoryW(directory.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(error), std::system_category()};
    }
    return {};
#else
    // Made with its mode at once: a folder narrowed later could be opened
    // by anyone in between.
    return ::mkdir(directory.c_str(), 0700) != 0 ? lastError() : std::error_code{};
#endif
}

FileSystem& FileSystem::real()
{
    static RealFileSystem instance;
    return instance;
}

const std::error_category& storeCategory() noexcept
{
    static const StoreErrorCategory category;
    return category;
}

std::error_code make_error_code(StoreError e) noexcept
{
    return {static_cast<int>(e), storeCategory()};
}

std::string errorText(const std::error_code& error)
{
#ifdef _WIN32
    if (error.category() == std::system_category()) {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string utf8;
        if (length > 0) {
            const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                                   nullptr, nullptr);
            utf8.resize(static_cast<std::size_t>(size));
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                                  nullptr);
        }
        ::LocalFree(text);
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
            utf8.pop_back();
        if (!utf8.empty())
            return utf8;
    }
#endif
    return error.message();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_state(std::exchange(other.m_state, State::None)),
      m_error(std::exchange(other.m_error, {})),
      m_handle(std::exchange(other.m_handle, -1)),
      m_file(std::exchange(other.m_file, {}))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, State::None);
        m_error = std::exchange(other.m_error, {});
        m_handle = std::exchange(other.m_handle, -1);
        m_file = std::exchange(other.m_file, {});
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

FolderLock FolderLock::acquire(const fs::path& directory)
{
    FolderLock lock;
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
#ifdef _WIN32
    // Folders take no byte-range locks; a lock file opened with no sharing
    // is held the same way, and the system closes it when the process ends.
    HANDLE h = ::CreateFileW((dir / FileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        lock.m_state = error == ERROR_SHARING_VIOLATION ? State::HeldElsewhere : State::Unavailable;
        lock.m_error = {static_cast<int>(error), std::system_category()};
        return lock;
    }
    lock.m_handle = reinterpret_cast<std::intptr_t>(h);
    lock.m_state = State::Held;
    return lock;
#else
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
#endif
}

void FolderLock::release() noexcept
{
    if (m_handle == -1)
        return;
#ifdef _WIN32
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    // Removed while still locked, so that whoever opened it meanwhile finds
    // the name gone once its lock is granted, and takes the lock anew.
    if (!m_file.empty())
        ::unlink(m_file.c_str());
    ::close(static_cast<int>(m_handle));
#endif
    m_handle = -1;
    m_file.clear();
    m_state = State::None;
}

} // namespace lendvault

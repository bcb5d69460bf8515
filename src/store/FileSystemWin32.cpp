#include "FileSystem.h"
#include "FileSystemDetail.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace lendvault {

using detail::lastError;
using detail::RealFileSystem;

namespace {

std::error_code lastWinError()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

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

} // namespace

std::error_code detail::statPath(const fs::path& file, FileStatus& status, bool followLinks)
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

namespace {

// The C runtime's open flags, carried out by CreateFileW and handed to the
// runtime as a descriptor. CreateFileW because _wopen shares a file with no
// one who would rename or delete it, and reports a file another program
// keeps to itself as a bare "permission denied"; the system's own error
// names the sharing violation. The handle is not inherited.
std::error_code openFlags(const fs::path& file, int flags, int& handle)
{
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

// The runtime's _read() and _write() take an unsigned count: a transfer is
// cut to 1 GiB, and the caller's loop does the rest.
unsigned transferSize(std::size_t size)
{
    return size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
}

} // namespace

std::error_code detail::openPath(const fs::path& file, OpenFor purpose, unsigned mode, int& handle)
{
    // Windows has only the read-only attribute, and a new file must be
    // writable through its handle.
    (void)mode;
    switch (purpose) {
    case OpenFor::Reading:
        return openFlags(file, _O_RDONLY, handle);
    case OpenFor::Appending:
        return openFlags(file, _O_WRONLY | _O_APPEND, handle);
    case OpenFor::Writing:
        return openFlags(file, _O_WRONLY | _O_CREAT, handle);
    case OpenFor::Rewriting:
        return openFlags(file, _O_WRONLY, handle);
    case OpenFor::CreatingNew:
        break;
    }
    return openFlags(file, _O_WRONLY | _O_CREAT | _O_EXCL, handle);
}

std::error_code RealFileSystem::read(Handle handle, void* buffer, std::size_t size, std::size_t& done)
{
    return detail::transferred(::_read(handle, buffer, transferSize(size)), done);
}

std::error_code RealFileSystem::handleStatus(Handle handle, FileStatus& status)
{
    return statHandle(osHandle(handle), status);
}

std::error_code RealFileSystem::finalPath(const fs::path& file, Handle handle, fs::path& resolved)
{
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
}

std::error_code RealFileSystem::write(Handle handle, const void* buffer, std::size_t size, std::size_t& done)
{
    return detail::transferred(::_write(handle, buffer, transferSize(size)), done);
}

std::error_code RealFileSystem::seek(Handle handle, std::uint64_t offset)
{
    return ::_lseeki64(handle, static_cast<__int64>(offset), SEEK_SET) < 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::truncate(Handle handle, std::uint64_t size)
{
    return std::error_code(::_chsize_s(handle, static_cast<__int64>(size)), std::generic_category());
}

std::error_code RealFileSystem::setMode(Handle handle, unsigned mode)
{
    // Windows has only the read-only attribute; the temporary file keeps
    // its default attributes.
    (void)handle;
    (void)mode;
    return {};
}

std::error_code RealFileSystem::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group)
{
    // A new file belongs to its creator; access lists are inherited from
    // the folder.
    (void)handle;
    (void)owner;
    (void)group;
    return {};
}

std::error_code RealFileSystem::sync(Handle handle)
{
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
}

std::error_code RealFileSystem::close(Handle handle)
{
    return ::_close(handle) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::rename(const fs::path& from, const fs::path& to)
{
    // Within one volume this is a single rename that replaces `to`, or
    // fails and leaves it as it was.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastWinError();
    return {};
}

std::error_code RealFileSystem::renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(error), std::system_category()};
    }
    return {};
}

std::error_code RealFileSystem::remove(const fs::path& file)
{
    return ::_wunlink(file.c_str()) != 0 ? lastError() : std::error_code{};
}

std::error_code RealFileSystem::syncDirectory(const fs::path& directory)
{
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
}

std::error_code RealFileSystem::checkWritable(const fs::path& file)
{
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
}

std::uint32_t FileSystem::processUser()
{
    return 0;
}

std::error_code createPrivateDirectory(const fs::path& directory)
{
    // A folder under the user's profile takes its access list, which
    // admits the user alone.
    if (!::CreateDirectoryW(directory.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(error), std::system_category()};
    }
    return {};
}

std::string errorText(const std::error_code& error)
{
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
    return error.message();
}

FolderLock FolderLock::acquire(const fs::path& directory)
{
    FolderLock lock;
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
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
}

void FolderLock::release() noexcept
{
    if (m_handle == -1)
        return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
    m_file.clear();
    m_state = State::None;
}

} // namespace lendvault

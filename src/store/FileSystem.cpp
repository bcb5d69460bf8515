#include "FileSystem.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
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

#else

FileStatus fromFsStatus(const fs::file_status& st, std::uint64_t size)
{
    FileStatus status;
    switch (st.type()) {
    case fs::file_type::not_found: status.type = FileStatus::Type::Missing; break;
    case fs::file_type::regular: status.type = FileStatus::Type::Regular; break;
    case fs::file_type::directory: status.type = FileStatus::Type::Directory; break;
    case fs::file_type::symlink: status.type = FileStatus::Type::Symlink; break;
    default: status.type = FileStatus::Type::Other; break;
    }
    status.mode = static_cast<unsigned>(st.permissions()) & 07777u;
    status.size = size;
    return status;
}

std::error_code lastSystemError()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE osHandle(int handle)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

// Opens with CreateFileW, for the share mode and flags the C runtime does not
// offer, and hands the handle to the runtime: the store sees a descriptor on
// both platforms. The handle is not inherited by child processes.
std::error_code openHandle(const fs::path& file, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                           int runtimeFlags, int& handle)
{
    handle = -1;
    const HANDLE h = ::CreateFileW(file.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastSystemError();
    handle = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), runtimeFlags | _O_BINARY);
    if (handle < 0) {
        const std::error_code ec = lastError();
        ::CloseHandle(h);
        return ec;
    }
    return {};
}

std::error_code statPath(const fs::path& file, FileStatus& status, bool followLinks)
{
    std::error_code ec;
    const fs::file_status st = followLinks ? fs::status(file, ec) : fs::symlink_status(file, ec);
    if (ec) {
        status = {};
        return ec;
    }
    std::uint64_t size = 0;
    if (st.type() == fs::file_type::regular) {
        size = fs::file_size(file, ec);
        if (ec)
            return ec;
    }
    status = fromFsStatus(st, size);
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
        // Backup semantics open a directory too, so that it is told apart by
        // its status as on POSIX, not by a bare "access denied". Others may
        // still rename or delete the file while it is being read.
        return openHandle(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, _O_RDONLY, handle);
#else
        // O_NONBLOCK: a FIFO in place of the file must not hang the start;
        // regular files ignore it.
        do
            handle = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (handle < 0 && errno == EINTR);
        return handle < 0 ? lastError() : std::error_code{};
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
        const HANDLE h = osHandle(handle);
        if (h == INVALID_HANDLE_VALUE)
            return std::make_error_code(std::errc::bad_file_descriptor);
        status = {};
        // Pipes and character devices have no file information.
        if (::GetFileType(h) != FILE_TYPE_DISK) {
            status.type = FileStatus::Type::Other;
            return {};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(h, &info))
            return lastSystemError();
        status.type = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStatus::Type::Directory
                                                                         : FileStatus::Type::Regular;
        // The read-only attribute is all Windows has of permission bits; the
        // C runtime shows it the same way.
        status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
        status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
#else
        struct stat st {};
        if (::fstat(handle, &st) != 0)
            return lastError();
        status = fromStat(st);
#endif
        return {};
    }

    std::error_code createExclusive(const fs::path& file, unsigned mode, Handle& handle) override
    {
#ifdef _WIN32
        // The only permission Windows knows is read-only, and the new file
        // must be writable through its handle.
        (void)mode;
        return openHandle(file, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, _O_WRONLY, handle);
#else
        do
            handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        while (handle < 0 && errno == EINTR);
        return handle < 0 ? lastError() : std::error_code{};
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

    std::error_code sync(Handle handle) override
    {
#ifdef _WIN32
        // What _commit does too, but with the system's own error.
        return ::FlushFileBuffers(osHandle(handle)) ? std::error_code{} : lastSystemError();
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
            return lastSystemError();
        return {};
#else
        return ::rename(from.c_str(), to.c_str()) != 0 ? lastError() : std::error_code{};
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
        int handle = -1;
        std::error_code ec = openHandle(dir, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, _O_RDONLY, handle);
        if (!ec) {
            if (!::FlushFileBuffers(osHandle(handle)))
                ec = lastSystemError();
            ::_close(handle);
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
        return ::_waccess(file.c_str(), 2) != 0 ? lastError() : std::error_code{};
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

    std::error_code readLink(const fs::path& link, fs::path& target) override
    {
        std::error_code ec;
        target = fs::read_symlink(link, ec);
        return ec;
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

} // namespace

FileSystem& FileSystem::real()
{
    static RealFileSystem instance;
    return instance;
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

} // namespace lendvault

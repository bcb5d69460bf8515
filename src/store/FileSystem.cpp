/*
 * Holds the parts of the file layer that need no system call of their own. The real file system's
 * open and status calls are narrowed to openPath() and statPath(), which differ only in the
 * purpose or flag passed. Operations that a layer may lack answer not_supported by default, which
 * callers must take as a cue to go another way. The store's error category and the moving of
 * folder locks are here too.
 */
#include "FileSystem.h"
#include "FileSystemDetail.h"
#include "FileView.h"

#include <cerrno>
#include <utility>

// The part of the file layer that is the same on every system; the calls of
// each system are in FileSystemPosix.cpp and FileSystemWin32.cpp.

namespace fs = std::filesystem;

namespace lendvault {

namespace {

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
        case StoreError::RowsGone:
            return "The rows are no longer in the history";
        }
        // Reached by a number outside the enumeration, which an error_code can carry.
        return "Unknown store error";
    }
};

} // namespace

std::error_code detail::lastError()
{
    // Must be called straight after the failed call, before another one can overwrite errno.
    return {errno, std::generic_category()};
}

// Splits a result that is a byte count or, when negative, a failure. Zero is no error: for a read
// it means the end of the file.
std::error_code detail::transferred(std::int64_t n, std::size_t& done)
{
    done = n < 0 ? 0 : static_cast<std::size_t>(n);
    return n < 0 ? lastError() : std::error_code{};
}

std::error_code detail::RealFileSystem::openRead(const fs::path& file, Handle& handle)
{
    return openPath(file, OpenFor::Reading, 0, handle);
}

std::error_code detail::RealFileSystem::openAppend(const fs::path& file, Handle& handle)
{
    return openPath(file, OpenFor::Appending, 0, handle);
}

std::error_code detail::RealFileSystem::openCreate(const fs::path& file, unsigned mode, Handle& handle)
{
    return openPath(file, OpenFor::Writing, mode, handle);
}

std::error_code detail::RealFileSystem::openRewrite(const fs::path& file, Handle& handle)
{
    return openPath(file, OpenFor::Rewriting, 0, handle);
}

std::error_code detail::RealFileSystem::createExclusive(const fs::path& file, unsigned mode, Handle& handle)
{
    return openPath(file, OpenFor::CreatingNew, mode, handle);
}

std::error_code detail::RealFileSystem::mapRead(Handle handle, std::size_t size, FileView& view)
{
    // The reason for a failed mapping is not passed on; every failure reads as not_supported.
    return FileView::map(handle, size, view) ? std::error_code{} : std::make_error_code(std::errc::not_supported);
}

std::error_code detail::RealFileSystem::status(const fs::path& file, FileStatus& st)
{
    return statPath(file, st, true);
}

std::error_code detail::RealFileSystem::linkStatus(const fs::path& file, FileStatus& st)
{
    return statPath(file, st, false);
}

std::error_code detail::RealFileSystem::list(const fs::path& directory, std::vector<fs::path>& names)
{
    names.clear();
    std::error_code ec;
    // The parent path of a bare file name is empty, and iterating over an empty path would fail.
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
    // Both the constructor and increment() take the error code, so failures do not throw through
    // them. After an error midway, the names found so far remain in the list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    return ec;
}

std::error_code FileSystem::openRewrite(const fs::path&, Handle&)
{
    return std::make_error_code(std::errc::not_supported);
}

std::error_code FileSystem::seek(Handle, std::uint64_t)
{
    return std::make_error_code(std::errc::not_supported);
}

std::error_code FileSystem::mapRead(Handle, std::size_t, FileView&)
{
    return std::make_error_code(std::errc::not_supported);
}

FileSystem& FileSystem::real()
{
    static detail::RealFileSystem instance;
    return instance;
}

const std::error_category& storeCategory() noexcept
{
    // Error categories are compared by address, so there must be just this one instance.
    static const StoreErrorCategory category;
    return category;
}

std::error_code make_error_code(StoreError e) noexcept
{
    return {static_cast<int>(e), storeCategory()};
}

// The source is left with no lock, handle or file, so that its destructor does not let go of what
// has moved here.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_state(std::exchange(other.m_state, State::None)),
      m_error(std::exchange(other.m_error, {})),
      m_handle(std::exchange(other.m_handle, -1)),
      m_file(std::exchange(other.m_file, {}))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    // Without this check, assigning a lock to itself would release it.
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

} // namespace lendvault

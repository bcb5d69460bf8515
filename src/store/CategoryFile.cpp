#include "CategoryFile.h"

#include "FileSystem.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lendvault {

namespace {

constexpr std::size_t TempRandomLength = 6;
constexpr char TempSuffix[] = ".tmp";
// Links to links to links: as many as the system itself follows.
constexpr int MaxLinkDepth = 40;

std::error_code errc(std::errc e)
{
    return std::make_error_code(e);
}

// UTF-8 name of a path component, for matching temporary file names the
// same way on every platform.
std::string utf8Name(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

fs::path fromUtf8(const std::string& s)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// ".disk.db." - temporary files for "disk.db" start with it.
std::string tempPrefix(const fs::path& target)
{
    return "." + utf8Name(target.filename()) + ".";
}

bool isTempName(const std::string& name, const std::string& prefix)
{
    constexpr std::size_t suffixLength = sizeof(TempSuffix) - 1;
    if (name.size() != prefix.size() + TempRandomLength + suffixLength)
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (name.compare(name.size() - suffixLength, suffixLength, TempSuffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + TempRandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string randomPart(std::mt19937_64& rng)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string s(TempRandomLength, '0');
    for (char& c : s)
        c = alphabet[pick(rng)];
    return s;
}

// The file that a save must replace: `file` itself, or the last link of a
// chain of symbolic links, which may not exist yet.
std::error_code resolveTarget(const fs::path& file, FileSystem& fsys, fs::path& target)
{
    target = file;
    for (int depth = 0;; ++depth) {
        FileStatus st;
        const std::error_code ec = fsys.linkStatus(target, st);
        if (ec == std::errc::no_such_file_or_directory)
            return {};
        if (ec)
            return ec;
        if (st.type != FileStatus::Type::Symlink)
            return {};
        if (depth == MaxLinkDepth)
            return errc(std::errc::too_many_symbolic_link_levels);
        fs::path next;
        if (const std::error_code le = fsys.readLink(target, next))
            return le;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

WriteResult failure(const std::error_code& ec)
{
    return {false, errorText(ec)};
}

ReadResult readFailure(const std::error_code& ec)
{
    ReadResult result;
    result.status = ReadResult::Status::Failed;
    result.reason = errorText(ec);
    return result;
}

// Repeats `step` until `size` bytes have moved or it moves none, going on
// after EINTR; `step(offset, done)` moves bytes from `offset` on.
template <typename Step>
std::error_code transferAll(std::size_t size, std::size_t& moved, Step step)
{
    moved = 0;
    while (moved < size) {
        std::size_t done = 0;
        const std::error_code ec = step(moved, done);
        if (ec == std::errc::interrupted)
            continue;
        if (ec)
            return ec;
        if (done == 0)
            break;
        moved += done;
    }
    return {};
}

// Fewer bytes than asked for means the file got shorter since it was measured.
std::error_code readAll(FileSystem& fsys, FileSystem::Handle handle, char* data, std::size_t size,
                        std::size_t& got)
{
    return transferAll(size, got, [&](std::size_t offset, std::size_t& done) {
        return fsys.read(handle, data + offset, size - offset, done);
    });
}

std::error_code writeAll(FileSystem& fsys, FileSystem::Handle handle, const char* data, std::size_t size)
{
    std::size_t put = 0;
    const std::error_code ec = transferAll(size, put, [&](std::size_t offset, std::size_t& done) {
        return fsys.write(handle, data + offset, size - offset, done);
    });
    if (!ec && put < size)
        return errc(std::errc::no_space_on_device);
    return ec;
}

std::error_code createTemporary(FileSystem& fsys, const fs::path& target, unsigned mode, fs::path& temp,
                                FileSystem::Handle& handle)
{
    std::mt19937_64 rng(std::random_device{}() ^
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path dir = target.parent_path();
    const std::string prefix = tempPrefix(target);
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir / fromUtf8(prefix + randomPart(rng) + TempSuffix);
        ec = fsys.createExclusive(temp, mode, handle);
        if (ec != std::errc::file_exists)
            return ec;
    }
    return ec;
}

} // namespace

ReadResult ReadCategoryFile(const fs::path& file)
{
    return ReadCategoryFile(file, FileSystem::real());
}

ReadResult ReadCategoryFile(const fs::path& file, FileSystem& fsys)
{
    FileSystem::Handle handle = -1;
    if (const std::error_code ec = fsys.openRead(file, handle)) {
        if (ec == std::errc::no_such_file_or_directory)
            return {};
        return readFailure(ec);
    }

    ReadResult result;
    std::error_code ec;
    FileStatus st;
    ec = fsys.handleStatus(handle, st);
    if (!ec && st.type == FileStatus::Type::Directory)
        ec = errc(std::errc::is_a_directory);
    if (!ec) {
        // One read straight into the sequence's storage; the partial tail is
        // never asked for.
        const auto count = static_cast<std::size_t>(st.size / RecordSize);
        try {
            result.records.resize(count);
        } catch (const std::bad_alloc&) {
            ec = errc(std::errc::not_enough_memory);
        } catch (const std::length_error&) {
            ec = errc(std::errc::not_enough_memory);
        }
        if (!ec) {
            std::size_t got = 0;
            ec = readAll(fsys, handle, reinterpret_cast<char*>(result.records.data()), count * RecordSize, got);
            result.records.resize(got / RecordSize);
        }
    }
    const std::error_code closed = fsys.close(handle);
    if (!ec)
        ec = closed;
    if (ec)
        return readFailure(ec);
    result.status = ReadResult::Status::Ok;
    return result;
}

WriteResult WriteCategoryFile(const fs::path& file, const RecordSequence& records)
{
    return WriteCategoryFile(file, records, FileSystem::real());
}

WriteResult WriteCategoryFile(const fs::path& file, const RecordSequence& records, FileSystem& fsys)
{
    fs::path target;
    if (const std::error_code ec = resolveTarget(file, fsys, target))
        return failure(ec);

    // The new file gets the old one's permission bits; a new file gets what
    // the umask allows.
    unsigned mode = 0666;
    bool keepMode = false;
    {
        FileStatus st;
        const std::error_code ec = fsys.status(target, st);
        if (!ec) {
            if (st.type == FileStatus::Type::Directory)
                return failure(errc(std::errc::is_a_directory));
            // A file this process may not write is not replaced behind its
            // back, even though the directory would allow the rename.
            if (const std::error_code wec = fsys.checkWritable(target))
                return failure(wec);
            mode = st.mode;
            keepMode = true;
        } else if (ec != std::errc::no_such_file_or_directory) {
            return failure(ec);
        }
    }

    fs::path temp;
    FileSystem::Handle handle = -1;
    if (const std::error_code ec = createTemporary(fsys, target, mode, temp, handle))
        return failure(ec);

    std::error_code ec;
    if (keepMode)
        ec = fsys.setMode(handle, mode);
    if (!ec)
        ec = writeAll(fsys, handle, reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
    if (!ec)
        ec = fsys.sync(handle);
    const std::error_code closed = fsys.close(handle);
    if (!ec)
        ec = closed;
    if (!ec)
        ec = fsys.rename(temp, target);
    if (ec) {
        fsys.remove(temp);
        return failure(ec);
    }

    // The new content is in place; only its durability is left to confirm.
    // File systems that cannot sync a directory say so with EINVAL.
    ec = fsys.syncDirectory(target.parent_path());
    if (ec && ec != std::errc::invalid_argument && ec != std::errc::not_supported)
        return failure(ec);
    return {};
}

void RemoveStaleTemporaries(const fs::path& file)
{
    RemoveStaleTemporaries(file, FileSystem::real());
}

void RemoveStaleTemporaries(const fs::path& file, FileSystem& fsys)
{
    fs::path target;
    if (resolveTarget(file, fsys, target))
        return;
    const fs::path dir = target.parent_path();
    std::vector<fs::path> names;
    if (fsys.list(dir, names))
        return;
    const std::string prefix = tempPrefix(target);
    for (const fs::path& name : names) {
        if (isTempName(utf8Name(name), prefix))
            fsys.remove(dir / name);
    }
}

} // namespace lendvault

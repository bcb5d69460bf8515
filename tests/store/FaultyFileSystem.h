#pragma once

#include "FileSystem.h"

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lendvault::test {

// The real file system, with the power to fail its Nth call (counted from 1
// over every call) with a chosen error, and to hand out reads and writes in
// small pieces interrupted by EINTR, and to change the disk between two
// calls.
class FaultyFileSystem final : public FileSystem {
public:
    long failAt = 0;         // 0: never fail
    int error = EIO;         // errno of the injected failure; 0 picks one per call
    std::size_t chunk = 0;   // when set, reads and writes move at most this many bytes
    bool interrupt = false;  // when set, every other read and write reports EINTR first

    long calls = 0;
    std::string failedCall;  // name of the call that was made to fail
    int failedError = 0;
    std::vector<std::string> log;  // every call's name, in order

    // Calls of these names always fail, with their natural error.
    std::set<std::string> failing;
    // Runs before every call, with its number and name: a test changes the
    // disk there, as another program would between two calls.
    std::function<void(long call, const std::string& name)> meddle;

    std::error_code openRead(const std::filesystem::path& file, Handle& handle) override
    {
        if (auto ec = fault("openRead", EACCES))
            return ec;
        return m_real.openRead(file, handle);
    }
    std::error_code openAppend(const std::filesystem::path& file, Handle& handle) override
    {
        if (auto ec = fault("openAppend", EACCES))
            return ec;
        return m_real.openAppend(file, handle);
    }
    std::error_code openCreate(const std::filesystem::path& file, unsigned mode, Handle& handle) override
    {
        if (auto ec = fault("openCreate", EACCES))
            return ec;
        return m_real.openCreate(file, mode, handle);
    }
    std::error_code openRewrite(const std::filesystem::path& file, Handle& handle) override
    {
        if (auto ec = fault("openRewrite", EACCES))
            return ec;
        return m_real.openRewrite(file, handle);
    }
    std::error_code seek(Handle handle, std::uint64_t offset) override
    {
        if (auto ec = fault("seek", EINVAL))
            return ec;
        return m_real.seek(handle, offset);
    }
    std::error_code finalPath(const std::filesystem::path& file, Handle handle,
                              std::filesystem::path& resolved) override
    {
        if (auto ec = fault("finalPath", EACCES))
            return ec;
        return m_real.finalPath(file, handle, resolved);
    }
    std::error_code truncate(Handle handle, std::uint64_t size) override
    {
        if (auto ec = fault("truncate", EIO))
            return ec;
        return m_real.truncate(handle, size);
    }
    std::error_code setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) override
    {
        if (auto ec = fault("setOwner", EPERM))
            return ec;
        return m_real.setOwner(handle, owner, group);
    }
    std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (auto ec = fault("renameNoReplace", EXDEV))
            return ec;
        return m_real.renameNoReplace(from, to);
    }
    std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override
    {
        done = 0;
        if (auto ec = fault("read", EIO))
            return ec;
        if (auto ec = interruption())
            return ec;
        return m_real.read(handle, buffer, piece(size), done);
    }
    std::error_code handleStatus(Handle handle, FileStatus& status) override
    {
        if (auto ec = fault("handleStatus", EIO))
            return ec;
        return m_real.handleStatus(handle, status);
    }
    std::error_code createExclusive(const std::filesystem::path& file, unsigned mode, Handle& handle) override
    {
        if (auto ec = fault("createExclusive", EACCES))
            return ec;
        return m_real.createExclusive(file, mode, handle);
    }
    std::error_code write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override
    {
        done = 0;
        if (auto ec = fault("write", ENOSPC))
            return ec;
        if (auto ec = interruption())
            return ec;
        return m_real.write(handle, buffer, piece(size), done);
    }
    std::error_code setMode(Handle handle, unsigned mode) override
    {
        if (auto ec = fault("setMode", EPERM))
            return ec;
        return m_real.setMode(handle, mode);
    }
    std::error_code sync(Handle handle) override
    {
        if (auto ec = fault("sync", EIO))
            return ec;
        return m_real.sync(handle);
    }
    std::error_code close(Handle handle) override
    {
        // A failing close still releases the descriptor, as close(2) does.
        auto ec = fault("close", EIO);
        const auto closed = m_real.close(handle);
        return ec ? ec : closed;
    }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (auto ec = fault("rename", EXDEV))
            return ec;
        return m_real.rename(from, to);
    }
    std::error_code remove(const std::filesystem::path& file) override
    {
        if (auto ec = fault("remove", EBUSY))
            return ec;
        return m_real.remove(file);
    }
    std::error_code syncDirectory(const std::filesystem::path& directory) override
    {
        if (auto ec = fault("syncDirectory", EIO))
            return ec;
        return m_real.syncDirectory(directory);
    }
    std::error_code checkWritable(const std::filesystem::path& file) override
    {
        if (auto ec = fault("checkWritable", EROFS))
            return ec;
        return m_real.checkWritable(file);
    }
    std::error_code status(const std::filesystem::path& file, FileStatus& st) override
    {
        if (auto ec = fault("status", EACCES))
            return ec;
        return m_real.status(file, st);
    }
    std::error_code linkStatus(const std::filesystem::path& file, FileStatus& st) override
    {
        if (auto ec = fault("linkStatus", EACCES))
            return ec;
        return m_real.linkStatus(file, st);
    }
    std::error_code list(const std::filesystem::path& directory,
                         std::vector<std::filesystem::path>& names) override
    {
        if (auto ec = fault("list", EACCES))
            return ec;
        return m_real.list(directory, names);
    }

private:
    std::error_code fault(const char* name, int natural)
    {
        log.emplace_back(name);
        ++calls;
        if (meddle)
            meddle(calls, log.back());
        if (failing.count(log.back()))
            return {natural, std::generic_category()};
        if (calls != failAt)
            return {};
        failedCall = name;
        failedError = error ? error : natural;
        return {failedError, std::generic_category()};
    }
    std::error_code interruption()
    {
        if (interrupt && (m_toggle = !m_toggle))
            return std::make_error_code(std::errc::interrupted);
        return {};
    }
    std::size_t piece(std::size_t size) const { return chunk && size > chunk ? chunk : size; }

    FileSystem& m_real = FileSystem::real();
    bool m_toggle = false;
};

} // namespace lendvault::test

#pragma once

// What the file layer's files for each system share; not for the rest of
// the store.

#include "FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lendvault::detail {

// errno as an error code.
std::error_code lastError();

// What one read() or write() returned, `n`: the bytes it moved, or its error.
std::error_code transferred(std::int64_t n, std::size_t& done);

// The operating system itself (FileSystem::real()): its own calls in the
// system's file, the ones alike everywhere in FileSystem.cpp.
class RealFileSystem final : public FileSystem {
public:
    std::error_code openRead(const std::filesystem::path& file, Handle& handle) override;
    std::error_code openAppend(const std::filesystem::path& file, Handle& handle) override;
    std::error_code openCreate(const std::filesystem::path& file, unsigned mode, Handle& handle) override;
    std::error_code openRewrite(const std::filesystem::path& file, Handle& handle) override;
    std::error_code seek(Handle handle, std::uint64_t offset) override;
    std::error_code mapRead(Handle handle, std::size_t size, FileView& view) override;
    std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override;
    std::error_code handleStatus(Handle handle, FileStatus& status) override;
    std::error_code finalPath(const std::filesystem::path& file, Handle handle,
                              std::filesystem::path& resolved) override;
    std::error_code createExclusive(const std::filesystem::path& file, unsigned mode, Handle& handle) override;
    std::error_code write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override;
    std::error_code truncate(Handle handle, std::uint64_t size) override;
    std::error_code setMode(Handle handle, unsigned mode) override;
    std::error_code setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) override;
    std::error_code sync(Handle handle) override;
    std::error_code close(Handle handle) override;
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::error_code remove(const std::filesystem::path& file) override;
    std::error_code syncDirectory(const std::filesystem::path& directory) override;
    std::error_code checkWritable(const std::filesystem::path& file) override;
    std::error_code status(const std::filesystem::path& file, FileStatus& status) override;
    std::error_code linkStatus(const std::filesystem::path& file, FileStatus& status) override;
    std::error_code list(const std::filesystem::path& directory, std::vector<std::filesystem::path>& names) override;
};

// What a category or temporary file is opened for.
enum class OpenFor {
    Reading,
    Appending,    // writing at the end of an existing file
    Writing,      // created where missing, never cut
    Rewriting,    // writing anywhere in an existing file, never cut
    CreatingNew,  // fails with file_exists where there is one
};

// Opens `file` as the system does, `mode` the permission bits of a new file.
std::error_code openPath(const std::filesystem::path& file, OpenFor purpose, unsigned mode, int& handle);

// What the entry at `file` is; a final link is followed or not.
std::error_code statPath(const std::filesystem::path& file, FileStatus& status, bool followLinks);

} // namespace lendvault::detail

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lendvault {

// What the store needs to know about a file system entry.
struct FileStatus {
    enum class Type { Missing, Regular, Directory, Symlink, Other };
    Type type = Type::Missing;
    unsigned mode = 0;           // permission bits (07777)
    std::uint64_t size = 0;
};

// The store's file layer: the few operating-system calls that reading and
// the safe replace are made of, behind one seam so that tests can make any
// one of them fail. Every call reports the system's error code; handles are
// the C runtime's file descriptors on both platforms.
class FileSystem {
public:
    using Handle = int;

    virtual ~FileSystem() = default;

    // The operating system itself; shared, stateless.
    static FileSystem& real();

    virtual std::error_code openRead(const std::filesystem::path& file, Handle& handle) = 0;
    // `done` is the number of bytes moved; 0 at the end of the file.
    virtual std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) = 0;
    virtual std::error_code handleStatus(Handle handle, FileStatus& status) = 0;
    // Fails with file_exists when `file` already exists. `mode` is filtered
    // by the umask as usual.
    virtual std::error_code createExclusive(const std::filesystem::path& file, unsigned mode,
                                            Handle& handle) = 0;
    virtual std::error_code write(Handle handle, const void* buffer, std::size_t size,
                                  std::size_t& done) = 0;
    virtual std::error_code setMode(Handle handle, unsigned mode) = 0;
    virtual std::error_code sync(Handle handle) = 0;
    virtual std::error_code close(Handle handle) = 0;
    // Replaces `to` atomically when it exists.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::error_code remove(const std::filesystem::path& file) = 0;
    // Makes a rename in `directory` durable; a no-op where the system has no such call.
    virtual std::error_code syncDirectory(const std::filesystem::path& directory) = 0;
    // Whether this process may write to the existing `file` (access(W_OK)).
    virtual std::error_code checkWritable(const std::filesystem::path& file) = 0;
    // Follows symbolic links.
    virtual std::error_code status(const std::filesystem::path& file, FileStatus& status) = 0;
    // Does not follow a final symbolic link.
    virtual std::error_code linkStatus(const std::filesystem::path& file, FileStatus& status) = 0;
    virtual std::error_code readLink(const std::filesystem::path& link, std::filesystem::path& target) = 0;
    // The names (last components) of the entries in `directory`.
    virtual std::error_code list(const std::filesystem::path& directory,
                                 std::vector<std::filesystem::path>& names) = 0;
};

// The system's description of an error, as UTF-8.
std::string errorText(const std::error_code& error);

} // namespace lendvault

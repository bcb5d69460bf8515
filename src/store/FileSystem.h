#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lendvault {

class FileView;

// Which file a name stood for, and in what state: two identities differ when
// the file was replaced by another one (device, inode), or written to
// (size, modification time, change time) in between. A program can set the
// modification time back after a write of the same size; the change time is
// the system's own, which it cannot.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;   // the last change of content or status, nanoseconds since the epoch

    bool operator==(const FileIdentity&) const = default;
    bool sameFile(const FileIdentity& other) const noexcept
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// What the store needs to know about a file system entry.
struct FileStatus {
    enum class Type { Missing, Regular, Directory, Symlink, Other };
    Type type = Type::Missing;
    unsigned mode = 0;  // permission bits (07777)
    std::uint64_t size = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // exists is set for every entry that was found, whatever its type.
    FileIdentity identity;
};

// The store's file layer: the few operating-system calls that reading,
// appending and the safe replace are made of, behind one seam so that tests
// can make any one of them fail. Every call reports the system's error code;
// handles are the C runtime's file descriptors on both platforms.
//
// Paths are resolved by the system, symbolic links included; the store
// never follows a link by hand. It only looks at a link before the system
// follows it, to apply the system's own rule for links in sticky
// world-writable folders where the system does not.
class FileSystem {
public:
    using Handle = int;

    virtual ~FileSystem() = default;

    // The operating system itself; shared, stateless.
    static FileSystem& real();

    // Opens for reading without side effects on what is not a regular file:
    // a FIFO does not block and a terminal does not become the controlling one.
    virtual std::error_code openRead(const std::filesystem::path& file, Handle& handle) = 0;
    // Opens an existing file for writing at its end.
    virtual std::error_code openAppend(const std::filesystem::path& file, Handle& handle) = 0;
    // Opens `file` for writing, creating it (through a dangling link, too)
    // when it does not exist. Never cuts it.
    virtual std::error_code openCreate(const std::filesystem::path& file, unsigned mode, Handle& handle) = 0;
    // Opens an existing file for writing anywhere in it (see seek()); never
    // creates or cuts it. not_supported where the layer cannot: a file is
    // then only ever replaced.
    virtual std::error_code openRewrite(const std::filesystem::path& file, Handle& handle);
    // Where the next write at `handle` goes, in bytes from the file's start.
    virtual std::error_code seek(Handle handle, std::uint64_t offset);
    // A view of the first `size` bytes of the file open for reading at
    // `handle`, which the file's later changes never reach (see FileView).
    // not_supported where the system gives none: the file is read instead.
    virtual std::error_code mapRead(Handle handle, std::size_t size, FileView& view);
    // `done` is the number of bytes moved; 0 at the end of the file.
    virtual std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) = 0;
    virtual std::error_code handleStatus(Handle handle, FileStatus& status) = 0;
    // The name of the opened `file` with every link resolved: where a
    // replacement of it must go.
    virtual std::error_code finalPath(const std::filesystem::path& file, Handle handle,
                                      std::filesystem::path& resolved) = 0;
    // Fails with file_exists when `file` already exists. `mode` is filtered
    // by the umask as usual.
    virtual std::error_code createExclusive(const std::filesystem::path& file, unsigned mode,
                                            Handle& handle) = 0;
    virtual std::error_code write(Handle handle, const void* buffer, std::size_t size,
                                  std::size_t& done) = 0;
    virtual std::error_code truncate(Handle handle, std::uint64_t size) = 0;
    virtual std::error_code setMode(Handle handle, unsigned mode) = 0;
    // An owner or group of SameId is left as it is.
    static constexpr std::uint32_t SameId = static_cast<std::uint32_t>(-1);
    // Fails with operation_not_permitted where the process may not give the
    // file away; a no-op where files have no owner of this kind.
    virtual std::error_code setOwner(Handle handle, std::uint32_t owner, std::uint32_t group) = 0;
    // The user whose rights this process uses on files (0 where the system
    // has no such number).
    virtual std::uint32_t processUser();
    virtual std::error_code sync(Handle handle) = 0;
    virtual std::error_code close(Handle handle) = 0;
    // Replaces `to` atomically when it exists.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Fails with file_exists, changing nothing, when `to` exists.
    virtual std::error_code renameNoReplace(const std::filesystem::path& from,
                                            const std::filesystem::path& to) = 0;
    virtual std::error_code remove(const std::filesystem::path& file) = 0;
    // Makes a rename in `directory` durable; a no-op where the system has no such call.
    virtual std::error_code syncDirectory(const std::filesystem::path& directory) = 0;
    // Whether this process may write to the existing `file` (access(W_OK)).
    virtual std::error_code checkWritable(const std::filesystem::path& file) = 0;
    // Follows symbolic links.
    virtual std::error_code status(const std::filesystem::path& file, FileStatus& status) = 0;
    // Does not follow a final symbolic link.
    virtual std::error_code linkStatus(const std::filesystem::path& file, FileStatus& status) = 0;
    // The names (last components) of the entries in `directory`.
    virtual std::error_code list(const std::filesystem::path& directory,
                                 std::vector<std::filesystem::path>& names) = 0;
};

// The store's own reasons for refusing a file, beside the system's errors.
enum class StoreError {
    NotRegularFile = 1,    // a FIFO, device or socket where a category file belongs
    ChangedWhileReading,   // the file kept changing size or content while it was read
    RowsGone,              // rows of the journal are no longer where they were written
};

const std::error_category& storeCategory() noexcept;
std::error_code make_error_code(StoreError e) noexcept;

// The system's description of an error, as UTF-8.
std::string errorText(const std::error_code& error);

// Creates `directory`, whose parent exists, for this user alone (0700).
// Fails with file_exists, changing nothing, where there is an entry of that
// name.
std::error_code createPrivateDirectory(const std::filesystem::path& directory);

// One program per register: an exclusive advisory lock on a data folder,
// held for the lifetime of the object. The system drops it when the process
// ends in any way, so it never outlives a crash.
//
// The lock is taken on a lock file in the folder, which only those who may
// write the register can open: the user, and the folder's group where the
// folder is group-writable (a register shared by a group is locked between
// its users). A lock on the folder itself could be taken by anyone who may
// read it. Where the lock file cannot be made because the folder is not
// writable, the folder itself is locked.
class FolderLock {
public:
    enum class State {
        None,         // not asked for
        Held,         // this process holds the lock
        HeldElsewhere,// another process holds it
        Unavailable,  // the folder cannot be locked; see error()
    };

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // The lock file's name in the folder.
    static constexpr char FileName[] = ".lendvault.lock";

    // Never waits for another holder.
    static FolderLock acquire(const std::filesystem::path& directory);

    State state() const noexcept { return m_state; }
    bool held() const noexcept { return m_state == State::Held; }
    const std::error_code& error() const noexcept { return m_error; }

private:
    void release() noexcept;

    State m_state = State::None;
    std::error_code m_error;
    std::intptr_t m_handle = -1;
    // The lock file this process holds, removed as the lock is let go; empty
    // where the folder itself is locked.
    std::filesystem::path m_file;
};

} // namespace lendvault

template <>
struct std::is_error_code_enum<lendvault::StoreError> : std::true_type {};

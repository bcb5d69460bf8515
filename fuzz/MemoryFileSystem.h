/*
 * Serves the file operations of FileSystem from a map held in memory, so what a test puts in
 * `files` is what the store reads and what it leaves there can be compared afterwards. The opening
 * calls hand out a handle that remembers a name and an offset; read, write and truncate then look
 * the name up in `files` again, so they see its contents as they are at that moment. `chunk`,
 * `interrupt` and `sizeSkew` bend the answers of read and handleStatus and may be set at any time.
 * Inode numbers are kept apart from the contents, so that a replaced file can be told from the one
 * it replaced.
 */
#pragma once

#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace lendvault::fuzz {

// A file layer over a map of names to contents, so that the store's own
// reading and replacing code runs on fuzzer input with no disk in the way.
// Reads hand out at most `chunk` bytes (0: all) and report EINTR before
// every other read when `interrupt` is set, as a slow device would.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::filesystem::path, std::string> files;
    std::size_t chunk = 0;
    bool interrupt = false;
    // Reported by handleStatus instead of the real size: a file that grew or
    // shrank between being measured and being read.
    std::uint64_t sizeSkew = 0;

    std::error_code openRead(const std::filesystem::path& file, Handle& handle) override
    {
        if (!files.count(file))
            return fail(ENOENT);
        return open(file, handle);
    }
    std::error_code openAppend(const std::filesystem::path& file, Handle& handle) override
    {
        if (!files.count(file))
            return fail(ENOENT);
        // Starts at the current end: for contents of 360 bytes the offset is 360.
        return open(file, handle, files.at(file).size());
    }
    std::error_code openCreate(const std::filesystem::path& file, unsigned, Handle& handle) override
    {
        // Adds an empty entry for a new name; contents already there stay as they are.
        files[file];
        return open(file, handle);
    }
    std::error_code finalPath(const std::filesystem::path& file, Handle, std::filesystem::path& resolved) override
    {
        resolved = file;
        return {};
    }
    std::error_code truncate(Handle handle, std::uint64_t size) override
    {
        // Shortens or lengthens the contents themselves; offsets of open handles are not adjusted,
        // which read allows for.
        files.at(m_open.at(handle).name).resize(size);
        return {};
    }
    std::error_code setOwner(Handle, std::uint32_t, std::uint32_t) override { return {}; }
    std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (files.count(to))
            return fail(EEXIST);
        // The target is known to be free here; rename by itself would replace it.
        return rename(from, to);
    }
    std::error_code read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override
    {
        done = 0;
        Open& f = m_open.at(handle);
        // The flag flips on each call while `interrupt` is set: the first read fails, the second
        // goes through, the third fails. It is shared by all handles, and a failed read leaves
        // `done` at 0 and the offset where it was, so the same call can be repeated.
        if (interrupt && (m_interrupted = !m_interrupted))
            return fail(EINTR);
        const std::string& data = files.at(f.name);
        // An offset past the end, as after a truncate, counts as nothing left instead of wrapping
        // round below zero.
        const std::size_t left = f.offset < data.size() ? data.size() - f.offset : 0;
        // With 100 bytes left, a request for 180 and a chunk of 64, the reads give 64, then 36,
        // then 0, which is the end of the file.
        done = std::min({size, left, chunk ? chunk : size});
        std::memcpy(buffer, data.data() + f.offset, done);
        f.offset += done;
        return {};
    }
    std::error_code handleStatus(Handle handle, FileStatus& status) override
    {
        const std::filesystem::path& name = m_open.at(handle).name;
        // Only this call adds the skew; status by name gives the real size, and the contents stay
        // unchanged.
        status = statusOf(name, files.at(name).size() + sizeSkew);
        return {};
    }
    std::error_code createExclusive(const std::filesystem::path& file, unsigned, Handle& handle) override
    {
        if (files.count(file))
            return fail(EEXIST);
        files[file];
        // Numbers start at 1, so a file created here differs from one put straight into `files`,
        // which has 0.
        m_inodes[file] = ++m_lastInode;
        return open(file, handle);
    }
    std::error_code write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override
    {
        Open& f = m_open.at(handle);
        files.at(f.name).append(static_cast<const char*>(buffer), size);
        f.offset += size;
        done = size;
        return {};
    }
    std::error_code setMode(Handle, unsigned) override { return {}; }
    std::error_code sync(Handle) override { return {}; }
    std::error_code close(Handle handle) override
    {
        // Later calls with a closed handle throw from at(), while closing it again gives EBADF.
        return m_open.erase(handle) ? std::error_code{} : fail(EBADF);
    }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        auto it = files.find(from);
        if (it == files.end())
            return fail(ENOENT);
        // Taken out before the erase, which destroys the entry that held it.
        std::string data = std::move(it->second);
        files.erase(it);
        files[to] = std::move(data);
        // The target takes over the number of the file moved onto it, so its identity changes
        // although its name does not.
        m_inodes[to] = m_inodes[from];
        m_inodes.erase(from);
        return {};
    }
    std::error_code remove(const std::filesystem::path& file) override
    {
        return files.erase(file) ? std::error_code{} : fail(ENOENT);
    }
    std::error_code syncDirectory(const std::filesystem::path&) override { return {}; }
    std::error_code checkWritable(const std::filesystem::path& file) override
    {
        return files.count(file) ? std::error_code{} : fail(ENOENT);
    }
    std::error_code status(const std::filesystem::path& file, FileStatus& st) override
    {
        return linkStatus(file, st);
    }
    std::error_code linkStatus(const std::filesystem::path& file, FileStatus& st) override
    {
        st = {};
        auto it = files.find(file);
        if (it == files.end())
            return fail(ENOENT);
        st = statusOf(file, it->second.size());
        return {};
    }
    std::error_code list(const std::filesystem::path& directory, std::vector<std::filesystem::path>& names) override
    {
        names.clear();
        for (const auto& [name, data] : files) {
            // Only direct children match, and they are reported by file name without the folder.
            if (name.parent_path() == directory)
                names.push_back(name.filename());
        }
        return {};
    }

private:
    struct Open {
        std::filesystem::path name;
        std::size_t offset = 0;
    };

    static std::error_code fail(int error) { return {error, std::generic_category()}; }

    std::error_code open(const std::filesystem::path& file, Handle& handle, std::size_t offset = 0)
    {
        handle = m_next++;
        m_open[handle] = {file, offset};
        return {};
    }

    // A file's identity: an inode number given when the file is created
    // and moved with it by a rename; its content stands for its time.
    FileStatus statusOf(const std::filesystem::path& file, std::uint64_t size)
    {
        FileStatus st;
        st.type = FileStatus::Type::Regular;
        st.mode = 0644;
        st.size = size;
        st.identity.exists = true;
        st.identity.device = 1;
        // A name with no number yet is entered with 0.
        st.identity.inode = m_inodes[file];
        st.identity.size = size;
        st.identity.modified = static_cast<std::int64_t>(std::hash<std::string>{}(files.at(file)));
        return st;
    }

    // Open files by handle; two handles on one name have offsets of their own.
    std::map<Handle, Open> m_open;
    std::map<std::filesystem::path, std::uint64_t> m_inodes;
    std::uint64_t m_lastInode = 0;
    // Counts up and is not given out twice, so a closed handle cannot come to mean another file.
    Handle m_next = 3;
    bool m_interrupted = false;
};

} // namespace lendvault::fuzz

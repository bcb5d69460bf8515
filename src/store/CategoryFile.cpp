#include "CategoryFile.h"
#include "FileView.h"

#include <chrono>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace lendvault {

namespace {

constexpr std::size_t TempRandomLength = 6;
constexpr char TempSuffix[] = ".tmp";
// A file rewritten in place while it is read is read again this many times
// before it is reported as unreadable.
constexpr int ReadAttempts = 3;

bool isMissing(const std::error_code& ec)
{
    return ec == std::errc::no_such_file_or_directory;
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
    // Built by appending: g++ 12 at -O3 warns falsely on "." + std::string.
    std::string prefix(1, '.');
    prefix += utf8Name(target.filename());
    prefix += '.';
    return prefix;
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

// Why an entry that is there is not a category file; none for a regular file.
std::error_code notACategoryFile(const FileStatus& st)
{
    if (st.type == FileStatus::Type::Directory)
        return std::make_error_code(std::errc::is_a_directory);
    if (st.type != FileStatus::Type::Regular)
        return StoreError::NotRegularFile;
    return {};
}

// In a sticky folder that everyone may write, anyone may put a link under a
// name the user's program opens, leading to any of the user's files. Such a
// link is followed only where it belongs to the user or to the folder's
// owner: the rule the kernel applies itself where fs.protected_symlinks is
// on, and refuses in the same words.
std::error_code untrustedLink(FileSystem& fsys, const fs::path& file, const FileStatus& entry)
{
    if (entry.type != FileStatus::Type::Symlink)
        return {};
    const fs::path parent = file.parent_path();
    FileStatus folder;
    if (const std::error_code ec = fsys.status(parent.empty() ? fs::path(".") : parent, folder))
        return ec;
    constexpr unsigned StickyWorldWritable = 01002;
    if ((folder.mode & StickyWorldWritable) != StickyWorldWritable)
        return {};
    if (entry.owner == fsys.processUser() || entry.owner == folder.owner)
        return {};
    return std::make_error_code(std::errc::permission_denied);
}

// What the name `file` leads to, a link followed only where it may be.
std::error_code followedStatus(FileSystem& fsys, const fs::path& file, FileStatus& st)
{
    std::error_code ec = fsys.linkStatus(file, st);
    if (!ec && st.type == FileStatus::Type::Symlink) {
        ec = untrustedLink(fsys, file, st);
        if (!ec)
            ec = fsys.status(file, st);
    }
    return ec;
}

// Opens a category file for reading or for appending. It is looked at first,
// so that a device in the file's place is never opened at all; the opened
// file is checked again by the caller.
std::error_code openCategoryFile(FileSystem& fsys, const fs::path& file, bool append, FileSystem::Handle& handle)
{
    FileStatus st;
    std::error_code ec = followedStatus(fsys, file, st);
    if (!ec)
        ec = notACategoryFile(st);
    if (!ec)
        ec = append ? fsys.openAppend(file, handle) : fsys.openRead(file, handle);
    return ec;
}

WriteResult writeFailure(const std::error_code& ec)
{
    return {WriteResult::Status::Failed, ec, std::nullopt};
}

WriteResult changed()
{
    return {WriteResult::Status::Changed, {}, std::nullopt};
}

ReadResult readFailure(const std::error_code& ec)
{
    ReadResult result;
    result.status = ReadResult::Status::Failed;
    result.error = ec;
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

} // namespace

std::error_code writeAll(FileSystem& fsys, FileSystem::Handle handle, const char* data, std::size_t size)
{
    std::size_t put = 0;
    const std::error_code ec = transferAll(size, put, [&](std::size_t offset, std::size_t& done) {
        return fsys.write(handle, data + offset, size - offset, done);
    });
    if (!ec && put < size)
        return std::make_error_code(std::errc::no_space_on_device);
    return ec;
}

namespace {

std::error_code createTemporary(FileSystem& fsys, const fs::path& target, unsigned mode, fs::path& temp,
                                FileSystem::Handle& handle)
{
    // Seeded once: asking the system for entropy costs as much as a save's
    // checks together, and the exclusive create, not the name, is what
    // keeps two saves apart.
    thread_local std::mt19937_64 rng(
        std::random_device{}() ^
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

// Opens the existing `file` as the system resolves it and finds the name
// under which the opened file lies, every link followed. Changed when that
// name does not hold `loaded` (the file seen a moment before).
WriteResult locateTarget(FileSystem& fsys, const fs::path& file, const FileIdentity& loaded, fs::path& target)
{
    FileSystem::Handle handle = -1;
    std::error_code ec = fsys.openRead(file, handle);
    if (isMissing(ec))
        return changed();
    if (ec)
        return writeFailure(ec);
    ec = fsys.finalPath(file, handle, target);
    const std::error_code closed = fsys.close(handle);
    if (!ec)
        ec = closed;
    if (ec)
        return writeFailure(ec);
    FileStatus named;
    ec = fsys.linkStatus(target, named);
    if (ec && !isMissing(ec))
        return writeFailure(ec);
    if (ec || named.type != FileStatus::Type::Regular || !named.identity.sameFile(loaded))
        return changed();
    return {};
}

} // namespace

ReadResult ReadCategoryFile(const fs::path& file)
{
    return ReadCategoryFile(file, FileSystem::real());
}

ReadResult ReadCategoryFile(const fs::path& file, FileSystem& fsys)
{
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        FileSystem::Handle handle = -1;
        std::error_code ec = openCategoryFile(fsys, file, false, handle);
        if (isMissing(ec))
            return {};
        if (ec)
            return readFailure(ec);

        ReadResult result;
        FileStatus before;
        FileStatus after;
        std::size_t got = 0;
        std::size_t wanted = 0;
        ec = fsys.handleStatus(handle, before);
        if (!ec)
            ec = notACategoryFile(before);
        if (!ec) {
            // The whole records only: the partial tail is never asked for.
            const auto count = static_cast<std::size_t>(before.size / RecordSize);
            wanted = count * RecordSize;
            // A view costs nothing before its records are looked at; where
            // there is none, one read straight into the sequence's storage.
            FileView view;
            if (wanted > 0 && !fsys.mapRead(handle, wanted, view)) {
                result.records = RecordSequence(std::move(view));
                got = wanted;
            } else {
                char* storage = nullptr;
                try {
                    storage = reinterpret_cast<char*>(result.records.overwrite(count));
                } catch (const std::bad_alloc&) {
                    ec = std::make_error_code(std::errc::not_enough_memory);
                } catch (const std::length_error&) {
                    ec = std::make_error_code(std::errc::not_enough_memory);
                }
                if (!ec)
                    ec = readAll(fsys, handle, storage, wanted, got);
            }
        }
        if (!ec)
            ec = fsys.handleStatus(handle, after);
        const std::error_code closed = fsys.close(handle);
        if (!ec)
            ec = closed;
        if (ec)
            return readFailure(ec);
        // Fewer bytes than the file had, or a file that changed meanwhile:
        // another program was writing it. What was read is not the file.
        if (got < wanted || !(after.identity == before.identity))
            continue;
        result.status = ReadResult::Status::Ok;
        result.identity = after.identity;
        return result;
    }
    return readFailure(StoreError::ChangedWhileReading);
}

WriteResult WriteCategoryFile(const fs::path& file, const RecordSequence& records)
{
    return WriteCategoryFile(file, records, FileSystem::real());
}

WriteResult WriteCategoryFile(const fs::path& file, const RecordSequence& records, FileSystem& fsys,
                              const FileIdentity* expected)
{
    const std::vector<RecordSequence::Piece> pieces = records.pieces();
    records.willReadAll();
    const ByteSource bytes = [&pieces](const std::function<std::error_code(std::string_view)>& write) {
        for (const RecordSequence::Piece& piece : pieces)
            if (const std::error_code ec =
                    write({reinterpret_cast<const char*>(piece.records), piece.count * RecordSize}))
                return ec;
        return std::error_code();
    };
    return WriteFileSafelyInPieces(file, bytes, fsys, expected);
}

WriteResult WriteCategoryFile(const fs::path& file, const tagPerson* records, std::size_t count, FileSystem& fsys,
                              const FileIdentity* expected)
{
    return WriteFileSafely(file, {reinterpret_cast<const char*>(records), count * RecordSize}, fsys, expected);
}

WriteResult WriteFileSafely(const fs::path& file, std::string_view bytes, FileSystem& fsys,
                            const FileIdentity* expected)
{
    const ByteSource whole = [bytes](const std::function<std::error_code(std::string_view)>& write) {
        return write(bytes);
    };
    return WriteFileSafelyInPieces(file, whole, fsys, expected);
}

std::error_code WriteAll(FileSystem& fsys, FileSystem::Handle handle, std::string_view bytes)
{
    return writeAll(fsys, handle, bytes.data(), bytes.size());
}

std::error_code ReadWholeFile(FileSystem& fsys, const fs::path& file, std::string& bytes)
{
    bytes.clear();
    FileSystem::Handle handle = -1;
    if (std::error_code ec = fsys.openRead(file, handle))
        return ec;
    std::error_code ec;
    char buffer[1 << 16];
    for (;;) {
        std::size_t done = 0;
        ec = fsys.read(handle, buffer, sizeof buffer, done);
        if (ec == std::errc::interrupted)
            continue;
        if (ec || done == 0)
            break;
        bytes.append(buffer, done);
    }
    fsys.close(handle);
    return ec;
}

WriteResult WriteFileSafelyInPieces(const fs::path& file, const ByteSource& bytes, FileSystem& fsys,
                            const FileIdentity* expected)
{
    // The name itself first. A regular file there is the file to replace,
    // with no link to resolve; only a link is followed, by the system, and
    // what it leads to checked.
    FileStatus st;
    std::error_code ec = fsys.linkStatus(file, st);
    const bool link = !ec && st.type == FileStatus::Type::Symlink;
    if (link) {
        if (const std::error_code uec = untrustedLink(fsys, file, st))
            return writeFailure(uec);
        ec = fsys.status(file, st);
        if (isMissing(ec)) {
            // A link to a file that does not exist yet: the system creates
            // the file where the link leads, then it is replaced like any other.
            FileSystem::Handle handle = -1;
            if (const std::error_code cec = fsys.openCreate(file, 0666, handle))
                return writeFailure(cec);
            FileStatus created;
            std::error_code sec = fsys.handleStatus(handle, created);
            const std::error_code closed = fsys.close(handle);
            if (!sec)
                sec = closed;
            if (sec)
                return writeFailure(sec);
            if (expected && created.size != 0)
                return changed();
            return WriteFileSafelyInPieces(file, bytes, fsys, &created.identity);
        }
    }
    const bool exists = !ec;
    fs::path target = file;
    unsigned mode = 0666;  // a new file gets what the umask allows
    if (isMissing(ec)) {
        ec.clear();
    } else if (ec) {
        return writeFailure(ec);
    } else {
        if (const std::error_code nec = notACategoryFile(st))
            return writeFailure(nec);
        if (expected && !(*expected == st.identity))
            return changed();
        if (link) {
            if (WriteResult located = locateTarget(fsys, file, st.identity, target);
                located.status != WriteResult::Status::Written)
                return located;
        }
        // A file this process may not write is not replaced behind its
        // back, even though the directory would allow the rename.
        if (const std::error_code wec = fsys.checkWritable(target))
            return writeFailure(wec);
        mode = st.mode;
    }

    fs::path temp;
    FileSystem::Handle handle = -1;
    if (const std::error_code cec = createTemporary(fsys, target, mode, temp, handle))
        return writeFailure(cec);

    // The new file gets the old one's owner and group where this process may
    // give them, else the group alone (a member of a group may give it a
    // file, so a register a group shares stays shared), then its permission
    // bits (a new owner or group may clear the set-id ones); only what it
    // did not get from being created is set.
    if (exists) {
        FileStatus created;
        ec = fsys.handleStatus(handle, created);
        bool ownerSet = false;
        if (!ec && (created.owner != st.owner || created.group != st.group)) {
            ec = fsys.setOwner(handle, st.owner, st.group);
            if (ec == std::errc::operation_not_permitted && created.owner != st.owner &&
                created.group != st.group)
                ec = fsys.setOwner(handle, FileSystem::SameId, st.group);
            ownerSet = !ec;
            if (ec == std::errc::operation_not_permitted)
                ec.clear();
        }
        if (!ec && (ownerSet || created.mode != st.mode))
            ec = fsys.setMode(handle, st.mode);
    }
    if (!ec)
        ec = bytes([&](std::string_view piece) { return writeAll(fsys, handle, piece.data(), piece.size()); });
    if (!ec)
        ec = fsys.sync(handle);
    FileStatus written;
    if (!ec)
        ec = fsys.handleStatus(handle, written);
    const std::error_code closed = fsys.close(handle);
    if (!ec)
        ec = closed;
    bool raced = false;
    if (!ec && exists) {
        // The last look before the rename: the name must still hold the file
        // that was checked.
        FileStatus now;
        ec = fsys.linkStatus(target, now);
        raced = isMissing(ec) || (!ec && !(now.identity == st.identity));
        if (raced)
            ec.clear();
    }
    if (!ec && !raced) {
        if (exists || !expected) {
            ec = fsys.rename(temp, target);
        } else {
            ec = fsys.renameNoReplace(temp, target);
            raced = ec == std::errc::file_exists;
            if (raced)
                ec.clear();
        }
    }
    if (ec || raced) {
        fsys.remove(temp);
        return raced ? changed() : writeFailure(ec);
    }

    WriteResult result{WriteResult::Status::Written, {}, written.identity};
    // A rename stamps the file's change time: what is kept is the file as it
    // lies under its name now, while that is still the file written. Where
    // it cannot be seen, the next write finds the file changed and asks.
    FileStatus placed;
    if (!fsys.linkStatus(target, placed) && placed.identity.sameFile(written.identity))
        result.identity = placed.identity;
    // The new content is in place; only its durability is left to confirm.
    // File systems that cannot sync a directory say so with EINVAL.
    ec = fsys.syncDirectory(target.parent_path());
    if (ec && ec != std::errc::invalid_argument && ec != std::errc::not_supported) {
        result.status = WriteResult::Status::Unconfirmed;
        result.error = ec;
    }
    return result;
}

WriteResult AppendToCategoryFile(const fs::path& file, const tagPerson* records, std::size_t count,
                                 const FileIdentity& expected, FileSystem& fsys)
{
    return AppendToCategoryFile(file, {{records, count}}, expected, fsys);
}

WriteResult AppendToCategoryFile(const fs::path& file, const std::vector<RecordSequence::Piece>& pieces,
                                 const FileIdentity& expected, FileSystem& fsys)
{
    FileSystem::Handle handle = -1;
    std::error_code ec = openCategoryFile(fsys, file, true, handle);
    if (isMissing(ec))
        return changed();
    if (ec)
        return writeFailure(ec);

    WriteResult result;
    FileStatus st;
    ec = fsys.handleStatus(handle, st);
    if (!ec)
        ec = notACategoryFile(st);
    if (!ec && !(st.identity == expected)) {
        fsys.close(handle);
        return changed();
    }
    if (!ec) {
        for (const RecordSequence::Piece& piece : pieces)
            if (!ec)
                ec = writeAll(fsys, handle, reinterpret_cast<const char*>(piece.records), piece.count * RecordSize);
        if (!ec)
            ec = fsys.sync(handle);
        FileStatus now;
        if (!ec)
            ec = fsys.handleStatus(handle, now);
        if (ec) {
            // Best effort: the file as it was. Where this fails too, the torn
            // record is a partial tail that reading drops.
            if (!fsys.truncate(handle, expected.size))
                fsys.sync(handle);
            if (fsys.handleStatus(handle, now))
                now.identity = {};  // unknown: the next write replaces the file
        }
        result.identity = now.identity;
    }
    // After a successful sync the records are on disk, whatever close says.
    fsys.close(handle);
    if (ec) {
        result.status = WriteResult::Status::Failed;
        result.error = ec;
    }
    return result;
}

namespace {

// The note of a rewrite in place: a mark, the file's inode and size before
// the write, the row, the old and the new record, and a check of all that,
// numbers in eight bytes with the lowest first. A note cut short or
// scrambled fails its check: the file was not written yet.
constexpr char NoteMark[8] = {'L', 'V', 'R', 'E', 'C', 'O', 'R', 'D'};
constexpr std::size_t NoteSize = sizeof NoteMark + 3 * 8 + 2 * RecordSize + 8;

fs::path notePath(const fs::path& file)
{
    return file.parent_path() / fromUtf8(tempPrefix(file) + "edit");
}

void putNumber(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t number(const char* at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

// FNV-1a: enough to tell a torn or scrambled note from a whole one.
std::uint64_t check(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

std::string_view bytesOf(const tagPerson& record)
{
    return {reinterpret_cast<const char*>(&record), RecordSize};
}

std::string noteBytes(const FileIdentity& file, std::size_t row, const tagPerson& old, const tagPerson& record)
{
    std::string note(NoteMark, sizeof NoteMark);
    putNumber(note, file.inode);
    putNumber(note, file.size);
    putNumber(note, row);
    note += bytesOf(old);
    note += bytesOf(record);
    putNumber(note, check(note));
    return note;
}

// The record's bytes at `offset` of the open file.
std::error_code putAt(FileSystem& fsys, FileSystem::Handle handle, std::uint64_t offset, std::string_view bytes)
{
    std::error_code ec = fsys.seek(handle, offset);
    if (!ec)
        ec = writeAll(fsys, handle, bytes.data(), bytes.size());
    if (!ec)
        ec = fsys.sync(handle);
    return ec;
}

} // namespace

std::optional<WriteResult> RewriteRecord(const fs::path& file, std::size_t row, const tagPerson& old,
                                         const tagPerson& record, const FileIdentity& expected, FileSystem& fsys)
{
    FileStatus st;
    std::error_code ec = fsys.linkStatus(file, st);
    if (isMissing(ec))
        return changed();
    if (ec)
        return writeFailure(ec);
    // A link's target is replaced as a whole, where the link may be followed.
    if (st.type != FileStatus::Type::Regular)
        return std::nullopt;
    if (!(st.identity == expected))
        return changed();
    const std::uint64_t offset = static_cast<std::uint64_t>(row) * RecordSize;
    if (offset + RecordSize > st.size)
        return changed();

    const fs::path note = notePath(file);
    FileSystem::Handle handle = -1;
    ec = fsys.createExclusive(note, st.mode, handle);
    if (ec == std::errc::file_exists)
        return std::nullopt;
    if (ec)
        return writeFailure(ec);
    const std::string bytes = noteBytes(st.identity, row, old, record);
    ec = writeAll(fsys, handle, bytes.data(), bytes.size());
    if (!ec)
        ec = fsys.sync(handle);
    const std::error_code closed = fsys.close(handle);
    if (!ec)
        ec = closed;
    // The note's name on the disk too, before the file may be torn.
    if (!ec)
        ec = fsys.syncDirectory(file.parent_path());
    if (ec) {
        fsys.remove(note);
        return writeFailure(ec);
    }

    ec = fsys.openRewrite(file, handle);
    if (ec) {
        fsys.remove(note);
        if (ec == std::errc::not_supported)
            return std::nullopt;
        return isMissing(ec) ? changed() : writeFailure(ec);
    }
    FileStatus opened;
    ec = fsys.handleStatus(handle, opened);
    if (!ec && !(opened.identity == expected)) {
        fsys.close(handle);
        fsys.remove(note);
        return changed();
    }
    WriteResult result;
    bool touched = false;
    if (!ec) {
        touched = true;
        ec = putAt(fsys, handle, offset, bytesOf(record));
    }
    bool restored = false;
    if (ec && touched) {
        // Best effort: the old record back. Where that fails too, the note
        // stays and finishes the new one at the next start.
        restored = !putAt(fsys, handle, offset, bytesOf(old));
    }
    FileStatus now;
    if (touched) {
        if (fsys.handleStatus(handle, now))
            now.identity = {};  // unknown: the next write replaces the file
        result.identity = now.identity;
    }
    // After a successful sync the record is on disk, whatever close says.
    fsys.close(handle);
    // A note found again after a crash rewrites the same bytes: its removal
    // need not reach the disk.
    if (!ec || !touched || restored)
        fsys.remove(note);
    if (ec) {
        result.status = WriteResult::Status::Failed;
        result.error = ec;
    }
    return result;
}

void FinishRewrite(const fs::path& file, FileSystem& fsys)
{
    const fs::path note = notePath(file);
    FileSystem::Handle handle = -1;
    if (fsys.openRead(note, handle))
        return;
    std::string bytes(NoteSize + 1, '\0');
    std::size_t got = 0;
    const std::error_code ec = readAll(fsys, handle, bytes.data(), bytes.size(), got);
    fsys.close(handle);
    if (ec)
        return;
    bytes.resize(got);
    const bool whole = got == NoteSize && bytes.compare(0, sizeof NoteMark, NoteMark, sizeof NoteMark) == 0 &&
                       number(bytes.data() + NoteSize - 8) == check(std::string_view(bytes).substr(0, NoteSize - 8));
    if (!whole) {
        fsys.remove(note);
        return;
    }
    const char* at = bytes.data() + sizeof NoteMark;
    const std::uint64_t inode = number(at);
    const std::uint64_t size = number(at + 8);
    const std::uint64_t offset = number(at + 16) * RecordSize;
    const std::string_view old(at + 24, RecordSize);
    const std::string_view record(at + 24 + RecordSize, RecordSize);

    // The file the note was written for, still of its size and holding, at
    // the row, bytes of one record or the other; anything else is someone
    // else's since, or the note's own file already replaced.
    FileStatus st;
    if (fsys.linkStatus(file, st) || st.type != FileStatus::Type::Regular || st.identity.inode != inode ||
        st.size != size || offset + RecordSize > size) {
        fsys.remove(note);
        return;
    }
    std::string found(RecordSize, '\0');
    if (fsys.openRead(file, handle))
        return;
    std::error_code rec = fsys.seek(handle, offset);
    if (!rec)
        rec = readAll(fsys, handle, found.data(), found.size(), got);
    fsys.close(handle);
    if (rec || got != RecordSize)
        return;
    bool eitherRecord = true;
    for (std::size_t i = 0; i < RecordSize; ++i)
        eitherRecord = eitherRecord && (found[i] == old[i] || found[i] == record[i]);
    if (!eitherRecord || found == record) {
        fsys.remove(note);
        return;
    }
    if (fsys.openRewrite(file, handle))
        return;
    FileStatus opened;
    std::error_code wec = fsys.handleStatus(handle, opened);
    if (!wec && opened.identity.inode != inode)
        wec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!wec)
        wec = putAt(fsys, handle, offset, record);
    fsys.close(handle);
    if (!wec)
        fsys.remove(note);
}

std::error_code CurrentIdentity(const fs::path& file, FileSystem& fsys, FileIdentity& identity)
{
    FileStatus st;
    const std::error_code ec = fsys.status(file, st);
    identity = isMissing(ec) ? FileIdentity{} : st.identity;
    return isMissing(ec) ? std::error_code{} : ec;
}

void RemoveStaleTemporaries(const fs::path& file)
{
    RemoveStaleTemporaries(file, FileSystem::real());
}

void RemoveStaleTemporaries(const fs::path& file, FileSystem& fsys)
{
    // Temporary files lie beside the file a link leads to.
    fs::path target = file;
    FileStatus st;
    if (!followedStatus(fsys, file, st) && st.type == FileStatus::Type::Regular) {
        FileSystem::Handle handle = -1;
        if (fsys.openRead(file, handle))
            return;
        const std::error_code ec = fsys.finalPath(file, handle, target);
        fsys.close(handle);
        if (ec)
            return;
    }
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

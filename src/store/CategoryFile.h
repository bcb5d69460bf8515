#pragma once

#include "FileSystem.h"
#include "Person.h"
#include "RecordSequence.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace lendvault {

struct ReadResult {
    enum class Status {
        Ok,       // the file was read whole; `records` holds its records
        Missing,  // no such file: the category starts empty, nothing to report
        Failed,   // the file exists but could not be read whole; see `error`
    };
    Status status = Status::Missing;
    RecordSequence records;
    std::error_code error;
    // The file that was read, as it was when it had been read whole; a
    // missing file has none (exists is false).
    FileIdentity identity;
};

struct WriteResult {
    enum class Status {
        Written,      // the new content is in place and on disk
        Unconfirmed,  // the new content is in place; that it reached the disk
                      // could not be confirmed (the folder's sync failed)
        Failed,       // nothing changed on disk; see `error`
        Changed,      // the file is not the one expected; nothing was written
    };
    Status status = Status::Written;
    std::error_code error;
    // What the file is now, where this call changed it (set with Written and
    // Unconfirmed, and after a failed append that touched the file).
    std::optional<FileIdentity> identity;

    bool inPlace() const noexcept { return status == Status::Written || status == Status::Unconfirmed; }
    explicit operator bool() const noexcept { return status == Status::Written; }
};

// Reads floor(length / 180) records in file order; a partial tail is dropped.
// Only a regular file is read. A file that changes while it is read is read
// again, and reported as failed if it keeps changing.
ReadResult ReadCategoryFile(const std::filesystem::path& file);
ReadResult ReadCategoryFile(const std::filesystem::path& file, FileSystem& fs);

// Replaces the file's content with exactly 180 * count bytes by an atomic
// replace: the old content stays intact on any failure. With `expected`, the
// file must still be that one (or still be missing, when it does not exist);
// otherwise the result is Changed and nothing is written. A link is followed
// by the system and its target replaced.
WriteResult WriteCategoryFile(const std::filesystem::path& file, const tagPerson* records, std::size_t count,
                              FileSystem& fs, const FileIdentity* expected = nullptr);
WriteResult WriteCategoryFile(const std::filesystem::path& file, const RecordSequence& records);
WriteResult WriteCategoryFile(const std::filesystem::path& file, const RecordSequence& records, FileSystem& fs,
                              const FileIdentity* expected = nullptr);

// The same safe replace for any bytes: `file` ends up holding exactly
// `bytes`, or keeps its old content.
WriteResult WriteFileSafely(const std::filesystem::path& file, std::string_view bytes, FileSystem& fs,
                            const FileIdentity* expected = nullptr);

// Hands the bytes of a file to `write` piece by piece, in order, and returns
// the first error `write` returned, or one of its own that ends the write.
using ByteSource = std::function<std::error_code(const std::function<std::error_code(std::string_view)>& write)>;

// The safe replace for bytes that come in pieces, so that no more than a
// piece is held: `file` ends up holding every piece, or keeps its old
// content when writing one or `bytes` itself fails.
WriteResult WriteFileSafelyInPieces(const std::filesystem::path& file, const ByteSource& bytes, FileSystem& fs,
                            const FileIdentity* expected = nullptr);

// All of `bytes` written to `handle`, through short writes and EINTR.
std::error_code WriteAll(FileSystem& fs, FileSystem::Handle handle, std::string_view bytes);
// A small text file read whole, through EINTR, into `bytes`.
std::error_code ReadWholeFile(FileSystem& fs, const std::filesystem::path& file, std::string& bytes);

// Appends `count` records to the existing file, which must be `expected`
// and hold only whole records. A failed append cuts the file back to its
// old length where it can; a torn one leaves a partial tail, which reading
// drops.
WriteResult AppendToCategoryFile(const std::filesystem::path& file, const tagPerson* records, std::size_t count,
                                 const FileIdentity& expected, FileSystem& fs);
// The same for the records of the pieces, in order, with one sync.
WriteResult AppendToCategoryFile(const std::filesystem::path& file, const std::vector<RecordSequence::Piece>& pieces,
                                 const FileIdentity& expected, FileSystem& fs);

// Puts `record` in place of `old`, the record at `row` of the existing
// regular file `file`, which must be `expected` (else Changed, and nothing
// written). The two records with the row and the file's identity go to a
// note beside the file, synced, before the file is written in place; the
// note is removed once the record is synced. So a crash at any point leaves
// the file with the old or the new record, or the note that finishes it
// (see FinishRewrite). None where the record cannot be written in place
// here (a link, a layer that cannot, a note left behind): the file is then
// to be replaced as a whole.
std::optional<WriteResult> RewriteRecord(const std::filesystem::path& file, std::size_t row, const tagPerson& old,
                                         const tagPerson& record, const FileIdentity& expected, FileSystem& fs);
// What a rewrite interrupted by a crash left beside `file`: its note is
// applied where the file is still the one it names and holds the old or the
// new record, or a mix of the two, at that row, and dropped otherwise. A note
// that cannot be applied (the file cannot be written now) is left for the
// next start. Only the one program working in the folder may call it.
void FinishRewrite(const std::filesystem::path& file, FileSystem& fs);

// The identity the file at `file` has now (exists is false when missing).
// Writes every byte at `handle`, through short writes and EINTR; a write
// that stops short is a full disk.
std::error_code writeAll(FileSystem& fs, FileSystem::Handle handle, const char* data, std::size_t size);

std::error_code CurrentIdentity(const std::filesystem::path& file, FileSystem& fs, FileIdentity& identity);

// Removes temporary files left beside `file` by a save that was interrupted.
void RemoveStaleTemporaries(const std::filesystem::path& file);
void RemoveStaleTemporaries(const std::filesystem::path& file, FileSystem& fs);

} // namespace lendvault

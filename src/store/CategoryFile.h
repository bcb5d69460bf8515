#pragma once

#include "Person.h"

#include <filesystem>
#include <string>

namespace lendvault {

class FileSystem;

struct ReadResult {
    enum class Status {
        Ok,       // the file was read whole; `records` holds its records
        Missing,  // no such file: the category starts empty, nothing to report
        Failed,   // the file exists but could not be read; see `reason`
    };
    Status status = Status::Missing;
    RecordSequence records;
    std::string reason;  // the system's words for a failure, UTF-8
};

struct WriteResult {
    bool ok = true;
    std::string reason;  // the system's words for a failure, UTF-8
    explicit operator bool() const noexcept { return ok; }
};

// Reads floor(length / 180) records in file order; a partial tail is dropped.
ReadResult ReadCategoryFile(const std::filesystem::path& file);
ReadResult ReadCategoryFile(const std::filesystem::path& file, FileSystem& fs);

// Replaces the file's content with exactly 180 * records.size() bytes by an
// atomic replace: the old content stays intact on any failure.
WriteResult WriteCategoryFile(const std::filesystem::path& file, const RecordSequence& records);
WriteResult WriteCategoryFile(const std::filesystem::path& file, const RecordSequence& records,
                              FileSystem& fs);

// Removes temporary files left beside `file` by a save that was interrupted.
void RemoveStaleTemporaries(const std::filesystem::path& file);
void RemoveStaleTemporaries(const std::filesystem::path& file, FileSystem& fs);

} // namespace lendvault

#pragma once

#include "FileSystem.h"
#include "Person.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lendvault {

// What left the register: every deletion and the old texts of every edit,
// one UTF-8 CSV row each (time stamp, action, category file, the five
// texts), appended and synced before the category file is replaced, in a
// file of its own beside the seven. A row that cannot be written whole is
// cut off again where the file allows, so the journal stays a readable CSV.
class Journal {
public:
    static constexpr char FileName[] = "lendvault-history.csv";
    enum class Action { Deletion, Edit };

    Journal(std::filesystem::path directory, FileSystem& fs);

    std::filesystem::path path() const { return m_file; }

    // Where rows went in the journal: their bytes and a check of them, so
    // that what reads them back later knows they are still those rows.
    struct Span {
        std::uint64_t at = 0;
        std::uint64_t bytes = 0;
        std::uint64_t check = 0;
    };

    // Rows made by row(), at the journal's end and on the disk before this
    // returns; the file is created where it is missing. `written`, where
    // given, learns where they went.
    std::error_code append(std::string_view rows, Span* written = nullptr);

    // The row of a record that left its category `seconds` after the epoch
    // (UTC).
    static std::string row(Action action, std::string_view categoryFile, const tagPerson& record,
                           std::int64_t seconds);
    static std::int64_t now();
    // A check of bytes that tells whether they are still the same; the
    // check of bytes that follow others goes on `from` the others' check.
    static constexpr std::uint64_t NoBytesCheck = 0xcbf29ce484222325;
    static std::uint64_t checkOf(std::string_view bytes, std::uint64_t from = NoBytesCheck) noexcept;

    // One row read back. Rows that are not the journal's own (malformed, or
    // of a file that is no category's) are passed over.
    struct Entry {
        std::string time;          // as written: 2026-12-20T19:15:00Z
        Action action = Action::Deletion;
        std::string categoryFile;
        tagPerson record{};
        std::size_t row = 0;       // of every row the file holds, from 0
    };
    // Forgets every row for good: the journal is replaced by an empty one.
    std::error_code clear();
    // Forgets the rows at these places (Entry::row) for good, keeping every
    // other row that can be read: the journal is replaced safely by one
    // without them.
    std::error_code forget(const std::vector<std::size_t>& rows);
    // Forgets the rows of these spans, while the journal still holds each
    // where it was written; StoreError::RowsGone, and nothing forgotten,
    // when it does not.
    std::error_code forget(std::vector<Span> spans);

    // The rows in the order written; none for a journal not there yet.
    std::error_code read(std::vector<Entry>& entries) const;
    // The rows of `span`, while the journal still holds them there;
    // StoreError::RowsGone when it does not.
    std::error_code read(const Span& span, std::vector<Entry>& entries) const;

private:
    std::error_code readAll(std::string& bytes) const;
    std::error_code open(FileSystem::Handle& handle, std::uint64_t& size);

    std::filesystem::path m_file;
    FileSystem* m_fs;
};

} // namespace lendvault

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

    // Rows made by row(), at the journal's end and on the disk before this
    // returns; the file is created where it is missing.
    std::error_code append(std::string_view rows);

    // The row of a record that left its category `seconds` after the epoch
    // (UTC).
    static std::string row(Action action, std::string_view categoryFile, const tagPerson& record,
                           std::int64_t seconds);
    static std::int64_t now();

    // One row read back. Rows that are not the journal's own (malformed, or
    // of a file that is no category's) are passed over.
    struct Entry {
        std::string time;          // as written: 2026-12-20T19:15:00Z
        Action action = Action::Deletion;
        std::string categoryFile;
        tagPerson record{};
    };
    // Forgets every row for good: the journal is replaced by an empty one.
    std::error_code clear();

    // The rows in the order written; none for a journal not there yet.
    std::error_code read(std::vector<Entry>& entries) const;

private:
    std::error_code open(FileSystem::Handle& handle, std::uint64_t& size);

    std::filesystem::path m_file;
    FileSystem* m_fs;
};

} // namespace lendvault

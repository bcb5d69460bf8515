#pragma once

#include "CategoryFile.h"
#include "Person.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace lendvault {

class FileSystem;

// Categories in storage order; the value is the category's number (1-7).
enum class Category : int {
    Disks = 1,
    Borrowed = 2,
    Video = 3,
    Books = 4,
    Diskettes = 5,
    Cassettes = 6,
    Miscellaneous = 7,
};

inline constexpr int CategoryCount = 7;

struct CategoryInfo {
    Category category;
    std::string_view fileName;
};

// The one table of categories and their files, in load and save order.
inline constexpr std::array<CategoryInfo, CategoryCount> Categories{{
    {Category::Disks, "disk.db"},
    {Category::Borrowed, "dolg.db"},
    {Category::Video, "video.db"},
    {Category::Books, "books.db"},
    {Category::Diskettes, "diskets.db"},
    {Category::Cassettes, "kasets.db"},
    {Category::Miscellaneous, "diff.db"},
}};

constexpr int categoryIndex(Category c) noexcept { return static_cast<int>(c) - 1; }
constexpr const CategoryInfo& categoryInfo(Category c) noexcept { return Categories[categoryIndex(c)]; }

struct LoadOutcome {
    Category category;
    std::string fileName;
    ReadResult::Status status;
    std::string reason;  // empty unless status == Failed
};

struct SaveOutcome {
    Category category;
    std::string fileName;
    enum class Status {
        Saved,
        Failed,   // the write failed; see `reason`. The file keeps its old bytes,
                  // or holds the new ones when only the final directory sync failed.
        Skipped,  // not written: the file could not be read at load, so it is left as it is
    } status;
    std::string reason;
};

// The seven record sequences and their files. Files are named relative to
// `directory` (the process's current directory by default).
class CategoryStore {
public:
    explicit CategoryStore(std::filesystem::path directory = {});
    CategoryStore(std::filesystem::path directory, FileSystem& fs);

    RecordSequence& sequence(Category c) noexcept { return m_sequences[categoryIndex(c)]; }
    const RecordSequence& sequence(Category c) const noexcept { return m_sequences[categoryIndex(c)]; }

    std::filesystem::path filePath(Category c) const;

    // Appends the file's records to the category's sequence.
    LoadOutcome LoadCategory(Category c);
    // Writes the whole sequence; a category whose file could not be read at
    // load is not written, so its file is never lost.
    SaveOutcome SaveCategory(Category c);

    // Categories 1 to 7 in order; saving goes on after a failure.
    std::array<LoadOutcome, CategoryCount> LoadAll();
    std::array<SaveOutcome, CategoryCount> SaveAll();

    bool loadFailed(Category c) const noexcept { return m_loadFailed[categoryIndex(c)]; }

private:
    template <typename Step>
    static auto forEachCategory(Step step)
    {
        std::array<decltype(step(Category::Disks)), CategoryCount> outcomes{};
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            outcomes[i] = step(Categories[i].category);
        return outcomes;
    }

    std::filesystem::path m_directory;
    FileSystem* m_fs;
    std::array<RecordSequence, CategoryCount> m_sequences;
    std::array<bool, CategoryCount> m_loadFailed{};
};

} // namespace lendvault

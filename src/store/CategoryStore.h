#pragma once

#include "CategoryFile.h"
#include "FileSystem.h"
#include "Person.h"
#include "RecordSequence.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lendvault {

class Journal;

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
    std::string_view caption;  // as the window names the category, UTF-8
};

// The one table of categories and their files, in load and save order.
inline constexpr std::array<CategoryInfo, CategoryCount> Categories{{
    {Category::Disks, "disk.db", "Диски"},
    {Category::Borrowed, "dolg.db", "Взять в долг"},
    {Category::Video, "video.db", "Видео"},
    {Category::Books, "books.db", "Книги"},
    {Category::Diskettes, "diskets.db", "Дискеты"},
    {Category::Cassettes, "kasets.db", "Кассеты"},
    {Category::Miscellaneous, "diff.db", "Разное"},
}};

constexpr int categoryIndex(Category c) noexcept { return static_cast<int>(c) - 1; }
constexpr const CategoryInfo& categoryInfo(Category c) noexcept { return Categories[categoryIndex(c)]; }

struct LoadOutcome {
    Category category;
    std::string fileName;
    ReadResult::Status status;
    std::error_code error;  // set when status == Failed
};

// What became of a category's file when the store wrote it, or tried to.
struct SaveOutcome {
    enum class Status {
        Saved,        // the file holds the category, durably
        Unconfirmed,  // the file holds the category; that it reached the disk
                      // could not be confirmed (see `error`)
        Failed,       // the file keeps its old content (see `error`)
        Changed,      // the file was changed, replaced or created by someone
                      // else since it was read; nothing was written
        Unreadable,   // the file could not be read at start-up (see `error`),
                      // so it is never written; the category has changes
        Skipped,      // not written, and nothing of this run is lost by it
    };
    Category category = Category::Disks;
    std::string fileName;  // the journal's, when it is the journal that failed
    Status status = Status::Saved;
    std::error_code error;

    // Whether the file now holds every change of the category.
    bool holdsChanges() const noexcept
    {
        return status == Status::Saved || status == Status::Unconfirmed || status == Status::Skipped;
    }
};

// The seven record sequences and their files. Files are named relative to
// `directory` (the process's current directory by default).
//
// The store is the one writer of records: every change goes to memory and
// then at once to the category's file (an addition is appended, an edit of a
// record the file holds is written in its place, anything else replaces the
// file safely). A file is written only while it is the
// file that was read or last written, and never when it could not be read.
class CategoryStore {
public:
    // Told of every change of one category's sequence, around it.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void aboutToAppend(std::size_t row) = 0;
        virtual void appended() = 0;
        virtual void aboutToInsert(std::size_t row) = 0;
        virtual void inserted() = 0;
        virtual void aboutToRemove(std::size_t row) = 0;
        virtual void removed() = 0;
        virtual void changed(std::size_t row) = 0;
        virtual void aboutToReset() = 0;
        virtual void reset() = 0;
    };

    explicit CategoryStore(std::filesystem::path directory = {});
    CategoryStore(std::filesystem::path directory, FileSystem& fs);

    const RecordSequence& sequence(Category c) const noexcept { return slot(c).records; }
    std::filesystem::path filePath(Category c) const;
    void setObserver(Category c, Observer* observer) noexcept { slot(c).observer = observer; }
    // Where every deletion and the old texts of every edit go, durably,
    // before the category's file is replaced; none by default. While the
    // journal cannot take them the file is not replaced: the write fails,
    // named after the journal, and the change waits in memory.
    void setJournal(Journal* journal) noexcept { m_journal = journal; }

    // While the store holds the folder's lock it is the only program working
    // there, and loading clears away what interrupted saves left.
    void holdLock(FolderLock lock) noexcept { m_lock = std::move(lock); }
    const FolderLock& lock() const noexcept { return m_lock; }

    // Appends the file's records to the category's sequence.
    LoadOutcome LoadCategory(Category c);
    std::array<LoadOutcome, CategoryCount> LoadAll();

    // The record goes to the end of the sequence, then to the file. Whatever
    // the outcome, the change stays in memory; an outcome that does not hold
    // it leaves the category with unsaved changes.
    SaveOutcome append(Category c, const tagPerson& record);
    // The records of the pieces, in order, go to the end of the sequence
    // together, then to the file with one durable write; the observer sees
    // a reset. Each piece is let go as soon as the sequence holds its
    // records, so that a large batch is never held twice.
    SaveOutcome append(Category c, std::vector<RecordSequence> pieces);
    // Puts `record` before the record at `row` (at most the size), then
    // writes the file: appended to at the end, replaced anywhere else.
    SaveOutcome insert(Category c, std::size_t row, const tagPerson& record);
    // Removes the record at `row` (which must exist), then replaces the file.
    SaveOutcome remove(Category c, std::size_t row);
    // Puts `record` in place of the record at `row` (which must exist), then
    // writes the file: that record in its place where the file holds every
    // other record and the store holds the folder's lock (see RewriteRecord),
    // appended to when the record is one of this run's additions the file
    // does not hold yet, else replaced.
    SaveOutcome replaceRecord(Category c, std::size_t row, const tagPerson& record);

    // The category holds exactly `records` from now on; the observer sees a
    // reset and the file is replaced. Nothing is journalled: what leaves is
    // the caller's to keep.
    SaveOutcome assign(Category c, RecordSequence records);

    // Writes the category's unsaved changes again. With `overwrite`, a file
    // changed by someone else is replaced all the same.
    SaveOutcome persist(Category c, bool overwrite = false);
    // Reads the category's file again, as it is on disk now, and writes the
    // records this run added behind the file's records. A category that could
    // not be read becomes readable this way. Edits and deletions of records
    // the file held, not yet in the file, are given up.
    SaveOutcome reread(Category c);

    // Writes the whole sequence to the file (every close does, for every
    // category), unless the file already holds exactly the category, as it
    // was read or last written. A file that has been changed by someone else
    // is left to them when the category holds nothing new; with `overwrite`
    // it is replaced in any case. A category without changes whose write
    // fails loses nothing while its file is still the one read (a partial
    // tail is only not cut), or while it holds no records: it is Skipped.
    SaveOutcome SaveCategory(Category c, bool overwrite = false);
    std::array<SaveOutcome, CategoryCount> SaveAll();

    bool loadFailed(Category c) const noexcept { return slot(c).loadFailed; }
    // How often the category's records were read from its file; a row
    // remembered from before a read may stand for another record since.
    std::size_t reads(Category c) const noexcept { return slot(c).reads; }
    // Whether the category has changes its file does not hold.
    bool unsaved(Category c) const noexcept;
    // Whether some of them are edits or deletions of records the file held,
    // which a reread gives up.
    bool unsavedRewrites(Category c) const noexcept;
    // Whether the file was missing when it was read (it appeared since, when
    // a write finds it changed).
    bool fileWasMissing(Category c) const noexcept { return !slot(c).identity.exists; }

private:
    // How far the file is known to follow the sequence.
    static constexpr std::size_t Unknown = static_cast<std::size_t>(-1);

    struct Slot {
        RecordSequence records;
        FileIdentity identity;        // the file as last read or written
        std::size_t inFile = 0;       // leading records the file holds, or Unknown
        std::size_t added = 0;        // trailing records this run added that no write has held yet
        bool unconfirmed = false;     // the last write's reaching the disk was not confirmed
        bool loadFailed = false;
        std::error_code loadError;
        std::size_t reads = 0;
        std::string unjournalled;     // journal rows the file's next replacement waits for
        Observer* observer = nullptr;
    };

    Slot& slot(Category c) noexcept { return m_slots[categoryIndex(c)]; }
    const Slot& slot(Category c) const noexcept { return m_slots[categoryIndex(c)]; }
    SaveOutcome outcome(Category c, SaveOutcome::Status status, std::error_code error = {}) const;
    SaveOutcome fromWrite(Category c, const WriteResult& written, std::size_t inFile);
    SaveOutcome replace(Category c, bool overwrite);
    // Writes the record at `row`, which was `old`, in its place in the file
    // (the file holding every other record), else as persist() does.
    SaveOutcome rewrite(Category c, std::size_t row, const tagPerson& old);
    // The journal rows the file's change waits for; the outcome where they
    // could not be written.
    std::optional<SaveOutcome> writeJournal(Category c);
    // The record at `row`, about to be deleted or edited, for the journal.
    void journal(Category c, std::size_t row, bool deleted);
    // Records whose view lost the file (another program changed it before
    // the view kept them) are not what was loaded: from then on the file
    // reads as changed under the program.
    static void noticeLostFile(Slot& s) noexcept;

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
    FolderLock m_lock;
    Journal* m_journal = nullptr;
    std::array<Slot, CategoryCount> m_slots;
};

} // namespace lendvault

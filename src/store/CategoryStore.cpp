#include "CategoryStore.h"

#include "Journal.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace lendvault {

CategoryStore::CategoryStore(std::filesystem::path directory)
    : CategoryStore(std::move(directory), FileSystem::real())
{
}

CategoryStore::CategoryStore(std::filesystem::path directory, FileSystem& fs)
    : m_directory(std::move(directory)), m_fs(&fs)
{
}

std::filesystem::path CategoryStore::filePath(Category c) const
{
    return m_directory / std::filesystem::path(categoryInfo(c).fileName);
}

bool CategoryStore::unsaved(Category c) const noexcept
{
    const Slot& s = slot(c);
    return s.inFile != s.records.size();
}

bool CategoryStore::unsavedRewrites(Category c) const noexcept
{
    const Slot& s = slot(c);
    return s.inFile == Unknown || s.inFile + s.added != s.records.size();
}

SaveOutcome CategoryStore::outcome(Category c, SaveOutcome::Status status, std::error_code error) const
{
    return {c, std::string(categoryInfo(c).fileName), status, error};
}

LoadOutcome CategoryStore::LoadCategory(Category c)
{
    const std::filesystem::path file = filePath(c);
    // Only the one program working in the folder may take them for leftovers:
    // without the lock they may belong to a save that is running.
    if (m_lock.held()) {
        RemoveStaleTemporaries(file, *m_fs);
        FinishRewrite(file, *m_fs);
    }
    ReadResult read = ReadCategoryFile(file, *m_fs);

    Slot& s = slot(c);
    if (s.observer)
        s.observer->aboutToReset();
    s.loadFailed = read.status == ReadResult::Status::Failed;
    s.loadError = read.error;
    s.identity = read.identity;
    ++s.reads;
    if (s.records.empty()) {
        s.records = std::move(read.records);
        s.inFile = s.records.size();
    } else {
        s.records.insert(s.records.end(), read.records.begin(), read.records.end());
        s.inFile = Unknown;
        s.added = 0;
    }
    if (s.observer)
        s.observer->reset();
    return {c, std::string(categoryInfo(c).fileName), read.status, read.error};
}

std::array<LoadOutcome, CategoryCount> CategoryStore::LoadAll()
{
    return forEachCategory([this](Category c) { return LoadCategory(c); });
}

SaveOutcome CategoryStore::append(Category c, const tagPerson& record)
{
    Slot& s = slot(c);
    // Room first: when growing fails, nothing has changed.
    s.records.reserveMore();
    if (s.observer)
        s.observer->aboutToAppend(s.records.size());
    s.records.push_back(record);
    ++s.added;
    if (s.observer)
        s.observer->appended();
    return persist(c);
}

SaveOutcome CategoryStore::append(Category c, std::vector<RecordSequence> pieces)
{
    Slot& s = slot(c);
    // Records of their own in one array, to a category that holds none,
    // are taken as they are.
    if (s.records.empty() && !s.records.lostFile() && pieces.size() == 1 && !pieces.front().lostFile() &&
        pieces.front().data() != nullptr) {
        if (s.observer)
            s.observer->aboutToReset();
        s.records = std::move(pieces.front());
        s.added += s.records.size();
        if (s.observer)
            s.observer->reset();
        return persist(c);
    }
    std::size_t count = s.records.size();
    for (const RecordSequence& piece : pieces)
        count += piece.size();
    s.records.reserve(count);
    if (s.observer)
        s.observer->aboutToReset();
    for (RecordSequence& piece : pieces) {
        s.records.insert(s.records.end(), piece.begin(), piece.end());
        s.added += piece.size();
        piece = RecordSequence();
    }
    if (s.observer)
        s.observer->reset();
    return persist(c);
}

SaveOutcome CategoryStore::insert(Category c, std::size_t row, const tagPerson& record)
{
    Slot& s = slot(c);
    if (row == s.records.size())
        return append(c, record);
    if (s.observer)
        s.observer->aboutToInsert(row);
    // Among this run's additions it is one more of them; before them it is
    // a rewrite, and before what the file holds it moves every later record.
    if (row >= s.records.size() - s.added)
        ++s.added;
    const auto at = s.records.begin() + static_cast<std::ptrdiff_t>(row);
    s.records.insert(at, &record, &record + 1);
    if (s.inFile != Unknown && row < s.inFile)
        s.inFile = Unknown;
    if (s.observer)
        s.observer->inserted();
    return persist(c);
}

void CategoryStore::journal(Category c, std::size_t row, bool deleted)
{
    if (m_journal)
        slot(c).unjournalled += Journal::row(deleted ? Journal::Action::Deletion : Journal::Action::Edit,
                                             categoryInfo(c).fileName, slot(c).records[row], Journal::now());
}

SaveOutcome CategoryStore::remove(Category c, std::size_t row)
{
    journal(c, row, true);
    Slot& s = slot(c);
    if (s.observer)
        s.observer->aboutToRemove(row);
    // Deleting one of this run's additions takes it out of their count.
    if (row >= s.records.size() - s.added)
        --s.added;
    s.records.erase(s.records.begin() + static_cast<std::ptrdiff_t>(row));
    if (s.inFile != Unknown && row < s.inFile)
        s.inFile = Unknown;
    if (s.observer)
        s.observer->removed();
    return persist(c);
}

SaveOutcome CategoryStore::replaceRecord(Category c, std::size_t row, const tagPerson& record)
{
    journal(c, row, false);
    Slot& s = slot(c);
    const tagPerson old = s.records[row];
    // The file holds every record but this one as it is in memory.
    const bool onlyThis = s.inFile == s.records.size() && row < s.inFile;
    s.records.assign(row, record);
    if (s.inFile != Unknown && row < s.inFile)
        s.inFile = Unknown;
    if (s.observer)
        s.observer->changed(row);
    return onlyThis ? rewrite(c, row, old) : persist(c);
}

SaveOutcome CategoryStore::rewrite(Category c, std::size_t row, const tagPerson& old)
{
    Slot& s = slot(c);
    noticeLostFile(s);
    // Only the one program in the folder writes in place: what a crash
    // leaves is finished at the next start, under the lock.
    if (s.loadFailed || !m_lock.held() || s.unconfirmed)
        return persist(c);
    if (std::optional<SaveOutcome> failed = writeJournal(c))
        return *failed;
    const bool paused = s.records.pauseView(s.identity);
    const std::optional<WriteResult> written = RewriteRecord(filePath(c), row, old, s.records[row], s.identity, *m_fs);
    if (paused)
        s.records.resumeView(written ? written->identity : std::nullopt);
    if (!written)
        return persist(c);
    return fromWrite(c, *written, s.records.size());
}

SaveOutcome CategoryStore::assign(Category c, RecordSequence records)
{
    Slot& s = slot(c);
    // What the records lost stays known after they are let go.
    noticeLostFile(s);
    if (s.observer)
        s.observer->aboutToReset();
    s.records = std::move(records);
    s.inFile = Unknown;
    s.added = 0;
    if (s.observer)
        s.observer->reset();
    return persist(c);
}

SaveOutcome CategoryStore::fromWrite(Category c, const WriteResult& written, std::size_t inFile)
{
    Slot& s = slot(c);
    if (written.identity)
        s.identity = *written.identity;
    if (written.inPlace()) {
        s.inFile = inFile;
        s.added = 0;
        s.unconfirmed = written.status == WriteResult::Status::Unconfirmed;
    }
    switch (written.status) {
    case WriteResult::Status::Written:
        return outcome(c, SaveOutcome::Status::Saved);
    case WriteResult::Status::Unconfirmed:
        return outcome(c, SaveOutcome::Status::Unconfirmed, written.error);
    case WriteResult::Status::Changed:
        return outcome(c, SaveOutcome::Status::Changed);
    case WriteResult::Status::Failed:
        break;
    }
    return outcome(c, SaveOutcome::Status::Failed, written.error);
}

SaveOutcome CategoryStore::replace(Category c, bool overwrite)
{
    Slot& s = slot(c);
    if (std::optional<SaveOutcome> failed = writeJournal(c))
        return *failed;
    const WriteResult written = WriteCategoryFile(filePath(c), s.records, *m_fs, overwrite ? nullptr : &s.identity);
    return fromWrite(c, written, s.records.size());
}

std::optional<SaveOutcome> CategoryStore::writeJournal(Category c)
{
    Slot& s = slot(c);
    // In the journal before they leave the file: a crash in between leaves
    // each record in one of the two.
    if (!s.unjournalled.empty()) {
        if (const std::error_code ec = m_journal->append(s.unjournalled)) {
            SaveOutcome failed = outcome(c, SaveOutcome::Status::Failed, ec);
            failed.fileName = Journal::FileName;
            return failed;
        }
        s.unjournalled.clear();
    }
    return std::nullopt;
}

void CategoryStore::noticeLostFile(Slot& s) noexcept
{
    // No file has this size: whatever the file is now, it is not the one
    // expected, and only the user's word writes over it.
    if (s.records.takeLostFile() && s.identity.exists)
        s.identity.size = std::numeric_limits<std::uint64_t>::max();
}

SaveOutcome CategoryStore::persist(Category c, bool overwrite)
{
    Slot& s = slot(c);
    noticeLostFile(s);
    if (s.loadFailed)
        return outcome(c, SaveOutcome::Status::Unreadable, s.loadError);
    if (!unsaved(c))
        return outcome(c, SaveOutcome::Status::Saved);
    // Additions behind records the file holds whole go to its end; the cost
    // of that does not grow with the category.
    const bool appendOnly = !overwrite && s.inFile != Unknown && s.inFile < s.records.size() &&
                            s.identity.exists && s.identity.size == s.inFile * RecordSize;
    if (!appendOnly)
        return replace(c, overwrite);
    // The records' view holds a lease on the file: an append of the store's
    // own need not have it copied.
    const bool paused = s.records.pauseView(s.identity);
    const WriteResult written = AppendToCategoryFile(filePath(c), s.records.pieces(s.inFile), s.identity, *m_fs);
    if (paused)
        s.records.resumeView(written.identity);
    // A file deleted since it was read holds nothing of anyone's: it is
    // written anew, as the close would.
    FileIdentity now;
    if (written.status == WriteResult::Status::Changed && !CurrentIdentity(filePath(c), *m_fs, now) && !now.exists)
        return replace(c, false);
    return fromWrite(c, written, s.records.size());
}

SaveOutcome CategoryStore::reread(Category c)
{
    ReadResult read = ReadCategoryFile(filePath(c), *m_fs);
    if (read.status == ReadResult::Status::Failed)
        return outcome(c, SaveOutcome::Status::Unreadable, read.error);

    Slot& s = slot(c);
    // This run's additions not yet in the file: all records of a category
    // that could not be read (it started empty), else those it counts.
    const std::size_t added = s.loadFailed ? s.records.size() : s.added;
    if (s.observer)
        s.observer->aboutToReset();
    RecordSequence records = std::move(read.records);
    const std::size_t inFile = records.size();
    records.insert(records.end(), s.records.end() - static_cast<std::ptrdiff_t>(added), s.records.end());
    s.records = std::move(records);
    s.inFile = inFile;
    s.added = added;
    s.identity = read.identity;
    ++s.reads;
    // What the file holds again has not left it.
    s.unjournalled.clear();
    s.loadFailed = false;
    s.loadError.clear();
    if (s.observer)
        s.observer->reset();
    return persist(c);
}

SaveOutcome CategoryStore::SaveCategory(Category c, bool overwrite)
{
    Slot& s = slot(c);
    noticeLostFile(s);
    if (s.loadFailed)
        return outcome(c, unsaved(c) ? SaveOutcome::Status::Unreadable : SaveOutcome::Status::Skipped,
                       s.loadError);
    // What the file was when it was read or last written, if it still is.
    FileIdentity now;
    const bool asKept = !overwrite && !unsaved(c) && !CurrentIdentity(filePath(c), *m_fs, now) && now == s.identity;
    if (asKept && !s.unconfirmed && now.exists && now.size == s.records.size() * RecordSize)
        return outcome(c, SaveOutcome::Status::Skipped);
    SaveOutcome saved = replace(c, overwrite);
    // Every record is in the file still (a missing one was loaded missing,
    // and nothing was added since), or there are none: a failed write loses
    // nothing.
    const bool nothingLost = !unsaved(c) && !s.unconfirmed && (asKept || s.records.empty());
    if ((saved.status == SaveOutcome::Status::Changed && !unsaved(c)) ||
        (saved.status == SaveOutcome::Status::Failed && nothingLost))
        saved.status = SaveOutcome::Status::Skipped;
    return saved;
}

std::array<SaveOutcome, CategoryCount> CategoryStore::SaveAll()
{
    return forEachCategory([this](Category c) { return SaveCategory(c); });
}

} // namespace lendvault

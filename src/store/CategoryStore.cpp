#include "CategoryStore.h"

#include "FileSystem.h"

#include <iterator>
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

LoadOutcome CategoryStore::LoadCategory(Category c)
{
    const std::filesystem::path file = filePath(c);
    RemoveStaleTemporaries(file, *m_fs);
    ReadResult read = ReadCategoryFile(file, *m_fs);

    const int i = categoryIndex(c);
    m_loadFailed[i] = read.status == ReadResult::Status::Failed;
    RecordSequence& sequence = m_sequences[i];
    if (sequence.empty())
        sequence = std::move(read.records);
    else
        sequence.insert(sequence.end(), read.records.begin(), read.records.end());

    return {c, std::string(categoryInfo(c).fileName), read.status, std::move(read.reason)};
}

SaveOutcome CategoryStore::SaveCategory(Category c)
{
    SaveOutcome outcome{c, std::string(categoryInfo(c).fileName), SaveOutcome::Status::Saved, {}};
    if (loadFailed(c)) {
        outcome.status = SaveOutcome::Status::Skipped;
        return outcome;
    }
    WriteResult written = WriteCategoryFile(filePath(c), sequence(c), *m_fs);
    if (!written) {
        outcome.status = SaveOutcome::Status::Failed;
        outcome.reason = std::move(written.reason);
    }
    return outcome;
}

std::array<LoadOutcome, CategoryCount> CategoryStore::LoadAll()
{
    return forEachCategory([this](Category c) { return LoadCategory(c); });
}

std::array<SaveOutcome, CategoryCount> CategoryStore::SaveAll()
{
    return forEachCategory([this](Category c) { return SaveCategory(c); });
}

} // namespace lendvault

#include "Journal.h"

#include "CategoryFile.h"
#include "CategoryStore.h"
#include "Csv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace lendvault {

namespace {

std::string timeStamp(std::int64_t seconds)
{
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    const std::chrono::year_month_day date(days);
    const std::chrono::hh_mm_ss time(std::chrono::sys_seconds(std::chrono::seconds(seconds)) - days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

bool isMissing(const std::error_code& ec)
{
    return ec == std::errc::no_such_file_or_directory;
}

} // namespace

Journal::Journal(std::filesystem::path directory, FileSystem& fs)
    : m_file(std::move(directory) / FileName), m_fs(&fs)
{
}

std::string Journal::row(Action action, std::string_view categoryFile, const tagPerson& record,
                         std::int64_t seconds)
{
    const std::string texts[] = {fieldText(record.Name), fieldText(record.Description), fieldText(record.Person),
                                 fieldText(record.Phone), fieldText(record.Date)};
    std::string out;
    appendCsvRow(out, {timeStamp(seconds), action == Action::Deletion ? "удалено" : "изменено", categoryFile,
                       texts[0], texts[1], texts[2], texts[3], texts[4]});
    return out;
}

std::error_code Journal::open(FileSystem::Handle& handle, std::uint64_t& size)
{
    std::error_code ec = m_fs->openAppend(m_file, handle);
    if (isMissing(ec)) {
        ec = m_fs->createExclusive(m_file, 0600, handle);
        // Its name is to last as long as the row in it. Where the folder
        // cannot be synced, the category file's replacement next syncs it
        // again and says when that fails too.
        if (!ec)
            m_fs->syncDirectory(m_file.parent_path());
    }
    if (ec)
        return ec;
    FileStatus status;
    ec = m_fs->handleStatus(handle, status);
    if (!ec && status.type != FileStatus::Type::Regular)
        ec = make_error_code(StoreError::NotRegularFile);
    if (ec) {
        m_fs->close(handle);
        handle = -1;
        return ec;
    }
    size = status.size;
    return {};
}

std::error_code Journal::append(std::string_view rows)
{
    FileSystem::Handle handle = -1;
    std::uint64_t size = 0;
    if (std::error_code ec = open(handle, size))
        return ec;
    std::error_code ec = writeAll(*m_fs, handle, rows.data(), rows.size());
    if (!ec)
        ec = m_fs->sync(handle);
    // A torn row would join the next one; the file as it was is a CSV still.
    if (ec && !m_fs->truncate(handle, size))
        m_fs->sync(handle);
    // After a successful sync the rows are on disk, whatever close says.
    m_fs->close(handle);
    return ec;
}

std::error_code Journal::clear()
{
    FileStatus status;
    const std::error_code missing = m_fs->status(m_file, status);
    if (isMissing(missing))
        return {};
    // A safe replace: a clear that fails leaves the rows, never half of them.
    const WriteResult written = WriteFileSafely(m_file, {}, *m_fs);
    return written.inPlace() ? std::error_code{} : written.error;
}

std::error_code Journal::read(std::vector<Entry>& entries) const
{
    entries.clear();
    FileSystem::Handle handle = -1;
    std::error_code ec = m_fs->openRead(m_file, handle);
    if (isMissing(ec))
        return {};
    if (ec)
        return ec;
    CsvReader reader([&entries](const CsvRow& row) {
        if (row.fields.size() != 8)
            return;
        const std::vector<std::string>& f = row.fields;
        Entry entry;
        if (f[1] == "удалено")
            entry.action = Action::Deletion;
        else if (f[1] == "изменено")
            entry.action = Action::Edit;
        else
            return;
        const bool known = std::any_of(Categories.begin(), Categories.end(),
                                       [&](const CategoryInfo& info) { return info.fileName == f[2]; });
        if (!known)
            return;
        entry.time = f[0];
        entry.categoryFile = f[2];
        entry.record = tagPerson::fromUtf8(f[3], f[4], f[5], f[6], f[7]);
        entries.push_back(std::move(entry));
    });
    char buffer[1 << 16];
    for (;;) {
        std::size_t done = 0;
        ec = m_fs->read(handle, buffer, sizeof buffer, done);
        if (ec == std::errc::interrupted)
            continue;
        if (ec || done == 0)
            break;
        reader.read(std::string_view(buffer, done));
    }
    m_fs->close(handle);
    if (ec)
        return ec;
    reader.finish();
    return {};
}

std::int64_t Journal::now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
}

} // namespace lendvault

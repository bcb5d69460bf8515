/*
 * Keeps a CSV history of deleted and edited records. append adds rows at the file's end through an
 * open handle, while clear and both forget calls build the whole new contents and hand them to
 * WriteFileSafely. Reading loads the full file through one CSV reader, so the row places that read
 * gives out are the ones forget counts. A Span instead names rows by byte offset and check, and is
 * tested against the current bytes before use.
 */
#include "Journal.h"

#include "CategoryFile.h"
#include "CategoryStore.h"
#include "Cp1251.h"
#include "Csv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace lendvault {

namespace {

std::string timeStamp(std::int64_t seconds)
{
    // Flooring, not truncating, keeps the time of day from going negative before 1970: second -1
    // falls on day -1 with 86399 seconds left, giving 1969-12-31T23:59:59Z.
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

// As the file held it: a text as long as its field is whole, without the
// terminator.
tagPerson recordOf(const std::vector<std::string>& texts)
{
    tagPerson record;
    const std::pair<char*, std::size_t> fields[] = {
        {record.Name, tagPerson::NameWidth},   {record.Description, tagPerson::DescriptionWidth},
        {record.Person, tagPerson::PersonWidth}, {record.Phone, tagPerson::PhoneWidth},
        {record.Date, tagPerson::DateWidth},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // Columns 0 to 2 hold the time, action and category, so the five texts start at 3. A text
        // that fills its field is copied without a NUL, which fieldBytes allows for; a shorter one
        // ends at the zeros the constructor left.
        const std::string bytes = encodeCp1251(texts[3 + i]);
        std::memcpy(fields[i].first, bytes.data(), std::min(bytes.size(), fields[i].second));
    }
    return record;
}

// Every row of a journal's text, its own or not, in order.
void readRows(std::string_view text, const std::function<void(const CsvRow&)>& sink)
{
    CsvReader reader(sink);
    reader.read(text);
    reader.finish();
}

// The entries among the rows of `text`; `first` is the place of its first row.
void parseEntries(std::string_view text, std::size_t first, std::vector<Journal::Entry>& entries)
{
    std::size_t place = first;
    readRows(text, [&](const CsvRow& row) {
        // Counted before any test, so rows passed over still take a number. With a foreign row
        // first, the journal's own next row gets place 1, and forget finds it there.
        const std::size_t at = place++;
        if (row.fields.size() != 8)
            return;
        const std::vector<std::string>& f = row.fields;
        Journal::Entry entry;
        if (f[1] == "удалено")
            entry.action = Journal::Action::Deletion;
        else if (f[1] == "изменено")
            entry.action = Journal::Action::Edit;
        else
            return;
        const bool known = std::any_of(Categories.begin(), Categories.end(),
                                       [&](const CategoryInfo& info) { return info.fileName == f[2]; });
        if (!known)
            return;
        entry.time = f[0];
        entry.categoryFile = f[2];
        entry.record = recordOf(f);
        entry.row = at;
        entries.push_back(std::move(entry));
    });
}

} // namespace

// The FileSystem is kept by pointer and must outlive the journal.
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
    // parseEntries accepts only these two action words and exactly eight fields in this order, so
    // the two must change together.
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
    // The size before writing is both where append cuts back to after a failure and the offset it
    // reports in the Span.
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

std::error_code Journal::append(std::string_view rows, Span* written)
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
    // Set only on success, so a failed append leaves the caller's Span as it was. Adding 120 bytes
    // to a journal of 300 gives at 300 and bytes 120.
    if (!ec && written)
        *written = {size, rows.size(), checkOf(rows)};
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
    // Once the new contents are in place the call counts as done; the error is passed on only when
    // they are not.
    return written.inPlace() ? std::error_code{} : written.error;
}

std::error_code Journal::readAll(std::string& bytes) const
{
    const std::error_code ec = ReadWholeFile(*m_fs, m_file, bytes);
    return isMissing(ec) ? std::error_code{} : ec;
}

std::error_code Journal::read(std::vector<Entry>& entries) const
{
    entries.clear();
    std::string bytes;
    if (std::error_code ec = readAll(bytes))
        return ec;
    parseEntries(bytes, 0, entries);
    return {};
}

std::error_code Journal::read(const Span& span, std::vector<Entry>& entries) const
{
    entries.clear();
    std::string bytes;
    if (std::error_code ec = readAll(bytes))
        return ec;
    // The second test subtracts instead of adding, so a huge length cannot wrap round, and the
    // first keeps that subtraction from going below zero. With 500 bytes, a span of 250 at 300
    // fails because only 200 remain.
    if (span.at > bytes.size() || span.bytes > bytes.size() - span.at)
        return make_error_code(StoreError::RowsGone);
    const std::string_view rows = std::string_view(bytes).substr(span.at, span.bytes);
    if (checkOf(rows) != span.check)
        return make_error_code(StoreError::RowsGone);
    parseEntries(rows, 0, entries);
    return {};
}

std::error_code Journal::forget(const std::vector<std::size_t>& rows)
{
    if (rows.empty())
        return {};
    std::string bytes;
    if (std::error_code ec = readAll(bytes))
        return ec;
    if (bytes.empty())
        return {};
    // The search below needs sorted places; duplicates do no harm, and a place past the last row
    // matches nothing.
    std::vector<std::size_t> gone = rows;
    std::sort(gone.begin(), gone.end());
    std::string kept;
    std::size_t place = 0;
    readRows(bytes, [&](const CsvRow& row) {
        // The place goes up in the first operand, so it advances for every row, kept or not;
        // behind the other test, blank rows would shift later places. Blank rows are dropped from
        // the new file.
        if (!std::binary_search(gone.begin(), gone.end(), place++) && !row.fields.empty())
            appendCsvRow(kept, std::vector<std::string_view>(row.fields.begin(), row.fields.end()));
    });
    const WriteResult written = WriteFileSafely(m_file, kept, *m_fs);
    return written.inPlace() ? std::error_code{} : written.error;
}

std::error_code Journal::forget(std::vector<Span> spans)
{
    if (spans.empty())
        return {};
    std::string bytes;
    if (std::error_code ec = readAll(bytes))
        return ec;
    // From the last: what is cut leaves the places of the earlier ones.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at > b.at; });
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const Span& span = spans[k];
        // In this order spans[k - 1] lies later in the file, so a span running past its start
        // overlaps it: 50 bytes at 100 meet one at 130. All spans are tested before the first
        // erase, so a refusal leaves the file alone.
        const bool overlaps = k > 0 && span.at + span.bytes > spans[k - 1].at;
        if (overlaps || span.at > bytes.size() || span.bytes > bytes.size() - span.at ||
            checkOf(std::string_view(bytes).substr(span.at, span.bytes)) != span.check)
            return make_error_code(StoreError::RowsGone);
    }
    for (const Span& span : spans)
        bytes.erase(span.at, span.bytes);
    const WriteResult written = WriteFileSafely(m_file, bytes, *m_fs);
    return written.inPlace() ? std::error_code{} : written.error;
}

std::uint64_t Journal::checkOf(std::string_view bytes, std::uint64_t from) noexcept
{
    // FNV-1a: what it guards against is a change, not an adversary.
    std::uint64_t hash = from;
    // The cast keeps bytes from 0x80 up from being sign-extended, so the check does not depend on
    // whether char is signed.
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return hash;
}

std::int64_t Journal::now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
}

} // namespace lendvault

/*
 * Records what an import writes to the category store so that it can be taken back later, even by
 * another object, since the undo works from the saved file alone. Each write that holds changes
 * adds a step in memory, and remember() saves the steps after the last write. undo() reads them
 * back, rebuilds each category in memory from rows still in it and rows read from the journal, and
 * only then writes. The steps and the forgotten flag are never reset, so one object serves one
 * import.
 */
#include "ImportUndo.h"

#include "CategoryFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace lendvault {

namespace {

constexpr std::string_view Heading = "lendvault import 1";

// A record as the user sees it: its five texts, whatever bytes follow
// each text's end, so that a record exported and imported again is the
// same record.
std::string textsOf(const tagPerson& record)
{
    std::string key;
    for (const std::string_view text :
         {fieldBytes(record.Name, tagPerson::NameWidth), fieldBytes(record.Description, tagPerson::DescriptionWidth),
          fieldBytes(record.Person, tagPerson::PersonWidth), fieldBytes(record.Phone, tagPerson::PhoneWidth),
          fieldBytes(record.Date, tagPerson::DateWidth)}) {
        key += text;
        // The zero byte keeps neighbouring texts apart: without it "AB" and "C" would give the
        // same key as "A" and "BC", and two different records would be matched.
        key += '\0';
    }
    return key;
}

// Rows must come in the order the category held them, since undo() rebuilds it by walking the runs
// in turn. A row joins the last run only when it is of the same kind and follows on directly: kept
// 4, kept 5, journalled 0, kept 6 become three runs, of 2, 1 and 1 rows.
void addTo(std::vector<ImportUndo::Run>& runs, bool journalled, std::size_t start)
{
    if (!runs.empty() && runs.back().journalled == journalled && runs.back().start + runs.back().count == start)
        ++runs.back().count;
    else
        runs.push_back({journalled, start, 1});
}

const CategoryInfo* categoryNamed(std::string_view fileName)
{
    const auto found = std::find_if(Categories.begin(), Categories.end(),
                                    [&](const CategoryInfo& info) { return info.fileName == fileName; });
    return found == Categories.end() ? nullptr : &*found;
}

// The whole word must be the number: "12x", an empty word and a number too large for the type are
// refused. A refused word may still have set `value` ("12x" leaves 12), so the result has to be
// looked at first.
template <typename Number>
bool number(std::string_view word, Number& value, int base = 10)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t space; !line.empty(); line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1)) {
        space = line.find(' ');
        words.push_back(line.substr(0, space));
    }
    return words;
}

} // namespace

ImportUndo::ImportUndo(CategoryStore& store, Journal& journal, FileSystem& fs)
    : m_store(store), m_journal(journal), m_fs(fs), m_file(journal.path().parent_path() / FileName)
{
}

// Unlike textsOf(), this takes in the full bytes of the records, so undo() also counts a category
// as changed when only bytes behind a text's end differ.
std::uint64_t ImportUndo::checkOf(const RecordSequence& records)
{
    // The records may lie in several runs: a view of the file and changes.
    std::uint64_t check = Journal::NoBytesCheck;
    for (const RecordSequence::Piece& piece : records.pieces())
        check = Journal::checkOf({reinterpret_cast<const char*>(piece.records), piece.count * RecordSize}, check);
    return check;
}

void ImportUndo::forgetLast()
{
    if (!m_forgotten)
        m_fs.remove(m_file);
    m_forgotten = true;
}

// Called with the outcome of a write already made: the count and the check are taken from the
// store as it stands now, which is what undo() compares with. An outcome that holds no changes
// adds no step.
SaveOutcome ImportUndo::note(Category c, SaveOutcome outcome, std::vector<Run> before, Journal::Span journalled)
{
    if (outcome.holdsChanges()) {
        const RecordSequence& records = m_store.sequence(c);
        m_steps.push_back({c, records.size(), checkOf(records), std::move(before), journalled});
    }
    return outcome;
}

SaveOutcome ImportUndo::append(Category c, std::vector<RecordSequence> pieces)
{
    forgetLast();
    // Taken before the write, which makes the category longer. With 5 records appended to 40, the
    // step notes 45 records and the run kept 0, count 40, so undo() drops the last 5. A category
    // that was empty gets no run and becomes empty again.
    const std::size_t before = m_store.sequence(c).size();
    std::vector<Run> runs;
    if (before > 0)
        runs.push_back({false, 0, before});
    return note(c, m_store.append(c, std::move(pieces)), std::move(runs), {});
}

SaveOutcome ImportUndo::replace(Category c, std::vector<RecordSequence> pieces)
{
    forgetLast();
    RecordSequence records;
    std::size_t count = 0;
    for (const RecordSequence& piece : pieces)
        count += piece.size();
    if (pieces.size() == 1)
        records = std::move(pieces.front());
    records.reserve(count);
    for (RecordSequence& piece : pieces) {
        records.insert(records.end(), piece.begin(), piece.end());
        piece = RecordSequence();
    }
    // Each record the category holds now is found among the new ones, the
    // first of equal texts not taken yet; those not found leave it.
    std::unordered_map<std::string, std::vector<std::size_t>> places;
    // Goes from the last row to the first so that back() is the lowest row not yet taken: equal
    // texts in rows 0 and 2 give {2, 0}, handed out as 0, then 2.
    for (std::size_t row = records.size(); row-- > 0;)
        places[textsOf(records[row])].push_back(row);
    std::vector<Run> runs;
    std::string rows;
    std::size_t leaving = 0;
    const std::int64_t now = Journal::now();
    // Where A, B, C are replaced by C, A, D, the runs are kept 1, journalled 0, kept 0: undo()
    // takes A from row 1, B from the journal and C from row 0. D is in no run and so goes.
    for (const tagPerson& record : m_store.sequence(c)) {
        const auto found = places.find(textsOf(record));
        if (found != places.end() && !found->second.empty()) {
            addTo(runs, false, found->second.back());
            found->second.pop_back();
        } else {
            // `leaving` numbers the rows in the order they are added to `rows`; undo() uses that
            // number as the index into the entries it reads back, so the two must advance
            // together.
            addTo(runs, true, leaving++);
            rows += Journal::row(Journal::Action::Deletion, categoryInfo(c).fileName, record, now);
        }
    }
    Journal::Span journalled;
    if (!rows.empty()) {
        // The outcome returned here names the journal's file, not the category's, and no step is
        // noted.
        if (const std::error_code ec = m_journal.append(rows, &journalled)) {
            SaveOutcome failed{c, Journal::FileName, SaveOutcome::Status::Failed, ec};
            return failed;
        }
    }
    return note(c, m_store.assign(c, std::move(records)), std::move(runs), journalled);
}

std::error_code ImportUndo::write(const std::vector<Step>& steps)
{
    const WriteResult written = WriteFileSafely(m_file, text(steps), m_fs);
    return written.inPlace() ? std::error_code{} : written.error;
}

std::error_code ImportUndo::remember()
{
    if (m_steps.empty())
        return {};
    return write(m_steps);
}

ImportUndo::Outcome ImportUndo::undo()
{
    Outcome result;
    std::string saved;
    // Only a missing file means nothing to undo. Other read errors set `error`, while a text that
    // parse() refuses is Unreadable without one.
    if (const std::error_code ec = ReadWholeFile(m_fs, m_file, saved)) {
        result.status = ec == std::errc::no_such_file_or_directory ? Outcome::Status::Nothing
                                                                    : Outcome::Status::Unreadable;
        result.error = ec;
        return result;
    }
    std::vector<Step> steps;
    if (!parse(saved, steps)) {
        result.status = Outcome::Status::Unreadable;
        return result;
    }
    if (steps.empty()) {
        result.status = Outcome::Status::Nothing;
        return result;
    }
    // Every category is checked and rebuilt before the first is written.
    std::vector<RecordSequence> before;
    for (const Step& step : steps) {
        const RecordSequence& now = m_store.sequence(step.category);
        // Kept runs are row numbers in the category as the import left it, so in a changed one
        // they could pick the wrong records. The count is compared first, which spares the check
        // over all the bytes when it already differs.
        if (m_store.loadFailed(step.category) || now.size() != step.records || checkOf(now) != step.check) {
            result.status = Outcome::Status::Changed;
            result.fileName = categoryInfo(step.category).fileName;
            return result;
        }
        std::vector<Journal::Entry> left;
        if (step.journalled.bytes > 0) {
            if (const std::error_code ec = m_journal.read(step.journalled, left)) {
                result.status = ec == StoreError::RowsGone ? Outcome::Status::RowsGone : Outcome::Status::Unreadable;
                result.error = ec;
                result.fileName = Journal::FileName;
                return result;
            }
        }
        RecordSequence records;
        for (const Run& run : step.before) {
            const std::size_t size = run.journalled ? left.size() : now.size();
            // Subtracts rather than adds, as start + count from the file could overflow. With 10
            // rows, start 8 and count 3 are refused, since 3 > 2. Without a journal span `left` is
            // empty, so a journalled run with rows is refused too.
            if (run.start > size || run.count > size - run.start) {
                result.status = Outcome::Status::Unreadable;
                return result;
            }
            for (std::size_t row = run.start; row < run.start + run.count; ++row)
                records.push_back(run.journalled ? left[row].record : now[row]);
        }
        before.push_back(std::move(records));
    }
    std::vector<Step> unwritten;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SaveOutcome outcome = m_store.assign(steps[k].category, std::move(before[k]));
        if (outcome.holdsChanges()) {
            result.written.push_back(std::move(outcome));
        } else {
            result.failures.push_back(std::move(outcome));
            unwritten.push_back(steps[k]);
        }
    }
    if (unwritten.empty()) {
        // Removed before the journal forgets its rows: a stop between the two leaves spare rows in
        // the journal rather than steps pointing at rows that are gone.
        m_fs.remove(m_file);
        // The records a replacement took away are back where they were:
        // they did not leave the register after all. A history that cannot
        // be rewritten keeps them, which loses nothing.
        std::vector<Journal::Span> back;
        for (const Step& step : steps)
            if (step.journalled.bytes > 0)
                back.push_back(step.journalled);
        m_journal.forget(std::move(back));
    } else {
        result.status = Outcome::Status::Failed;
        // What was put back is no import's any more; the rest may be tried
        // again.
        result.error = write(unwritten);
    }
    return result;
}

// parse() gives journal and run lines to the last category line above them, so the order of lines
// matters. A category's file name must hold no space, or its line splits into more than four words
// and is refused.
std::string ImportUndo::text(const std::vector<Step>& steps)
{
    std::string out(Heading);
    out += '\n';
    // A 64-bit count takes up to 20 digits and the check 16, which leaves a category's file name
    // 79 characters; a longer line would be cut, its newline with it.
    char line[128];
    for (const Step& step : steps) {
        std::snprintf(line, sizeof line, "category %s %zu %016llx\n",
                      std::string(categoryInfo(step.category).fileName).c_str(), step.records,
                      static_cast<unsigned long long>(step.check));
        out += line;
        if (step.journalled.bytes > 0) {
            std::snprintf(line, sizeof line, "journal %llu %llu %016llx\n",
                          static_cast<unsigned long long>(step.journalled.at),
                          static_cast<unsigned long long>(step.journalled.bytes),
                          static_cast<unsigned long long>(step.journalled.check));
            out += line;
        }
        for (const Run& run : step.before) {
            std::snprintf(line, sizeof line, "%s %zu %zu\n", run.journalled ? "journalled" : "kept", run.start,
                          run.count);
            out += line;
        }
    }
    return out;
}

// An empty text is refused; the heading alone is accepted and gives no steps. On false, `steps`
// may hold what was read before the bad line and must not be used.
bool ImportUndo::parse(std::string_view text, std::vector<Step>& steps)
{
    steps.clear();
    bool headed = false;
    for (std::size_t end; !text.empty(); text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1)) {
        end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!headed) {
            if (line != Heading)
                return false;
            headed = true;
            continue;
        }
        const std::vector<std::string_view> words = wordsOf(line);
        if (words.size() == 4 && words[0] == "category") {
            const CategoryInfo* info = categoryNamed(words[1]);
            Step step;
            if (!info || !number(words[2], step.records) || !number(words[3], step.check, 16))
                return false;
            step.category = info->category;
            steps.push_back(std::move(step));
            continue;
        }
        if (steps.empty())
            return false;
        Step& step = steps.back();
        if (words.size() == 4 && words[0] == "journal") {
            if (!number(words[1], step.journalled.at) || !number(words[2], step.journalled.bytes) ||
                !number(words[3], step.journalled.check, 16))
                return false;
            continue;
        }
        Run run;
        // The number of words is tested first, as a blank line has none to look at.
        if (words.size() != 3 || (words[0] != "kept" && words[0] != "journalled") || !number(words[1], run.start) ||
            !number(words[2], run.count))
            return false;
        run.journalled = words[0] == "journalled";
        step.before.push_back(run);
    }
    return headed;
}

} // namespace lendvault

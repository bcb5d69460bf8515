#include "Transfer.h"

#include "Cp1251.h"
#include "WorkThreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace lendvault {

namespace {

constexpr std::size_t TextCount = 5;
// Records per piece of a category's additions: 720 KiB, past the size from
// which an allocation gets pages of its own, which go back to the system
// when the piece is let go.
constexpr std::size_t PieceRecords = 4096;

// Puts a record behind the pieces, in a new one where the last is full:
// the pieces never move once they hold records, and each takes its room
// once.
void addTo(std::vector<RecordSequence>& pieces, const tagPerson& record)
{
    if (pieces.empty() || pieces.back().size() == pieces.back().capacity()) {
        pieces.emplace_back();
        pieces.back().reserve(PieceRecords);
    }
    pieces.back().push_back(record);
}

struct TextField {
    std::string_view name;
    std::size_t width;
};

constexpr std::array<TextField, TextCount> TextFields{{
    {"name", tagPerson::NameWidth},
    {"description", tagPerson::DescriptionWidth},
    {"person", tagPerson::PersonWidth},
    {"phone", tagPerson::PhoneWidth},
    {"date", tagPerson::DateWidth},
}};

constexpr std::size_t ColumnCount = TextCount + 1;
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string_view> columnsOf(std::string_view header)
{
    std::vector<std::string_view> names;
    for (std::size_t comma; (comma = header.find(',')) != std::string_view::npos; header.remove_prefix(comma + 1))
        names.push_back(header.substr(0, comma));
    names.push_back(header);
    return names;
}

// A name as names are compared: without the spaces around it, in
// Windows-1251, every letter small and ё as е.
std::string folded(std::string_view utf8)
{
    while (!utf8.empty() && utf8.front() == ' ')
        utf8.remove_prefix(1);
    while (!utf8.empty() && utf8.back() == ' ')
        utf8.remove_suffix(1);
    std::string bytes = encodeCp1251(utf8);
    for (char& c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z')
            c = static_cast<char>(b + ('a' - 'A'));
        else if (b >= 0xC0 && b <= 0xDF)  // А-Я
            c = static_cast<char>(b + 0x20);
        else if (b == 0xA8 || b == 0xB8)  // Ё, ё
            c = '\xE5';                   // е
    }
    return bytes;
}

// Byte 0x98 of a text, and its form in an export.
constexpr char UndefinedByte = '\x98';
constexpr std::string_view UndefinedByteText = "\xC2\x98";  // U+0098

// What an export writes for each byte of a text, inside quotes where a
// quote doubles, and which bytes make a text need its quotes.
class ExportForms {
public:
    explicit ExportForms(char delimiter)
    {
        for (int b = 0; b < 256; ++b) {
            const auto c = static_cast<char>(b);
            const auto at = static_cast<std::size_t>(b);
            std::string form = c == UndefinedByte ? std::string(UndefinedByteText) : decodeCp1251({&c, 1});
            if (c == '"')
                form = "\"\"";
            std::copy(form.begin(), form.end(), m_forms[at].begin());
            m_sizes[at] = static_cast<unsigned char>(form.size());
            m_quotes[at] = csvNeedsQuotes({&c, 1}, delimiter);
        }
    }

    // Writes the text of a record's field of `width` bytes at `out` (up to
    // its terminator, if it has one), quoted where it must be, and returns
    // the end of what it wrote; writes up to FormSize - 1 bytes past it.
    char* put(char* out, const char* field, std::size_t width) const
    {
        // Each byte's form goes out whole, a fixed number of bytes at a
        // time, so that the loop has no branch but its own and the
        // terminator's.
        bool quoted = false;
        char* put = out;
        for (const char* const end = field + width; field < end && *field != '\0'; ++field) {
            const auto b = static_cast<unsigned char>(*field);
            std::memcpy(put, m_forms[b].data(), FormSize);
            put += m_sizes[b];
            quoted |= m_quotes[b];
        }
        if (!quoted)
            return put;
        std::memmove(out + 1, out, static_cast<std::size_t>(put - out));
        *out = '"';
        put[1] = '"';
        return put + 2;
    }

    static constexpr std::size_t FormSize = 4;

private:
    std::array<std::array<char, FormSize>, 256> m_forms{};
    std::array<unsigned char, 256> m_sizes{};
    std::array<bool, 256> m_quotes{};
};

// The most an exported text of `size` bytes takes: three bytes a byte, or
// a quote doubled, and the quotes around.
constexpr std::size_t mostExported(std::size_t size)
{
    return 3 * size + 2;
}

// Why a text, `encoded` for its field, does not fit it whole, or nothing
// when it does.
std::optional<TransferText> whyNotWhole(std::string_view encoded, bool representable, const TextField& field)
{
    // Most texts fit: the field's name is only written out for one that does not.
    const std::string_view name = field.name;
    if (!representable)
        return TransferText{"%1 has a character Windows-1251 cannot hold", {std::string(name)}, true};
    if (std::memchr(encoded.data(), '\0', encoded.size()) != nullptr)
        return TransferText{"%1 holds a NUL character", {std::string(name)}, true};
    if (encoded.size() > field.width)
        return TransferText{"%1 is longer than %2 characters", {std::string(name), std::to_string(field.width)}, true};
    return std::nullopt;
}

// A reason the reader gave for a malformed row; only the one about length
// holds a number.
TransferText readerText(const std::string& error)
{
    const std::string limit = std::to_string(CsvReader::MaxRowBytes);
    if (error == "the row is longer than " + limit + " bytes")
        return {"the row is longer than %1 bytes", {limit}};
    return {error, {}};
}

// A text as long as the field fills it, with no terminator; anything else
// is stored as every record stores it. The text may be in the field
// already, at its start.
void storeWhole(char* field, std::size_t width, std::string_view text)
{
    if (text.data() == field && text.size() < width)
        std::memset(field + text.size(), 0, width - text.size());
    else if (text.data() != field && text.size() == width)
        std::memcpy(field, text.data(), width);
    else if (text.data() != field)
        storeField(field, width, text);
}

} // namespace

std::string TransferText::english() const
{
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        const auto arg = static_cast<std::size_t>(next - '1');
        if (pattern[at] == '%' && next >= '1' && next <= '9' && arg < args.size()) {
            text += args[arg];
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

std::error_code exportCsv(const CategoryStore& store, CsvDialect dialect, const CsvPieceSink& write)
{
    const bool spreadsheet = dialect == CsvDialect::Spreadsheet;
    const char delimiter = spreadsheet ? ';' : ',';
    std::string head;
    if (spreadsheet)
        head += Utf8ByteOrderMark;
    appendCsvRow(head, columnsOf(spreadsheet ? RussianCsvHeader : CsvHeader), delimiter);
    // Rows are written straight into a buffer of a fixed size, which is
    // handed on whenever it holds a piece.
    std::size_t mostCategory = 0;
    for (const CategoryInfo& info : Categories)
        mostCategory = std::max({mostCategory, mostExported(info.caption.size()), mostExported(info.fileName.size())});
    const std::size_t mostRow = mostCategory + mostExported(RecordSize) + TextCount + 2;
    const ExportForms forms(delimiter);
    std::vector<char> buffer(std::max(CsvExportPiece, head.size()) + mostRow + ExportForms::FormSize);
    char* const begin = buffer.data();
    char* out = std::copy(head.begin(), head.end(), begin);
    for (const CategoryInfo& info : Categories) {
        std::string category;
        appendCsvField(category, spreadsheet ? info.caption : info.fileName, delimiter);
        for (const tagPerson& r : store.sequence(info.category)) {
            out = std::copy(category.begin(), category.end(), out);
            for (const auto& [field, width] : {std::pair{r.Name, sizeof r.Name},
                                               std::pair{r.Description, sizeof r.Description},
                                               std::pair{r.Person, sizeof r.Person}, std::pair{r.Phone, sizeof r.Phone},
                                               std::pair{r.Date, sizeof r.Date}}) {
                *out++ = delimiter;
                out = forms.put(out, field, width);
            }
            *out++ = '\r';
            *out++ = '\n';
            if (static_cast<std::size_t>(out - begin) >= CsvExportPiece) {
                if (const std::error_code ec = write({begin, static_cast<std::size_t>(out - begin)}))
                    return ec;
                out = begin;
            }
        }
    }
    return write({begin, static_cast<std::size_t>(out - begin)});
}

std::string exportCsv(const CategoryStore& store, CsvDialect dialect)
{
    std::string all;
    exportCsv(store, dialect, [&all](std::string_view piece) {
        all += piece;
        return std::error_code();
    });
    return all;
}

// Turns rows into records, the same way on every thread: each thread has
// one, for the room its texts keep from row to row.
class CsvImport::RowTaker {
public:
    RowTaker(const std::array<std::size_t, ColumnCount>& columns,
             const std::array<std::vector<std::string>, CategoryCount>& categoryNames, bool cut)
        : m_columns(columns), m_categoryNames(categoryNames), m_cut(cut)
    {
    }

    // Takes a data row read in `encoding`, telling `out` what it gives:
    // out.skip(line, reasons), out.cut(line, reasons) before the record of
    // a row cut to fit, out.record(category, cut) once the record is in
    // out.place(). False, with nothing told, for a row that would settle an
    // undecided encoding.
    template <typename Out>
    bool take(const CsvRow& row, Encoding encoding, Out& out)
    {
        if (!row.error.empty()) {
            out.skip(row.line, {readerText(row.error)});
            return true;
        }
        if (row.fields.size() != ColumnCount) {
            out.skip(row.line, {{"%1 columns, not %2", {std::to_string(row.fields.size()), std::to_string(ColumnCount)}}});
            return true;
        }
        if (encoding == Encoding::Undecided && !isAscii(row))
            return false;
        // Once the text is known to be UTF-8, a row is checked for it as its
        // texts are converted. Each text is written in its field of the
        // record's place where its UTF-8 fits there (it is no longer in
        // Windows-1251), else aside.
        tagPerson& r = out.place();
        const std::array<char*, TextCount> places{r.Name, r.Description, r.Person, r.Phone, r.Date};
        const std::string& category = row.fields[m_columns[0]];
        bool utf8Row = encoding != Encoding::Utf8 || isUtf8(category);
        std::array<Cp1251Fit, TextCount> fits{};
        std::array<std::string_view, TextCount> encoded;
        for (std::size_t f = 0; f < TextCount; ++f) {
            const std::string& field = row.fields[m_columns[f + 1]];
            // Windows-1251 text is what the record holds already.
            if (encoding == Encoding::Cp1251) {
                encoded[f] = field;
                continue;
            }
            std::string& aside = m_aside[f];
            if (field.size() > TextFields[f].width && aside.size() < field.size())
                aside.resize(field.size());
            char* const to = field.size() > TextFields[f].width ? aside.data() : places[f];
            const Cp1251Written written = writeCp1251(to, field, true);
            encoded[f] = {to, written.size};
            fits[f] = written.fit;
            utf8Row = utf8Row && fits[f] != Cp1251Fit::Malformed;
        }
        if (!utf8Row) {
            out.skip(row.line, {{"not UTF-8 text", {}}});
            return true;
        }
        // Rows of one category come together: the last row's is looked up once.
        if (m_lastCategoryIndex == CategoryCount || category != m_lastCategory) {
            const std::string categoryText = encoding == Encoding::Cp1251 ? decodeCp1251(category) : category;
            const std::string categoryName = folded(categoryText);
            std::size_t index = 0;
            while (index < CategoryCount &&
                   std::find(m_categoryNames[index].begin(), m_categoryNames[index].end(), categoryName) ==
                       m_categoryNames[index].end())
                ++index;
            if (index == CategoryCount) {
                out.skip(row.line, {{"unknown category '%1'", {categoryText}}});
                return true;
            }
            m_lastCategory = category;
            m_lastCategoryIndex = index;
        }
        std::vector<TransferText> why;
        for (std::size_t f = 0; f < TextCount; ++f)
            if (auto problem = whyNotWhole(encoded[f], fits[f] == Cp1251Fit::Whole, TextFields[f]))
                why.push_back(std::move(*problem));
        if (!why.empty() && !m_cut) {
            out.skip(row.line, std::move(why));
            return true;
        }
        const bool cut = !why.empty();
        if (cut)
            out.cut(row.line, std::move(why));
        for (std::size_t f = 0; f < TextCount; ++f)
            storeWhole(places[f], TextFields[f].width, encoded[f]);
        out.record(m_lastCategoryIndex, cut);
        return true;
    }

private:
    static bool isAscii(const CsvRow& row)
    {
        for (const std::string& field : row.fields)
            for (char c : field)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return false;
        return true;
    }

    const std::array<std::size_t, ColumnCount>& m_columns;
    const std::array<std::vector<std::string>, CategoryCount>& m_categoryNames;
    bool m_cut;
    // The category of the last row taken, as the row gave it, and its index
    // (CategoryCount before the first).
    std::string m_lastCategory;
    std::size_t m_lastCategoryIndex = CategoryCount;
    // A row's texts as its record holds them, where their UTF-8 is longer
    // than their field; their room is kept from row to row.
    std::array<std::string, TextCount> m_aside;
};

// The threads that read the parts of a block, and what each read.
class CsvImport::Parts {
public:
    // What one thread read of a block: from `begin` to the first line start
    // at or past `limit`, or to `end`.
    struct Part {
        std::size_t begin = 0;
        std::size_t limit = 0;
        std::size_t end = 0;
        Encoding encoding = Encoding::Undecided;

        // Where it was at a line start, among its first lines, and how much
        // it had taken by then: where a part before it read past its limit,
        // what it read from there on is still what one thread would read.
        struct Mark {
            std::size_t at;
            std::size_t line;
            std::size_t rows;
            std::size_t problems;
            std::array<std::size_t, CategoryCount> taken;
            std::array<std::size_t, CategoryCount> cuts;
        };
        std::vector<Mark> marks;
        // Where it stopped, at which line (its own first line is 1), and
        // whether that is a line start; `unsettled`: it met a row that
        // decides the encoding, and took nothing from there on.
        std::size_t stop = 0;
        std::size_t line = 1;
        bool atLineStart = true;
        bool unsettled = false;

        std::size_t rows = 0;
        // Each category's records, in pieces that the import's additions
        // take as they are, and how many of them were cut to fit.
        std::array<std::vector<RecordSequence>, CategoryCount> pieces;
        std::array<std::size_t, CategoryCount> taken{};
        std::array<std::size_t, CategoryCount> cuts{};
        tagPerson placed;
        struct Problem {
            ImportProblem::Kind kind;
            std::size_t line;
            std::vector<TransferText> reasons;
        };
        std::vector<Problem> problems;

        std::unique_ptr<RowTaker> taker;
        std::unique_ptr<CsvReader> reader;

        void skip(std::size_t at, std::vector<TransferText> reasons)
        {
            problems.push_back({ImportProblem::Kind::Skipped, at, std::move(reasons)});
        }
        void cut(std::size_t at, std::vector<TransferText> reasons)
        {
            problems.push_back({ImportProblem::Kind::Cut, at, std::move(reasons)});
        }
        tagPerson& place() { return placed; }
        void record(std::size_t category, bool wasCut)
        {
            addTo(pieces[category], placed);
            ++taken[category];
            cuts[category] += wasCut;
        }
        Mark mark(std::size_t at, std::size_t atLine) const
        {
            return {at, atLine, rows, problems.size(), taken, cuts};
        }

        void take(const CsvRow& row)
        {
            if (unsettled)
                return;
            if (!taker->take(row, encoding, *this)) {
                unsettled = true;
                return;
            }
            ++rows;
        }

        void read(std::string_view text)
        {
            marks.clear();
            for (std::vector<RecordSequence>& category : pieces)
                category.clear();
            taken.fill(0);
            cuts.fill(0);
            problems.clear();
            rows = 0;
            unsettled = false;
            reader->restart(1);
            marks.push_back(mark(begin, 1));
            std::size_t at = begin;
            const auto readLine = [&](std::size_t to) {
                const std::size_t lineEnd = text.find('\n', at);
                const std::size_t next = lineEnd == std::string_view::npos || lineEnd >= to ? to : lineEnd + 1;
                reader->read(text.substr(at, next - at));
                at = next;
            };
            // A line in quotes that the part before ends inside is mostly a
            // line or two: its first lines are read one at a time.
            for (std::size_t n = 0; n < MarkedLines && at < limit && !unsettled; ++n) {
                readLine(limit);
                if (reader->atLineStart())
                    marks.push_back(mark(at, reader->line()));
            }
            if (!unsettled && at < limit) {
                reader->read(text.substr(at, limit - at));
                at = limit;
            }
            while (!reader->atLineStart() && at < end && !unsettled)
                readLine(end);
            stop = at;
            line = reader->line();
            atLineStart = reader->atLineStart();
        }

        static constexpr std::size_t MarkedLines = 16;
    };

    Parts(std::size_t threads, const std::array<std::size_t, ColumnCount>& columns,
          const std::array<std::vector<std::string>, CategoryCount>& categoryNames, bool cut, char delimiter)
    {
        for (std::size_t k = 0; k < threads; ++k) {
            auto part = std::make_unique<Part>();
            part->taker = std::make_unique<RowTaker>(columns, categoryNames, cut);
            Part* const p = part.get();
            part->reader = std::make_unique<CsvReader>([p](const CsvRow& row) { p->take(row); }, delimiter);
            m_parts.push_back(std::move(part));
        }
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    std::size_t size() const noexcept { return m_parts.size(); }
    // Lets go of what the parts read, keeping the threads.
    void letGo()
    {
        for (std::unique_ptr<Part>& part : m_parts) {
            part->pieces = {};
            part->problems = {};
            part->marks = {};
        }
    }
    Part& operator[](std::size_t k) noexcept { return *m_parts[k]; }

    // Starts job(k) for every k below `count` on the store's threads, or on
    // this one at wait() with none free; wait() waits for them all.
    void start(std::size_t count, std::function<void(std::size_t)> job)
    {
        m_jobs = WorkThreads::shared().start(count, std::move(job));
    }
    void wait() { m_jobs.wait(); }
    // The same, this thread taking jobs too, until every one has ended.
    void run(std::size_t count, std::function<void(std::size_t)> job)
    {
        start(count, std::move(job));
        wait();
    }

private:
    std::vector<std::unique_ptr<Part>> m_parts;
    // Declared last, so that jobs still out end before the parts they read.
    WorkThreads::Jobs m_jobs;
};

CsvImport::Threads CsvImport::defaultThreads()
{
    return {WorkThreads::cores(), std::size_t{4} << 20, std::size_t{256} << 10};
}

CsvImport::CsvImport(CategoryStore& store, bool cut, ProblemSink problems)
    : m_store(store), m_cut(cut), m_problems(std::move(problems)),
      m_reader([this](const CsvRow& row) { take(row); }),
      m_taker(std::make_unique<RowTaker>(m_columns, m_categoryNames, cut)), m_threads(defaultThreads())
{
    for (const CategoryInfo& info : Categories) {
        auto& names = m_categoryNames[static_cast<std::size_t>(categoryIndex(info.category))];
        names = {folded(info.fileName), folded(info.caption), std::to_string(static_cast<int>(info.category))};
    }
}

CsvImport::~CsvImport() = default;

void CsvImport::setThreads(const Threads& threads)
{
    m_threads = threads;
}

void CsvImport::read(std::string_view bytes)
{
    if (refused())
        return;
    if (!m_reading) {
        // The delimiter is the header line's, so that line is read whole first.
        const std::size_t lineEnd = bytes.find('\n');
        const std::size_t taken = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        m_head.append(bytes.substr(0, taken));
        if (lineEnd == std::string_view::npos && m_head.size() <= CsvReader::MaxRowBytes)
            return;
        startReading();
        bytes.remove_prefix(taken);
    }
    if (m_threads.threads < 2 || m_threads.blockBytes == 0) {
        m_reader.read(bytes);
        return;
    }
    // Its room is taken once, so that no large room is let go while the text
    // is read, after which the allocator would give the pieces of the
    // additions heap memory that does not go back to the system once the
    // store holds them.
    m_block.reserve(m_threads.blockBytes);
    m_flying.reserve(m_threads.blockBytes);
    while (!bytes.empty() && !refused()) {
        const std::size_t taken = std::min(bytes.size(), m_threads.blockBytes - std::min(m_block.size(), m_threads.blockBytes));
        m_block.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_block.size() >= m_threads.blockBytes)
            readBlock(false);
    }
}

// Reads the text gathered, its whole lines on the threads, and the rest
// in turn, up to its end.
// Reads the text gathered: its whole lines on the threads, while the
// caller gathers the next block unless this is the last, and the rest in
// turn, once the block before it has been taken whole.
void CsvImport::readBlock(bool last)
{
    takeFlight();
    std::swap(m_block, m_flying);
    m_block.clear();
    const std::string_view text = m_flying;
    std::size_t at = 0;
    // A row the last block left unfinished, and the header, are read in
    // turn; so is the start of the text, as much as a part, until a row
    // decides its encoding, since a part meeting that row would leave the
    // rest of the block to be read in turn.
    const auto settling = [&] {
        return m_encoding == Encoding::Undecided && !m_parts && at < m_threads.partBytes;
    };
    while (at < text.size() && !(m_reader.atLineStart() && m_headerSeen && !settling()) && !refused()) {
        const std::size_t lineEnd = text.find('\n', at);
        const std::size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        m_reader.read(text.substr(at, next - at));
        at = next;
    }
    const std::size_t lastLine = text.rfind('\n');
    const std::size_t end = lastLine == std::string_view::npos || lastLine < at ? at : lastLine + 1;
    // A text of one block is read in turn: starting the threads would cost
    // more than they save there.
    const bool alone = last && !m_parts && text.size() < m_threads.blockBytes;
    const std::size_t count =
        alone ? 0 : std::min(m_threads.threads, (end - at) / std::max<std::size_t>(m_threads.partBytes, 1));
    if (count < 2 || refused()) {
        m_reader.read(text.substr(at));
        return;
    }
    if (!m_parts)
        m_parts = std::make_unique<Parts>(m_threads.threads, m_columns, m_categoryNames, m_cut, m_reader.delimiter());
    // Each part starts after a line end, at or past its share of the block.
    std::size_t begin = at;
    for (std::size_t k = 0; k < count; ++k) {
        Parts::Part& part = (*m_parts)[k];
        const std::size_t next = k + 1 == count ? end : [&] {
            const std::size_t share = at + (end - at) / count * (k + 1);
            const std::size_t lineEnd = text.find('\n', std::max(share, begin + 1) - 1);
            return lineEnd == std::string_view::npos || lineEnd + 1 > end ? end : lineEnd + 1;
        }();
        part.begin = begin;
        part.limit = next;
        part.end = end;
        part.encoding = m_encoding;
        begin = next;
    }
    m_flight = Flight{at, count};
    m_parts->start(count, [this, text](std::size_t k) { (*m_parts)[k].read(text); });
    if (last)
        takeFlight();
}

// Takes what the parts of the block in flight read, once they are done.
// What each part took goes on from where the one before it stopped, as
// long as that is where it was at a line start; from the first part for
// which that is not so, the block is read in turn, to its end.
void CsvImport::takeFlight()
{
    if (!m_flight)
        return;
    const std::string_view text = m_flying;
    std::size_t at = m_flight->at;
    const std::size_t count = m_flight->parts;
    m_flight.reset();
    m_parts->wait();
    std::size_t line = m_reader.line();
    for (std::size_t k = 0; k < count; ++k) {
        Parts::Part& part = (*m_parts)[k];
        const auto mark = std::find_if(part.marks.begin(), part.marks.end(),
                                       [at](const Parts::Part::Mark& m) { return m.at == at; });
        if (mark == part.marks.end() || part.unsettled || !part.atLineStart)
            break;
        const std::size_t shift = line - mark->line;
        for (std::size_t p = mark->problems; p < part.problems.size(); ++p)
            tell(part.problems[p].kind, part.problems[p].line + shift, part.problems[p].reasons);
        // Each category's pieces go behind its additions as they are, less
        // the records of rows before the mark: a few of the part's first.
        for (std::size_t c = 0; c < CategoryCount; ++c) {
            std::size_t before = mark->taken[c];
            for (RecordSequence& piece : part.pieces[c]) {
                for (; before > 0 && !piece.empty(); --before)
                    piece.erase(piece.begin());
                if (!piece.empty())
                    m_additions[c].push_back(std::move(piece));
            }
            part.pieces[c].clear();
            m_cutPerCategory[c] += part.cuts[c] - mark->cuts[c];
        }
        m_result.rows += part.rows - mark->rows;
        line += part.line - mark->line;
        at = part.stop;
    }
    m_reader.restart(line);
    m_reader.read(text.substr(at));
}

void CsvImport::startReading()
{
    m_reading = true;
    // A byte order mark says UTF-8, whatever bytes follow.
    if (m_head.starts_with(Utf8ByteOrderMark))
        m_encoding = Encoding::Utf8;
    m_reader.setDelimiter(sniffDelimiter(m_head));
    std::string head = std::move(m_head);
    m_head = {};
    m_reader.read(head);
}

// Decides how the text is read at its first row that is not ASCII, and
// says whether this row is text in that encoding.
bool CsvImport::settleEncoding(const CsvRow& row)
{
    if (m_encoding == Encoding::Cp1251)
        return true;
    bool utf8 = true;
    for (const std::string& field : row.fields)
        utf8 = utf8 && isUtf8(field);
    if (m_encoding == Encoding::Utf8)
        return utf8;
    bool ascii = true;
    for (const std::string& field : row.fields)
        for (char c : field)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return true;
    m_encoding = utf8 ? Encoding::Utf8 : Encoding::Cp1251;
    if (!utf8)
        tell(ImportProblem::Kind::Notice, row.line, {{"read as Windows-1251", {}}});
    return true;
}

std::string CsvImport::utf8(const std::string& field) const
{
    return m_encoding == Encoding::Cp1251 ? decodeCp1251(field) : field;
}

// Finds each of the six columns among the header's names; false when the
// row is not such a header.
bool CsvImport::takeHeader(const CsvRow& row)
{
    if (!row.error.empty() || row.fields.size() != ColumnCount || !settleEncoding(row))
        return false;
    static const std::array<std::pair<std::string, std::string>, ColumnCount> names = [] {
        std::array<std::pair<std::string, std::string>, ColumnCount> all;
        const std::vector<std::string_view> english = columnsOf(CsvHeader);
        const std::vector<std::string_view> russian = columnsOf(RussianCsvHeader);
        for (std::size_t c = 0; c < ColumnCount; ++c)
            all[c] = {folded(english[c]), folded(russian[c])};
        return all;
    }();
    std::array<bool, ColumnCount> found{};
    for (std::size_t at = 0; at < ColumnCount; ++at) {
        const std::string name = folded(utf8(row.fields[at]));
        std::size_t c = 0;
        while (c < ColumnCount && name != names[c].first && name != names[c].second)
            ++c;
        if (c == ColumnCount || found[c])
            return false;
        found[c] = true;
        m_columns[c] = at;
    }
    return true;
}

void CsvImport::take(const CsvRow& row)
{
    if (refused())
        return;
    if (!m_headerSeen) {
        m_headerSeen = true;
        if (!takeHeader(row))
            refuse({"line %1 is not the header %2 (or %3, in any order and case)",
                    {std::to_string(row.line), std::string(CsvHeader), std::string(RussianCsvHeader)}});
        return;
    }
    ++m_result.rows;
    if (m_encoding == Encoding::Undecided && row.error.empty() && row.fields.size() == ColumnCount)
        settleEncoding(row);
    struct InTurn {
        CsvImport& import;
        void skip(std::size_t line, std::vector<TransferText> why)
        {
            import.tell(ImportProblem::Kind::Skipped, line, std::move(why));
        }
        void cut(std::size_t line, std::vector<TransferText> why)
        {
            import.tell(ImportProblem::Kind::Cut, line, std::move(why));
        }
        tagPerson& place() { return placed; }
        void record(std::size_t category, bool cut) { import.add(category, placed, cut); }
        tagPerson placed;
    } out{*this, {}};
    m_taker->take(row, m_encoding, out);
}

// A category's pieces being joined into one on the threads.
struct CsvImport::Joining {
    std::vector<RecordSequence> pieces;
    RecordSequence whole;
    std::vector<std::size_t> starts;
    bool running = false;
};

// Starts joining a category's pieces into one, copied on the threads while
// the caller writes the category before it: a store that holds nothing of
// the category takes one array as it is, where it would copy the pieces
// one by one itself.
void CsvImport::startJoin(Joining& joining, std::vector<RecordSequence> pieces, std::size_t count)
{
    joining.pieces = std::move(pieces);
    if (!m_parts || joining.pieces.size() < 2)
        return;
    tagPerson* const out = joining.whole.overwrite(count);
    joining.starts.assign(1, 0);
    for (const RecordSequence& piece : joining.pieces)
        joining.starts.push_back(joining.starts.back() + piece.size());
    joining.running = true;
    m_parts->start(joining.pieces.size(), [&joining, out](std::size_t k) {
        std::copy(joining.pieces[k].begin(), joining.pieces[k].end(), out + joining.starts[k]);
        joining.pieces[k] = RecordSequence();
    });
}

// The pieces startJoin() was given, as one once they are joined.
std::vector<RecordSequence> CsvImport::joined(Joining& joining)
{
    if (!joining.running)
        return std::move(joining.pieces);
    joining.running = false;
    m_parts->wait();
    std::vector<RecordSequence> joined;
    joined.push_back(std::move(joining.whole));
    return joined;
}

void CsvImport::add(std::size_t category, const tagPerson& record, bool cut)
{
    addTo(m_additions[category], record);
    m_cutPerCategory[category] += cut;
}

void CsvImport::tell(ImportProblem::Kind kind, std::size_t line, std::vector<TransferText> reasons)
{
    ImportProblem problem{kind, line, {}, std::move(reasons)};
    for (const TransferText& reason : problem.reasons)
        problem.message += (problem.message.empty() ? "" : "; ") + reason.english();
    m_problems(problem);
}

void CsvImport::refuse(TransferText why)
{
    m_result.refusal = why.english();
    m_result.refusalText = std::move(why);
}

void CsvImport::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (!m_reading && !refused())
        startReading();
    if (!refused())
        readBlock(true);
    // What reading needed is let go before the records are written; the
    // threads stay to join each category's pieces.
    m_block = std::string();
    m_flying = std::string();
    if (m_parts)
        m_parts->letGo();
    m_reader.finish();
    if (!m_headerSeen)
        refuse({"the file is empty; an export starts with the header %1", {std::string(CsvHeader)}});
}

ImportResult CsvImport::finish(const std::function<bool()>& stop)
{
    end();
    if (refused())
        return std::move(m_result);

    // Each category's records are joined while the one before is written.
    std::vector<std::pair<Category, std::size_t>> due;
    for (const CategoryInfo& info : Categories) {
        std::size_t count = 0;
        for (const RecordSequence& piece : m_additions[static_cast<std::size_t>(categoryIndex(info.category))])
            count += piece.size();
        if (count > 0)
            due.emplace_back(info.category, count);
    }
    Joining joining;
    // A join under way when something throws is waited for: its jobs use what
    // `joining` holds.
    const auto waitJoin = [this](Joining* j) {
        if (j->running) {
            j->running = false;
            try {
                m_parts->wait();
            } catch (...) {
            }
        }
    };
    const std::unique_ptr<Joining, decltype(waitJoin)> joinGuard(&joining, waitJoin);
    const auto additionsOf = [this](Category c) -> std::vector<RecordSequence>&& {
        return std::move(m_additions[static_cast<std::size_t>(categoryIndex(c))]);
    };
    if (!due.empty())
        startJoin(joining, additionsOf(due.front().first), due.front().second);
    for (std::size_t k = 0; k < due.size(); ++k) {
        const auto [category, count] = due[k];
        if (stop && stop()) {
            m_result.stopped = true;
            break;
        }
        std::vector<RecordSequence> records = joined(joining);
        if (k + 1 < due.size())
            startJoin(joining, additionsOf(due[k + 1].first), due[k + 1].second);
        const SaveOutcome outcome = m_write ? m_write(category, std::move(records))
                                            : m_store.append(category, std::move(records));
        if (outcome.holdsChanges()) {
            m_result.imported += count;
            m_result.cut += m_cutPerCategory[static_cast<std::size_t>(categoryIndex(category))];
            m_result.written.push_back(outcome);
        } else {
            m_result.failures.push_back(outcome);
        }
    }
    return std::move(m_result);
}

} // namespace lendvault

#include "Transfer.h"

#include "Cp1251.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// Puts in `out` the bytes a record holds for a text of an import: every
// character in Windows-1251, and U+0098 as the byte 0x98 an export gives
// it as; a character with no such form as '?'.
Cp1251Fit importText(std::string_view utf8, std::string& out)
{
    out.clear();
    // U+0098 has no Windows-1251 form: a text converted whole holds none.
    if (appendCp1251(out, utf8) == Cp1251Fit::Whole)
        return Cp1251Fit::Whole;
    out.clear();
    Cp1251Fit fit = Cp1251Fit::Whole;
    for (std::size_t at;; utf8.remove_prefix(at + UndefinedByteText.size())) {
        at = utf8.find(UndefinedByteText);
        fit = std::max(fit, appendCp1251(out, utf8.substr(0, at)));
        if (at == std::string_view::npos)
            return fit;
        out += UndefinedByte;
    }
}

// Why a text, `encoded` for its field, does not fit it whole, or nothing
// when it does.
std::optional<TransferText> whyNotWhole(const std::string& encoded, bool representable, const TextField& field)
{
    const std::string name(field.name);
    if (!representable)
        return TransferText{"%1 has a character Windows-1251 cannot hold", {name}, true};
    if (encoded.find('\0') != std::string::npos)
        return TransferText{"%1 holds a NUL character", {name}, true};
    if (encoded.size() > field.width)
        return TransferText{"%1 is longer than %2 characters", {name, std::to_string(field.width)}, true};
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
// is stored as every record stores it.
void storeWhole(char* field, std::size_t width, const std::string& text)
{
    if (text.size() == width)
        std::memcpy(field, text.data(), width);
    else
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

CsvImport::CsvImport(CategoryStore& store, bool cut, ProblemSink problems)
    : m_store(store), m_cut(cut), m_problems(std::move(problems)),
      m_reader([this](const CsvRow& row) { take(row); })
{
    for (const CategoryInfo& info : Categories) {
        auto& names = m_categoryNames[static_cast<std::size_t>(categoryIndex(info.category))];
        names = {folded(info.fileName), folded(info.caption), std::to_string(static_cast<int>(info.category))};
    }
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
    m_reader.read(bytes);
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
    auto skip = [&](TransferText why) { tell(ImportProblem::Kind::Skipped, row.line, {std::move(why)}); };
    if (!row.error.empty()) {
        skip(readerText(row.error));
        return;
    }
    if (row.fields.size() != ColumnCount) {
        skip({"%1 columns, not %2", {std::to_string(row.fields.size()), std::to_string(ColumnCount)}});
        return;
    }
    // Once the text is known to be UTF-8, a row is checked for it as its
    // texts are converted.
    const std::string& category = row.fields[m_columns[0]];
    bool utf8Row = m_encoding == Encoding::Utf8 ? isUtf8(category) : settleEncoding(row);
    std::array<Cp1251Fit, TextCount> fits{};
    for (std::size_t f = 0; f < TextCount; ++f) {
        const std::string& field = row.fields[m_columns[f + 1]];
        // Windows-1251 text is what the record holds already.
        if (m_encoding == Encoding::Cp1251)
            m_encoded[f] = field;
        else
            fits[f] = importText(field, m_encoded[f]);
        utf8Row = utf8Row && fits[f] != Cp1251Fit::Malformed;
    }
    if (!utf8Row) {
        skip({"not UTF-8 text", {}});
        return;
    }
    // Rows of one category come together: the last row's is looked up once.
    if (m_lastCategoryIndex == CategoryCount || category != m_lastCategory) {
        const std::string categoryText = utf8(category);
        const std::string categoryName = folded(categoryText);
        std::size_t index = 0;
        while (index < CategoryCount &&
               std::find(m_categoryNames[index].begin(), m_categoryNames[index].end(), categoryName) ==
                   m_categoryNames[index].end())
            ++index;
        if (index == CategoryCount) {
            skip({"unknown category '%1'", {categoryText}});
            return;
        }
        m_lastCategory = category;
        m_lastCategoryIndex = index;
    }
    const std::size_t index = m_lastCategoryIndex;
    std::vector<TransferText> why;
    for (std::size_t f = 0; f < TextCount; ++f)
        if (auto problem = whyNotWhole(m_encoded[f], fits[f] == Cp1251Fit::Whole, TextFields[f]))
            why.push_back(std::move(*problem));
    if (!why.empty() && !m_cut) {
        tell(ImportProblem::Kind::Skipped, row.line, std::move(why));
        return;
    }
    if (!why.empty()) {
        tell(ImportProblem::Kind::Cut, row.line, std::move(why));
        ++m_cutPerCategory[index];
    }
    std::vector<RecordSequence>& pieces = m_additions[index];
    if (pieces.empty() || pieces.back().size() == PieceRecords) {
        pieces.emplace_back();
        pieces.back().reserve(PieceRecords);
    }
    tagPerson r;
    storeWhole(r.Name, sizeof r.Name, m_encoded[0]);
    storeWhole(r.Description, sizeof r.Description, m_encoded[1]);
    storeWhole(r.Person, sizeof r.Person, m_encoded[2]);
    storeWhole(r.Phone, sizeof r.Phone, m_encoded[3]);
    storeWhole(r.Date, sizeof r.Date, m_encoded[4]);
    pieces.back().push_back(r);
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

ImportResult CsvImport::finish(const std::function<bool()>& stop)
{
    if (!m_reading && !refused())
        startReading();
    m_reader.finish();
    if (!m_headerSeen)
        refuse({"the file is empty; an export starts with the header %1", {std::string(CsvHeader)}});
    if (refused())
        return std::move(m_result);

    for (const CategoryInfo& info : Categories) {
        const auto index = static_cast<std::size_t>(categoryIndex(info.category));
        std::size_t count = 0;
        for (const RecordSequence& piece : m_additions[index])
            count += piece.size();
        if (count == 0)
            continue;
        if (stop && stop()) {
            m_result.stopped = true;
            break;
        }
        const SaveOutcome outcome = m_write ? m_write(info.category, std::move(m_additions[index]))
                                            : m_store.append(info.category, std::move(m_additions[index]));
        if (outcome.holdsChanges()) {
            m_result.imported += count;
            m_result.cut += m_cutPerCategory[index];
            m_result.written.push_back(outcome);
        } else {
            m_result.failures.push_back(outcome);
        }
    }
    return std::move(m_result);
}

} // namespace lendvault

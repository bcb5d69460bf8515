#include "Transfer.h"

#include "Cp1251.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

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

std::optional<Category> categoryNamed(std::string_view fileName)
{
    for (const CategoryInfo& info : Categories)
        if (info.fileName == fileName)
            return info.category;
    return std::nullopt;
}

std::vector<std::string> splitHeader()
{
    std::vector<std::string> names;
    std::string_view rest = CsvHeader;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
        names.emplace_back(rest.substr(0, comma));
    names.emplace_back(rest);
    return names;
}

// Byte 0x98 of a text, and its form in an export.
constexpr char UndefinedByte = '\x98';
constexpr std::string_view UndefinedByteText = "\xC2\x98";  // U+0098

// Applies `convert` to the runs between the places where `from` stands in
// `text` and puts `to` in those places.
template <typename Convert>
std::string convertAround(std::string_view text, std::string_view from, std::string_view to, Convert convert)
{
    std::string out;
    for (std::size_t at;; text.remove_prefix(at + from.size())) {
        at = text.find(from);
        out += convert(text.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        out += to;
    }
}

std::string exportText(std::string_view bytes)
{
    return convertAround(bytes, {&UndefinedByte, 1}, UndefinedByteText, decodeCp1251);
}

std::string importText(std::string_view utf8)
{
    return convertAround(utf8, UndefinedByteText, {&UndefinedByte, 1}, encodeCp1251);
}

// Why `text` does not fit its field whole, or empty when it does.
std::string whyNotWhole(const std::string& encoded, std::string_view text, const TextField& field)
{
    if (exportText(encoded) != text)
        return std::string(field.name) + " has a character Windows-1251 cannot hold";
    if (encoded.find('\0') != std::string::npos)
        return std::string(field.name) + " holds a NUL character";
    if (encoded.size() > field.width)
        return std::string(field.name) + " is longer than " + std::to_string(field.width) + " characters";
    return {};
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

std::string exportCsv(const CategoryStore& store)
{
    std::string out(CsvHeader);
    out += "\r\n";
    std::array<std::string, TextCount> texts;
    for (const CategoryInfo& info : Categories) {
        for (const tagPerson& r : store.sequence(info.category)) {
            texts = {exportText(fieldBytes(r.Name)), exportText(fieldBytes(r.Description)),
                     exportText(fieldBytes(r.Person)), exportText(fieldBytes(r.Phone)),
                     exportText(fieldBytes(r.Date))};
            appendCsvRow(out, {info.fileName, texts[0], texts[1], texts[2], texts[3], texts[4]});
        }
    }
    return out;
}

CsvImport::CsvImport(CategoryStore& store, bool cut, ProblemSink problems)
    : m_store(store), m_cut(cut), m_problems(std::move(problems)),
      m_reader([this](const CsvRow& row) { take(row); })
{
}

void CsvImport::read(std::string_view bytes)
{
    if (!refused())
        m_reader.read(bytes);
}

void CsvImport::take(const CsvRow& row)
{
    if (refused())
        return;
    if (!m_headerSeen) {
        m_headerSeen = true;
        if (row.fields != splitHeader())
            m_result.refusal = "line " + std::to_string(row.line) + " is not the header " + std::string(CsvHeader);
        return;
    }
    ++m_result.rows;
    auto skip = [&](std::string why) { m_problems({ImportProblem::Kind::Skipped, row.line, std::move(why)}); };
    if (!row.error.empty()) {
        skip(row.error);
        return;
    }
    if (row.fields.size() != TextCount + 1) {
        skip(std::to_string(row.fields.size()) + " columns, not " + std::to_string(TextCount + 1));
        return;
    }
    bool utf8 = true;
    for (const std::string& field : row.fields)
        utf8 = utf8 && isUtf8(field);
    if (!utf8) {
        skip("not UTF-8 text");
        return;
    }
    const std::optional<Category> category = categoryNamed(row.fields[0]);
    if (!category) {
        skip("unknown category '" + row.fields[0] + "'");
        return;
    }
    std::array<std::string, TextCount> encoded;
    std::string why;
    for (std::size_t f = 0; f < TextCount; ++f) {
        encoded[f] = importText(row.fields[f + 1]);
        const std::string problem = whyNotWhole(encoded[f], row.fields[f + 1], TextFields[f]);
        if (!problem.empty())
            why += (why.empty() ? "" : "; ") + problem;
    }
    if (!why.empty() && !m_cut) {
        skip(why);
        return;
    }
    const auto index = static_cast<std::size_t>(categoryIndex(*category));
    if (!why.empty()) {
        m_problems({ImportProblem::Kind::Cut, row.line, why});
        ++m_cutPerCategory[index];
    }
    std::vector<RecordSequence>& pieces = m_additions[index];
    if (pieces.empty() || pieces.back().size() == PieceRecords) {
        pieces.emplace_back();
        pieces.back().reserve(PieceRecords);
    }
    tagPerson r;
    storeWhole(r.Name, sizeof r.Name, encoded[0]);
    storeWhole(r.Description, sizeof r.Description, encoded[1]);
    storeWhole(r.Person, sizeof r.Person, encoded[2]);
    storeWhole(r.Phone, sizeof r.Phone, encoded[3]);
    storeWhole(r.Date, sizeof r.Date, encoded[4]);
    pieces.back().push_back(r);
}

ImportResult CsvImport::finish(const std::function<bool()>& stop)
{
    m_reader.finish();
    if (!m_headerSeen)
        m_result.refusal = "the file is empty; an export starts with the header " + std::string(CsvHeader);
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
        const SaveOutcome outcome = m_store.append(info.category, std::move(m_additions[index]));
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

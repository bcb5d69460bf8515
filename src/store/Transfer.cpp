#include "Transfer.h"

#include "Cp1251.h"
#include "Csv.h"

#include <array>
#include <optional>

namespace lendvault {

namespace {

constexpr std::size_t TextCount = 5;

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

// Why `text` does not fit its field whole, or empty when it does.
std::string whyNotWhole(const std::string& encoded, std::string_view text, const TextField& field)
{
    if (decodeCp1251(encoded) != text)
        return std::string(field.name) + " has a character Windows-1251 cannot hold";
    if (encoded.find('\0') != std::string::npos)
        return std::string(field.name) + " holds a NUL character";
    if (encoded.size() > field.width - 1)
        return std::string(field.name) + " is longer than " + std::to_string(field.width - 1) + " characters";
    return {};
}

} // namespace

std::string exportCsv(const CategoryStore& store)
{
    std::string out(CsvHeader);
    out += "\r\n";
    std::array<std::string, TextCount> texts;
    for (const CategoryInfo& info : Categories) {
        for (const tagPerson& r : store.sequence(info.category)) {
            texts = {fieldText(r.Name), fieldText(r.Description), fieldText(r.Person), fieldText(r.Phone),
                     fieldText(r.Date)};
            appendCsvRow(out, {info.fileName, texts[0], texts[1], texts[2], texts[3], texts[4]});
        }
    }
    return out;
}

ImportResult importCsv(CategoryStore& store, std::string_view csv, bool cut)
{
    ImportResult result;
    const std::vector<CsvRow> rows = readCsv(csv);
    if (rows.empty()) {
        result.refusal = "the file is empty; an export starts with the header " + std::string(CsvHeader);
        return result;
    }
    if (rows.front().fields != splitHeader()) {
        result.refusal = "line " + std::to_string(rows.front().line) + " is not the header " + std::string(CsvHeader);
        return result;
    }

    std::array<RecordSequence, CategoryCount> additions;
    std::array<std::size_t, CategoryCount> cutPerCategory{};
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const CsvRow& row = rows[k];
        ++result.rows;
        auto skip = [&](std::string why) { result.skipped.push_back({row.line, std::move(why)}); };
        if (!row.error.empty()) {
            skip(row.error);
            continue;
        }
        if (row.fields.size() != TextCount + 1) {
            skip(std::to_string(row.fields.size()) + " columns, not " + std::to_string(TextCount + 1));
            continue;
        }
        bool utf8 = true;
        for (const std::string& field : row.fields)
            utf8 = utf8 && isUtf8(field);
        if (!utf8) {
            skip("not UTF-8 text");
            continue;
        }
        const std::optional<Category> category = categoryNamed(row.fields[0]);
        if (!category) {
            skip("unknown category '" + row.fields[0] + "'");
            continue;
        }
        std::array<std::string, TextCount> encoded;
        std::string why;
        for (std::size_t f = 0; f < TextCount; ++f) {
            encoded[f] = encodeCp1251(row.fields[f + 1]);
            const std::string problem = whyNotWhole(encoded[f], row.fields[f + 1], TextFields[f]);
            if (!problem.empty())
                why += (why.empty() ? "" : "; ") + problem;
        }
        if (!why.empty() && !cut) {
            skip(why);
            continue;
        }
        if (!why.empty()) {
            result.cutRows.push_back({row.line, why});
            ++cutPerCategory[categoryIndex(*category)];
        }
        additions[categoryIndex(*category)].push_back(
            tagPerson(encoded[0], encoded[1], encoded[2], encoded[3], encoded[4]));
    }

    for (const CategoryInfo& info : Categories) {
        const RecordSequence& records = additions[categoryIndex(info.category)];
        if (records.empty())
            continue;
        const SaveOutcome outcome = store.append(info.category, records);
        if (outcome.holdsChanges()) {
            result.imported += records.size();
            result.cut += cutPerCategory[categoryIndex(info.category)];
        } else {
            result.failures.push_back(outcome);
        }
    }
    return result;
}

} // namespace lendvault

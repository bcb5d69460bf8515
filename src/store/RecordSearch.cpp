#include "RecordSearch.h"

#include "Cp1251.h"

namespace lendvault {

namespace {

// Lower case for the letters Windows-1251 has in both cases, and е for ё and Ё.
constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<unsigned char>(b);
    for (int b = 'A'; b <= 'Z'; ++b)
        table[b] = static_cast<unsigned char>(b + 0x20);
    for (int b = 0xC0; b <= 0xDF; ++b)  // А-Я
        table[b] = static_cast<unsigned char>(b + 0x20);
    // Cyrillic letters outside the Russian alphabet, upper -> lower.
    constexpr unsigned char pairs[][2] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
        {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (const auto& pair : pairs)
        table[pair[0]] = pair[1];
    table[0xA8] = 0xE5;  // Ё
    table[0xB8] = 0xE5;  // ё
    return table;
}

constexpr std::array<unsigned char, 256> FoldTable = makeFoldTable();

// How often a long search looks whether it is still wanted.
constexpr std::size_t CancelStride = 4096;

} // namespace

unsigned char RecordQuery::fold(unsigned char byte) noexcept
{
    return FoldTable[byte];
}

RecordQuery::RecordQuery(std::string_view utf8)
{
    std::string encoded = encodeCp1251(utf8);
    // A character without a Windows-1251 form, or a NUL, is in no record.
    if (decodeCp1251(encoded) != utf8 || encoded.find('\0') != std::string::npos)
        return;
    for (char& c : encoded)
        c = static_cast<char>(FoldTable[static_cast<unsigned char>(c)]);
    m_folded = std::move(encoded);
    if (m_folded.empty())
        return;
    const auto first = static_cast<unsigned char>(m_folded.front());
    for (int b = 0; b < 256; ++b)
        m_kind[b] = FoldTable[b] == first ? 1 : 2;
    m_kind[0] = 0;
}

bool RecordQuery::inField(const char* field, std::size_t width) const noexcept
{
    const std::size_t m = m_folded.size();
    if (m > width)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(field);
    const auto* const last = p + (width - m);
    const auto* const q = reinterpret_cast<const unsigned char*>(m_folded.data());
    for (;; ++p) {
        while (p <= last && m_kind[*p] == 2)
            ++p;
        if (p > last || m_kind[*p] == 0)
            return false;
        // A NUL folds to itself and the query holds none, so the comparison
        // never runs past the field's terminator.
        std::size_t j = 1;
        while (j < m && FoldTable[p[j]] == q[j])
            ++j;
        if (j == m)
            return true;
    }
}

bool RecordQuery::matches(const tagPerson& r) const noexcept
{
    if (m_folded.empty())
        return false;
    return inField(r.Name, sizeof r.Name) || inField(r.Description, sizeof r.Description) ||
           inField(r.Person, sizeof r.Person) || inField(r.Phone, sizeof r.Phone) ||
           inField(r.Date, sizeof r.Date);
}

std::vector<RecordMatch> findRecords(const CategoryStore& store, const RecordQuery& query,
                                     const std::atomic<bool>* cancelled)
{
    std::vector<RecordMatch> found;
    if (query.empty())
        return found;
    for (const CategoryInfo& info : Categories) {
        const RecordSequence& records = store.sequence(info.category);
        for (std::size_t row = 0; row < records.size(); ++row) {
            if (cancelled && row % CancelStride == 0 && cancelled->load(std::memory_order_relaxed))
                return found;
            if (query.matches(records[row]))
                found.push_back({info.category, row});
        }
    }
    return found;
}

} // namespace lendvault

#include "RecordSearch.h"

#include "Cp1251.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LENDVAULT_SCAN_SSE2 1
#endif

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

// The field each byte of a record lies in, as offsets in the record.
struct FieldBounds {
    std::uint8_t start;
    std::uint8_t end;
};

constexpr std::array<FieldBounds, RecordSize> makeFieldTable()
{
    constexpr std::size_t widths[] = {tagPerson::NameWidth, tagPerson::DescriptionWidth, tagPerson::PersonWidth,
                                      tagPerson::PhoneWidth, tagPerson::DateWidth};
    std::array<FieldBounds, RecordSize> table{};
    std::size_t start = 0;
    for (const std::size_t width : widths) {
        for (std::size_t k = start; k < start + width; ++k)
            table[k] = {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start + width)};
        start += width;
    }
    return table;
}

constexpr std::array<FieldBounds, RecordSize> FieldOf = makeFieldTable();

// How often a long search looks whether it is still wanted, in bytes.
constexpr std::size_t CancelStride = std::size_t(1) << 20;

// Every byte that folds to `folded`, repeated to fill the four places.
std::array<unsigned char, 4> unfolded(unsigned char folded)
{
    std::array<unsigned char, 4> bytes{};
    std::size_t n = 0;
    for (int b = 0; b < 256; ++b)
        if (FoldTable[b] == folded && n < bytes.size())
            bytes[n++] = static_cast<unsigned char>(b);
    for (std::size_t k = n; k < bytes.size(); ++k)
        bytes[k] = bytes[k % n];
    return bytes;
}

#ifdef LENDVAULT_SCAN_SSE2
// Which lanes may hold one of four bytes, as two tests of the form
// (byte | bits) == value, each covering a pair: a letter's two cases differ
// in one bit (е's four forms in two pairs), so this is exact for them and a
// little wider elsewhere, which the check that follows makes good. Set up
// once per scan, since matching a record in between may touch any memory as
// far as the compiler knows.
struct Lanes {
    explicit Lanes(const std::array<unsigned char, 4>& any)
    {
        const auto pair = [](unsigned char a, unsigned char b, __m128i& bits, __m128i& value) {
            bits = _mm_set1_epi8(static_cast<char>(a ^ b));
            value = _mm_set1_epi8(static_cast<char>(a | b));
        };
        pair(any[0], any[1], bits[0], values[0]);
        pair(any[2], any[3], bits[1], values[1]);
    }
    __m128i mayHold(__m128i block) const
    {
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, bits[0]), values[0]),
                            _mm_cmpeq_epi8(_mm_or_si128(block, bits[1]), values[1]));
    }
    __m128i bits[2];
    __m128i values[2];
};
#endif

} // namespace

void FoundRecords::add(Packed packed)
{
    if (m_size % BlockRows == 0 && m_size / BlockRows == m_blocks.size())
        m_blocks.push_back(std::make_unique_for_overwrite<Packed[]>(BlockRows));
    m_blocks[m_size / BlockRows][m_size % BlockRows] = packed;
    ++m_size;
    if (m_grown && m_taken + m_size == m_next) {
        m_next *= 2;
        (*m_grown)(*this);
    }
}

void FoundRecords::append(const FoundRecords& more)
{
    for (std::size_t i = 0; i < more.size(); ++i)
        add(more.packed(i));
}

FoundRecords FoundRecords::take() noexcept
{
    FoundRecords taken;
    taken.m_blocks = std::move(m_blocks);
    taken.m_size = m_size;
    m_blocks.clear();
    m_taken += m_size;
    m_size = 0;
    return taken;
}

std::vector<RecordMatch> FoundRecords::list() const
{
    std::vector<RecordMatch> matches;
    matches.reserve(m_size);
    for (std::size_t i = 0; i < m_size; ++i)
        matches.push_back((*this)[i]);
    return matches;
}

std::size_t FoundRecords::bytes() const noexcept
{
    return m_blocks.size() * BlockRows * sizeof(Packed) + m_blocks.capacity() * sizeof(m_blocks[0]);
}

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
    m_first = unfolded(first);
    m_last = unfolded(static_cast<unsigned char>(m_folded.back()));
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

// The category's records are one run of bytes: it is scanned straight
// through for where the query's first and last bytes may stand, whatever
// field or terminator lies there. Where the whole query stands, the record
// matches if that place lies within one field's text, which the field's
// bounds and a look for a terminator before it tell; the rest of a record
// that matched is not scanned.
bool RecordQuery::findIn(const RecordSequence& records, Category category, FoundRecords& found,
                         const std::atomic<bool>* cancelled) const
{
    if (m_folded.empty())
        return true;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(records.data());
    const std::size_t size = std::min(records.size(), FoundRecords::MaxRow + 1) * RecordSize;
    const auto* const query = reinterpret_cast<const unsigned char*>(m_folded.data());
    const std::size_t m = m_folded.size();
    const FoundRecords::Packed first = FoundRecords::pack({category, 0});
    // Whether the record matches at `at`; if so it is found.
    const auto candidate = [&](std::size_t at) {
        for (std::size_t j = 0; j < m; ++j)
            if (FoldTable[bytes[at + j]] != query[j])
                return false;
        const std::size_t row = at / RecordSize;
        const std::size_t offset = at - row * RecordSize;
        const FieldBounds& field = FieldOf[offset];
        if (offset + m > field.end || std::memchr(bytes + row * RecordSize + field.start, 0, offset - field.start))
            return false;
        found.add(first + static_cast<FoundRecords::Packed>(row));
        return true;
    };
    const auto pastRecord = [](std::size_t at) { return (at / RecordSize + 1) * RecordSize; };
    std::size_t nextLook = 0;
    const auto wanted = [&](std::size_t at) {
        if (!cancelled || at < nextLook)
            return true;
        nextLook = at + CancelStride;
        return !cancelled->load(std::memory_order_relaxed);
    };

    // Where the query's first and last bytes may stand, a block at a time.
    const std::size_t lastAt = m - 1;
    std::size_t i = 0;
#ifdef LENDVAULT_SCAN_SSE2
    constexpr std::size_t Block = 32;
    const Lanes firstLanes(m_first);
    const Lanes lastLanes(m_last);
    const auto hits = [&](const unsigned char* at) {
        __m128i low = firstLanes.mayHold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        __m128i high = firstLanes.mayHold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
        if (lastAt > 0) {
            const unsigned char* end = at + lastAt;
            low = _mm_and_si128(low, lastLanes.mayHold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end))));
            high = _mm_and_si128(high,
                                 lastLanes.mayHold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end + 16))));
        }
        return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
               (static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
    };
    while (i + Block + lastAt <= size) {
        if (!wanted(i))
            return false;
        std::size_t next = i + Block;
        for (std::uint32_t mask = hits(bytes + i); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (candidate(at)) {
                next = pastRecord(at);
                break;
            }
        }
        i = next;
    }
#endif
    const unsigned char head = query[0];
    while (i + m <= size) {
        if (!wanted(i))
            return false;
        i = FoldTable[bytes[i]] == head && candidate(i) ? pastRecord(i) : i + 1;
    }
    return true;
}

FoundRecords findRecords(const CategoryStore& store, const RecordQuery& query, const std::atomic<bool>* cancelled,
                         const std::function<void(FoundRecords&)>& grown, std::size_t first)
{
    FoundRecords found;
    if (grown && first > 0)
        found.watch(&grown, first);
    for (const CategoryInfo& info : Categories)
        if (!query.findIn(store.sequence(info.category), info.category, found, cancelled))
            break;
    found.watch(nullptr, 0);
    return found;
}

} // namespace lendvault

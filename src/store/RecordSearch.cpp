#include "RecordSearch.h"

#include "Cp1251.h"
#include "WorkThreads.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LENDVAULT_SCAN_SSE2 1
// Compilers that build a function for a wider instruction set than the
// rest, chosen when the processor is asked at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LENDVAULT_SCAN_AVX2 1
#define LENDVAULT_AVX2 __attribute__((target("avx2")))
#endif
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

// Per folded byte, every byte that folds to it, repeated to fill the four
// places; made once, since a search is prepared for every key typed.
constexpr std::array<std::array<unsigned char, 4>, 256> makeUnfoldTable()
{
    std::array<std::array<unsigned char, 4>, 256> table{};
    for (int folded = 0; folded < 256; ++folded) {
        std::array<unsigned char, 4>& bytes = table[folded];
        std::size_t n = 0;
        for (int b = 0; b < 256; ++b)
            if (FoldTable[b] == folded && n < bytes.size())
                bytes[n++] = static_cast<unsigned char>(b);
        for (std::size_t k = n; n > 0 && k < bytes.size(); ++k)
            bytes[k] = bytes[k % n];
    }
    return table;
}

constexpr std::array<std::array<unsigned char, 4>, 256> UnfoldTable = makeUnfoldTable();

std::array<unsigned char, 4> unfolded(unsigned char folded)
{
    return UnfoldTable[folded];
}

#ifdef LENDVAULT_SCAN_SSE2
// Which lanes may hold one of four bytes, as tests of the form
// (byte | bits) == value, each covering a pair: a letter's two cases differ
// in one bit (е's four forms in two pairs), so this is exact for them and a
// little wider elsewhere, which the check that follows makes good. Most
// letters have two forms, and one test. Set up once per scan, since
// matching a record in between may touch any memory as far as the compiler
// knows.
struct Lanes128 {
    explicit Lanes128(const std::array<unsigned char, 4>& any) : one(std::minmax(any[0], any[1]) == std::minmax(any[2], any[3]))
    {
        for (int k = 0; k < 2; ++k) {
            bits[k] = _mm_set1_epi8(static_cast<char>(any[2 * k] ^ any[2 * k + 1]));
            values[k] = _mm_set1_epi8(static_cast<char>(any[2 * k] | any[2 * k + 1]));
        }
    }
    __m128i mayHold(const unsigned char* at) const
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i pair = _mm_cmpeq_epi8(_mm_or_si128(block, bits[0]), values[0]);
        return one ? pair : _mm_or_si128(pair, _mm_cmpeq_epi8(_mm_or_si128(block, bits[1]), values[1]));
    }
    bool one;
    __m128i bits[2];
    __m128i values[2];
};
#endif

#ifdef LENDVAULT_SCAN_AVX2
// The same over 32 lanes, where the processor has them; whether one test
// does is a constant of the loop that uses them.
struct Lanes256 {
    LENDVAULT_AVX2 explicit Lanes256(const std::array<unsigned char, 4>& any)
        : one(std::minmax(any[0], any[1]) == std::minmax(any[2], any[3]))
    {
        for (int k = 0; k < 2; ++k) {
            bits[k] = _mm256_set1_epi8(static_cast<char>(any[2 * k] ^ any[2 * k + 1]));
            values[k] = _mm256_set1_epi8(static_cast<char>(any[2 * k] | any[2 * k + 1]));
        }
    }
    template <bool Two>
    LENDVAULT_AVX2 __m256i mayHold(const unsigned char* at) const
    {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i pair = _mm256_cmpeq_epi8(_mm256_or_si256(block, bits[0]), values[0]);
        if constexpr (Two)
            return _mm256_or_si256(pair, _mm256_cmpeq_epi8(_mm256_or_si256(block, bits[1]), values[1]));
        return pair;
    }
    bool one;
    __m256i bits[2];
    __m256i values[2];
};

bool haveAvx2() noexcept
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// Where the processor has 64 lanes, the blocks without a candidate are
// passed over 256 bytes at a time, with one instruction a lane test. Not
// watched by AddressSanitizer: the stack it gives a frame it watches after
// its return is not aligned for 64-byte lanes (the AVX2 scan, which reads
// the same bytes, is).
#if defined(__has_attribute)
#if __has_attribute(no_sanitize_address)
#define LENDVAULT_UNWATCHED no_sanitize_address,
#endif
#endif
#ifndef LENDVAULT_UNWATCHED
#define LENDVAULT_UNWATCHED
#endif
#define LENDVAULT_AVX512 __attribute__((LENDVAULT_UNWATCHED target("avx2,avx512f,avx512bw")))

bool haveAvx512() noexcept
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have;
}
#endif

std::atomic<RecordQuery::ScanWidth> widestScan{RecordQuery::ScanWidth::Avx512};

constexpr std::size_t Cancelled = SIZE_MAX;

// One category's scan: its bytes, the folded query and what was found,
// shared by the loops over blocks of each width and the loop over the bytes
// left after them.
class Scan {
public:
    // `records` is a run of a category's records from its row `firstRow` on.
    Scan(const RecordSequence::Piece& records, std::size_t firstRow, std::string_view query, Category category,
         FoundRecords& found, const std::atomic<bool>* cancelled)
        : bytes(reinterpret_cast<const unsigned char*>(records.records)),
          size(firstRow > FoundRecords::MaxRow
                   ? 0
                   : std::min(records.count, FoundRecords::MaxRow + 1 - firstRow) * RecordSize),
          lastAt(query.size() - 1),
          m_query(reinterpret_cast<const unsigned char*>(query.data())),
          m_first(FoundRecords::pack({category, std::min(firstRow, FoundRecords::MaxRow)})),
          m_found(found),
          m_cancelled(cancelled)
    {
    }

    // Whether to go on; looks once in a while.
    bool wanted(std::size_t at) noexcept
    {
        if (!m_cancelled || at < m_nextLook)
            return true;
        m_nextLook = at + CancelStride;
        return !m_cancelled->load(std::memory_order_relaxed);
    }

    // The set bits of `mask` are the places from `at` on where the query's
    // first and last bytes may stand, in a block of `width`: where the scan
    // goes on, past the record if one matched.
    std::size_t take(std::size_t at, std::uint64_t mask, std::size_t width)
    {
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (candidate(place))
                return pastRecord(place);
        }
        return at + width;
    }

    // Byte by byte from `at` to the end; false when it gave up.
    bool rest(std::size_t at)
    {
        while (at + lastAt < size) {
            if (!wanted(at))
                return false;
            at = FoldTable[bytes[at]] == m_query[0] && candidate(at) ? pastRecord(at) : at + 1;
        }
        return true;
    }

    const unsigned char* const bytes;
    const std::size_t size;
    const std::size_t lastAt;

private:
    static std::size_t pastRecord(std::size_t at) noexcept { return (at / RecordSize + 1) * RecordSize; }

    // Whether the whole query stands at `at` within one field's text, which
    // the field's bounds and a look for a terminator before it tell; if so
    // the record is found.
    bool candidate(std::size_t at)
    {
        for (std::size_t j = 0; j <= lastAt; ++j)
            if (FoldTable[bytes[at + j]] != m_query[j])
                return false;
        const std::size_t row = at / RecordSize;
        const std::size_t offset = at - row * RecordSize;
        const FieldBounds& field = FieldOf[offset];
        if (offset + lastAt >= field.end || std::memchr(bytes + row * RecordSize + field.start, 0, offset - field.start))
            return false;
        m_found.add(m_first + static_cast<FoundRecords::Packed>(row));
        return true;
    }

    const unsigned char* const m_query;
    const FoundRecords::Packed m_first;
    FoundRecords& m_found;
    const std::atomic<bool>* const m_cancelled;
    std::size_t m_nextLook = 0;
};

#ifdef LENDVAULT_SCAN_SSE2
// Blocks of 32 bytes from the start while whole ones are left: where they
// end, or Cancelled.
std::size_t sse2Blocks(Scan& scan, const std::array<unsigned char, 4>& firstBytes,
                       const std::array<unsigned char, 4>& lastBytes)
{
    constexpr std::size_t Block = 32;
    const Lanes128 first(firstBytes);
    const Lanes128 last(lastBytes);
    const std::size_t lastAt = scan.lastAt;
    std::size_t i = 0;
    while (i + Block + lastAt <= scan.size) {
        if (!scan.wanted(i))
            return Cancelled;
        const unsigned char* const at = scan.bytes + i;
        __m128i low = first.mayHold(at);
        __m128i high = first.mayHold(at + 16);
        if (lastAt > 0) {
            low = _mm_and_si128(low, last.mayHold(at + lastAt));
            high = _mm_and_si128(high, last.mayHold(at + lastAt + 16));
        }
        i = scan.take(i,
                      static_cast<std::uint32_t>(_mm_movemask_epi8(low))
                          | static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(high))) << 16,
                      Block);
    }
    return i;
}
#endif

#ifdef LENDVAULT_SCAN_AVX2
// One bit for each lane of two.
LENDVAULT_AVX2 std::uint64_t bits64(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low))
           | static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Where the first byte and, for a query of more than one, the last may
// stand in 32 bytes from `at`.
template <bool Two, bool Last>
LENDVAULT_AVX2 __m256i mayStand(const Lanes256& first, const Lanes256& last, const unsigned char* at,
                                std::size_t lastAt)
{
    const __m256i lanes = first.mayHold<Two>(at);
    if constexpr (Last)
        return _mm256_and_si256(lanes, last.mayHold<Two>(at + lastAt));
    return lanes;
}

// The four lanes' tests of 128 bytes from `at`.
struct Block128 {
    __m256i a, b, c, d;
};

template <bool Two, bool Last>
LENDVAULT_AVX2 Block128 block128(const Lanes256& first, const Lanes256& last, const unsigned char* at,
                                 std::size_t lastAt)
{
    return {mayStand<Two, Last>(first, last, at, lastAt), mayStand<Two, Last>(first, last, at + 32, lastAt),
            mayStand<Two, Last>(first, last, at + 64, lastAt), mayStand<Two, Last>(first, last, at + 96, lastAt)};
}

// The first block of 128 from `at` that may hold a candidate, or `stop` if
// none before it does: a loop that calls nothing, so that the lanes stay in
// registers.
template <bool Two, bool Last>
LENDVAULT_AVX2 std::size_t quietUntil(const Lanes256 first, const Lanes256 last, const unsigned char* bytes,
                                      std::size_t at, std::size_t stop, std::size_t lastAt)
{
    for (; at < stop; at += 128) {
        const Block128 lanes = block128<Two, Last>(first, last, bytes + at, lastAt);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(lanes.a, lanes.b), _mm256_or_si256(lanes.c, lanes.d));
        if (!_mm256_testz_si256(any, any))
            return at;
    }
    return stop;
}

// Per lane, zero where it may hold one of the pairs' bytes: (byte | bits)
// ^ value in one instruction, the lower of the two pairs.
template <bool Two>
LENDVAULT_AVX512 __m512i apart(const __m512i (&bits)[2], const __m512i (&values)[2], const unsigned char* at)
{
    // (A | B) ^ C, A, B and C being 0xF0, 0xCC and 0xAA.
    constexpr int OrXor = 0x56;
    const __m512i block = _mm512_loadu_si512(at);
    const __m512i one = _mm512_ternarylogic_epi32(block, bits[0], values[0], OrXor);
    if constexpr (Two)
        return _mm512_min_epu8(one, _mm512_ternarylogic_epi32(block, bits[1], values[1], OrXor));
    return one;
}

// quietUntil with 64 lanes: a lane is zero where the first byte and (the
// higher of the two) the last may stand, and the lowest of four blocks'
// lanes tells whether any may. Returns a block of 128 the 256 may hold a
// candidate in, or one left over at the end.
template <bool Two, bool Last>
LENDVAULT_AVX512 std::size_t quietUntil512(const Lanes256& first, const Lanes256& last, const unsigned char* bytes,
                                           std::size_t at, std::size_t stop, std::size_t lastAt)
{
    const auto widen = [](const Lanes256& lanes, __m512i (&bits)[2], __m512i (&values)[2]) LENDVAULT_AVX512 {
        for (int k = 0; k < 2; ++k) {
            // Every byte of a lane test is the same.
            bits[k] = _mm512_set1_epi8(static_cast<char>(_mm256_cvtsi256_si32(lanes.bits[k])));
            values[k] = _mm512_set1_epi8(static_cast<char>(_mm256_cvtsi256_si32(lanes.values[k])));
        }
    };
    __m512i firstBits[2], firstValues[2], lastBits[2], lastValues[2];
    widen(first, firstBits, firstValues);
    widen(last, lastBits, lastValues);
    const auto stand = [&](const unsigned char* p) LENDVAULT_AVX512 {
        const __m512i lanes = apart<Two>(firstBits, firstValues, p);
        if constexpr (Last)
            return _mm512_max_epu8(lanes, apart<Two>(lastBits, lastValues, p + lastAt));
        return lanes;
    };
    // Both blocks of 128 start before `stop`.
    for (; at + 128 < stop; at += 256) {
        const unsigned char* const p = bytes + at;
        const __m512i lowest = _mm512_min_epu8(_mm512_min_epu8(stand(p), stand(p + 64)),
                                               _mm512_min_epu8(stand(p + 128), stand(p + 192)));
        if (_mm512_testn_epi8_mask(lowest, lowest) != 0)
            return at;
    }
    return std::min(at, stop);
}

// The same in blocks of 128, most of which hold no candidate and are passed
// over on one test.
template <bool Two, bool Last>
LENDVAULT_AVX2 std::size_t avx2Blocks(Scan& scan, const Lanes256& first, const Lanes256& last, bool wide)
{
    constexpr std::size_t Block = 128;
    const std::size_t lastAt = scan.lastAt;
    if (scan.size < Block + lastAt)
        return 0;
    // Blocks start up to here.
    const std::size_t end = scan.size - lastAt - Block + 1;
    std::size_t i = 0;
    while (i < end) {
        if (!scan.wanted(i))
            return Cancelled;
        const std::size_t stop = i + std::min(CancelStride, (end - i + Block - 1) / Block * Block);
        i = wide ? quietUntil512<Two, Last>(first, last, scan.bytes, i, stop, lastAt)
                 : quietUntil<Two, Last>(first, last, scan.bytes, i, stop, lastAt);
        if (i == stop)
            continue;
        const Block128 lanes = block128<Two, Last>(first, last, scan.bytes + i, lastAt);
        // A record that matched in the first half may end in the second.
        const std::size_t next = scan.take(i, bits64(lanes.a, lanes.b), Block / 2);
        i = next == i + Block / 2 ? scan.take(next, bits64(lanes.c, lanes.d), Block / 2) : next;
    }
    return i;
}

LENDVAULT_AVX2 std::size_t avx2Blocks(Scan& scan, const std::array<unsigned char, 4>& firstBytes,
                                      const std::array<unsigned char, 4>& lastBytes, bool wide)
{
    const Lanes256 first(firstBytes);
    const Lanes256 last(lastBytes);
    const bool two = !first.one || !last.one;
    if (scan.lastAt == 0)
        return two ? avx2Blocks<true, false>(scan, first, last, wide) : avx2Blocks<false, false>(scan, first, last, wide);
    return two ? avx2Blocks<true, true>(scan, first, last, wide) : avx2Blocks<false, true>(scan, first, last, wide);
}
#endif

std::atomic<std::size_t> findThreads{0};

// Fewer bytes than this are scanned on the calling thread alone: they may
// well be in the processor's cache, which one thread reads faster than more
// threads start.
constexpr std::size_t ParallelFrom = std::size_t(32) << 20;
// The most threads worth starting: a scan is as fast as memory is read, and
// one core alone reads at most half as fast as a few do together.
constexpr std::size_t MostThreads = 4;

// The runs of records the threads take in turn: short at first, so that the
// first matches are in at once, then long enough that handing them out
// costs nothing beside scanning them.
constexpr std::size_t FirstSpanRows = 1024;
constexpr std::size_t LastSpanRows = std::size_t(1) << 14;

struct Span {
    RecordSequence::Piece records;
    std::size_t firstRow;
    Category category;
};

std::vector<Span> spansOf(const CategoryStore& store)
{
    std::vector<Span> spans;
    std::size_t rows = FirstSpanRows;
    for (const CategoryInfo& info : Categories) {
        std::size_t firstRow = 0;
        for (const RecordSequence::Piece& piece : store.sequence(info.category).pieces()) {
            for (std::size_t at = 0; at < piece.count;) {
                const std::size_t count = std::min(rows, piece.count - at);
                spans.push_back({{piece.records + at, count}, firstRow + at, info.category});
                at += count;
                rows = std::min(rows * 2, LastSpanRows);
            }
            firstRow += piece.count;
        }
    }
    return spans;
}

std::size_t threadsFor(const CategoryStore& store)
{
    if (const std::size_t threads = findThreads.load(std::memory_order_relaxed); threads > 0)
        return threads;
    std::size_t bytes = 0;
    for (const CategoryInfo& info : Categories)
        bytes += store.sequence(info.category).size() * RecordSize;
    return bytes < ParallelFrom ? 1 : std::min(WorkThreads::cores(), MostThreads);
}

// The spans scanned by `threads` threads, the calling one among them, each
// taking the next span not yet taken; the calling thread adds each span's
// matches to `found` once those of the spans before it are in, and scans
// alone until `widen` lets the others start (at once without it), so that
// the first matches never wait for a thread to start. False when the
// search gave up.
bool findInSpans(const std::vector<Span>& spans, const RecordQuery& query, std::size_t threads,
                 FoundRecords& found, const std::atomic<bool>* cancelled, const std::function<bool()>& widen)
{
    struct Result {
        FoundRecords found;
        bool done = false;
        bool whole = false;
    };
    std::vector<Result> results(spans.size());
    std::atomic<std::size_t> next{0};
    // Set once the matches are no longer wanted: the spans left are taken
    // and not scanned.
    std::atomic<bool> halt{false};
    std::mutex mutex;
    std::condition_variable doneOne;
    std::exception_ptr failure;

    // Scans the next span, if one is left.
    const auto scanNext = [&] {
        const std::size_t k = next.fetch_add(1);
        if (k >= spans.size())
            return false;
        FoundRecords part;
        bool whole = false;
        if (!halt) {
            try {
                whole = query.findInPiece(spans[k].records, spans[k].firstRow, spans[k].category, part, cancelled);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                halt = true;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            results[k] = {std::move(part), true, whole};
        }
        doneOne.notify_all();
        return true;
    };
    std::size_t merged = 0;
    // Adds the spans done, in order, waiting for them if `wait`; false once
    // one gave up.
    const auto mergeDone = [&](bool wait) {
        while (merged < spans.size()) {
            FoundRecords part;
            bool whole = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!results[merged].done && !wait)
                    return true;
                doneOne.wait(lock, [&] { return results[merged].done; });
                part = std::move(results[merged].found);
                whole = results[merged].whole;
            }
            ++merged;
            found.append(part);
            if (!whole)
                return false;
        }
        return true;
    };

    bool whole = false;
    {
        // The helpers end before this call does, whatever way it ends: the
        // spans left are taken unscanned once `halt` is set, and the helpers
        // waited for after.
        WorkThreads::Jobs helpers;
        struct Halt {
            std::atomic<bool>& halt;
            ~Halt() { halt = true; }
        } const stop{halt};
        whole = true;
        for (bool started = false; whole && scanNext();) {
            whole = mergeDone(false);
            if (whole && !started && (!widen || widen())) {
                helpers = WorkThreads::shared().start(threads - 1, [&](std::size_t) {
                    while (scanNext()) {
                    }
                });
                started = true;
            }
        }
        if (whole)
            whole = mergeDone(true);
    }
    if (failure)
        std::rethrow_exception(failure);
    return whole;
}

} // namespace

void useFindThreads(std::size_t threads) noexcept
{
    findThreads = threads;
}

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

// A block's worth at a time, each piece up to where a new block starts or
// the watcher is due, so that a long list is copied as memory, not match by
// match.
void FoundRecords::append(const FoundRecords& more)
{
    for (std::size_t from = 0; from < more.size();) {
        if (m_size % BlockRows == 0 && m_size / BlockRows == m_blocks.size())
            m_blocks.push_back(std::make_unique_for_overwrite<Packed[]>(BlockRows));
        std::size_t count = std::min({more.size() - from, BlockRows - from % BlockRows, BlockRows - m_size % BlockRows});
        if (m_grown && m_next > m_taken + m_size)
            count = std::min(count, m_next - m_taken - m_size);
        std::memcpy(&m_blocks[m_size / BlockRows][m_size % BlockRows], &more.m_blocks[from / BlockRows][from % BlockRows],
                    count * sizeof(Packed));
        m_size += count;
        from += count;
        if (m_grown && m_taken + m_size == m_next) {
            m_next *= 2;
            (*m_grown)(*this);
        }
    }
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

void RecordQuery::limitScan(ScanWidth widest) noexcept
{
    widestScan = widest;
}

bool RecordQuery::findIn(const RecordSequence& records, Category category, FoundRecords& found,
                         const std::atomic<bool>* cancelled) const
{
    std::size_t firstRow = 0;
    for (const RecordSequence::Piece& piece : records.pieces()) {
        if (!findInPiece(piece, firstRow, category, found, cancelled))
            return false;
        firstRow += piece.count;
    }
    return true;
}

// Each run of the category's records is one run of bytes: it is scanned
// straight through for where the query's first and last bytes may stand,
// whatever field or terminator lies there, as wide as the processor allows.
// Where the whole query stands within one field's text the record matches,
// and the rest of it is not scanned.
bool RecordQuery::findInPiece(const RecordSequence::Piece& records, std::size_t firstRow, Category category,
                              FoundRecords& found, const std::atomic<bool>* cancelled) const
{
    if (m_folded.empty())
        return true;
    Scan scan(records, firstRow, m_folded, category, found, cancelled);
    [[maybe_unused]] const ScanWidth widest = widestScan;
    const auto finish = [&scan](std::size_t blocksEnd) { return blocksEnd != Cancelled && scan.rest(blocksEnd); };
#ifdef LENDVAULT_SCAN_AVX2
    if (widest >= ScanWidth::Avx2 && haveAvx2())
        return finish(avx2Blocks(scan, m_first, m_last, widest == ScanWidth::Avx512 && haveAvx512()));
#endif
#ifdef LENDVAULT_SCAN_SSE2
    if (widest != ScanWidth::Bytes)
        return finish(sse2Blocks(scan, m_first, m_last));
#endif
    return finish(0);
}

FoundRecords findRecords(const CategoryStore& store, const RecordQuery& query, const std::atomic<bool>* cancelled,
                         const std::function<void(FoundRecords&)>& grown, std::size_t first,
                         const std::function<bool()>& widen)
{
    FoundRecords found;
    if (grown && first > 0)
        found.watch(&grown, first);
    if (const std::size_t threads = query.empty() ? 1 : threadsFor(store); threads > 1) {
        const std::vector<Span> spans = spansOf(store);
        findInSpans(spans, query, std::min(threads, spans.size()), found, cancelled, widen);
    } else {
        for (const CategoryInfo& info : Categories)
            if (!query.findIn(store.sequence(info.category), info.category, found, cancelled))
                break;
    }
    found.watch(nullptr, 0);
    return found;
}

} // namespace lendvault

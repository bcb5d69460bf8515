#pragma once

#include "CategoryStore.h"
#include "Person.h"

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lendvault {

// One found record: its category and its row in the category's sequence.
struct RecordMatch {
    Category category;
    std::size_t row;

    bool operator==(const RecordMatch&) const = default;
};

// The records a search found, at four bytes a match: each match is one
// 32-bit number, its category in the top three bits and its row below, kept
// in blocks that never move as more are found. Numbers of matches in the
// order found ascend, so the order found is also their numeric order, and
// the matches can be sorted in place into any other. Rows past 2^29 - 1 (a
// category of 96 GB) cannot be kept, and the search does not look there.
class FoundRecords {
    static constexpr std::size_t BlockRows = std::size_t(1) << 14;
    static constexpr int RowBits = 29;

public:
    static constexpr std::size_t MaxRow = (std::size_t(1) << RowBits) - 1;

    // One match as it is kept.
    using Packed = std::uint32_t;
    static constexpr Packed pack(RecordMatch match) noexcept
    {
        return static_cast<Packed>(categoryIndex(match.category)) << RowBits | static_cast<Packed>(match.row);
    }
    static constexpr RecordMatch unpack(Packed packed) noexcept
    {
        return {static_cast<Category>((packed >> RowBits) + 1), packed & MaxRow};
    }

    // The kept numbers, in place, for sorting them.
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Packed;
        using difference_type = std::ptrdiff_t;
        using pointer = Packed*;
        using reference = Packed&;

        Iterator() = default;
        Iterator(const std::unique_ptr<Packed[]>* blocks, std::size_t at) noexcept : m_blocks(blocks), m_at(at) {}
        reference operator*() const noexcept { return m_blocks[m_at / BlockRows][m_at % BlockRows]; }
        reference operator[](difference_type n) const noexcept { return *(*this + n); }
        Iterator& operator++() noexcept { return *this += 1; }
        Iterator operator++(int) noexcept { Iterator was = *this; ++*this; return was; }
        Iterator& operator--() noexcept { return *this -= 1; }
        Iterator operator--(int) noexcept { Iterator was = *this; --*this; return was; }
        Iterator& operator+=(difference_type n) noexcept
        {
            m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
            return *this;
        }
        Iterator& operator-=(difference_type n) noexcept { return *this += -n; }
        friend Iterator operator+(Iterator i, difference_type n) noexcept { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) noexcept { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) noexcept { return i -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) noexcept
        {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.m_at == b.m_at; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) noexcept { return a.m_at <=> b.m_at; }

    private:
        const std::unique_ptr<Packed[]>* m_blocks = nullptr;
        std::size_t m_at = 0;
    };

    FoundRecords() = default;
    FoundRecords(FoundRecords&&) noexcept = default;
    FoundRecords& operator=(FoundRecords&&) noexcept = default;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    RecordMatch operator[](std::size_t i) const noexcept { return unpack(packed(i)); }
    Packed packed(std::size_t i) const noexcept { return m_blocks[i / BlockRows][i % BlockRows]; }
    Iterator begin() noexcept { return {m_blocks.data(), 0}; }
    Iterator end() noexcept { return {m_blocks.data(), m_size}; }
    // `row` is at most MaxRow.
    void add(Category category, std::size_t row) { add(pack({category, row})); }
    void add(Packed packed);
    // Every match, for a caller that wants them as a list.
    std::vector<RecordMatch> list() const;
    // The matches of `more` added after these.
    void append(const FoundRecords& more);
    // The matches kept so far, which are no longer kept here; what is found
    // later is kept again and counts on from them.
    FoundRecords take() noexcept;

    // `grown` is called once `first` matches are found and then each time
    // their number (those taken included) has doubled; null for none. It
    // must outlive the calls.
    void watch(const std::function<void(FoundRecords&)>* grown, std::size_t first) noexcept
    {
        m_grown = grown;
        m_next = first;
    }
    // The memory the matches take.
    std::size_t bytes() const noexcept;

private:
    std::vector<std::unique_ptr<Packed[]>> m_blocks;
    std::size_t m_size = 0;
    std::size_t m_taken = 0;
    const std::function<void(FoundRecords&)>* m_grown = nullptr;
    std::size_t m_next = 0;
};

// What the user looks for, prepared once so that testing a record is a scan
// of its Windows-1251 bytes: the text is encoded and folded (upper to lower
// case, ё to е, Russian and Latin alike) and each field's bytes are folded
// through the same table as they are read.
class RecordQuery {
public:
    explicit RecordQuery(std::string_view utf8);

    // Nothing to look for: an empty query finds nothing.
    bool empty() const noexcept { return m_folded.empty(); }
    // Whether any of the record's five texts holds the query.
    bool matches(const tagPerson& record) const noexcept;
    // Adds the rows of `records` that match to `found`; false when it gave
    // up because `cancelled` was set.
    bool findIn(const RecordSequence& records, Category category, FoundRecords& found,
                const std::atomic<bool>* cancelled) const;

    // findIn over one run of records, the first of which is row `firstRow`
    // of the category.
    bool findInPiece(const RecordSequence::Piece& records, std::size_t firstRow, Category category,
                     FoundRecords& found, const std::atomic<bool>* cancelled) const;

    // The folded form of one Windows-1251 byte.
    static unsigned char fold(unsigned char byte) noexcept;

    // The widest instructions a search may use, the widest the processor
    // has unless limited: the tests hold each width to the others.
    enum class ScanWidth { Bytes, Sse2, Avx2, Avx512 };
    static void limitScan(ScanWidth widest) noexcept;

private:
    bool inField(const char* field, std::size_t width) const noexcept;

    // Empty too when the text has a character no record can hold.
    std::string m_folded;
    // Per byte: 0 ends a field's text, 1 may start a match, 2 cannot.
    std::array<unsigned char, 256> m_kind{};
    // The bytes that fold to the query's first and last byte, repeated to
    // fill: what the scan over a category's bytes looks for.
    std::array<unsigned char, 4> m_first{};
    std::array<unsigned char, 4> m_last{};
};

// The records of the seven categories that match, in category order, then
// record order. Gives up early, returning what it has, once `cancelled` is set.
// `grown`, when given, sees the matches as they are found: first at
// `first`, then each time they have doubled; it may take them, and the
// result then holds those found after. A large register is scanned by
// several threads at once, each taking the next run of records, the first
// run by the calling thread; `grown` is called on the calling thread, the
// matches in the same order. `widen`, when given, is asked after each run
// the calling thread scans until it says the others may start.
FoundRecords findRecords(const CategoryStore& store, const RecordQuery& query,
                         const std::atomic<bool>* cancelled = nullptr,
                         const std::function<void(FoundRecords&)>& grown = {}, std::size_t first = 0,
                         const std::function<bool()>& widen = {});

// The threads a search over the seven categories uses: `threads`, or with 0
// as many as the processor has, up to four, and one for a small register.
// For the tests, which hold every number of threads to the others.
void useFindThreads(std::size_t threads) noexcept;

} // namespace lendvault

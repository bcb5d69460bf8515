#pragma once

#include "CategoryStore.h"
#include "Person.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The records a search found, in the order found, at four bytes a match:
// each category's rows are kept as 32-bit numbers in blocks that never move
// as more are found. Rows past 2^32 - 1 (a category of 773 GB) cannot be
// kept, and the search does not look there.
class FoundRecords {
public:
    static constexpr std::size_t MaxRow = UINT32_MAX;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    RecordMatch operator[](std::size_t i) const noexcept;
    // `row` is at most MaxRow.
    void add(Category category, std::size_t row);
    // Every match, for a caller that wants them as a list.
    std::vector<RecordMatch> list() const;
    // The matches from `from` on, and the matches of `more` added after these.
    FoundRecords from(std::size_t from) const;
    void append(const FoundRecords& more);

    // `grown` is called once `first` matches are kept and then each time
    // their number has doubled; null for none. It must outlive the calls.
    void watch(const std::function<void(const FoundRecords&)>* grown, std::size_t first) noexcept
    {
        m_grown = grown;
        m_next = first;
    }
    // The memory the matches take.
    std::size_t bytes() const noexcept;

private:
    static constexpr std::size_t BlockRows = std::size_t(1) << 14;

    std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;
    // Where each run of one category's matches starts.
    std::vector<std::pair<std::size_t, Category>> m_runs;
    std::size_t m_size = 0;
    const std::function<void(const FoundRecords&)>* m_grown = nullptr;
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

    // The folded form of one Windows-1251 byte.
    static unsigned char fold(unsigned char byte) noexcept;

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
// `first`, then each time they have doubled.
FoundRecords findRecords(const CategoryStore& store, const RecordQuery& query,
                         const std::atomic<bool>* cancelled = nullptr,
                         const std::function<void(const FoundRecords&)>& grown = {}, std::size_t first = 0);

} // namespace lendvault

#pragma once

#include "CategoryStore.h"
#include "Person.h"

#include <array>
#include <atomic>
#include <cstddef>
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
    bool findIn(const RecordSequence& records, Category category, std::vector<RecordMatch>& found,
                const std::atomic<bool>* cancelled) const;

    // The folded form of one Windows-1251 byte.
    static unsigned char fold(unsigned char byte) noexcept;

private:
    bool inField(const char* field, std::size_t width) const noexcept;
    // findIn over one run of records, the first of which is row `firstRow`.
    bool findInPiece(const RecordSequence::Piece& records, std::size_t firstRow, Category category,
                     std::vector<RecordMatch>& found, const std::atomic<bool>* cancelled) const;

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
std::vector<RecordMatch> findRecords(const CategoryStore& store, const RecordQuery& query,
                                     const std::atomic<bool>* cancelled = nullptr);

} // namespace lendvault

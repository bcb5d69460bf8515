#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lendvault {

// Which of a list's rows are kept, one bit a row, and the place in the list
// of the n-th row kept found in a few steps: a list narrowed by a filter
// without a second list of what it keeps. The bits are set a word of 64 rows
// at a time, so that parts of the list can be done side by side.
class KeptRows {
public:
    static constexpr std::size_t WordRows = 64;

    // `rows` rows, none kept.
    void reset(std::size_t rows);
    // No rows, and no memory held.
    void clear();

    std::size_t rows() const noexcept { return m_rows; }
    std::size_t words() const noexcept { return m_words.size(); }
    // Rows 64 w to 64 w + 63, the first in the lowest bit; bits past the last
    // row must stay clear.
    std::uint64_t& word(std::size_t w) noexcept { return m_words[w]; }
    std::uint64_t word(std::size_t w) const noexcept { return m_words[w]; }
    bool kept(std::size_t row) const noexcept { return (m_words[row / WordRows] >> (row % WordRows)) & 1u; }

    // Counts what the words keep; called once they are set, before the two
    // below.
    void countKept();
    std::size_t keptCount() const noexcept { return m_kept; }
    // The row of the list that is the n-th kept, n below keptCount().
    std::size_t place(std::size_t n) const noexcept;

private:
    static constexpr std::size_t BlockWords = 8;

    std::size_t m_rows = 0;
    std::size_t m_kept = 0;
    std::vector<std::uint64_t> m_words;
    // The rows kept before each block of words.
    std::vector<std::uint32_t> m_before;
};

} // namespace lendvault

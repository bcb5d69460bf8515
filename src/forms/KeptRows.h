#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lendvault {

// Which of a list's rows are kept, one bit a row: a list narrowed by a
// filter without a second list of what it keeps. The bits are set a word of
// 64 rows at a time, so that parts of the list can be done side by side.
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

private:
    std::size_t m_rows = 0;
    std::vector<std::uint64_t> m_words;
};

// Which of a list's rows are shown, as a test of the row tells (a bit kept
// elsewhere for what the row refers to), with only a count for each block of
// rows: the n-th row shown is found from its block's count in a few steps
// and a walk through the block, and the next row from the one found before,
// so that a page of the table costs a walk of one block at most. The test
// must give the same answers from the counts being made to the next reset.
class ShownRows {
public:
    static constexpr std::size_t BlockRows = 256;

    // `rows` rows, their counts to be set for each block.
    void reset(std::size_t rows);
    void clear();

    std::size_t blocks() const noexcept { return m_before.size(); }
    // The rows of block `b` shown; each block set once, before countShown().
    void setBlockCount(std::size_t b, std::size_t shown) noexcept { m_before[b] = static_cast<std::uint32_t>(shown); }
    // Turns the blocks' counts into the rows shown before each.
    void countShown();
    std::size_t shownCount() const noexcept { return m_shown; }

    // The rows shown in [begin, end), by `shown(row)`.
    template <typename Shown>
    static std::size_t countIn(std::size_t begin, std::size_t end, const Shown& shown);
    // The row of the list that is the n-th shown, n below shownCount().
    template <typename Shown>
    std::size_t place(std::size_t n, const Shown& shown) const;
    // `visit(n, row)` for each row shown of blocks [begin, end), in order,
    // n its number among those shown, past the blocks with none: blocks
    // apart can be visited side by side.
    template <typename Shown, typename Visit>
    void forEachShown(std::size_t begin, std::size_t end, const Shown& shown, const Visit& visit) const;

private:
    std::size_t blockShown(std::size_t b) const noexcept
    {
        return (b + 1 < m_before.size() ? m_before[b + 1] : m_shown) - m_before[b];
    }

    std::size_t m_rows = 0;
    std::size_t m_shown = 0;
    std::vector<std::uint32_t> m_before;
    // The row found last, and its number among those shown.
    mutable std::size_t m_lastN = SIZE_MAX;
    mutable std::size_t m_lastRow = 0;
};

template <typename Shown>
std::size_t ShownRows::countIn(std::size_t begin, std::size_t end, const Shown& shown)
{
    std::size_t count = 0;
    for (std::size_t row = begin; row < end; ++row)
        count += shown(row) ? 1 : 0;
    return count;
}

template <typename Shown>
std::size_t ShownRows::place(std::size_t n, const Shown& shown) const
{
    if (n == m_lastN)
        return m_lastRow;
    // The last block with no more than n shown before it holds the n-th.
    const auto block = static_cast<std::size_t>(std::upper_bound(m_before.begin(), m_before.end(), n) - m_before.begin() - 1);
    std::size_t row = block * BlockRows;
    std::size_t left = n - m_before[block];
    // The next rows of a page from the one before, when it is in the block.
    if (m_lastN != SIZE_MAX && m_lastN < n && m_lastRow >= row) {
        row = m_lastRow + 1;
        left = n - m_lastN - 1;
    }
    for (;; ++row) {
        if (!shown(row))
            continue;
        if (left == 0)
            break;
        --left;
    }
    m_lastN = n;
    m_lastRow = row;
    return row;
}

template <typename Shown, typename Visit>
void ShownRows::forEachShown(std::size_t begin, std::size_t end, const Shown& shown, const Visit& visit) const
{
    for (std::size_t b = begin; b < end; ++b) {
        if (blockShown(b) == 0)
            continue;
        std::size_t n = m_before[b];
        const std::size_t last = std::min(m_rows, (b + 1) * BlockRows);
        for (std::size_t row = b * BlockRows; row < last; ++row)
            if (shown(row))
                visit(n++, row);
    }
}

} // namespace lendvault

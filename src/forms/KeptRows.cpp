#include "KeptRows.h"

#include <algorithm>
#include <bit>

namespace lendvault {

void KeptRows::reset(std::size_t rows)
{
    m_rows = rows;
    m_kept = 0;
    m_words.assign((rows + WordRows - 1) / WordRows, 0);
    m_before.clear();
}

void KeptRows::clear()
{
    m_rows = 0;
    m_kept = 0;
    std::vector<std::uint64_t>().swap(m_words);
    std::vector<std::uint32_t>().swap(m_before);
}

void KeptRows::countKept()
{
    m_before.resize((m_words.size() + BlockWords - 1) / BlockWords);
    std::size_t kept = 0;
    for (std::size_t w = 0; w < m_words.size(); ++w) {
        if (w % BlockWords == 0)
            m_before[w / BlockWords] = static_cast<std::uint32_t>(kept);
        kept += static_cast<std::size_t>(std::popcount(m_words[w]));
    }
    m_kept = kept;
}

std::size_t KeptRows::place(std::size_t n) const noexcept
{
    // The last block with no more than n kept before it holds the n-th.
    const auto block = std::upper_bound(m_before.begin(), m_before.end(), n) - m_before.begin() - 1;
    std::size_t left = n - m_before[static_cast<std::size_t>(block)];
    std::size_t w = static_cast<std::size_t>(block) * BlockWords;
    for (;; ++w) {
        const auto inWord = static_cast<std::size_t>(std::popcount(m_words[w]));
        if (left < inWord)
            break;
        left -= inWord;
    }
    std::uint64_t bits = m_words[w];
    for (; left > 0; --left)
        bits &= bits - 1;
    return w * WordRows + static_cast<std::size_t>(std::countr_zero(bits));
}

} // namespace lendvault

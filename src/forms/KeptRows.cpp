/*
 * Sizes and empties the row bits and block counts, and turns those counts into the running totals
 * that place() searches.
 */
#include "KeptRows.h"

namespace lendvault {

void KeptRows::reset(std::size_t rows)
{
    m_rows = rows;
    m_words.assign((rows + WordRows - 1) / WordRows, 0);
}

void KeptRows::clear()
{
    m_rows = 0;
    std::vector<std::uint64_t>().swap(m_words);
}

void ShownRows::reset(std::size_t rows)
{
    m_rows = rows;
    m_shown = 0;
    m_before.assign((rows + BlockRows - 1) / BlockRows, 0);
    m_lastN = SIZE_MAX;
}

void ShownRows::clear()
{
    m_rows = 0;
    m_shown = 0;
    std::vector<std::uint32_t>().swap(m_before);
    m_lastN = SIZE_MAX;
}

void ShownRows::countShown()
{
    std::size_t shown = 0;
    for (std::uint32_t& before : m_before) {
        // Read before it is overwritten: counts 3, 0, 5 become 0, 3, 3, with 8 shown.
        const std::size_t inBlock = before;
        before = static_cast<std::uint32_t>(shown);
        shown += inBlock;
    }
    m_shown = shown;
    // A row remembered under earlier counts must not be returned.
    m_lastN = SIZE_MAX;
}

} // namespace lendvault

#pragma once

#include "CategoryStore.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lendvault {

// A record as a list of records keeps it, and the key it is ordered by: the
// reference is a found record's number (FoundRecords::Packed: the category
// index in the top three bits, the row below), so that the order of the
// references is the register's order.
struct OrderedRef {
    std::uint32_t ref;
    std::int32_t key;
};
static_assert(sizeof(OrderedRef) == 8);

// `work(part, begin, end)` over `parts` ranges of [0, count), each part on a
// thread of its own but the first, which runs on the caller's, all at once
// (see WorkThreads::atOnce), so that the parts may meet at a PartsBarrier.
void inThreads(std::size_t count, std::size_t parts, const std::function<void(std::size_t, std::size_t, std::size_t)>& work);
// How many parts a list of `count` is worth sharing out in: one for a short
// list, which threads would only slow, else as many as there are cores (up to
// eight, past which the memory is what waits).
std::size_t partsFor(std::size_t count) noexcept;

// Where the parts of a sort wait for one another between its passes: a
// mutex and a condition variable, since std::barrier waits on an atomic,
// whose wait in the standard library of our Windows build can miss its
// wake-up and leave a part asleep for ever.
class PartsBarrier {
public:
    explicit PartsBarrier(std::size_t parts) : m_parts(parts) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const std::uint64_t round = m_round;
        if (++m_arrived == m_parts) {
            m_arrived = 0;
            ++m_round;
            lock.unlock();
            m_passed.notify_all();
            return;
        }
        m_passed.wait(lock, [&] { return m_round != round; });
    }

private:
    const std::size_t m_parts;
    std::size_t m_arrived = 0;
    std::uint64_t m_round = 0;
    std::mutex m_lock;
    std::condition_variable m_passed;
};

// The refs in the order of a 64-bit key of theirs, smaller first, equal keys
// in the order they stood: an LSD radix sort, 11 bits a pass over the bits
// that differ between the refs, each pass shared out over the cores. It
// costs a few passes over the list and one buffer as long, where a
// comparison sort of a long register costs several frames. `keyOf` is
// called from several threads at once.
template <typename KeyOf>
void radixSort(std::span<OrderedRef> refs, KeyOf keyOf)
{
    constexpr int DigitBits = 11;
    constexpr std::size_t Digits = std::size_t(1) << DigitBits;
    const std::size_t n = refs.size();
    if (n < 2)
        return;
    const std::size_t parts = partsFor(n);
    // Only the bits that differ somewhere need a pass, and refs already in
    // order none.
    std::vector<std::uint64_t> ones(parts, 0), zeros(parts, 0);
    std::vector<char> ordered(parts, 1);
    inThreads(n, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::uint64_t any = 0, all = ~std::uint64_t(0);
        std::uint64_t last = begin > 0 ? std::uint64_t(keyOf(refs[begin - 1])) : 0;
        bool rising = true;
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint64_t c = keyOf(refs[i]);
            any |= c;
            all &= c;
            rising = rising && last <= c;
            last = c;
        }
        ones[part] = any;
        zeros[part] = ~all;
        ordered[part] = rising;
    });
    if (std::all_of(ordered.begin(), ordered.end(), [](char o) { return o != 0; }))
        return;
    std::uint64_t differ = 0;
    for (std::size_t p = 0; p < parts; ++p)
        differ |= ones[p] & zeros[p];
    std::vector<int> shifts;
    for (int bit = 0; bit < 64;) {
        if (((differ >> bit) & 1) == 0) {
            ++bit;
            continue;
        }
        shifts.push_back(bit);
        bit += DigitBits;
    }
    std::vector<OrderedRef> buffer(n);
    std::vector<std::size_t> counts(parts * Digits);
    PartsBarrier passed(parts);
    inThreads(n, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        OrderedRef* from = refs.data();
        OrderedRef* to = buffer.data();
        std::size_t* const mine = counts.data() + part * Digits;
        std::vector<std::size_t> at(Digits);
        for (const int shift : shifts) {
            std::fill(mine, mine + Digits, 0);
            for (std::size_t i = begin; i < end; ++i)
                ++mine[(std::uint64_t(keyOf(from[i])) >> shift) & (Digits - 1)];
            passed.arriveAndWait();
            // This part's place for each digit: after every smaller digit,
            // and after the earlier parts' refs of the same digit.
            std::size_t total = 0;
            for (std::size_t d = 0; d < Digits; ++d) {
                for (std::size_t p = 0; p < parts; ++p) {
                    if (p == part)
                        at[d] = total;
                    total += counts[p * Digits + d];
                }
            }
            for (std::size_t i = begin; i < end; ++i)
                to[at[(std::uint64_t(keyOf(from[i])) >> shift) & (Digits - 1)]++] = from[i];
            // The counts are made anew, and the refs read, once every part
            // has moved its own.
            passed.arriveAndWait();
            std::swap(from, to);
        }
        if (from != refs.data())
            std::copy(from + begin, from + end, refs.data() + begin);
    });
}

// The refs in the order of a 32-bit key of theirs, as unsigned numbers,
// smaller first, and equal keys in the order of their references.
template <typename KeyOf>
void sortByKey(std::span<OrderedRef> refs, KeyOf keyOf)
{
    radixSort(refs, [&keyOf](const OrderedRef& e) {
        return (std::uint64_t(static_cast<std::uint32_t>(keyOf(e))) << 32) | e.ref;
    });
}

// The records of the register numbered one after another in the register's
// order, for what is kept aside by record for a moment.
class RegisterSlots {
public:
    explicit RegisterSlots(const CategoryStore& store);
    std::size_t size() const noexcept { return m_first.back(); }
    std::size_t slot(std::uint32_t ref) const noexcept
    {
        return m_first[ref >> RowBits] + (ref & ((std::uint32_t(1) << RowBits) - 1));
    }
    // A record's number, or none for a row past its category's end.
    std::optional<std::size_t> slotOf(std::uint32_t ref) const noexcept;
    // `visit(slot, ref, record)` for the records in [begin, end), in order.
    template <typename Visit>
    void visit(std::size_t begin, std::size_t end, Visit visit) const;

    static constexpr int RowBits = 29;

private:
    const CategoryStore& m_store;
    std::array<std::size_t, CategoryCount + 1> m_first{};
};

template <typename Visit>
void RegisterSlots::visit(std::size_t begin, std::size_t end, Visit visit) const
{
    for (const CategoryInfo& info : Categories) {
        const auto c = static_cast<std::size_t>(categoryIndex(info.category));
        const std::size_t from = std::max(begin, m_first[c]);
        const std::size_t to = std::min(end, m_first[c + 1]);
        if (from >= to)
            continue;
        std::size_t row = from - m_first[c];
        for (const RecordSequence::Piece& piece : m_store.sequence(info.category).pieces(row)) {
            for (std::size_t k = 0; k < piece.count && row < to - m_first[c]; ++k, ++row)
                visit(m_first[c] + row, static_cast<std::uint32_t>(c << RowBits | row), piece.records[k]);
            if (row >= to - m_first[c])
                break;
        }
    }
}

// Which text of a record a list is ordered by: its place in record order (0
// the Name … 4 the Date), and whether the spaces around it count.
struct SortedText {
    int field;
    bool trimmed;
};

// The text as it is ordered: the field's bytes by the reading rule, without
// the spaces and tabs around it when `trimmed`.
std::string_view sortedText(const tagPerson& record, SortedText text) noexcept;
// The text of the record a reference names, empty when there is none.
std::string_view textOfRef(const CategoryStore& store, std::uint32_t ref, SortedText text) noexcept;
// Texts compared folded as Find folds them (case, ё as е), byte by byte.
int compareFolded(std::string_view a, std::string_view b) noexcept;

// The refs in the order of their records' text, folded as Find folds it, so
// that Ёлки stands with елки; equal texts in the order of their references
// either way. The refs are distinct references to records of `store`, which
// must not change meanwhile; their keys are used on the way and left as
// they come. `textStarts`, when given, receives where each text begins: the
// places, in order, of the refs whose text differs from the one before.
// `alongside(slot, record)`, when given, is called once for each record
// listed (its number by RegisterSlots) as the sort reads the register, from
// several threads at once, so that what else the caller reads of the same
// records needs no pass of its own.
void sortByText(std::span<OrderedRef> refs, const CategoryStore& store, SortedText text, bool descending,
                std::vector<std::size_t>* textStarts = nullptr,
                const std::function<void(std::size_t, const tagPerson&)>& alongside = {});


} // namespace lendvault

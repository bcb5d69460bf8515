#include "RecordOrder.h"

#include "RecordSearch.h"
#include "WorkThreads.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <optional>

namespace lendvault {

namespace {

// Bytes folded as Find folds them, in a table of this file's own, made
// before any sort: a sort of a long register folds every byte many times,
// and a lookup here costs no call.
const std::array<unsigned char, 256> FoldedBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[std::size_t(b)] = RecordQuery::fold(static_cast<unsigned char>(b));
    return table;
}();

inline unsigned char folded(char byte) noexcept
{
    return FoldedBytes[static_cast<unsigned char>(byte)];
}

struct FieldPlace {
    std::size_t offset;
    std::size_t width;
};
constexpr FieldPlace Places[] = {
    {offsetof(tagPerson, Name), tagPerson::NameWidth},
    {offsetof(tagPerson, Description), tagPerson::DescriptionWidth},
    {offsetof(tagPerson, Person), tagPerson::PersonWidth},
    {offsetof(tagPerson, Phone), tagPerson::PhoneWidth},
    {offsetof(tagPerson, Date), tagPerson::DateWidth},
};

bool blank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// Four folded bytes of `text` from `at`, the first the highest, as an
// integer that orders as the bytes do; 0 past the text's end, which no byte
// of a text folds to.
std::uint32_t keyAt(std::string_view text, std::size_t at) noexcept
{
    std::uint32_t key = 0;
    for (std::size_t n = at; n < at + 4; ++n)
        key = (key << 8) | (n < text.size() ? folded(text[n]) : 0u);
    return key;
}

// A run of refs whose texts are alike up to `at`.
struct Run {
    std::size_t begin;
    std::size_t end;
    std::size_t at;
};

// A run this long is sorted over the cores; a shorter one on one thread.
constexpr std::size_t LongRun = std::size_t(1) << 15;

} // namespace

std::string_view textOfRef(const CategoryStore& store, std::uint32_t ref, SortedText text) noexcept
{
    const RecordMatch at = FoundRecords::unpack(ref);
    const RecordSequence& records = store.sequence(at.category);
    return at.row < records.size() ? sortedText(records[at.row], text) : std::string_view();
}

std::optional<std::size_t> RegisterSlots::slotOf(std::uint32_t ref) const noexcept
{
    const std::size_t c = ref >> RowBits;
    const std::size_t s = slot(ref);
    if (c >= CategoryCount || s >= m_first[c + 1])
        return std::nullopt;
    return s;
}

std::size_t partsFor(std::size_t count) noexcept
{
    constexpr std::size_t Least = std::size_t(1) << 15;
    return std::max<std::size_t>(1, std::min<std::size_t>(WorkThreads::cores(), (count + Least - 1) / Least));
}

void inThreads(std::size_t count, std::size_t parts, const std::function<void(std::size_t, std::size_t, std::size_t)>& work)
{
    if (parts <= 1) {
        work(0, 0, count);
        return;
    }
    parts = std::min(parts, WorkThreads::MostThreads);
    WorkThreads::shared().atOnce(parts, [&](std::size_t p) { work(p, count * p / parts, count * (p + 1) / parts); });
}

std::string_view sortedText(const tagPerson& record, SortedText text) noexcept
{
    const FieldPlace& place = Places[text.field];
    std::string_view bytes = fieldBytes(reinterpret_cast<const char*>(&record) + place.offset, place.width);
    if (text.trimmed) {
        while (!bytes.empty() && blank(bytes.front()))
            bytes.remove_prefix(1);
        while (!bytes.empty() && blank(bytes.back()))
            bytes.remove_suffix(1);
    }
    return bytes;
}

int compareFolded(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = folded(a[i]);
        const unsigned char y = folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

RegisterSlots::RegisterSlots(const CategoryStore& store) : m_store(store)
{
    for (const CategoryInfo& info : Categories) {
        const auto c = static_cast<std::size_t>(categoryIndex(info.category));
        m_first[c + 1] = m_first[c] + std::min<std::size_t>(store.sequence(info.category).size(), std::size_t(1) << RowBits);
    }
}

void sortByText(std::span<OrderedRef> refs, const CategoryStore& store, SortedText text, bool descending,
                std::vector<std::size_t>* textStarts, const std::function<void(std::size_t, const tagPerson&)>& alongside)
{
    const std::size_t n = refs.size();
    if (textStarts) {
        textStarts->clear();
        if (n > 0)
            textStarts->push_back(0);
    }
    if (n < 2)
        return;
    // The order comes from keys in the list rather than from texts compared
    // in the records, a visit to two records each time: four folded bytes
    // of the text at a time, after what every text begins with alike,
    // sorted by radix, then among the refs whose keys tie, by the next four,
    // until the texts end. The first eight bytes are read in one pass over
    // the register in its order, in which the memory reads ahead, and the
    // list is made anew from it, so that the register's order stands among
    // equal keys; only texts that share them are read again, each where it
    // is.
    const RegisterSlots slots(store);
    std::vector<std::uint64_t> listed((slots.size() + 63) / 64, 0);
    std::atomic<bool> strays{false};
    inThreads(n, partsFor(n), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::optional<std::size_t> s = slots.slotOf(refs[i].ref);
            const std::uint64_t bit = s ? std::uint64_t(1) << (*s % 64) : 0;
            if (!s || (std::atomic_ref<std::uint64_t>(listed[*s / 64]).fetch_or(bit, std::memory_order_relaxed) & bit)) {
                strays.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (strays) {
        // A ref past its category's end, or twice: what a list of the
        // register never holds, compared text by text (a missing record's
        // as empty) rather than lost.
        std::stable_sort(refs.begin(), refs.end(), [&](const OrderedRef& a, const OrderedRef& b) {
            const int order = compareFolded(textOfRef(store, a.ref, text), textOfRef(store, b.ref, text));
            return order != 0 ? (descending ? order > 0 : order < 0) : a.ref < b.ref;
        });
        if (alongside)
            for (const OrderedRef& e : refs)
                if (const std::optional<std::size_t> s = slots.slotOf(e.ref))
                    alongside(*s, store.sequence(FoundRecords::unpack(e.ref).category)[FoundRecords::unpack(e.ref).row]);
        if (textStarts)
            for (std::size_t i = 1; i < n; ++i)
                if (compareFolded(textOfRef(store, refs[i - 1].ref, text), textOfRef(store, refs[i].ref, text)) != 0)
                    textStarts->push_back(i);
        return;
    }
    const auto isListed = [&](std::size_t s) { return ((listed[s / 64] >> (s % 64)) & 1) != 0; };
    const std::size_t parts = partsFor(slots.size());
    const auto sharedPrefix = [](std::string_view a, std::string_view b, std::size_t most) {
        std::size_t k = 0;
        while (k < most && k < a.size() && k < b.size() && folded(a[k]) == folded(b[k]))
            ++k;
        return k;
    };

    // What every text begins with alike, guessed from a few of them, then
    // proved by the pass that reads the keys; a guess too long is
    // measured and the pass made again.
    const std::string_view first = textOfRef(store, refs.front().ref, text);
    std::size_t common = first.size();
    for (std::size_t k = 1; k < 64 && common > 0; ++k)
        common = sharedPrefix(first, textOfRef(store, refs[n * k / 64].ref, text), common);
    const auto keyOf = [descending](std::string_view t, std::size_t at) {
        const std::uint32_t key = keyAt(t, at);
        return static_cast<std::int32_t>(descending ? ~key : key);
    };
    // Where each part's refs go, and the four bytes after the first four,
    // by record.
    std::vector<std::size_t> placeOf(parts + 1);
    inThreads(slots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t count = 0;
        for (std::size_t w = begin / 64; w < (end + 63) / 64; ++w) {
            std::uint64_t bits = listed[w];
            if (w == begin / 64)
                bits &= ~std::uint64_t(0) << (begin % 64);
            if (w == end / 64)
                bits &= end % 64 ? ~(~std::uint64_t(0) << (end % 64)) : 0;
            count += static_cast<std::size_t>(std::popcount(bits));
        }
        placeOf[part + 1] = count;
    });
    for (std::size_t p = 0; p < parts; ++p)
        placeOf[p + 1] += placeOf[p];
    std::vector<std::int32_t> second(slots.size());
    for (bool again = false;; again = true) {
        std::vector<std::size_t> sharedBy(parts, common);
        inThreads(slots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
            std::size_t out = placeOf[part];
            std::size_t shared = common;
            slots.visit(begin, end, [&](std::size_t s, std::uint32_t ref, const tagPerson& record) {
                if (!isListed(s))
                    return;
                const std::string_view t = sortedText(record, text);
                shared = sharedPrefix(first, t, shared);
                refs[out++] = {ref, keyOf(t, common)};
                second[s] = keyOf(t, common + 4);
                if (alongside && !again)
                    alongside(s, record);
            });
            sharedBy[part] = shared;
        });
        const std::size_t proved = *std::min_element(sharedBy.begin(), sharedBy.end());
        if (proved == common)
            break;
        common = proved;
    }

    // The texts' bytes from `secondAt` on, by record, which the runs there read.
    std::size_t secondAt = common + 4;

    // A key whose last byte is past the end: the texts that tie on it are equal.
    const auto ended = [descending](std::int32_t key) {
        const auto k = static_cast<std::uint32_t>(key);
        return ((descending ? ~k : k) & 0xff) == 0;
    };
    // Where the texts differ from the one before: where the keys first
    // differ in a run sorted, each part of the sort noting its own.
    std::mutex noting;
    const auto tiedRuns = [&](std::size_t begin, std::size_t end, std::size_t at, std::vector<Run>& into,
                              std::vector<std::size_t>& starts) {
        for (std::size_t run = begin; run < end;) {
            std::size_t next = run + 1;
            while (next < end && refs[next].key == refs[run].key)
                ++next;
            if (next - run > 1 && !ended(refs[run].key))
                into.push_back({run, next, at});
            if (textStarts && run > begin)
                starts.push_back(run);
            run = next;
        }
    };
    const auto noted = [&](std::vector<std::size_t>& starts) {
        if (!textStarts || starts.empty())
            return;
        const std::lock_guard<std::mutex> guard(noting);
        textStarts->insert(textStarts->end(), starts.begin(), starts.end());
        starts.clear();
    };

    // The refs stand in the register's order among equal keys from here on:
    // each sort keeps the order of equals.
    const auto keyed = [](const OrderedRef& e) { return static_cast<std::uint32_t>(e.key); };
    // Sorts a run by the four bytes at its place, and keeps the runs that
    // still tie after them.
    const auto sortRun = [&](const Run& run, std::vector<Run>& tied, std::vector<std::size_t>& starts) {
        const std::size_t size = run.end - run.begin;
        const std::span<OrderedRef> part = refs.subspan(run.begin, size);
        const std::size_t threads = size >= LongRun ? partsFor(size) : 1;
        if (run.at > common) {
            inThreads(size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    part[i].key = run.at == secondAt ? second[slots.slot(part[i].ref)]
                                                     : keyOf(textOfRef(store, part[i].ref, text), run.at);
            });
        }
        // Equal keys stand in the order of their references, which the
        // short sort keeps by comparing them.
        if (threads > 1)
            radixSort(part, keyed);
        else
            std::sort(part.begin(), part.end(), [&keyed](const OrderedRef& a, const OrderedRef& b) {
                return keyed(a) < keyed(b) || (keyed(a) == keyed(b) && a.ref < b.ref);
            });
        if (threads == 1)
            return tiedRuns(run.begin, run.end, run.at + 4, tied, starts);
        // A long run's own runs found over the cores, each part from where
        // a key first differs in it, the last one running on past its end.
        std::vector<std::vector<Run>> tiedBy(threads);
        std::vector<std::vector<std::size_t>> startsBy(threads);
        inThreads(size, threads, [&](std::size_t p, std::size_t begin, std::size_t end) {
            std::size_t from = run.begin + begin;
            if (p > 0)
                while (from < run.begin + end && refs[from].key == refs[from - 1].key)
                    ++from;
            std::size_t to = run.begin + end;
            while (to < run.end && to > from && refs[to].key == refs[to - 1].key)
                ++to;
            if (from < to) {
                tiedRuns(from, to, run.at + 4, tiedBy[p], startsBy[p]);
                if (p > 0 && from > run.begin)
                    startsBy[p].insert(startsBy[p].begin(), from);
            }
        });
        for (std::size_t p = 0; p < threads; ++p) {
            tied.insert(tied.end(), tiedBy[p].begin(), tiedBy[p].end());
            starts.insert(starts.end(), startsBy[p].begin(), startsBy[p].end());
        }
    };

    std::vector<Run> pending;
    std::vector<std::size_t> starts;
    sortRun({0, n, common}, pending, starts);
    while (!pending.empty()) {
        std::vector<Run> later;
        std::vector<Run> shortRuns;
        std::size_t shortRefs = 0;
        // The runs still long when their next four bytes lie past the
        // eight read: a register with many alike texts, whose next bytes
        // are read in its order again rather than where each ref leads.
        std::size_t longRefs = 0;
        for (const Run& run : pending)
            if (run.end - run.begin >= LongRun)
                longRefs += run.end - run.begin;
        const std::size_t at = pending.front().at;
        if (at != secondAt && longRefs * 16 >= slots.size()) {
            inThreads(slots.size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
                slots.visit(begin, end, [&](std::size_t s, std::uint32_t, const tagPerson& record) {
                    if (isListed(s))
                        second[s] = keyOf(sortedText(record, text), at);
                });
            });
            secondAt = at;
        }
        for (const Run& run : pending) {
            if (run.end - run.begin >= LongRun) {
                sortRun(run, later, starts);
            } else {
                shortRuns.push_back(run);
                shortRefs += run.end - run.begin;
            }
        }
        // The short runs to their ends, each on one thread, the threads
        // taking them in turn.
        std::atomic<std::size_t> taken{0};
        const std::size_t threads = std::min(partsFor(shortRefs), shortRuns.size());
        inThreads(threads, threads, [&](std::size_t, std::size_t, std::size_t) {
            std::vector<Run> stack;
            std::vector<std::size_t> found;
            for (std::size_t i; (i = taken.fetch_add(1, std::memory_order_relaxed)) < shortRuns.size();) {
                stack.push_back(shortRuns[i]);
                while (!stack.empty()) {
                    const Run run = stack.back();
                    stack.pop_back();
                    sortRun(run, stack, found);
                }
            }
            noted(found);
        });
        noted(starts);
        pending.swap(later);
    }
    noted(starts);
    if (textStarts)
        std::sort(textStarts->begin(), textStarts->end());
}

} // namespace lendvault

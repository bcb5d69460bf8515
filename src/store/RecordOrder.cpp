#include "RecordOrder.h"

#include "RecordSearch.h"

#include <array>
#include <atomic>
#include <optional>
#include <climits>
#include <cstddef>
#include <mutex>
#include <thread>

namespace lendvault {

namespace {

// A byte folded as Find folds it, from a table of its own: a sort of a long
// register folds every byte many times.
unsigned char folded(char byte) noexcept
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[std::size_t(b)] = RecordQuery::fold(static_cast<unsigned char>(b));
        return t;
    }();
    return table[static_cast<unsigned char>(byte)];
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
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return std::max<std::size_t>(1, std::min<std::size_t>(cores, (count + Least - 1) / Least));
}

void inThreads(std::size_t count, std::size_t parts, const std::function<void(std::size_t, std::size_t, std::size_t)>& work)
{
    if (parts <= 1) {
        work(0, 0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p)
        helpers.emplace_back(work, p, count * p / parts, count * (p + 1) / parts);
    work(0, 0, count / parts);
    for (std::thread& helper : helpers)
        helper.join();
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
                std::vector<std::size_t>* textStarts)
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
        if (textStarts)
            for (std::size_t i = 1; i < n; ++i)
                if (compareFolded(textOfRef(store, refs[i - 1].ref, text), textOfRef(store, refs[i].ref, text)) != 0)
                    textStarts->push_back(i);
        return;
    }
    const auto isListed = [&](std::size_t s) { return ((listed[s / 64] >> (s % 64)) & 1) != 0; };
    const std::size_t parts = partsFor(slots.size());

    struct Shared {
        std::string_view first;
        std::size_t common = 0;
        std::size_t count = 0;
        bool any = false;
    };
    std::vector<Shared> shared(parts);
    inThreads(slots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        Shared mine;
        slots.visit(begin, end, [&](std::size_t s, std::uint32_t, const tagPerson& record) {
            if (!isListed(s))
                return;
            const std::string_view t = sortedText(record, text);
            ++mine.count;
            if (!mine.any) {
                mine = {t, t.size(), 1, true};
                return;
            }
            std::size_t k = 0;
            while (k < mine.common && k < t.size() && folded(t[k]) == folded(mine.first[k]))
                ++k;
            mine.common = k;
        });
        shared[part] = mine;
    });
    std::string_view first;
    std::size_t common = SIZE_MAX;
    std::vector<std::size_t> placeOf(parts);
    std::size_t listedCount = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        placeOf[p] = listedCount;
        listedCount += shared[p].count;
        if (!shared[p].any)
            continue;
        if (first.data() == nullptr)
            first = shared[p].first;
        std::size_t k = 0;
        const std::string_view t = shared[p].first;
        while (k < first.size() && k < t.size() && folded(t[k]) == folded(first[k]))
            ++k;
        common = std::min({common, shared[p].common, k});
    }

    const auto keyOf = [descending](std::string_view t, std::size_t at) {
        const std::uint32_t key = keyAt(t, at);
        return static_cast<std::int32_t>(descending ? ~key : key);
    };
    // The four bytes after the first four, by record.
    std::vector<std::int32_t> second(slots.size());
    inThreads(slots.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::size_t out = placeOf[part];
        slots.visit(begin, end, [&](std::size_t s, std::uint32_t ref, const tagPerson& record) {
            if (!isListed(s))
                return;
            const std::string_view t = sortedText(record, text);
            refs[out++] = {ref, keyOf(t, common)};
            second[s] = keyOf(t, common + 4);
        });
    });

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
                    part[i].key = run.at == common + 4 ? second[slots.slot(part[i].ref)]
                                                       : keyOf(textOfRef(store, part[i].ref, text), run.at);
            });
        }
        if (threads > 1)
            radixSort(part, keyed);
        else
            std::stable_sort(part.begin(), part.end(),
                             [&keyed](const OrderedRef& a, const OrderedRef& b) { return keyed(a) < keyed(b); });
        tiedRuns(run.begin, run.end, run.at + 4, tied, starts);
    };

    std::vector<Run> pending;
    std::vector<std::size_t> starts;
    sortRun({0, n, common}, pending, starts);
    while (!pending.empty()) {
        std::vector<Run> later;
        std::vector<Run> shortRuns;
        std::size_t shortRefs = 0;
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

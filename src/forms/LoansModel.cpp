#include "LoansModel.h"

#include "LoanTexts.h"
#include "RecordTexts.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <mutex>
#include <thread>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lendvault {

namespace {

constexpr std::int32_t NoDate = INT32_MIN;
constexpr int RowBits = 29;
constexpr std::uint32_t RowMask = (std::uint32_t(1) << RowBits) - 1;

std::uint32_t makeRef(Category c, std::size_t row)
{
    return (static_cast<std::uint32_t>(categoryIndex(c)) << RowBits) | static_cast<std::uint32_t>(row);
}

Category categoryOf(std::uint32_t ref)
{
    return static_cast<Category>(static_cast<int>(ref >> RowBits) + 1);
}

std::size_t rowOf(std::uint32_t ref)
{
    return ref & RowMask;
}

// The rows of a category that can be listed.
std::size_t listedRows(const CategoryStore& store, Category c)
{
    return std::min<std::size_t>(store.sequence(c).size(), std::size_t(RowMask) + 1);
}

std::string_view trimmedBytes(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A byte folded as Find folds it, looked up in a table of its own, as a
// sort of a long register folds every byte many times.
unsigned char foldedByte(char byte)
{
    static const std::array<unsigned char, 256> folded = [] {
        std::array<unsigned char, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[std::size_t(b)] = RecordQuery::fold(static_cast<unsigned char>(b));
        return table;
    }();
    return folded[static_cast<unsigned char>(byte)];
}

// Folded as Find folds, so that an order by text puts Ёлки with елки.
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = foldedByte(a[i]);
        const unsigned char y = foldedByte(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// One person however their name was written: case, ё and the spaces around
// it aside.
std::string personKey(const tagPerson& record)
{
    std::string key(trimmedBytes(fieldBytes(record.Person)));
    for (char& c : key)
        c = static_cast<char>(RecordQuery::fold(static_cast<unsigned char>(c)));
    return key;
}

// Whether the record is the person's whose key is `key`, as personKey()
// would tell without making a key of each record.
bool ofPerson(const tagPerson& record, std::string_view key)
{
    const std::string_view who = trimmedBytes(fieldBytes(record.Person));
    return who.size() == key.size() &&
           std::equal(who.begin(), who.end(), key.begin(),
                      [](char a, char b) { return foldedByte(a) == static_cast<unsigned char>(b); });
}

// The Name, Description, Person, Phone or Date column's bytes as sorted.
std::string_view columnBytes(const tagPerson& r, int column)
{
    const std::string_view bytes = recordFieldBytes(r, column - LoansModel::NameColumn);
    return column == LoansModel::PersonColumn ? trimmedBytes(bytes) : bytes;
}

// Dated before undated in either order; between dates, as asked.
template <typename T>
bool keyBefore(T a, T b, Qt::SortOrder order)
{
    if ((a == NoDate) != (b == NoDate))
        return b == NoDate;
    return order == Qt::AscendingOrder ? a < b : b < a;
}

// The things in the order of a key of their own (smaller first), equals in
// the register's order: an LSD radix sort of the key and the reference
// together, 16 bits a pass, the passes whose digit every thing shares left
// out. It costs a few passes over the list and one buffer as long, where a
// comparison sort of a long register costs several frames.
template <typename KeyOf>
void radixSort(std::vector<LoansModel::Entry>& things, KeyOf keyOf)
{
    const auto composite = [&keyOf](const LoansModel::Entry& e) {
        return (std::uint64_t(keyOf(e)) << 32) | e.ref;
    };
    std::vector<LoansModel::Entry> buffer(things.size());
    std::vector<std::size_t> counts(std::size_t(1) << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const LoansModel::Entry& e : things)
            ++counts[(composite(e) >> shift) & 0xffff];
        if (things.empty() || counts[(composite(things.front()) >> shift) & 0xffff] == things.size())
            continue;
        std::size_t at = 0;
        for (std::size_t& count : counts)
            at += std::exchange(count, at);
        for (const LoansModel::Entry& e : things)
            buffer[counts[(composite(e) >> shift) & 0xffff]++] = e;
        things.swap(buffer);
    }
}

// A signed key as one the radix sort orders: as asked, undated last.
std::uint32_t orderedKey(std::int32_t key, Qt::SortOrder order)
{
    if (key == NoDate)
        return UINT32_MAX;
    const std::uint32_t biased = std::uint32_t(key) ^ 0x80000000u;
    // Ascending from NoDate + 1, so that UINT32_MAX - 1 is the greatest
    // descending key and no key meets the undated.
    return order == Qt::AscendingOrder ? biased - 1 : UINT32_MAX - 1 - (biased - 1);
}

// Overdue text readable on the palette's base, light or dark.
QColor overdueColour()
{
    const bool dark = QApplication::palette().color(QPalette::Base).lightness() < 128;
    return dark ? QColor(0xff, 0x9a, 0x9a) : QColor(0xa8, 0x00, 0x00);
}

} // namespace

LoansModel::LoansModel(const CategoryStore& store, DayNumber today, int loanDays, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_today(today), m_loanDays(loanDays)
{
    rebuild();
}

const tagPerson& LoansModel::recordOf(std::uint32_t ref) const
{
    return m_store.sequence(categoryOf(ref))[rowOf(ref)];
}

LoanStatus LoansModel::statusOf(std::uint32_t ref) const
{
    return loanStatus(categoryOf(ref), recordOf(ref), m_today, m_loanDays);
}

int LoansModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (m_mode == Mode::People)
        return static_cast<int>(m_people.size());
    return static_cast<int>(selecting() ? m_shown.keptCount() : m_rows.size());
}

const LoansModel::Entry& LoansModel::shownEntry(int row) const
{
    if (row < 0 || row >= rowCount() || m_mode == Mode::People)
        throw std::out_of_range("no such thing listed");
    const auto at = static_cast<std::size_t>(row);
    return m_rows[selecting() ? m_shown.place(at) : at];
}

void LoansModel::forEachShown(const std::function<void(const Entry&)>& visit) const
{
    if (m_mode == Mode::People)
        return;
    if (!selecting()) {
        std::for_each(m_rows.begin(), m_rows.end(), visit);
        return;
    }
    for (std::size_t w = 0; w < m_shown.words(); ++w)
        for (std::uint64_t bits = m_shown.word(w); bits != 0; bits &= bits - 1)
            visit(m_rows[w * KeptRows::WordRows + static_cast<std::size_t>(std::countr_zero(bits))]);
}

int LoansModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_mode == Mode::People ? int(PeopleColumnCount) : int(ColumnCount);
}

QVariant LoansModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_mode == Mode::People) {
        if (role != Qt::DisplayRole)
            return {};
        const Person& p = m_people[static_cast<std::size_t>(index.row())];
        const tagPerson& r = recordOf(p.first);
        switch (index.column()) {
        case WhoColumn: {
            const QString who = fieldString(r.Person).trimmed();
            return who.isEmpty() ? text("(не указан)") : who;
        }
        case WhosePhoneColumn:
            return fieldString(r.Phone);
        case CountColumn:
            return static_cast<int>(p.count);
        case OldestColumn: {
            if (p.key == NoDate)
                return {};
            return text("%1 (%2)").arg(loanDaysText(statusOf(p.oldest)), fieldString(recordOf(p.oldest).Name));
        }
        default:
            return {};
        }
    }

    return thingData(shownEntry(index.row()), index.column(), role);
}

QVariant LoansModel::thingData(const Entry& e, int column, int role) const
{
    const tagPerson& r = recordOf(e.ref);
    const Category c = categoryOf(e.ref);
    const bool overdue = e.key != NoDate && e.key > 0 && c != Category::Borrowed;
    if (role == Qt::ForegroundRole)
        return overdue ? QVariant(overdueColour()) : QVariant();
    if (role == Qt::DecorationRole && column == MarkColumn && overdue)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case CategoryColumn:
        return categoryName(c);
    case NameColumn:
    case DescriptionColumn:
    case PersonColumn:
    case PhoneColumn:
    case DateColumn:
        return recordText(r, column - NameColumn);
    case DaysColumn:
        return loanDaysText(statusOf(e.ref));
    case MarkColumn:
        if (c == Category::Borrowed)
            return text("я должен");
        return overdue ? text("просрочено") : QString();
    default:
        return {};
    }
}

QVariant LoansModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const people[PeopleColumnCount] = {"Кто", "Телефон", "Вещей", "Самая давняя"};
    if (section < 0 || section >= columnCount())
        return {};
    return m_mode == Mode::People ? text(people[section]) : thingHeader(section);
}

QString LoansModel::thingHeader(int column)
{
    static const char* const things[ColumnCount] = {"Категория", "Название", "Описание", "Кто",
                                                    "Телефон",   "Дата",     "Дней",     "Отметка"};
    return column >= 0 && column < ColumnCount ? text(things[column]) : QString();
}

int LoansModel::overdueRows() const noexcept
{
    int overdue = 0;
    forEachShown([&overdue](const Entry& e) {
        if (e.key != NoDate && e.key > 0 && categoryOf(e.ref) != Category::Borrowed)
            ++overdue;
    });
    return overdue;
}

QString LoansModel::shownPerson() const
{
    return m_mode == Mode::PersonThings ? m_personName : QString();
}

void LoansModel::collect(std::vector<Entry>& into, const std::string* person, KeptRows* lent) const
{
    into.clear();
    // Room for every record at once: growing by doubling would hold up to
    // twice that.
    std::size_t all = 0;
    for (const CategoryInfo& info : Categories)
        all += listedRows(m_store, info.category);
    into.reserve(all);
    for (const CategoryInfo& info : Categories) {
        const std::size_t rows = listedRows(m_store, info.category);
        for (std::size_t row = 0; row < rows; ++row)
            into.push_back({makeRef(info.category, row), NoDate});
    }
    // The people are grouped from the things the filter keeps; a list of
    // things keeps them all and shows what the filter keeps.
    const bool filtered = m_filtered && m_mode == Mode::People;
    if (filtered || person)
        keep(into, [this, person, filtered](const Entry& e) {
            const tagPerson& r = recordOf(e.ref);
            return (!person || ofPerson(r, *person)) && (!filtered || m_filter.matches(r));
        });
    if (lent)
        lent->reset(m_recordBits);
    inParts(into.size(), [this, &into, lent](std::size_t begin, std::size_t end) {
        // The things are in the register's order: a word of lent things is
        // gathered, then set at once, shared with the part beside only at
        // the ends.
        constexpr std::size_t Rows = KeptRows::WordRows;
        std::size_t word = SIZE_MAX;
        std::uint64_t bits = 0;
        const auto flush = [lent, &word, &bits] {
            if (bits != 0)
                std::atomic_ref<std::uint64_t>(lent->word(word)).fetch_or(bits, std::memory_order_relaxed);
            bits = 0;
        };
        for (std::size_t i = begin; i < end; ++i) {
            const LoanStatus s = statusOf(into[i].ref);
            into[i].key = s.date ? s.lateness : NoDate;
            if (!lent || !s.date || s.date->kind != LoanDate::Kind::Lent)
                continue;
            const std::size_t bit = recordBit(into[i].ref);
            if (bit / Rows != word) {
                flush();
                word = bit / Rows;
            }
            bits |= std::uint64_t(1) << (bit % Rows);
        }
        if (lent)
            flush();
    });
}

void LoansModel::layRecordBits()
{
    constexpr std::size_t Rows = KeptRows::WordRows;
    m_recordBits = 0;
    for (const CategoryInfo& info : Categories) {
        m_firstBit[static_cast<std::size_t>(categoryIndex(info.category))] = m_recordBits;
        m_recordBits += (listedRows(m_store, info.category) + Rows - 1) / Rows * Rows;
    }
}

void LoansModel::inParts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work)
{
    // A register too small to share out is done on the window's thread
    // alone; a long one on the cores there are, so that what the user does
    // stays within a frame. The records only change on the window's
    // thread, which waits here.
    constexpr std::size_t Least = std::size_t(1) << 15;
    const std::size_t parts =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u), (count + Least - 1) / Least);
    if (parts <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    for (std::size_t p = 1; p < parts; ++p)
        helpers.emplace_back(work, count * p / parts, count * (p + 1) / parts);
    work(0, count / parts);
    for (std::thread& helper : helpers)
        helper.join();
}

void LoansModel::inWordParts(const KeptRows& bits, const std::function<void(std::size_t, std::size_t)>& work)
{
    // Shared out by rows, each part from a word of its own.
    constexpr std::size_t Rows = KeptRows::WordRows;
    inParts(bits.words() * Rows,
            [&work](std::size_t begin, std::size_t end) { work((begin + Rows - 1) / Rows, (end + Rows - 1) / Rows); });
}

std::size_t LoansModel::recordBit(std::uint32_t ref) const noexcept
{
    return m_firstBit[static_cast<std::size_t>(categoryIndex(categoryOf(ref)))] + rowOf(ref);
}

void LoansModel::select(Retest retest)
{
    if (!selecting()) {
        m_keptRecords.clear();
        m_shown.clear();
        return;
    }
    constexpr std::size_t Rows = KeptRows::WordRows;
    if (retest == Retest::All) {
        m_keptRecords.reset(m_recordBits);
        if (m_mode == Mode::Things) {
            for (const CategoryInfo& info : Categories) {
                const std::size_t first = m_firstBit[static_cast<std::size_t>(categoryIndex(info.category))] / Rows;
                const std::size_t rows = listedRows(m_store, info.category);
                for (std::size_t w = 0; w < rows / Rows; ++w)
                    m_keptRecords.word(first + w) = ~std::uint64_t(0);
                if (rows % Rows != 0)
                    m_keptRecords.word(first + rows / Rows) = (std::uint64_t(1) << (rows % Rows)) - 1;
            }
        } else {
            for (const Entry& e : m_rows) {
                const std::size_t bit = recordBit(e.ref);
                m_keptRecords.word(bit / Rows) |= std::uint64_t(1) << (bit % Rows);
            }
        }
    }
    // The records are read in the register's order, each part its own run
    // of them: in the order shown they would be read all over the memory,
    // which costs several times as much.
    if (retest != Retest::None)
        inWordParts(m_keptRecords, [this](std::size_t begin, std::size_t end) {
            int c = 0;
            for (std::size_t w = begin; w < end; ++w) {
                std::uint64_t bits = m_keptRecords.word(w);
                if (bits == 0)
                    continue;
                while (c + 1 < CategoryCount && m_firstBit[static_cast<std::size_t>(c + 1)] <= w * Rows)
                    ++c;
                const RecordSequence& records = m_store.sequence(Categories[static_cast<std::size_t>(c)].category);
                const std::size_t firstRow = w * Rows - m_firstBit[static_cast<std::size_t>(c)];
                for (std::uint64_t left = bits; left != 0; left &= left - 1) {
                    const int k = std::countr_zero(left);
                    if (!m_filter.matches(records[firstRow + static_cast<std::size_t>(k)]))
                        bits &= ~(std::uint64_t(1) << k);
                }
                m_keptRecords.word(w) = bits;
            }
        });
    m_shown.reset(m_rows.size());
    inWordParts(m_shown, [this](std::size_t begin, std::size_t end) {
        for (std::size_t w = begin; w < end; ++w) {
            std::uint64_t bits = 0;
            const std::size_t first = w * Rows;
            const std::size_t last = std::min(m_rows.size(), first + Rows);
            for (std::size_t i = first; i < last; ++i)
                bits |= std::uint64_t(m_keptRecords.kept(recordBit(m_rows[i].ref))) << (i - first);
            m_shown.word(w) = bits;
        }
    });
    m_shown.countKept();
}

void LoansModel::keep(std::vector<Entry>& things, const std::function<bool(const Entry&)>& wanted)
{
    // Each part keeps its own to its front, then the parts close up, in
    // order, with no second list.
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    inParts(things.size(), [&](std::size_t begin, std::size_t end) {
        std::size_t out = begin;
        for (std::size_t i = begin; i < end; ++i)
            if (wanted(things[i]))
                things[out++] = things[i];
        const std::lock_guard<std::mutex> guard(lock);
        kept.emplace_back(begin, out);
    });
    std::sort(kept.begin(), kept.end());
    std::size_t out = 0;
    for (const auto& [begin, end] : kept) {
        std::copy(things.begin() + std::ptrdiff_t(begin), things.begin() + std::ptrdiff_t(end),
                  things.begin() + std::ptrdiff_t(out));
        out += end - begin;
    }
    things.resize(out);
}

void LoansModel::rebuild(Retest retest)
{
    beginResetModel();
    m_people.clear();
    layRecordBits();
    if (m_mode == Mode::People) {
        m_lentRecords.clear();
        collect(m_rows, nullptr, nullptr);
        // Each person's things together, in the register's order.
        std::vector<std::pair<std::string, Entry>> keyed;
        keyed.reserve(m_rows.size());
        for (const Entry& e : m_rows)
            keyed.emplace_back(personKey(recordOf(e.ref)), e);
        std::vector<Entry>().swap(m_rows);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size();) {
            Person p{keyed[i].second.ref, keyed[i].second.ref, keyed[i].second.key, 0};
            bool phone = !fieldBytes(recordOf(p.first).Phone).empty();
            std::size_t j = i;
            for (; j < keyed.size() && keyed[j].first == keyed[i].first; ++j) {
                const Entry& e = keyed[j].second;
                ++p.count;
                if (!phone && !fieldBytes(recordOf(e.ref).Phone).empty()) {
                    p.first = e.ref;
                    phone = true;
                }
                if (keyBefore(e.key, p.key, Qt::DescendingOrder)) {
                    p.key = e.key;
                    p.oldest = e.ref;
                }
            }
            m_people.push_back(p);
            i = j;
        }
    } else {
        collect(m_rows, m_mode == Mode::PersonThings ? &m_personKey : nullptr, &m_lentRecords);
    }
    sortRows();
    m_hiddenOutOfOrder = false;
    select(retest);
    endResetModel();
}

void LoansModel::sortRows()
{
    if (m_mode == Mode::People) {
        const int column = m_peopleSortColumn;
        const Qt::SortOrder order = m_peopleSortOrder;
        const auto less = [&](const Person& a, const Person& b) {
            switch (column) {
            case CountColumn:
                return order == Qt::AscendingOrder ? a.count < b.count : b.count < a.count;
            case OldestColumn:
                return keyBefore(a.key, b.key, order);
            default: {
                const tagPerson& x = recordOf(a.first);
                const tagPerson& y = recordOf(b.first);
                const int cmp = column == WhosePhoneColumn
                                    ? compareFolded(fieldBytes(x.Phone), fieldBytes(y.Phone))
                                    : compareFolded(trimmedBytes(fieldBytes(x.Person)), trimmedBytes(fieldBytes(y.Person)));
                return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
            }
            }
        };
        // From the people in name order, so that equals always stand alike.
        std::sort(m_people.begin(), m_people.end(), [this](const Person& a, const Person& b) {
            return compareFolded(trimmedBytes(fieldBytes(recordOf(a.first).Person)),
                                 trimmedBytes(fieldBytes(recordOf(b.first).Person))) < 0;
        });
        std::stable_sort(m_people.begin(), m_people.end(), less);
        return;
    }
    sortThings(m_rows, m_sortColumn, m_sortOrder);
}

void LoansModel::sortThings(std::vector<Entry>& things, int column, Qt::SortOrder order) const
{
    // Equals keep the register's order: every sort breaks ties by the
    // reference.
    switch (column) {
    case CategoryColumn:
        radixSort(things, [order](const Entry& e) {
            const auto c = static_cast<std::uint32_t>(e.ref >> RowBits);
            return order == Qt::AscendingOrder ? c : CategoryCount - c;
        });
        return;
    case DateColumn:
        // By the day written, through the key, which then holds the lateness again.
        for (Entry& e : things) {
            const LoanStatus s = statusOf(e.ref);
            e.key = s.date ? s.date->day : NoDate;
        }
        radixSort(things, [order](const Entry& e) { return orderedKey(e.key, order); });
        for (Entry& e : things) {
            const LoanStatus s = statusOf(e.ref);
            e.key = s.date ? s.lateness : NoDate;
        }
        return;
    case DaysColumn:
        radixSort(things, [order](const Entry& e) { return orderedKey(e.key, order); });
        return;
    case MarkColumn: {
        // What needs doing first: overdue, then what the user owes, then the rest.
        const auto rank = [](const Entry& e) {
            if (categoryOf(e.ref) == Category::Borrowed)
                return 1;
            return e.key != NoDate && e.key > 0 ? 0 : 2;
        };
        radixSort(things, [&](const Entry& e) {
            return static_cast<std::uint32_t>(order == Qt::AscendingOrder ? rank(e) : 2 - rank(e));
        });
        return;
    }
    default:
        sortByText(things, column, order);
    }
}

void LoansModel::sortByText(std::vector<Entry>& things, int column, Qt::SortOrder order) const
{
    const auto textOf = [this, column](const Entry& e) { return columnBytes(recordOf(e.ref), column); };
    if (things.size() < 2)
        return;
    // Comparing texts in the records costs a visit to two records each
    // time; the order comes from keys in the list instead: four folded bytes
    // of the text at a time, after what every text begins with alike,
    // sorted by radix, then among the things whose keys tie, by the next
    // four, until the texts end.
    const std::string_view first = textOf(things.front());
    std::size_t common = first.size();
    std::mutex lock;
    inParts(things.size(), [&](std::size_t begin, std::size_t end) {
        std::size_t shared = first.size();
        for (std::size_t i = begin; i < end && shared > 0; ++i) {
            const std::string_view t = textOf(things[i]);
            std::size_t n = 0;
            while (n < shared && n < t.size() && foldedByte(t[n]) == foldedByte(first[n]))
                ++n;
            shared = n;
        }
        const std::lock_guard<std::mutex> guard(lock);
        common = std::min(common, shared);
    });
    const auto keyAt = [&textOf, order](const Entry& e, std::size_t at) {
        const std::string_view t = textOf(e);
        std::uint32_t key = 0;
        for (std::size_t n = at; n < at + 4; ++n)
            key = (key << 8) | (n < t.size() ? foldedByte(t[n]) : 0u);
        return static_cast<std::int32_t>(order == Qt::AscendingOrder ? key : UINT32_MAX - key);
    };
    // A key whose last byte is past the end: the texts that tie on it are equal.
    const auto ended = [order](std::int32_t key) {
        const auto k = static_cast<std::uint32_t>(key);
        return ((order == Qt::AscendingOrder ? k : UINT32_MAX - k) & 0xff) == 0;
    };
    inParts(things.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            things[i].key = keyAt(things[i], common);
    });
    radixSort(things, [](const Entry& e) { return static_cast<std::uint32_t>(e.key); });
    const auto tiedRuns = [&things, &ended](std::size_t begin, std::size_t end, auto& into) {
        for (std::size_t run = begin; run < end;) {
            std::size_t next = run + 1;
            while (next < end && things[next].key == things[run].key)
                ++next;
            if (next - run > 1 && !ended(things[run].key))
                into.emplace_back(run, next);
            run = next;
        }
    };
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    tiedRuns(0, things.size(), runs);
    for (std::size_t at = common + 4; !runs.empty(); at += 4) {
        std::vector<std::pair<std::size_t, std::size_t>> tied;
        for (const auto& [begin, end] : runs) {
            for (std::size_t i = begin; i < end; ++i)
                things[i].key = keyAt(things[i], at);
            std::sort(things.begin() + std::ptrdiff_t(begin), things.begin() + std::ptrdiff_t(end),
                      [](const Entry& a, const Entry& b) {
                          const auto x = static_cast<std::uint32_t>(a.key);
                          const auto y = static_cast<std::uint32_t>(b.key);
                          return x < y || (x == y && a.ref < b.ref);
                      });
            tiedRuns(begin, end, tied);
        }
        runs.swap(tied);
    }
    // The key holds the lateness again.
    inParts(things.size(), [this, &things](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const LoanStatus s = statusOf(things[i].ref);
            things[i].key = s.date ? s.lateness : NoDate;
        }
    });
}

void LoansModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    if (m_mode == Mode::People) {
        m_peopleSortColumn = column;
        m_peopleSortOrder = order;
    } else {
        m_sortColumn = column;
        m_sortOrder = order;
    }
    // No index is kept across: the view's selection is set anew by the window.
    const QModelIndexList before = persistentIndexList();
    if (selecting() && m_shown.keptCount() < m_rows.size()) {
        // Only the things shown are sorted, in the places they hold, as a
        // sort of the few a filter keeps costs little; those it hides are
        // sorted when a shorter text shows them again.
        std::vector<Entry> shown;
        shown.reserve(m_shown.keptCount());
        forEachShown([&shown](const Entry& e) { shown.push_back(e); });
        sortThings(shown, m_sortColumn, m_sortOrder);
        auto next = shown.begin();
        for (std::size_t w = 0; w < m_shown.words(); ++w)
            for (std::uint64_t bits = m_shown.word(w); bits != 0; bits &= bits - 1)
                m_rows[w * KeptRows::WordRows + static_cast<std::size_t>(std::countr_zero(bits))] = *next++;
        m_hiddenOutOfOrder = true;
    } else {
        sortRows();
        m_hiddenOutOfOrder = false;
        // The same things kept, in their new places.
        select(Retest::None);
    }
    for (const QModelIndex& index : before)
        changePersistentIndex(index, {});
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LoansModel::setLoanDays(int days)
{
    if (days == m_loanDays)
        return;
    const int longer = days - m_loanDays;
    m_loanDays = days;
    if (m_mode == Mode::People) {
        rebuild();
        return;
    }
    // The period moves the lateness of what was lent by a date, by as many
    // days for each, and nothing else: no date is parsed again, and the
    // things are sorted again only by what the lateness orders.
    beginResetModel();
    inParts(m_rows.size(), [this, longer](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (m_lentRecords.kept(recordBit(m_rows[i].ref)))
                m_rows[i].key -= longer;
    });
    if (m_hiddenOutOfOrder || m_sortColumn == MarkColumn) {
        sortRows();
        m_hiddenOutOfOrder = false;
    } else if (m_sortColumn == DaysColumn) {
        mergeLent();
    }
    select(Retest::None);
    endResetModel();
}

void LoansModel::mergeLent()
{
    // Among themselves the lent things and the rest are still in order: the
    // lent are taken out, the rest closed up, and the two merged from the
    // back, with a buffer only as long as the lent.
    const Qt::SortOrder order = m_sortOrder;
    const auto before = [order](const Entry& a, const Entry& b) {
        const std::uint32_t x = orderedKey(a.key, order);
        const std::uint32_t y = orderedKey(b.key, order);
        return x < y || (x == y && a.ref < b.ref);
    };
    std::size_t lentCount = 0;
    for (std::size_t w = 0; w < m_lentRecords.words(); ++w)
        lentCount += static_cast<std::size_t>(std::popcount(m_lentRecords.word(w)));
    std::vector<Entry> lent;
    lent.reserve(lentCount);
    std::size_t rest = 0;
    for (const Entry& e : m_rows) {
        if (m_lentRecords.kept(recordBit(e.ref)))
            lent.push_back(e);
        else
            m_rows[rest++] = e;
    }
    std::size_t out = m_rows.size();
    std::size_t l = lent.size();
    while (l > 0) {
        if (rest > 0 && before(lent[l - 1], m_rows[rest - 1]))
            m_rows[--out] = m_rows[--rest];
        else
            m_rows[--out] = lent[--l];
    }
}

void LoansModel::setFilter(const QString& filter)
{
    // What a longer text finds, the shorter one found: typing on tests only
    // the things kept. Either way the things stay in their order: a text
    // typed, changed or cleared never parses their dates or sorts them again.
    const bool narrower = m_filtered && !filter.isEmpty() && filter.contains(m_filterText);
    m_filterText = filter;
    m_filter = RecordQuery(filter.toStdString());
    m_filtered = !filter.isEmpty();
    if (m_mode == Mode::People) {
        rebuild();
        return;
    }
    beginResetModel();
    // What a sort among the things shown left hidden and out of order is
    // sorted once it may show again.
    if (m_hiddenOutOfOrder && !narrower) {
        sortRows();
        m_hiddenOutOfOrder = false;
    }
    select(narrower ? Retest::Kept : Retest::All);
    endResetModel();
}

void LoansModel::showThings()
{
    m_mode = Mode::Things;
    rebuild();
}

void LoansModel::showPeople()
{
    m_mode = Mode::People;
    rebuild();
}

void LoansModel::showPersonThings(int row)
{
    if (m_mode != Mode::People || row < 0 || row >= rowCount())
        return;
    const tagPerson& r = recordOf(m_people[static_cast<std::size_t>(row)].first);
    m_personKey = personKey(r);
    m_personName = fieldString(r.Person).trimmed();
    m_mode = Mode::PersonThings;
    rebuild();
}

void LoansModel::refresh()
{
    rebuild();
}

std::vector<LoansModel::Section> LoansModel::printSections() const
{
    if (m_mode != Mode::People) {
        Section shown;
        forEachShown([&shown](const Entry& e) { shown.things.push_back(e); });
        return {std::move(shown)};
    }
    std::unordered_map<std::string, std::size_t> sectionOf;
    std::vector<Section> sections(m_people.size());
    for (std::size_t i = 0; i < m_people.size(); ++i) {
        sections[i].person = static_cast<int>(i);
        sectionOf.emplace(personKey(recordOf(m_people[i].first)), i);
    }
    std::vector<Entry> things;
    collect(things, nullptr, nullptr);
    sortThings(things, m_sortColumn, m_sortOrder);
    for (const Entry& e : things)
        sections[sectionOf.at(personKey(recordOf(e.ref)))].things.push_back(e);
    return sections;
}

QString LoansModel::personName(int row) const
{
    return index(row, WhoColumn).data().toString();
}

RecordMatch LoansModel::record(int row) const
{
    const Entry& e = shownEntry(row);
    return {categoryOf(e.ref), rowOf(e.ref)};
}

LoanStatus LoansModel::status(int row) const
{
    return statusOf(shownEntry(row).ref);
}

} // namespace lendvault

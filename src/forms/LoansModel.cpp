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
#include <atomic>
#include <bit>
#include <climits>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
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

// The Name, Description, Person, Phone or Date column's text as sorted:
// the Person without the spaces around it.
SortedText columnText(int column)
{
    return {column - LoansModel::NameColumn, column == LoansModel::PersonColumn};
}

constexpr SortedText PersonText{LoansModel::PersonColumn - LoansModel::NameColumn, true};

// One person however their name was written: case, ё and the spaces around
// it aside.
std::string personKey(const tagPerson& record)
{
    std::string key(sortedText(record, PersonText));
    for (char& c : key)
        c = static_cast<char>(RecordQuery::fold(static_cast<unsigned char>(c)));
    return key;
}

// A thing's key: twice its lateness, and one more when it was lent by a
// date, so that what the loan period moves is told by the key itself. No
// date the parser reads is far enough off for twice its days to overflow.
std::int32_t thingKey(const LoanStatus& s)
{
    if (!s.date)
        return NoDate;
    return s.lateness * 2 + (s.date->kind == LoanDate::Kind::Lent ? 1 : 0);
}

// The lateness of a dated thing's key.
std::int32_t latenessOf(std::int32_t key)
{
    return key >> 1;
}

bool lentByDate(std::int32_t key)
{
    return key != NoDate && (key & 1) != 0;
}

bool overdueThing(const LoansModel::Entry& e, Category c)
{
    return e.key != NoDate && latenessOf(e.key) > 0 && c != Category::Borrowed;
}

// Between two things' keys, by their lateness as asked; dated before
// undated in either order.
bool keyBefore(std::int32_t a, std::int32_t b, Qt::SortOrder order)
{
    if ((a == NoDate) != (b == NoDate))
        return b == NoDate;
    if (a == NoDate)
        return false;
    return order == Qt::AscendingOrder ? latenessOf(a) < latenessOf(b) : latenessOf(b) < latenessOf(a);
}

// A signed key as one sortByKey orders: as asked, undated last.
std::uint32_t orderedKey(std::int32_t key, Qt::SortOrder order)
{
    if (key == NoDate)
        return UINT32_MAX;
    const std::uint32_t biased = std::uint32_t(key) ^ 0x80000000u;
    // Ascending from NoDate + 1, so that UINT32_MAX - 1 is the greatest
    // descending key and no key meets the undated.
    return order == Qt::AscendingOrder ? biased - 1 : UINT32_MAX - 1 - (biased - 1);
}

// A thing's key as one sortByKey orders by its lateness alone, so that
// equal days keep the register's order whatever the date's kind.
std::uint32_t orderedDays(std::int32_t key, Qt::SortOrder order)
{
    return key == NoDate ? UINT32_MAX : orderedKey(latenessOf(key), order);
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
    return static_cast<int>(selecting() ? m_shown.shownCount() : m_rows.size());
}

bool LoansModel::rowShown(std::size_t row) const noexcept
{
    return m_keptRecords.kept(recordBit(m_rows[row].ref));
}

const LoansModel::Entry& LoansModel::shownEntry(int row) const
{
    if (row < 0 || row >= rowCount() || m_mode == Mode::People)
        throw std::out_of_range("no such thing listed");
    const auto at = static_cast<std::size_t>(row);
    return m_rows[selecting() ? m_shown.place(at, [this](std::size_t i) { return rowShown(i); }) : at];
}

void LoansModel::inBlockParts(const std::function<void(std::size_t, std::size_t)>& work) const
{
    inUnitParts(m_rows.size(), ShownRows::BlockRows, work);
}

template <typename Visit>
void LoansModel::forEachShownIn(std::size_t begin, std::size_t end, const Visit& visit) const
{
    if (selecting()) {
        m_shown.forEachShown(begin, end, [this](std::size_t i) { return rowShown(i); }, visit);
        return;
    }
    constexpr std::size_t Block = ShownRows::BlockRows;
    for (std::size_t i = begin * Block; i < std::min(m_rows.size(), end * Block); ++i)
        visit(i, i);
}

void LoansModel::forEachShown(const std::function<void(const Entry&)>& visit) const
{
    if (m_mode == Mode::People)
        return;
    forEachShownIn(0, (m_rows.size() + ShownRows::BlockRows - 1) / ShownRows::BlockRows,
                   [&](std::size_t, std::size_t row) { visit(m_rows[row]); });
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
        const Person& p = m_people[m_peopleOrder[static_cast<std::size_t>(index.row())]];
        const tagPerson& r = recordOf(m_all[p.first].ref);
        switch (index.column()) {
        case WhoColumn: {
            const QString who = fieldString(r.Person).trimmed();
            return who.isEmpty() ? text("(не указан)") : who;
        }
        case WhosePhoneColumn:
            return fieldString(r.Phone);
        case CountColumn:
            return static_cast<int>(thingsOf(p));
        case OldestColumn: {
            const Entry& oldest = m_all[p.oldest];
            if (oldest.key == NoDate)
                return {};
            return text("%1 (%2)").arg(loanDaysText(statusOf(oldest.ref)), fieldString(recordOf(oldest.ref).Name));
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
    const bool overdue = overdueThing(e, c);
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
    if (m_mode == Mode::People)
        return 0;
    // Counted on the cores: the window asks at every keystroke.
    std::atomic<int> overdue{0};
    inBlockParts([this, &overdue](std::size_t begin, std::size_t end) {
        int mine = 0;
        forEachShownIn(begin, end, [this, &mine](std::size_t, std::size_t row) {
            mine += overdueThing(m_rows[row], categoryOf(m_rows[row].ref)) ? 1 : 0;
        });
        overdue.fetch_add(mine, std::memory_order_relaxed);
    });
    return overdue.load();
}

QString LoansModel::shownPerson() const
{
    return m_mode == Mode::PersonThings ? m_personName : QString();
}

void LoansModel::collect(std::vector<Entry>& into, const std::string* person) const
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
    // Every list keeps all its things and the filter's bits choose which
    // show or count, so that a keystroke reads no more than the records.
    if (person)
        keep(into, [this, person](const Entry& e) {
            return compareFolded(sortedText(recordOf(e.ref), PersonText), *person) == 0;
        });
    inParts(into.size(), [this, &into](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            into[i].key = thingKey(statusOf(into[i].ref));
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
    inThreads(count, partsFor(count), [&work](std::size_t, std::size_t begin, std::size_t end) { work(begin, end); });
}

void LoansModel::inUnitParts(std::size_t rows, std::size_t unitRows,
                             const std::function<void(std::size_t, std::size_t)>& work)
{
    const std::size_t units = (rows + unitRows - 1) / unitRows;
    inParts(units * unitRows, [&work, unitRows](std::size_t begin, std::size_t end) {
        work((begin + unitRows - 1) / unitRows, (end + unitRows - 1) / unitRows);
    });
}

std::size_t LoansModel::recordBit(std::uint32_t ref) const noexcept
{
    return m_firstBit[static_cast<std::size_t>(categoryIndex(categoryOf(ref)))] + rowOf(ref);
}

void LoansModel::select(Retest retest)
{
    if (!m_filtered) {
        m_keptRecords.clear();
        m_shown.clear();
        return;
    }
    constexpr std::size_t Rows = KeptRows::WordRows;
    if (retest == Retest::All) {
        m_keptRecords.reset(m_recordBits);
        if (m_mode != Mode::PersonThings) {
            for (const CategoryInfo& info : Categories) {
                const std::size_t first = m_firstBit[static_cast<std::size_t>(categoryIndex(info.category))] / Rows;
                const std::size_t rows = listedRows(m_store, info.category);
                for (std::size_t w = 0; w < rows / Rows; ++w)
                    m_keptRecords.word(first + w) = ~std::uint64_t(0);
                if (rows % Rows != 0)
                    m_keptRecords.word(first + rows / Rows) = (std::uint64_t(1) << (rows % Rows)) - 1;
            }
        } else {
            keepListed();
        }
    }
    // The records are read in the register's order, each part its own run
    // of them: in the order shown they would be read all over the memory,
    // which costs several times as much.
    if (retest != Retest::None)
        inUnitParts(m_keptRecords.rows(), Rows, [this](std::size_t begin, std::size_t end) {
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
    if (m_mode == Mode::People) {
        // The people are counted from the records' bits alone.
        m_shown.clear();
        return;
    }
    // What is shown is what the records' bits keep; only a count is kept
    // for each block of rows.
    constexpr std::size_t Block = ShownRows::BlockRows;
    m_shown.reset(m_rows.size());
    inBlockParts([this](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
            m_shown.setBlockCount(b, ShownRows::countIn(b * Block, std::min(m_rows.size(), (b + 1) * Block),
                                                        [this](std::size_t i) { return rowShown(i); }));
    });
    m_shown.countShown();
}

void LoansModel::keepListed()
{
    constexpr std::size_t Rows = KeptRows::WordRows;
    m_keptRecords.reset(m_recordBits);
    for (const Entry& e : m_rows) {
        const std::size_t bit = recordBit(e.ref);
        m_keptRecords.word(bit / Rows) |= std::uint64_t(1) << (bit % Rows);
    }
}

void LoansModel::listFromPeople()
{
    // What the people were grouped from is what the filter keeps, and all
    // of it is shown.
    m_rowsKept = m_filtered;
    m_hiddenOutOfOrder = false;
    if (m_filtered)
        keepListed();
    sortThings(m_rows, m_sortColumn, m_sortOrder);
    select(Retest::None);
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
    m_peopleOrder.clear();
    std::vector<Entry>().swap(m_all);
    m_allCurrent = false;
    m_personStarts.clear();
    m_phoned.clear();
    m_rowsKept = false;
    layRecordBits();
    m_hiddenOutOfOrder = false;
    if (m_mode == Mode::People) {
        std::vector<Entry>().swap(m_rows);
        collect(m_all, nullptr);
        groupAll();
        select(retest);
        countPeople();
        sortPeople();
    } else {
        collect(m_rows, m_mode == Mode::PersonThings ? &m_personKey : nullptr);
        sortRows();
        select(retest);
    }
    endResetModel();
}

bool LoansModel::allCurrent() const
{
    return m_allCurrent;
}

bool LoansModel::counts(std::uint32_t ref) const noexcept
{
    return !m_filtered || m_keptRecords.kept(recordBit(ref));
}

void LoansModel::groupAll()
{
    // Each person's things together, in the register's order: the things
    // sorted by their person, whose equals then stand side by side. Where
    // each person begins and which things have a phone are kept a bit a
    // thing, so that the people are counted again for a filter without a
    // sort.
    std::vector<std::size_t> starts;
    // Whether each thing has a phone, by its record's number, read as the
    // sort reads its person.
    constexpr std::size_t Rows = KeptRows::WordRows;
    m_phoned.reset(RegisterSlots(m_store).size());
    keepingKeys(m_all, [&] {
        lendvault::sortByText(m_all, m_store, PersonText, false, &starts, [this](std::size_t slot, const tagPerson& r) {
            if (r.Phone[0] != '\0')
                std::atomic_ref<std::uint64_t>(m_phoned.word(slot / Rows))
                    .fetch_or(std::uint64_t(1) << (slot % Rows), std::memory_order_relaxed);
        });
    });
    m_personStarts.reset(m_all.size());
    for (const std::size_t start : starts)
        if (start < m_all.size())
            m_personStarts.word(start / Rows) |= std::uint64_t(1) << (start % Rows);
    if (!m_all.empty())
        m_personStarts.word(0) |= 1u;
    m_allCurrent = true;
}

std::size_t LoansModel::personStartFrom(std::size_t place) const noexcept
{
    constexpr std::size_t Rows = KeptRows::WordRows;
    const std::size_t count = m_all.size();
    if (place >= count)
        return count;
    std::size_t w = place / Rows;
    std::uint64_t bits = m_personStarts.word(w) & (~std::uint64_t(0) << (place % Rows));
    while (bits == 0) {
        if (++w == m_personStarts.words())
            return count;
        bits = m_personStarts.word(w);
    }
    return w * Rows + static_cast<std::size_t>(std::countr_zero(bits));
}

std::size_t LoansModel::personStartOf(std::size_t place) const noexcept
{
    constexpr std::size_t Rows = KeptRows::WordRows;
    std::size_t w = place / Rows;
    std::uint64_t bits = m_personStarts.word(w) & (~std::uint64_t(0) >> (Rows - 1 - place % Rows));
    // The first thing of m_all begins a person.
    while (bits == 0)
        bits = m_personStarts.word(--w);
    return w * Rows + Rows - 1 - static_cast<std::size_t>(std::countl_zero(bits));
}

std::uint32_t LoansModel::thingsOf(const Person& person) const noexcept
{
    const std::size_t begin = personStartOf(person.first);
    const std::size_t end = personStartFrom(begin + 1);
    std::uint32_t things = 0;
    for (std::size_t i = begin; i < end; ++i)
        things += counts(m_all[i].ref) ? 1 : 0;
    return things;
}

void LoansModel::countPeople()
{
    // One pass over every thing in its person's order, counting those the
    // filter keeps: no sort, and the people shown are those with a count.
    // Each part begins where a person does, so that no person is split.
    const std::size_t count = m_all.size();
    const std::size_t parts = partsFor(count);
    std::vector<std::size_t> bounds(parts + 1, count);
    for (std::size_t part = 0; part < parts; ++part)
        bounds[part] = personStartFrom(count / parts * part);
    constexpr std::uint32_t None = UINT32_MAX;
    const RegisterSlots places(m_store);
    std::vector<std::vector<Person>> found(parts);
    inThreads(parts, parts, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t part = from; part < to; ++part) {
            std::vector<Person>& mine = found[part];
            Person person{None, None};
            bool met = false;
            bool phoned = false;
            for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
                if (m_personStarts.kept(i)) {
                    if (met)
                        mine.push_back(person);
                    person = {None, None};
                    met = false;
                    phoned = false;
                }
                const Entry& e = m_all[i];
                if (!counts(e.ref))
                    continue;
                // The name and phone are the first thing's with a phone,
                // else the first's; the oldest is the first met out longest.
                const auto place = static_cast<std::uint32_t>(i);
                if (!met) {
                    person.first = place;
                    person.oldest = place;
                    met = true;
                } else if (keyBefore(e.key, m_all[person.oldest].key, Qt::DescendingOrder)) {
                    person.oldest = place;
                }
                if (!phoned && m_phoned.kept(places.slot(e.ref))) {
                    person.first = place;
                    phoned = true;
                }
            }
            if (met)
                mine.push_back(person);
        }
    });
    m_people.clear();
    for (const std::vector<Person>& mine : found)
        m_people.insert(m_people.end(), mine.begin(), mine.end());
}

void LoansModel::sortRows()
{
    if (m_mode == Mode::People)
        sortPeople();
    else
        sortThings(m_rows, m_sortColumn, m_sortOrder);
}

void LoansModel::sortPeople()
{
    // The people are kept in the order of their names, no two alike, and
    // shown through an order of their own, so that equals by the other
    // columns stand in name order.
    const std::size_t count = m_people.size();
    const Qt::SortOrder order = m_peopleSortOrder;
    m_peopleOrder.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_peopleOrder[i] = static_cast<std::uint32_t>(i);
    switch (m_peopleSortColumn) {
    case WhoColumn:
        if (order == Qt::DescendingOrder)
            std::reverse(m_peopleOrder.begin(), m_peopleOrder.end());
        return;
    case WhosePhoneColumn:
        std::stable_sort(m_peopleOrder.begin(), m_peopleOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int cmp = compareFolded(fieldBytes(recordOf(m_all[m_people[a].first].ref).Phone),
                                          fieldBytes(recordOf(m_all[m_people[b].first].ref).Phone));
            return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
        });
        return;
    default: {
        const bool byCount = m_peopleSortColumn == CountColumn;
        std::vector<Entry> keyed(count);
        for (std::size_t i = 0; i < count; ++i)
            keyed[i] = {static_cast<std::uint32_t>(i),
                        byCount ? static_cast<std::int32_t>(thingsOf(m_people[i])) : m_all[m_people[i].oldest].key};
        sortByKey(keyed, [byCount, order](const Entry& e) {
            if (!byCount)
                return orderedDays(e.key, order);
            const auto things = static_cast<std::uint32_t>(e.key);
            return order == Qt::AscendingOrder ? things : UINT32_MAX - things;
        });
        for (std::size_t i = 0; i < count; ++i)
            m_peopleOrder[i] = keyed[i].ref;
    }
    }
}

void LoansModel::sortThings(std::vector<Entry>& things, int column, Qt::SortOrder order) const
{
    // Equals keep the register's order: every sort breaks ties by the
    // reference.
    switch (column) {
    case CategoryColumn:
        sortByKey(things, [order](const Entry& e) {
            const auto c = static_cast<std::uint32_t>(e.ref >> RowBits);
            return order == Qt::AscendingOrder ? c : CategoryCount - c;
        });
        return;
    case DateColumn:
        // By the day written, through the key: the day is the one the
        // lateness was counted from, a lend date's by the loan period, a due
        // date's as it is, which the key tells without reading the date.
        keepingKeys(things, [this, &things, order] {
            inParts(things.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    Entry& e = things[i];
                    if (e.key != NoDate)
                        e.key = m_today - latenessOf(e.key) - (lentByDate(e.key) ? m_loanDays : 0);
                }
            });
            sortByKey(things, [order](const Entry& e) { return orderedKey(e.key, order); });
        });
        return;
    case DaysColumn:
        sortByKey(things, [order](const Entry& e) { return orderedDays(e.key, order); });
        return;
    case MarkColumn: {
        // What needs doing first: overdue, then what the user owes, then the rest.
        const auto rank = [](const Entry& e) {
            if (categoryOf(e.ref) == Category::Borrowed)
                return 1;
            return overdueThing(e, categoryOf(e.ref)) ? 0 : 2;
        };
        sortByKey(things, [&rank, order](const Entry& e) {
            return static_cast<std::uint32_t>(order == Qt::AscendingOrder ? rank(e) : 2 - rank(e));
        });
        return;
    }
    default:
        sortByText(things, column, order);
    }
}

void LoansModel::keepingKeys(std::vector<Entry>& things, const std::function<void()>& sort) const
{
    // Four bytes a record of the register for the moment: parsing every
    // Date again would cost more than the sort.
    const RegisterSlots places(m_store);
    std::vector<std::int32_t> aside(places.size());
    const auto slot = [&places](const Entry& e) { return places.slot(e.ref); };
    inParts(things.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            aside[slot(things[i])] = things[i].key;
    });
    sort();
    inParts(things.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            things[i].key = aside[slot(things[i])];
    });
}

void LoansModel::sortByText(std::vector<Entry>& things, int column, Qt::SortOrder order) const
{
    keepingKeys(things, [&] { lendvault::sortByText(things, m_store, columnText(column), order == Qt::DescendingOrder); });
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
    if (selecting() && m_shown.shownCount() < m_rows.size()) {
        // Only the things shown are sorted, in the places they hold, as a
        // sort of the few a filter keeps costs little; those it hides are
        // sorted when a shorter text shows them again.
        // The same records stay shown, so the same places and their counts.
        std::vector<Entry> shown(m_shown.shownCount());
        inBlockParts([this, &shown](std::size_t begin, std::size_t end) {
            forEachShownIn(begin, end, [this, &shown](std::size_t n, std::size_t row) { shown[n] = m_rows[row]; });
        });
        sortThings(shown, m_sortColumn, m_sortOrder);
        inBlockParts([this, &shown](std::size_t begin, std::size_t end) {
            forEachShownIn(begin, end, [this, &shown](std::size_t n, std::size_t row) { m_rows[row] = shown[n]; });
        });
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
    // The people's things were listed by the period before.
    std::vector<Entry>().swap(m_all);
    m_allCurrent = false;
    // The period moves the lateness of what was lent by a date, by as many
    // days for each, and nothing else: no date is parsed again, and the
    // things are sorted again only by what the lateness orders.
    beginResetModel();
    inParts(m_rows.size(), [this, longer](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (lentByDate(m_rows[i].key))
                m_rows[i].key -= 2 * longer;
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
        const std::uint32_t x = orderedDays(a.key, order);
        const std::uint32_t y = orderedDays(b.key, order);
        return x < y || (x == y && a.ref < b.ref);
    };
    const auto lentCount = static_cast<std::size_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Entry& e) { return lentByDate(e.key); }));
    std::vector<Entry> lent;
    lent.reserve(lentCount);
    std::size_t rest = 0;
    for (const Entry& e : m_rows) {
        if (lentByDate(e.key))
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
    // Those the filter hid before the list came from the people's are not
    // in it: a text that may find more lists the things again.
    if (m_mode == Mode::People) {
        // Every thing stays in its person's order: the records are tested
        // as among the things, and the people counted again.
        beginResetModel();
        select(narrower ? Retest::Kept : Retest::All);
        countPeople();
        sortPeople();
        endResetModel();
        return;
    }
    if (m_rowsKept && !narrower) {
        if (m_mode != Mode::PersonThings || !allCurrent())
            return rebuild();
        // One person's things are side by side among the people's: theirs
        // are listed and tested again, not the register.
        beginResetModel();
        m_rows.assign(m_all.begin() + std::ptrdiff_t(m_personAt),
                      m_all.begin() + std::ptrdiff_t(personStartFrom(m_personAt + 1)));
        m_rowsKept = false;
        m_hiddenOutOfOrder = false;
        sortThings(m_rows, m_sortColumn, m_sortOrder);
        select(Retest::All);
        endResetModel();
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

// Between the things, the people and a person's things the records are not
// read again while the things listed are still those of the filter: the
// things become the people's by a sort, a person's are theirs side by side,
// and all of them the things again by a sort.
void LoansModel::showThings()
{
    if (m_mode == Mode::Things)
        return rebuild();
    const bool kept = allCurrent();
    const Mode from = m_mode;
    m_mode = Mode::Things;
    if (!kept)
        return rebuild();
    beginResetModel();
    m_people.clear();
    m_peopleOrder.clear();
    m_rows.swap(m_all);
    std::vector<Entry>().swap(m_all);
    m_allCurrent = false;
    m_personStarts.clear();
    m_phoned.clear();
    m_rowsKept = false;
    m_hiddenOutOfOrder = false;
    sortThings(m_rows, m_sortColumn, m_sortOrder);
    // The people's bits are the filter's over every record; one person's
    // are only theirs.
    select(from == Mode::People ? Retest::None : Retest::All);
    endResetModel();
}

void LoansModel::showPeople()
{
    const Mode from = m_mode;
    const bool fromThings = from == Mode::Things;
    // Things the people's list left out are not among the things.
    if (fromThings ? m_rowsKept : !allCurrent()) {
        m_mode = Mode::People;
        return rebuild();
    }
    beginResetModel();
    // The people are those of every thing, and the filter's bits which of
    // their things count.
    if (fromThings)
        m_all.swap(m_rows);
    m_mode = Mode::People;
    if (fromThings)
        groupAll();
    std::vector<Entry>().swap(m_rows);
    m_rowsKept = false;
    m_hiddenOutOfOrder = false;
    select(from == Mode::PersonThings ? Retest::All : Retest::None);
    countPeople();
    sortPeople();
    endResetModel();
}

void LoansModel::showPersonThings(int row)
{
    if (m_mode != Mode::People || row < 0 || row >= rowCount())
        return;
    const std::size_t person = m_peopleOrder[static_cast<std::size_t>(row)];
    const tagPerson& r = recordOf(m_all[m_people[person].first].ref);
    m_personKey = personKey(r);
    m_personName = fieldString(r.Person).trimmed();
    m_mode = Mode::PersonThings;
    if (!allCurrent())
        return rebuild();
    beginResetModel();
    const Person& chosen = m_people[person];
    m_rows.clear();
    m_personAt = personStartOf(chosen.first);
    const std::size_t end = personStartFrom(m_personAt + 1);
    m_rows.reserve(thingsOf(chosen));
    for (std::size_t i = m_personAt; i < end; ++i)
        if (counts(m_all[i].ref))
            m_rows.push_back(m_all[i]);
    listFromPeople();
    endResetModel();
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
    // Each person's things are theirs side by side in m_all: every thing is
    // given its person's section by its record's number, then all of them
    // sorted at once and dealt out in that order.
    const RegisterSlots places(m_store);
    std::vector<std::uint32_t> sectionOf(places.size());
    std::vector<Section> sections(m_people.size());
    std::vector<Entry> things;
    things.reserve(m_all.size());
    for (std::size_t i = 0; i < m_people.size(); ++i) {
        const Person& p = m_people[m_peopleOrder[i]];
        sections[i].person = static_cast<int>(i);
        const std::size_t begin = personStartOf(p.first);
        const std::size_t end = personStartFrom(begin + 1);
        for (std::size_t place = begin; place < end; ++place) {
            const Entry& e = m_all[place];
            if (!counts(e.ref))
                continue;
            sectionOf[places.slot(e.ref)] = static_cast<std::uint32_t>(i);
            things.push_back(e);
        }
    }
    sortThings(things, m_sortColumn, m_sortOrder);
    for (const Entry& e : things)
        sections[sectionOf[places.slot(e.ref)]].things.push_back(e);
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

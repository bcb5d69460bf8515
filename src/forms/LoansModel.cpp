#include "LoansModel.h"

#include "LoanTexts.h"
#include "RecordTexts.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <string_view>

namespace lendvault {

namespace {

constexpr std::int32_t NoDate = INT32_MIN;
constexpr int RowBits = 29;
constexpr std::uint32_t RowMask = (std::uint32_t(1) << RowBits) - 1;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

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

std::string_view trimmedBytes(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Folded as Find folds, so that an order by text puts Ёлки with елки.
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = RecordQuery::fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = RecordQuery::fold(static_cast<unsigned char>(b[i]));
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
    return static_cast<int>(m_mode == Mode::People ? m_people.size() : m_rows.size());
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
    const auto at = static_cast<std::size_t>(index.row());
    if (m_mode == Mode::People) {
        if (role != Qt::DisplayRole)
            return {};
        const Person& p = m_people[at];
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

    const Entry& e = m_rows[at];
    const tagPerson& r = recordOf(e.ref);
    const Category c = categoryOf(e.ref);
    const bool overdue = e.key != NoDate && e.key > 0 && c != Category::Borrowed;
    if (role == Qt::ForegroundRole)
        return overdue ? QVariant(overdueColour()) : QVariant();
    if (role == Qt::DecorationRole && index.column() == MarkColumn && overdue)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case CategoryColumn:
        return categoryName(c);
    case NameColumn:
    case DescriptionColumn:
    case PersonColumn:
    case PhoneColumn:
    case DateColumn:
        return recordText(r, index.column() - NameColumn);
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
    static const char* const things[ColumnCount] = {"Категория", "Название", "Описание", "Кто",
                                                    "Телефон",   "Дата",     "Дней",     "Отметка"};
    static const char* const people[PeopleColumnCount] = {"Кто", "Телефон", "Вещей", "Самая давняя"};
    if (section < 0 || section >= columnCount())
        return {};
    return text(m_mode == Mode::People ? people[section] : things[section]);
}

int LoansModel::overdueRows() const noexcept
{
    if (m_mode == Mode::People)
        return 0;
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Entry& e) {
        return e.key != NoDate && e.key > 0 && categoryOf(e.ref) != Category::Borrowed;
    }));
}

QString LoansModel::shownPerson() const
{
    return m_mode == Mode::PersonThings ? m_personName : QString();
}

void LoansModel::collect(std::vector<Entry>& into, const std::string* person) const
{
    into.clear();
    for (const CategoryInfo& info : Categories) {
        const RecordSequence& records = m_store.sequence(info.category);
        for (std::size_t row = 0; row < records.size() && row <= RowMask; ++row) {
            const tagPerson& r = records[row];
            if (m_filtered && !m_filter.matches(r))
                continue;
            if (person && personKey(r) != *person)
                continue;
            const LoanStatus s = loanStatus(info.category, r, m_today, m_loanDays);
            into.push_back({makeRef(info.category, row), s.date ? s.lateness : NoDate});
        }
    }
}

void LoansModel::rebuild()
{
    beginResetModel();
    m_people.clear();
    if (m_mode == Mode::People) {
        collect(m_rows, nullptr);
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
        collect(m_rows, m_mode == Mode::PersonThings ? &m_personKey : nullptr);
    }
    sortRows();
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
    const int column = m_sortColumn;
    const Qt::SortOrder order = m_sortOrder;
    // Equals keep the register's order: the reference breaks every tie, so
    // that one unstable sort does.
    const auto by = [this](auto before) {
        std::sort(m_rows.begin(), m_rows.end(), [&before](const Entry& a, const Entry& b) {
            if (before(a, b))
                return true;
            return !before(b, a) && a.ref < b.ref;
        });
    };
    switch (column) {
    case CategoryColumn:
        by([order](const Entry& a, const Entry& b) {
            return order == Qt::AscendingOrder ? categoryOf(a.ref) < categoryOf(b.ref)
                                               : categoryOf(b.ref) < categoryOf(a.ref);
        });
        return;
    case DateColumn:
        // By the day written, through the key, which then holds the lateness again.
        for (Entry& e : m_rows) {
            const LoanStatus s = statusOf(e.ref);
            e.key = s.date ? s.date->day : NoDate;
        }
        by([order](const Entry& a, const Entry& b) { return keyBefore(a.key, b.key, order); });
        for (Entry& e : m_rows) {
            const LoanStatus s = statusOf(e.ref);
            e.key = s.date ? s.lateness : NoDate;
        }
        return;
    case DaysColumn:
        by([order](const Entry& a, const Entry& b) { return keyBefore(a.key, b.key, order); });
        return;
    case MarkColumn: {
        // What needs doing first: overdue, then what the user owes, then the rest.
        const auto rank = [](const Entry& e) {
            if (categoryOf(e.ref) == Category::Borrowed)
                return 1;
            return e.key != NoDate && e.key > 0 ? 0 : 2;
        };
        by([&](const Entry& a, const Entry& b) {
            return order == Qt::AscendingOrder ? rank(a) < rank(b) : rank(b) < rank(a);
        });
        return;
    }
    default:
        by([&](const Entry& a, const Entry& b) {
            const int cmp = compareFolded(columnBytes(recordOf(a.ref), column), columnBytes(recordOf(b.ref), column));
            return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
        });
    }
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
    sortRows();
    for (const QModelIndex& index : before)
        changePersistentIndex(index, {});
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LoansModel::setLoanDays(int days)
{
    if (days == m_loanDays)
        return;
    m_loanDays = days;
    rebuild();
}

void LoansModel::setFilter(const QString& filter)
{
    m_filter = RecordQuery(filter.toStdString());
    m_filtered = !filter.isEmpty();
    rebuild();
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

RecordMatch LoansModel::record(int row) const
{
    const Entry& e = m_rows.at(static_cast<std::size_t>(row));
    return {categoryOf(e.ref), rowOf(e.ref)};
}

LoanStatus LoansModel::status(int row) const
{
    return statusOf(m_rows.at(static_cast<std::size_t>(row)).ref);
}

} // namespace lendvault

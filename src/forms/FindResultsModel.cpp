#include "FindResultsModel.h"

#include "Cp1251.h"
#include "LoanTexts.h"
#include "RecordTexts.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace lendvault {

namespace {

// Name, Description, Person, Phone and Date, by their places in the record.
constexpr int Fields[FindResultsModel::ColumnCount] = {-1, 0, 1, 2, 3, 4};

// A field's text as UTF-16 in `buffer`, to be compared without building a
// string for it.
QStringView fieldView(std::string_view bytes, std::array<char16_t, tagPerson::NameWidth>& buffer)
{
    const std::size_t length = std::min(bytes.size(), buffer.size());
    for (std::size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char16_t>(cp1251ToUnicode(static_cast<unsigned char>(bytes[i])));
    return {buffer.data(), static_cast<qsizetype>(length)};
}

} // namespace

FindResultsModel::FindResultsModel(const CategoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store)
{
}

int FindResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_matches.size());
}

int FindResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FindResultsModel::text(const RecordMatch& found, int column) const
{
    if (column == CategoryColumn)
        return categoryName(found.category);
    const RecordSequence& records = m_store.sequence(found.category);
    if (found.row >= records.size())
        return {};
    return recordText(records[found.row], Fields[column]);
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return text(match(index.row()), index.column());
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[ColumnCount] = {"Категория", "Название", "Описание", "Человек",
                                                              "Телефон", "Дата"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(captions[section]);
}

void FindResultsModel::setMatches(FoundRecords matches)
{
    beginResetModel();
    m_matches = std::move(matches);
    sortMatches(m_matches);
    endResetModel();
}

void FindResultsModel::appendMatches(FoundRecords more)
{
    if (more.empty())
        return;
    const std::size_t listed = m_matches.size();
    if (m_sortColumn < 0) {
        const int at = static_cast<int>(listed);
        beginInsertRows({}, at, at + static_cast<int>(more.size()) - 1);
        m_matches.append(more);
        endInsertRows();
        return;
    }
    sortMatches(more);
    reorder([&] {
        m_matches.append(more);
        std::inplace_merge(m_matches.begin(), m_matches.begin() + static_cast<std::ptrdiff_t>(listed),
                           m_matches.end(), [this](auto a, auto b) { return before(a, b); });
    });
}

void FindResultsModel::sort(int column, Qt::SortOrder order)
{
    const int was = m_sortColumn;
    m_sortColumn = column >= 0 && column < ColumnCount ? column : -1;
    m_sortOrder = order;
    if (m_sortColumn < 0 && was < 0)
        return;
    reorder([this] { sortMatches(m_matches); });
}

bool FindResultsModel::before(FoundRecords::Packed a, FoundRecords::Packed b) const
{
    if (m_sortColumn >= 0) {
        // Compared as the user's language orders them, read from the
        // records each time rather than kept beside every match.
        int order = 0;
        if (m_sortColumn == CategoryColumn) {
            order = QString::localeAwareCompare(text(FoundRecords::unpack(a), m_sortColumn),
                                                text(FoundRecords::unpack(b), m_sortColumn));
        } else {
            const auto bytes = [this](FoundRecords::Packed packed) -> std::string_view {
                const RecordMatch found = FoundRecords::unpack(packed);
                const RecordSequence& records = m_store.sequence(found.category);
                return found.row < records.size() ? recordFieldBytes(records[found.row], Fields[m_sortColumn])
                                                  : std::string_view();
            };
            std::array<char16_t, tagPerson::NameWidth> first, second;
            order = QString::localeAwareCompare(fieldView(bytes(a), first), fieldView(bytes(b), second));
        }
        if (order != 0)
            return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    }
    return a < b;
}

void FindResultsModel::sortMatches(FoundRecords& matches) const
{
    std::sort(matches.begin(), matches.end(), [this](auto a, auto b) { return before(a, b); });
}

void FindResultsModel::reorder(const std::function<void()>& change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList was = persistentIndexList();
    std::vector<FoundRecords::Packed> held;
    held.reserve(static_cast<std::size_t>(was.size()));
    for (const QModelIndex& index : was)
        held.push_back(m_matches.packed(static_cast<std::size_t>(index.row())));
    change();
    // The list is in the order `before` gives, so each match is found by halves.
    QModelIndexList now;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), held[i],
                                         [this](auto a, auto b) { return before(a, b); });
        now << index(static_cast<int>(at - m_matches.begin()), was[static_cast<qsizetype>(i)].column());
    }
    changePersistentIndexList(was, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace lendvault

#include "FindResultsModel.h"

#include "LoanTexts.h"
#include "RecordTexts.h"

#include <algorithm>
#include <utility>

namespace lendvault {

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
    // Name, Description, Person, Phone and Date, by their places in the record.
    static constexpr int fields[ColumnCount] = {-1, 0, 1, 2, 3, 4};
    return recordText(records[found.row], fields[column]);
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

void FindResultsModel::setMatches(std::vector<RecordMatch> matches)
{
    beginResetModel();
    m_matches = std::move(matches);
    sortMatches();
    endResetModel();
}

void FindResultsModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column >= 0 && column < ColumnCount ? column : -1;
    m_sortOrder = order;
    if (m_sortColumn < 0)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes (the current match, the selection) go with
    // their matches.
    const QModelIndexList before = persistentIndexList();
    std::vector<RecordMatch> held;
    for (const QModelIndex& index : before)
        held.push_back(match(index.row()));
    sortMatches();
    QModelIndexList after;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto at = std::find_if(m_matches.begin(), m_matches.end(), [&](const RecordMatch& m) {
            return m.category == held[i].category && m.row == held[i].row;
        });
        after << index(static_cast<int>(at - m_matches.begin()), before[static_cast<qsizetype>(i)].column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FindResultsModel::sortMatches()
{
    if (m_sortColumn < 0)
        return;
    // Each text read once, then compared as the user's language orders it;
    // equal texts keep the order found.
    std::vector<std::pair<QString, RecordMatch>> keyed;
    keyed.reserve(m_matches.size());
    for (const RecordMatch& m : m_matches)
        keyed.emplace_back(text(m, m_sortColumn), m);
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        const int order = QString::localeAwareCompare(a.first, b.first);
        return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_matches[i] = keyed[i].second;
}

} // namespace lendvault

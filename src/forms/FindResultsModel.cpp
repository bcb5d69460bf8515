#include "FindResultsModel.h"

#include "LoanTexts.h"
#include "RecordTexts.h"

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

QVariant FindResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const RecordMatch found = match(index.row());
    if (index.column() == CategoryColumn)
        return categoryName(found.category);
    const RecordSequence& records = m_store.sequence(found.category);
    if (found.row >= records.size())
        return {};
    // Name, Person, Phone and Date, by their places in the record.
    static constexpr int fields[ColumnCount] = {-1, 0, 2, 3, 4};
    return recordText(records[found.row], fields[index.column()]);
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[ColumnCount] = {"Категория", "Название", "Человек", "Телефон", "Дата"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(captions[section]);
}

void FindResultsModel::setMatches(FoundRecords matches)
{
    beginResetModel();
    m_matches = std::move(matches);
    endResetModel();
}

void FindResultsModel::appendMatches(const FoundRecords& more)
{
    if (more.empty())
        return;
    const int at = rowCount();
    beginInsertRows({}, at, at + static_cast<int>(more.size()) - 1);
    m_matches.append(more);
    endInsertRows();
}

} // namespace lendvault

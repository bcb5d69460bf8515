#include "RecordListModel.h"

#include <algorithm>

namespace lendvault {

namespace {

// Room for one more element, growing geometrically so that appending stays
// amortised constant at any size.
template <typename Vector>
void reserveOneMore(Vector& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.size() < 8 ? 8 : v.size() * 2);
}

} // namespace

RecordListModel::RecordListModel(RecordSequence& records, QObject* parent)
    : QAbstractListModel(parent), m_records(records)
{
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row < m_shownNames.size() && !m_shownNames[row].isNull())
        return m_shownNames[row];
    return fieldString(m_records[row].Name);
}

void RecordListModel::reload()
{
    beginResetModel();
    m_shownNames = {};
    endResetModel();
}

void RecordListModel::append(const tagPerson& record, const QString& shownName)
{
    const int row = rowCount();
    // Grow the sequence first: if that throws, neither list nor sequence changed.
    reserveOneMore(m_records);
    // Rows past the end of m_shownNames show their record's Name.
    const bool differs = shownName != fieldString(record.Name);
    if (differs)
        m_shownNames.reserve(std::max(m_shownNames.capacity(), m_records.capacity()));

    beginInsertRows({}, row, row);
    m_records.push_back(record);
    if (differs) {
        m_shownNames.resize(m_records.size());
        m_shownNames.back() = shownName;
    }
    endInsertRows();
}

void RecordListModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_records.erase(m_records.begin() + row);
    if (static_cast<std::size_t>(row) < m_shownNames.size())
        m_shownNames.erase(m_shownNames.begin() + row);
    endRemoveRows();
}

} // namespace lendvault

/*
 * Shows one category's records to Qt views straight from the store's sequence, keeping a separate
 * text only for an entry that reads differently from its record's Name. The store calls before and
 * after an addition, a removal or a reset, and the model turns each pair into Qt's begin and end
 * calls, keeping the separate texts in step with their rows. A replaced record takes a single
 * call.
 */
#include "RecordListModel.h"

namespace lendvault {

RecordListModel::RecordListModel(CategoryStore& store, Category category, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_category(category)
{
    // The destructor withdraws this registration through m_store, so the store must outlive the
    // model.
    m_store.setObserver(m_category, this);
}

RecordListModel::~RecordListModel()
{
    m_store.setObserver(m_category, nullptr);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(records().size());
}

QModelIndex RecordListModel::index(int row, int column, const QModelIndex& parent) const
{
    return row >= 0 && column == 0 && !parent.isValid() && static_cast<std::size_t>(row) < records().size()
               ? createIndex(row, 0)
               : QModelIndex();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // Null means no separate text; an empty string that is not null is shown as it is.
    if (row < m_shownNames.size() && !m_shownNames[row].isNull())
        return m_shownNames[row];
    return fieldString(records()[row].Name);
}

void RecordListModel::setShownName(int row, const QString& shownName)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto r = static_cast<std::size_t>(row);
    // Rows past the end of m_shownNames show their record's Name.
    if (shownName == fieldString(records()[r].Name)) {
        if (r < m_shownNames.size())
            m_shownNames[r] = QString();
    } else {
        // Grown like the sequence, so that a run of additions stays
        // amortised constant.
        if (m_shownNames.capacity() < records().capacity())
            m_shownNames.reserve(records().capacity());
        // Rows skipped over get null strings: with 2 texts held and r = 5 the vector grows to 6,
        // and rows 2 to 4 go on showing their Names.
        if (m_shownNames.size() <= r)
            m_shownNames.resize(r + 1);
        m_shownNames[r] = shownName;
    }
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void RecordListModel::aboutToAppend(std::size_t row)
{
    m_changing = true;
    beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
}

void RecordListModel::appended()
{
    // No separate text has to move: the new row lies past the end of m_shownNames.
    endInsertRows();
    m_changing = false;
}

void RecordListModel::aboutToInsert(std::size_t row)
{
    m_inserting = row;
    m_changing = true;
    beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
}

void RecordListModel::inserted()
{
    // Shifted before endInsertRows(), whose signal makes views ask for data again. A row past the
    // last separate text shifts nothing.
    if (m_inserting < m_shownNames.size())
        m_shownNames.insert(m_shownNames.begin() + static_cast<std::ptrdiff_t>(m_inserting), QString());
    endInsertRows();
    m_changing = false;
}

void RecordListModel::aboutToRemove(std::size_t row)
{
    m_removing = row;
    m_changing = true;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void RecordListModel::removed()
{
    // With texts held for rows 0 to 3, removing row 1 brings the text of row 2 to row 1.
    if (m_removing < m_shownNames.size())
        m_shownNames.erase(m_shownNames.begin() + static_cast<std::ptrdiff_t>(m_removing));
    endRemoveRows();
    m_changing = false;
}

void RecordListModel::changed(std::size_t row)
{
    // A record replaced shows what it now stores.
    if (row < m_shownNames.size())
        m_shownNames[row] = QString();
    const QModelIndex entry = index(static_cast<int>(row));
    // setShownName() sends the same signal but leaves this flag alone, so changing() tells the two
    // apart.
    m_changing = true;
    emit dataChanged(entry, entry, {Qt::DisplayRole});
    m_changing = false;
}

void RecordListModel::aboutToReset()
{
    m_changing = true;
    beginResetModel();
}

void RecordListModel::reset()
{
    m_shownNames = {};
    endResetModel();
    m_changing = false;
}

} // namespace lendvault

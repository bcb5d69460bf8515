#pragma once

#include "CategoryStore.h"
#include "RecordSearch.h"

#include <QAbstractTableModel>

#include <functional>

namespace lendvault {

// The records Find found: one row per match, its texts read from the store
// when the view asks for them.
class FindResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { CategoryColumn, NameColumn, DescriptionColumn, PersonColumn, PhoneColumn, DateColumn, ColumnCount };

    explicit FindResultsModel(const CategoryStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Sorted by the column last asked for; by none (-1), in the order found.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setMatches(FoundRecords matches);
    // More matches of the same search: after these in the order found, or
    // each in its place by the sort.
    void appendMatches(FoundRecords more);
    RecordMatch match(int row) const { return m_matches[static_cast<std::size_t>(row)]; }

private:
    QString text(const RecordMatch& found, int column) const;
    // Whether `a` comes before `b` in the list: by the sort, and in the
    // order found where the texts are equal or nothing is sorted.
    bool before(FoundRecords::Packed a, FoundRecords::Packed b) const;
    void sortMatches(FoundRecords& matches) const;
    // A change of the rows' order that keeps the current match and the
    // selection on their records.
    void reorder(const std::function<void()>& change);

    const CategoryStore& m_store;
    FoundRecords m_matches;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace lendvault

#pragma once

#include "CategoryStore.h"
#include "RecordSearch.h"

#include <QAbstractTableModel>

#include <vector>

namespace lendvault {

// The records Find found: one row per match, its texts read from the store
// when the view asks for them.
class FindResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { CategoryColumn, NameColumn, PersonColumn, PhoneColumn, DateColumn, ColumnCount };

    explicit FindResultsModel(const CategoryStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setMatches(FoundRecords matches);
    // More matches of the same search, listed after these.
    void appendMatches(const FoundRecords& more);
    RecordMatch match(int row) const { return m_matches[static_cast<std::size_t>(row)]; }

private:
    const CategoryStore& m_store;
    FoundRecords m_matches;
};

} // namespace lendvault

#pragma once

#include "CategoryStore.h"
#include "RecordTexts.h"

#include <QAbstractListModel>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace lendvault {

// The entries of a category list: row n shows the Name of record n of the
// category's sequence, decoded when the view asks for it, so a loaded list
// costs nothing per record. The store changes the records and tells the
// model, which tells the views.
class RecordListModel : public QAbstractListModel, private CategoryStore::Observer {
    Q_OBJECT

public:
    RecordListModel(CategoryStore& store, Category category, QObject* parent = nullptr);
    ~RecordListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // Asked for every row each time a list lays itself out: answered from the
    // sequence's size, without the two virtual calls of the base class.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const RecordSequence& records() const noexcept { return m_store.sequence(m_category); }

    // The entry of `row` shows `shownName`, which may be longer than the
    // stored Name (the text as typed), until the records are reloaded.
    void setShownName(int row, const QString& shownName);

    // Whether the store is changing the records and the model is passing
    // the change on to its views.
    bool changing() const noexcept { return m_changing; }

private:
    void aboutToAppend(std::size_t row) override;
    void appended() override;
    void aboutToInsert(std::size_t row) override;
    void inserted() override;
    void aboutToRemove(std::size_t row) override;
    void removed() override;
    void changed(std::size_t row) override;
    void aboutToReset() override;
    void reset() override;

    CategoryStore& m_store;
    Category m_category;
    // Entries whose text differs from their record's Name (null = none),
    // up to the last such entry; empty until the first such addition.
    std::vector<QString> m_shownNames;
    std::size_t m_removing = 0;
    std::size_t m_inserting = 0;
    bool m_changing = false;
};

} // namespace lendvault

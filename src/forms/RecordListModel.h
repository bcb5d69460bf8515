#pragma once

#include "Person.h"

#include <QAbstractListModel>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace lendvault {

// A record field's text, decoded from Windows-1251, for display.
template <std::size_t N>
QString fieldString(const char (&field)[N])
{
    const std::string text = fieldText(field);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The entries of a category list: row n shows the Name of record n of the
// category's sequence, decoded when the view asks for it, so a loaded list
// costs nothing per record. Records are added and removed through the model
// so that list and sequence always stay in step.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit RecordListModel(RecordSequence& records, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const RecordSequence& records() const noexcept { return m_records; }

    // Tells the views that the sequence was refilled behind the model's back.
    void reload();
    // Appends the record; the entry shows `shownName`, which may be longer
    // than the stored Name (the text as typed).
    void append(const tagPerson& record, const QString& shownName);
    void remove(int row);

private:
    RecordSequence& m_records;
    // Entries whose text differs from their record's Name (null = none),
    // up to the last such entry; empty until the first such addition.
    std::vector<QString> m_shownNames;
};

} // namespace lendvault

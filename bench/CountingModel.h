#pragma once

#include <QAbstractListModel>

// The bare window's entries: as many as asked, each text made as it is drawn,
// so that a bare list over it costs what the list view costs by itself.
class CountingModel : public QAbstractListModel {
public:
    CountingModel(int rows, QObject* parent) : QAbstractListModel(parent), m_rows(rows) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QStringLiteral("Запись номер %1").arg(index.row()) : QVariant();
    }

private:
    int m_rows;
};

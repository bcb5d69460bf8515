#pragma once

#include "Base.h"
#include "RecordListModel.h"

#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>

namespace lendvault::test {

// A user's click on entry `row` of the category's list.
inline void clickEntry(const TBase& window, Category c, int row)
{
    QListView* list = window.list(c);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The list's entries as shown.
inline QStringList entries(const TBase& window, Category c)
{
    QStringList result;
    const RecordListModel* model = window.listModel(c);
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row).data().toString();
    return result;
}

// Description, Person, Phone and Date as the detail fields show them.
inline QStringList detailTexts(const TBase& window, Category c)
{
    QStringList result;
    for (DetailField f : {DetailField::Description, DetailField::Person, DetailField::Phone, DetailField::Date})
        result << window.detailField(c, f)->text();
    return result;
}

} // namespace lendvault::test

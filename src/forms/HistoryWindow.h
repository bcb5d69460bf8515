#pragma once

#include "CategoryStore.h"
#include "Journal.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTableWidget;

namespace lendvault {

// «Вернули»: the records deleted, as the journal keeps them, newest first:
// what, who had it, from when (the record's date) and until when (the
// deletion). A record chosen can be put back into its category; the rows
// selected (Delete) or the whole history can be forgotten for good.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    HistoryWindow(Journal& journal, QWidget* parent = nullptr);

    QTableWidget* table() const noexcept { return m_table; }
    QPushButton* putBackButton() const noexcept { return m_putBack; }
    QPushButton* clearButton() const noexcept { return m_clear; }
    QPushButton* forgetButton() const noexcept { return m_forget; }

signals:
    // The user put `record` back into category `c`; the window has closed.
    void putBack(lendvault::Category c, const lendvault::tagPerson& record);

private:
    void putBackSelected();
    // After the user said Yes, every row of the journal is gone for good.
    void clearHistory();
    // After the user said Yes, the rows selected are gone for good.
    void forgetSelected();
    std::vector<int> selectedRows() const;
    void showSelection();

    Journal& m_journal;
    std::vector<Journal::Entry> m_returned;
    QTableWidget* m_table = nullptr;
    QPushButton* m_putBack = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_forget = nullptr;
};

} // namespace lendvault

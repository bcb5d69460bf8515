/*
 * Lists the journal's deletions, newest first, and lets the user hand one record back, forget some
 * or clear the whole journal. The constructor keeps the deletions in m_returned, whose index is
 * the table's row number, so whatever removes rows must change both alike. Forgetting and clearing
 * go to the journal first and reach the window only if that succeeded. Putting a record back
 * leaves the journal alone here: the dialog closes and passes the record on by signal.
 */
#include "HistoryWindow.h"

#include "FileReports.h"
#include "RecordTexts.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lendvault {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The deletion's time as the user's own date.
QString returnedOn(const std::string& time)
{
    // A time marked as UTC is made local before it is cut to a date: 23:30 falls on the next day
    // for a user two hours east. A time that does not parse is shown as it was stored.
    const QDateTime at = QDateTime::fromString(QString::fromStdString(time), Qt::ISODate);
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) : QString::fromStdString(time);
}

const CategoryInfo* categoryOf(const std::string& fileName)
{
    const auto found = std::find_if(Categories.begin(), Categories.end(),
                                    [&](const CategoryInfo& info) { return info.fileName == fileName; });
    // Null means that no category has this file name, and the caller has to check for it.
    return found == Categories.end() ? nullptr : &*found;
}

} // namespace

HistoryWindow::HistoryWindow(Journal& journal, QWidget* parent) : QDialog(parent), m_journal(journal)
{
    setObjectName(QStringLiteral("History"));
    setWindowTitle(text("Вернули"));
    auto* layout = new QVBoxLayout(this);

    std::vector<Journal::Entry> entries;
    const std::error_code error = journal.read(entries);
    // Walked backwards, so that the journal's last entry comes first. Other actions are left out
    // of the list, but `entries` still holds them for the Clear button below.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->action == Journal::Action::Deletion)
            m_returned.push_back(*it);

    if (error) {
        auto* problem = new QLabel(text("Не удалось прочитать историю: ") + reasonText(error), this);
        problem->setWordWrap(true);
        layout->addWidget(problem);
    }
    m_table = new QTableWidget(static_cast<int>(m_returned.size()), 4, this);
    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(text("Вернули"));
    m_table->setHorizontalHeaderLabels({text("Что"), text("У кого было"), text("С"), text("По")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Shift and Ctrl pick several rows to forget: newest first, a run from
    // one row to the end is everything older.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(m_returned.size()); ++row) {
        const Journal::Entry& entry = m_returned[static_cast<std::size_t>(row)];
        const RecordTexts texts = recordTexts(entry.record);
        const QString cells[] = {texts[0], texts[2], texts[4], returnedOn(entry.time)};
        for (int column = 0; column < 4; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    m_putBack = buttons->addButton(text("Вернуть в категорию"), QDialogButtonBox::ActionRole);
    m_putBack->setObjectName(QStringLiteral("PutBack"));
    m_putBack->setEnabled(false);
    m_forget = buttons->addButton(text("Забыть выбранные"), QDialogButtonBox::DestructiveRole);
    m_forget->setObjectName(QStringLiteral("ForgetSelected"));
    m_forget->setEnabled(false);
    connect(m_forget, &QPushButton::clicked, this, &HistoryWindow::forgetSelected);
    // Works only while the table itself has the focus. The shortcut does not depend on the button
    // being enabled, so forgetSelected has to check for an empty selection.
    auto* forgetKey = new QShortcut(QKeySequence::Delete, m_table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(forgetKey, &QShortcut::activated, this, &HistoryWindow::forgetSelected);
    m_clear = buttons->addButton(text("Очистить историю"), QDialogButtonBox::DestructiveRole);
    m_clear->setObjectName(QStringLiteral("ClearHistory"));
    // Any entry counts, not just a deletion: a journal without deletions shows an empty table and
    // can still be cleared.
    m_clear->setEnabled(!entries.empty());
    connect(m_clear, &QPushButton::clicked, this, &HistoryWindow::clearHistory);
    QPushButton* const close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_putBack, &QPushButton::clicked, this, &HistoryWindow::putBackSelected);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showSelection);
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &HistoryWindow::putBackSelected);
    // Comes after the connections: selecting the first row then calls showSelection, which enables
    // the two buttons that were made disabled.
    if (!m_returned.empty())
        m_table->selectRow(0);
    resize(640, 360);
}

void HistoryWindow::clearHistory()
{
    const auto answer = QMessageBox::question(
        this, text("Подтверждение"),
        text("Очистить историю? Удалённые записи и прежние тексты изменённых будут забыты навсегда."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (const std::error_code error = m_journal.clear()) {
        QMessageBox::warning(this, text("Вернули"), text("Не удалось очистить историю: ") + reasonText(error));
        return;
    }
    m_returned.clear();
    m_table->setRowCount(0);
    m_clear->setEnabled(false);
    m_putBack->setEnabled(false);
}

std::vector<int> HistoryWindow::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no order; forgetSelected needs ascending rows to erase from the
    // end and to find the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// One record goes back at a time; any number can be forgotten.
void HistoryWindow::showSelection()
{
    const std::size_t selected = selectedRows().size();
    m_putBack->setEnabled(selected == 1);
    m_forget->setEnabled(selected > 0);
}

void HistoryWindow::forgetSelected()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    const QString question = rows.size() == 1
                                 ? text("Забыть выбранную запись навсегда?")
                                 : text("Забыть выбранные записи (%1) навсегда?").arg(rows.size());
    if (QMessageBox::question(this, text("Подтверждение"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    // A table row is not a place in the journal, which runs the other way and also holds entries
    // not listed here; `row` carries the place that forget() is given.
    std::vector<std::size_t> places;
    for (const int row : rows)
        places.push_back(m_returned[static_cast<std::size_t>(row)].row);
    if (const std::error_code error = m_journal.forget(places)) {
        QMessageBox::warning(this, text("Вернули"), text("Не удалось изменить историю: ") + reasonText(error));
        return;
    }
    // From the bottom up, so that the rows still to go keep their numbers: with 1 and 3 chosen,
    // taking out 1 first would turn 3 into 2.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        m_returned.erase(m_returned.begin() + *row);
        m_table->removeRow(*row);
    }
    // The row after those forgotten, or the last, is the next to look at.
    const int next = std::min(rows.front(), m_table->rowCount() - 1);
    // Of five rows with 3 and 4 forgotten, next is min(3, 2) = 2; with no row left it is -1 and
    // nothing is selected.
    if (next >= 0)
        m_table->selectRow(next);
    std::vector<Journal::Entry> left;
    // Read again because m_returned lacks the journal's other entries. A failed read leaves Clear
    // enabled.
    m_clear->setEnabled(m_journal.read(left) || !left.empty());
    showSelection();
}

void HistoryWindow::putBackSelected()
{
    const std::vector<int> rows = selectedRows();
    if (rows.size() != 1)
        return;
    const Journal::Entry& entry = m_returned[static_cast<std::size_t>(rows.front())];
    const CategoryInfo* const info = categoryOf(entry.categoryFile);
    if (!info)
        return;
    // accept() hides the dialog without destroying it on the spot, so `entry`, a reference into
    // m_returned, still holds when the signal goes out, and the receiver acts with the dialog
    // already closed.
    accept();
    emit putBack(info->category, entry.record);
}

} // namespace lendvault

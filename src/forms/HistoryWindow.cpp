#include "HistoryWindow.h"

#include "FileReports.h"
#include "RecordTexts.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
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
    const QDateTime at = QDateTime::fromString(QString::fromStdString(time), Qt::ISODate);
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) : QString::fromStdString(time);
}

const CategoryInfo* categoryOf(const std::string& fileName)
{
    const auto found = std::find_if(Categories.begin(), Categories.end(),
                                    [&](const CategoryInfo& info) { return info.fileName == fileName; });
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
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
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
    m_clear = buttons->addButton(text("Очистить историю"), QDialogButtonBox::DestructiveRole);
    m_clear->setObjectName(QStringLiteral("ClearHistory"));
    m_clear->setEnabled(!entries.empty());
    connect(m_clear, &QPushButton::clicked, this, &HistoryWindow::clearHistory);
    QPushButton* const close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_putBack, &QPushButton::clicked, this, &HistoryWindow::putBackSelected);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_putBack->setEnabled(!m_table->selectedItems().isEmpty()); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, &HistoryWindow::putBackSelected);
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

void HistoryWindow::putBackSelected()
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty())
        return;
    const Journal::Entry& entry = m_returned[static_cast<std::size_t>(selected.first()->row())];
    const CategoryInfo* const info = categoryOf(entry.categoryFile);
    if (!info)
        return;
    accept();
    emit putBack(info->category, entry.record);
}

} // namespace lendvault

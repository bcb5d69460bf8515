#include "FindWindow.h"

#include "FindResultsModel.h"
#include "FindResultsView.h"
#include "FormLook.h"
#include "MovingKeys.h"
#include "RecordSearch.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lendvault {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// More than a screenful of the list.
constexpr std::size_t FirstListed = 64;


} // namespace

// One thread that searches for the latest text it was given: a new text
// stops the search under way, and a search that was stopped reports nothing.
class FindWindow::Search {
public:
    Search(const CategoryStore& store, FindWindow* window) : m_store(store), m_window(window)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Search()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_cancelled = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Stops the search under way and forgets the one asked for; returns once
    // the thread no longer reads the records, which may then change.
    void stop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pending.reset();
        m_cancelled = true;
        m_idle.wait(lock, [this] { return !m_busy; });
    }

    void request(std::string utf8, std::uint64_t generation)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending = Request{std::move(utf8), generation};
            m_cancelled = true;
        }
        m_wake.notify_one();
    }

private:
    struct Request {
        std::string utf8;
        std::uint64_t generation;
    };

    void run()
    {
        for (;;) {
            Request request;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_pending; });
                if (m_stop)
                    return;
                request = std::move(*m_pending);
                m_pending.reset();
                m_cancelled = false;
                m_busy = true;
            }
            // The first screenful is listed as soon as it is found, and the
            // rest as it doubles, so that a long list costs the window a few
            // insertions; the last part comes with the count. Each part is
            // handed over, not copied, and delivered on the window's thread,
            // and dropped if the window is gone.
            const auto deliver = [&](FoundRecords part, bool complete) {
                QMetaObject::invokeMethod(
                    m_window,
                    [window = m_window, generation = request.generation,
                     part = std::make_shared<FoundRecords>(std::move(part)), complete] {
                        window->showResults(generation, std::move(*part), complete);
                    },
                    Qt::QueuedConnection);
            };
            FoundRecords rest = findRecords(
                m_store, RecordQuery(request.utf8), &m_cancelled,
                [&](FoundRecords& soFar) {
                    if (!m_cancelled)
                        deliver(soFar.take(), false);
                },
                FirstListed);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
            }
            m_idle.notify_all();
            if (m_cancelled)
                continue;
            deliver(std::move(rest), true);
        }
    }

    const CategoryStore& m_store;
    FindWindow* m_window;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_busy = false;
    std::optional<Request> m_pending;
    std::atomic<bool> m_cancelled{false};
    bool m_stop = false;
    std::thread m_thread;
};

FindWindow::FindWindow(const CategoryStore& store, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(text("Найти"));
    setModal(true);
    applyFormLook(this);

    auto* caption = new QLabel(text("&Найти:"), this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("FindText"));
    caption->setBuddy(m_query);
    m_query->setAccessibleName(spokenName(caption->text()));
    m_query->setAccessibleDescription(text("Ищет во всех семи категориях, в любом из пяти полей записи"));

    m_model = new FindResultsModel(store, this);
    m_view = new FindResultsView(this);
    m_view->setObjectName(QStringLiteral("FindResults"));
    m_view->setAccessibleName(text("Найденные записи"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    // The name keeps the room it was given, the description takes what is
    // left, and the person, phone and date are as wide as their texts.
    QHeaderView* const header = m_view->horizontalHeader();
    m_view->setColumnWidth(FindResultsModel::CategoryColumn, 100);
    m_view->setColumnWidth(FindResultsModel::NameColumn, 200);
    header->setSectionResizeMode(FindResultsModel::DescriptionColumn, QHeaderView::Stretch);
    for (const int column : {FindResultsModel::PersonColumn, FindResultsModel::PhoneColumn,
                             FindResultsModel::DateColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // A click on a header sorts by its column, a second the other way; the
    // matches come in the order found until then.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_query);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_count);
    resize(860, 420);

    m_search = std::make_unique<Search>(store, this);
    m_query->installEventFilter(this);
    connect(m_query, &QLineEdit::textChanged, this, &FindWindow::search);
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { showMatch(index.row()); });
}

FindWindow::~FindWindow() = default;

void FindWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_query->selectAll();
    m_query->setFocus();
    // The records may have changed while the window was closed.
    search();
}

void FindWindow::hideEvent(QHideEvent* event)
{
    // The main window may change records as soon as this one is gone.
    ++m_generation;
    m_search->stop();
    QDialog::hideEvent(event);
}

void FindWindow::search()
{
    ++m_generation;
    const QString query = m_query->text();
    if (query.isEmpty()) {
        showResults(m_generation, {}, true);
        return;
    }
    m_search->request(query.toStdString(), m_generation);
}

void FindWindow::showResults(std::uint64_t generation, FoundRecords found, bool complete)
{
    if (generation != m_generation)
        return;
    if (m_listedGeneration != generation) {
        m_listedGeneration = generation;
        m_model->setMatches(std::move(found));
        if (m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(0, FindResultsModel::NameColumn));
        // The count of the text before is no longer the list's.
        if (!complete)
            m_count->clear();
    } else {
        // Sorted matches may come before the first row: a current match the
        // user left on the first row stays there, one they chose stays theirs.
        const bool onFirst = m_view->currentIndex().row() == 0;
        m_model->appendMatches(std::move(found));
        if (onFirst)
            m_view->setCurrentIndex(m_model->index(0, FindResultsModel::NameColumn));
    }
    if (!complete)
        return;
    m_listedQuery = m_query->text();
    m_count->setText(m_listedQuery.isEmpty() ? QString() : text("Найдено: %1").arg(m_model->rowCount()));
}

void FindWindow::showMatch(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const RecordMatch found = m_model->match(row);
    accept();
    emit recordChosen(found.category, static_cast<int>(found.row));
}

void FindWindow::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        showMatch(m_view->currentIndex().row());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Typing and moving through the matches go together: the text field hands
    // the keys that move to the list. A key the list cannot use (no match, or
    // already at the first or last one) climbs from the list to this window
    // and ends there; it never comes back to the field.
    if (watched == m_query && handMovingKey(event, m_view))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace lendvault

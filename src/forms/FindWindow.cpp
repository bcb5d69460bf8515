#include "FindWindow.h"

#include "FindResultsModel.h"
#include "FindResultsView.h"
#include "FormLook.h"
#include "MovingKeys.h"
#include "RecordSearch.h"
#include "Utf8Text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace lendvault {

namespace {

// More than a screenful of the list.
constexpr std::size_t FirstListed = 64;

// What the window does once it has handled the events waiting, a paint that
// is due among them: posted below a paint's priority. (A zero timer may run
// before the paint, which Qt posts for the next round of events.)
class AfterPaint : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit AfterPaint(std::function<void()> then) : QEvent(kind()), then(std::move(then)) {}
    static constexpr int Priority = Qt::LowEventPriority - 1;
    const std::function<void()> then;
};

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

    // The window has drawn what came with the text of search `generation`:
    // the text itself, and the first part of its matches if it had come.
    void settled(std::uint64_t generation) { m_settled = generation; }
    // The window has drawn the first part of the matches of search `generation`.
    void firstDrawn(std::uint64_t generation) { m_drawn = generation; }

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
            bool first = true;
            const auto deliver = [&](FoundRecords part, bool complete) {
                first = false;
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
                    // The rest waits until the first screenful is drawn,
                    // so that what the window takes before it draws does
                    // not grow with the register; the matches found by
                    // then come together.
                    if (!m_cancelled && (first || m_drawn == request.generation))
                        deliver(soFar.take(), false);
                },
                FirstListed,
                // Nor do more threads scan while the window draws it, or,
                // before a first screenful is found, the text typed: they
                // would take the memory and processors it draws with.
                [&] { return m_drawn == request.generation || (first && m_settled == request.generation); });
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
    std::atomic<std::uint64_t> m_settled{0};
    std::atomic<std::uint64_t> m_drawn{0};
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
    QCoreApplication::postEvent(this, new AfterPaint([this, generation = m_generation] { m_search->settled(generation); }),
                                AfterPaint::Priority);
}

bool FindWindow::event(QEvent* event)
{
    if (event->type() != AfterPaint::kind())
        return QDialog::event(event);
    static_cast<AfterPaint*>(event)->then();
    return true;
}

void FindWindow::showResults(std::uint64_t generation, FoundRecords found, bool complete)
{
    if (generation != m_generation)
        return;
    // What follows the first screenful waits until it has been drawn.
    if (m_listedGeneration == generation && m_drawnGeneration != generation) {
        m_held.append(found);
        m_heldComplete = complete;
        return;
    }
    if (m_listedGeneration != generation) {
        m_listedGeneration = generation;
        m_model->setMatches(std::move(found));
        if (m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(0, FindResultsModel::NameColumn));
        // The count of the text before is no longer the list's.
        if (!complete) {
            m_count->clear();
            m_held = {};
            m_heldComplete = false;
            QCoreApplication::postEvent(this, new AfterPaint([this, generation] { firstDrawn(generation); }),
                                        AfterPaint::Priority);
        }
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

void FindWindow::firstDrawn(std::uint64_t generation)
{
    if (generation != m_generation)
        return;
    m_drawnGeneration = generation;
    m_search->firstDrawn(generation);
    if (!m_held.empty() || m_heldComplete)
        showResults(generation, std::exchange(m_held, {}), std::exchange(m_heldComplete, false));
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

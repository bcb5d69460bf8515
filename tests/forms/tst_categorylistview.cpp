#include "CategoryListView.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <set>

using namespace lendvault;

namespace {

// Entries of two widths; the last is the widest, which decides every
// entry's width in a list of uniform entries.
QStringList entries(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << (i + 1 == n ? QStringLiteral("Последняя запись, длиннее, чем список в ширину") : QStringLiteral("Запись %1").arg(i));
    return texts;
}

// A register of `rows` entries that counts the indexes asked of it.
class CountingModel : public QAbstractListModel {
public:
    explicit CountingModel(int rows) : m_rows(rows) {}

    mutable int indexes = 0;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override
    {
        ++indexes;
        return QAbstractListModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QStringLiteral("Запись %1").arg(index.row()) : QVariant();
    }
    void append()
    {
        beginInsertRows({}, m_rows, m_rows);
        ++m_rows;
        endInsertRows();
    }

private:
    int m_rows;
};

} // namespace

// The list draws its entries without Qt's layout; Qt's own list over the same
// entries, drawn by the same delegate at the same size, is what it must
// behave like.
class tst_CategoryListView : public QObject {
    Q_OBJECT

private slots:
    void keysMoveAsQtsListDoes_data();
    void keysMoveAsQtsListDoes();
    void geometryIsQtsList_data();
    void geometryIsQtsList();
    void layoutVisitsNoRowPerRow();
};

struct Pair {
    QStringListModel model;
    EntryDelegate delegate;
    QWidget window;
    CategoryListView* ours = new CategoryListView(&window, QStringLiteral("ours"), &delegate);
    QListView* qts = new QListView(&window);

    explicit Pair(int n, int height = 265) : model(entries(n))
    {
        qts->setUniformItemSizes(true);
        qts->setSelectionMode(QAbstractItemView::SingleSelection);
        qts->setItemDelegate(&delegate);
        for (QListView* list : {static_cast<QListView*>(ours), qts}) {
            list->setModel(&model);
            list->resize(217, height);
        }
        qts->move(230, 0);
        window.resize(460, 280);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
    QList<QListView*> both() const { return {ours, qts}; }
};

void tst_CategoryListView::keysMoveAsQtsListDoes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("height");
    const std::pair<int, const char*> keys[] = {
        {Qt::Key_Down, "Down"},     {Qt::Key_Up, "Up"},     {Qt::Key_PageDown, "PageDown"},
        {Qt::Key_PageUp, "PageUp"}, {Qt::Key_Home, "Home"}, {Qt::Key_End, "End"},
    };
    // No entry, one, less than a page, many pages; from no current entry,
    // the first, one a page and a bit down, the one before the last, the last.
    // The page's height a whole number of entries, and not.
    for (int height : {265, 266})
        for (int rows : {0, 1, 3, 200})
            for (int start : std::set<int>{-1, 0, 23, rows - 2, rows - 1}) {
                if (start < -1 || start >= rows)
                    continue;
                for (const auto& [key, name] : keys)
                    QTest::addRow("%d high, %d rows, at %d, %s", height, rows, start, name)
                        << rows << start << key << height;
            }
}

// Every key at every edge lands on the entry Qt's list lands on, scrolled to
// the same place; a second press from there as well.
void tst_CategoryListView::keysMoveAsQtsListDoes()
{
    QFETCH(int, rows);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, height);
    Pair pair(rows, height);
    QVERIFY(pair.exposed());
    // The list that took the focus at the show has its first entry current.
    for (QListView* list : pair.both())
        list->setCurrentIndex(start >= 0 ? pair.model.index(start) : QModelIndex());
    for (int press = 0; press < 2; ++press) {
        for (QListView* list : pair.both())
            QTest::keyClick(list, static_cast<Qt::Key>(key));
        QCOMPARE(pair.ours->currentIndex().row(), pair.qts->currentIndex().row());
        QCOMPARE(pair.ours->selectionModel()->selectedRows(), pair.qts->selectionModel()->selectedRows());
        QCOMPARE(pair.ours->verticalScrollBar()->value(), pair.qts->verticalScrollBar()->value());
        QCOMPARE(pair.ours->visualRect(pair.ours->currentIndex()), pair.qts->visualRect(pair.qts->currentIndex()));
    }
}

void tst_CategoryListView::geometryIsQtsList_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("scrolledTo");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("less than a page") << 3 << 0;
    QTest::newRow("many pages, at the top") << 200 << 0;
    QTest::newRow("many pages, scrolled") << 200 << 57;
    QTest::newRow("many pages, at the end") << 200 << 199;
}

// Scroll ranges, where each entry is drawn and which entry a point is on,
// also past the last entry and right of the text, and sideways.
void tst_CategoryListView::geometryIsQtsList()
{
    QFETCH(int, rows);
    QFETCH(int, scrolledTo);
    Pair pair(rows);
    QVERIFY(pair.exposed());
    if (rows > 0)
        for (QListView* list : pair.both())
            list->scrollTo(pair.model.index(scrolledTo), QAbstractItemView::PositionAtTop);
    for (QScrollBar* (QAbstractScrollArea::*bar)() const :
         {&QAbstractScrollArea::verticalScrollBar, &QAbstractScrollArea::horizontalScrollBar}) {
        QCOMPARE((pair.ours->*bar)()->value(), (pair.qts->*bar)()->value());
        QCOMPARE((pair.ours->*bar)()->maximum(), (pair.qts->*bar)()->maximum());
        QCOMPARE((pair.ours->*bar)()->isVisible(), (pair.qts->*bar)()->isVisible());
        // A bar with nowhere to go has no page.
        if ((pair.qts->*bar)()->maximum() > 0)
            QCOMPARE((pair.ours->*bar)()->pageStep(), (pair.qts->*bar)()->pageStep());
    }
    for (int row = 0; row < rows; ++row)
        QCOMPARE(pair.ours->visualRect(pair.model.index(row)), pair.qts->visualRect(pair.model.index(row)));
    const QSize viewport = pair.qts->viewport()->size();
    QCOMPARE(pair.ours->viewport()->size(), viewport);
    for (int y = -1; y <= viewport.height(); y += 4)
        for (int x : {0, 50, viewport.width() - 1})
            QCOMPARE(pair.ours->indexAt(QPoint(x, y)), pair.qts->indexAt(QPoint(x, y)));

    // Scrolled sideways, the entries move left with the text.
    for (QListView* list : pair.both())
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    QCOMPARE(pair.ours->horizontalScrollBar()->value(), pair.qts->horizontalScrollBar()->value());
    if (rows > 0)
        QCOMPARE(pair.ours->visualRect(pair.model.index(rows - 1)), pair.qts->visualRect(pair.model.index(rows - 1)));
}

// Showing the list, adding an entry and painting ask for the rows in sight,
// not for every row: over a million entries the list asks for a few hundred
// indexes at most.
void tst_CategoryListView::layoutVisitsNoRowPerRow()
{
    CountingModel model(1'000'000);
    EntryDelegate delegate;
    CategoryListView list(nullptr, QStringLiteral("list"), &delegate);
    list.resize(217, 265);
    list.setModel(&model);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();
    QCOMPARE_LT(model.indexes, 1000);

    model.indexes = 0;
    model.append();
    list.setCurrentIndex(model.index(model.rowCount() - 1));
    list.viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE_LT(model.indexes, 1000);
    QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
}

QTEST_MAIN(tst_CategoryListView)
#include "tst_categorylistview.moc"

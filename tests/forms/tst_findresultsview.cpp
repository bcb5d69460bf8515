#include "FindResultsView.h"
#include "FormLook.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <set>

using namespace lendvault;

namespace {

// A table of `rows` rows and three columns that counts the indexes asked of
// it.
class CountingTable : public QAbstractTableModel {
public:
    explicit CountingTable(int rows) : m_rows(rows) {}

    mutable int indexes = 0;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        ++indexes;
        return QAbstractTableModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QStringLiteral("Запись %1, %2").arg(index.row()).arg(index.column())
                                       : QVariant();
    }
    void append(int more)
    {
        beginInsertRows({}, m_rows, m_rows + more - 1);
        m_rows += more;
        endInsertRows();
    }

private:
    int m_rows;
};

} // namespace

// The table places its rows without a header of rows; Qt's table over the
// same matches, its rows of the same fixed height, is what it must behave
// like.
class tst_FindResultsView : public QObject {
    Q_OBJECT

private slots:
    void keysMoveAsQtsTableDoes_data();
    void keysMoveAsQtsTableDoes();
    void geometryIsQtsTable_data();
    void geometryIsQtsTable();
    void keepsNothingPerRow();
    void aCapitalYoIsDrawnWhole();
};

struct Pair {
    CountingTable model;
    QWidget window;
    FindResultsView* ours = new FindResultsView(&window);
    QTableView* qts = new QTableView(&window);

    explicit Pair(int rows, int height = 265) : model(rows)
    {
        qts->verticalHeader()->hide();
        qts->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        qts->verticalHeader()->setDefaultSectionSize(ours->entryHeight());
        for (QTableView* table : both()) {
            table->setModel(&model);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            table->setWordWrap(false);
            table->resize(300, height);
            for (int column = 0; column < 3; ++column)
                table->setColumnWidth(column, 90 + 40 * column);
        }
        qts->move(320, 0);
        window.resize(640, 280);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
    QList<QTableView*> both() const { return {ours, qts}; }
};

void tst_FindResultsView::keysMoveAsQtsTableDoes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("height");
    const std::tuple<int, int, const char*> keys[] = {
        {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},
        {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
        {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
        {Qt::Key_Home, Qt::NoModifier, "Home"},
        {Qt::Key_End, Qt::NoModifier, "End"},
        {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
        {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
        {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Backtab"},
    };
    // No match, one, less than a page, many pages; from no current match,
    // the first, one a page and a bit down, the one before the last, the
    // last. The page's height a whole number of rows, and not.
    for (int height : {265, 266})
        for (int rows : {0, 1, 3, 200})
            for (int start : std::set<int>{-1, 0, 23, rows - 2, rows - 1}) {
                if (start < -1 || start >= rows)
                    continue;
                for (const auto& [key, modifiers, name] : keys)
                    QTest::addRow("%d high, %d rows, at %d, %s", height, rows, start, name)
                        << rows << start << key << modifiers << height;
            }
}

// Every key at every edge lands on the cell Qt's table lands on, scrolled
// to the same place; a second press from there as well.
void tst_FindResultsView::keysMoveAsQtsTableDoes()
{
    QFETCH(int, rows);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, height);
    Pair pair(rows, height);
    QVERIFY(pair.exposed());
    for (QTableView* table : pair.both()) {
        table->setCurrentIndex(start >= 0 ? pair.model.index(start, 1) : QModelIndex());
        table->setFocus();
    }
    for (int press = 0; press < 2; ++press) {
        for (QTableView* table : pair.both())
            QTest::keyClick(table, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pair.ours->currentIndex(), pair.qts->currentIndex());
        QCOMPARE(pair.ours->selectionModel()->selectedRows(), pair.qts->selectionModel()->selectedRows());
        QCOMPARE(pair.ours->verticalScrollBar()->value(), pair.qts->verticalScrollBar()->value());
        QCOMPARE(pair.ours->visualRect(pair.ours->currentIndex()), pair.qts->visualRect(pair.qts->currentIndex()));
    }
}

void tst_FindResultsView::geometryIsQtsTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<int>("mode");
    for (const auto& [mode, name] : {std::pair{QAbstractItemView::ScrollPerItem, "by rows"},
                                     std::pair{QAbstractItemView::ScrollPerPixel, "by pixels"}}) {
        QTest::addRow("empty, %s", name) << 0 << 0 << int(mode);
        QTest::addRow("less than a page, %s", name) << 3 << 0 << int(mode);
        QTest::addRow("many pages, at the top, %s", name) << 200 << 0 << int(mode);
        QTest::addRow("many pages, scrolled, %s", name) << 200 << 57 << int(mode);
        QTest::addRow("many pages, at the end, %s", name) << 200 << 199 << int(mode);
    }
}

// Scroll ranges, where each cell is drawn and which cell a point is on, also
// past the last row and right of the last column; a click selects the row
// Qt's table selects.
void tst_FindResultsView::geometryIsQtsTable()
{
    QFETCH(int, rows);
    QFETCH(int, scrolledTo);
    QFETCH(int, mode);
    Pair pair(rows);
    for (QTableView* table : pair.both())
        table->setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
    QVERIFY(pair.exposed());
    if (rows > 0)
        for (QTableView* table : pair.both())
            table->scrollTo(pair.model.index(scrolledTo, 0), QAbstractItemView::PositionAtTop);
    QScrollBar* ours = pair.ours->verticalScrollBar();
    QScrollBar* qts = pair.qts->verticalScrollBar();
    QCOMPARE(ours->value(), qts->value());
    QCOMPARE(ours->maximum(), qts->maximum());
    QCOMPARE(ours->isVisible(), qts->isVisible());
    if (qts->maximum() > 0) {
        QCOMPARE(ours->pageStep(), qts->pageStep());
        QCOMPARE(ours->singleStep(), qts->singleStep());
    }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 3; ++column)
            QCOMPARE(pair.ours->visualRect(pair.model.index(row, column)),
                     pair.qts->visualRect(pair.model.index(row, column)));
    const QSize viewport = pair.qts->viewport()->size();
    QCOMPARE(pair.ours->viewport()->size(), viewport);
    for (int y = -1; y <= viewport.height(); y += 3)
        for (int x : {0, 89, 90, 200, viewport.width() - 1})
            QCOMPARE(pair.ours->indexAt(QPoint(x, y)), pair.qts->indexAt(QPoint(x, y)));

    const QPoint click(150, viewport.height() / 2);
    for (QTableView* table : pair.both()) {
        table->setCurrentIndex({});
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, click);
    }
    QCOMPARE(pair.ours->currentIndex(), pair.qts->currentIndex());
    QCOMPARE(pair.ours->selectionModel()->selectedRows(), pair.qts->selectionModel()->selectedRows());
}

// Over a million matches the table's header of rows holds no section, not
// even for a moment as the model is set (a model that has its rows already,
// as the loans overview's has), and showing the table, more matches coming
// and going to the last one ask for the rows in sight, not for every row.
void tst_FindResultsView::keepsNothingPerRow()
{
    CountingTable model(1'000'000);
    FindResultsView table;
    table.resize(300, 265);
    int mostSections = 0;
    connect(table.verticalHeader(), &QHeaderView::sectionCountChanged, &table,
            [&mostSections](int, int sections) { mostSections = std::max(mostSections, sections); });
    table.setModel(&model);
    table.horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QCoreApplication::processEvents();
    QCOMPARE(table.verticalHeader()->count(), 0);
    QCOMPARE_LT(model.indexes, 1000);

    model.indexes = 0;
    model.append(1'000'000);
    table.setCurrentIndex(model.index(model.rowCount() - 1, 0));
    table.viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(table.verticalHeader()->count(), 0);
    QCOMPARE_LT(model.indexes, 1000);
    QCOMPARE(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum());
    QCOMPARE(table.indexAt(table.visualRect(table.currentIndex()).center()), table.currentIndex());
    QCOMPARE(mostSections, 0);
}

namespace {

// Dark pixels of `image` in `rect`.
int ink(const QImage& image, const QRect& rect)
{
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// Dark pixels of `text` drawn in `font` with room all round.
int inkOf(const QString& text, const QFont& font)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return ink(image, image.rect());
}

class Letters : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(index.row() == 0 ? QStringLiteral("Ё") : QStringLiteral("Е"))
                                       : QVariant();
    }
};

} // namespace

// The two dots of Ё rise above the ascent of some fonts, and a cell clips
// its text: none of them may be cut off by the row's edge, also in a font
// given after the rows were drawn in a smaller one.
void tst_FindResultsView::aCapitalYoIsDrawnWhole()
{
    Letters letters;
    FindResultsView view;
    QFont small = formFont();
    small.setPixelSize(8);
    view.setFont(small);
    view.setModel(&letters);
    view.resize(120, 80);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.viewport()->grab();
    view.setFont(formFont());
    const QImage shot = view.viewport()->grab().toImage();
    const int dots = inkOf(QStringLiteral("Ё"), view.font()) - inkOf(QStringLiteral("Е"), view.font());
    QVERIFY(dots > 0);
    const QRect yo = view.visualRect(letters.index(0, 0));
    const QRect ye = view.visualRect(letters.index(1, 0));
    QCOMPARE(ink(shot, yo) - ink(shot, ye), dots);
}

QTEST_MAIN(tst_FindResultsView)
#include "tst_findresultsview.moc"

#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

#include <utility>

class QStandardItemModel;

namespace lendvault {

// Find's matches, and the loans overview's things, as a table whose rows all
// have one height, so where a row stands follows from its number: the table
// keeps nothing per row (Qt's table keeps a section of its vertical header
// for every row and walks them as rows come), draws only the rows in sight
// and sizes its columns by them, whatever the number of rows. Its keys,
// scrolling, hit-testing and selection are those of Qt's table.
//
// The current match follows the typing while the text field keeps the
// focus: a table tells a screen reader that its current cell has the focus
// whenever it moves, which is so only when the table has it.
class FindResultsView : public QTableView {
    Q_OBJECT

public:
    explicit FindResultsView(QWidget* parent = nullptr);
    ~FindResultsView() override;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    int sizeHintForColumn(int column) const override;

    // Every row's height.
    int entryHeight() const;

protected:
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int rows() const;
    // The first and last row that `rect` (in the viewport) meets, clamped to
    // the table; first > last for none.
    std::pair<int, int> rowsIn(const QRect& rect) const;
    int rowTop(int row) const { return row * entryHeight() - verticalOffset(); }

    // What the vertical header is given in place of the matches, so that it
    // holds no section.
    QStandardItemModel* m_noRows;
    QPersistentModelIndex m_hover;
    // entryHeight() for the font as it is; 0 until asked after a change.
    mutable int m_entryHeight = 0;
};

} // namespace lendvault

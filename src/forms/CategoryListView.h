#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <utility>

class QPoint;

namespace lendvault {

// A single-selection list as the classic list box behaves: only the left
// button selects, and an entry stays selected until another one is chosen
// (no Ctrl+click or Ctrl+Space leaves the list without a selection, and
// Ctrl+arrows do not move the cursor away from the selected entry), so the
// highlighted entry is always the one whose details are shown. Its keys,
// double click and context menu ask for the selected entry's actions
// through its signals; a list that nothing listens to (the start view's)
// lets them pass as a plain list does.
//
// Its entries all have one height, so where an entry stands follows from its
// row: the list lays out nothing per entry and draws only the rows in
// sight, whatever the category's size (Qt's own list layout visits every
// row on each show and each addition).
class CategoryListView : public QListView {
    Q_OBJECT

public:
    // `name` is its objectName; `delegate` draws its entries.
    CategoryListView(QWidget* parent, const QString& name, QAbstractItemDelegate* delegate);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void setModel(QAbstractItemModel* model) override;

signals:
    // F2, or a double click on the selected entry.
    void editRequested();
    // Delete.
    void deleteRequested();
    // The platform's copy key.
    void copyRequested();
    // The menu of entry `row` (-1 for none under the pointer), to open at
    // `globalPos`: the pointer's place, or from the keyboard the selected
    // entry's middle or the list's corner when it is scrolled out of sight.
    void menuRequested(int row, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    bool viewportEvent(QEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;

private:
    int rows() const;
    // Every entry's size, taken from the last one as Qt's uniform lists do.
    QSize entrySize() const;
    // The rows a page holds whole, at least one.
    int pageRows() const;
    // The first and last row that `rect` (in the viewport) meets, clamped to
    // the list; first > last for none.
    std::pair<int, int> rowsIn(const QRect& rect) const;

    bool heard(void (CategoryListView::*signal)()) const;
    bool menuHeard() const;
    void requestMenu(const QContextMenuEvent& event);

    mutable QSize m_entrySize;
    QPersistentModelIndex m_hover;
};

// Draws a list entry at the designed row height, in a size of the form's
// face whose letters fit the row whole, and shows an entry cut by the list's
// width whole as a tooltip.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QFont m_fittedFrom;
    mutable QFont m_fitted;
};

} // namespace lendvault

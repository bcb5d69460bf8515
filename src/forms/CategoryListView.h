#pragma once

#include <QListView>
#include <QStyledItemDelegate>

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
class CategoryListView : public QListView {
    Q_OBJECT

public:
    // `name` is its objectName; `delegate` draws its entries.
    CategoryListView(QWidget* parent, const QString& name, QAbstractItemDelegate* delegate);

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

private:
    bool heard(void (CategoryListView::*signal)()) const;
    bool menuHeard() const;
    void requestMenu(const QContextMenuEvent& event);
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

/*
 * Does the arithmetic and the item states for views whose rows share one height, so that a row's
 * place follows from its number alone. One part finds the rows to paint and sets the scroll bar;
 * the other tracks the hovered item and passes it into the style option for drawing.
 */
#include "UniformRows.h"

#include <QHoverEvent>
#include <QScrollBar>

#include <algorithm>

namespace lendvault {

std::pair<int, int> uniformRowsIn(int top, int bottom, int height, int count)
{
    // Division rounds towards zero, so without this a bottom of -5 would give row 0.
    if (bottom < 0)
        return {0, -1};
    return {std::max(0, top / height), std::min(count - 1, bottom / height)};
}

void scrollToUniformRow(QScrollBar* bar, int row, int height, int viewportHeight, bool perItem,
                        QAbstractItemView::ScrollHint hint)
{
    const int top = perItem ? row : row * height;
    // A viewport lower than one row still counts as a page of one. At height 20, a viewport of 110
    // holds 5 whole rows, so PositionAtBottom for row 12 sets 12 + 1 - 5 = 8.
    const int page = perItem ? std::max(1, viewportHeight / height) : viewportHeight;
    const int extent = perItem ? 1 : height;
    const int first = bar->value();
    switch (hint) {
    case QAbstractItemView::PositionAtTop:
        bar->setValue(top);
        break;
    case QAbstractItemView::PositionAtBottom:
        bar->setValue(top + extent - page);
        break;
    case QAbstractItemView::PositionAtCenter:
        bar->setValue(top + extent / 2 - page / 2);
        break;
    case QAbstractItemView::EnsureVisible:
        if (top < first)
            bar->setValue(top);
        else if (top + extent > first + page)
            bar->setValue(top + extent - page);
        break;
    }
}

void followHover(const QEvent* event, const QAbstractItemView& view, QPersistentModelIndex& hover)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Over empty space indexAt() gives an invalid index, which clears the hover.
        hover = view.indexAt(static_cast<const QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
}

void setItemState(QStyleOptionViewItem& option, QStyle::State state, const QAbstractItemView& view,
                  const QModelIndex& index, bool focus, const QModelIndex& hover)
{
    option.state = state;
    if (view.selectionModel() && view.selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    // In a disabled view the item's own flag is not asked, and the palette stays as the caller set
    // it.
    if (state & QStyle::State_Enabled) {
        const bool itemEnabled = view.model()->flags(index) & Qt::ItemIsEnabled;
        option.state.setFlag(QStyle::State_Enabled, itemEnabled);
        option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus && view.currentIndex() == index)
        option.state |= QStyle::State_HasFocus;
    // Clears the flag as well as setting it, since `state` may carry it for the view as a whole.
    option.state.setFlag(QStyle::State_MouseOver, index == hover);
    option.features.setFlag(QStyleOptionViewItem::Alternate, view.alternatingRowColors() && index.row() % 2 == 1);
}

} // namespace lendvault

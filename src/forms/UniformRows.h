#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

#include <utility>

class QScrollBar;

namespace lendvault {

// Rows of one height, placed by their number: the category lists and
// Find's table, which keep nothing per row.

// The first and last of `count` rows of `height` that the content lines
// `top` to `bottom` meet; first > last for none.
std::pair<int, int> uniformRowsIn(int top, int bottom, int height, int count);

// Sets `bar` so that `row` shows in a viewport `viewportHeight` high as
// `hint` asks, the bar counting rows (`perItem`) or pixels.
void scrollToUniformRow(QScrollBar* bar, int row, int height, int viewportHeight, bool perItem,
                        QAbstractItemView::ScrollHint hint);

// Keeps `hover` on the item of `view` under the pointer as `event` (one
// of the viewport's) moves it.
void followHover(const QEvent* event, const QAbstractItemView& view, QPersistentModelIndex& hover);

// Sets up `option` to draw `index` of `view` as Qt's views do: from the
// view's own `state`, selected, enabled as the model says, with the focus
// when it is current and `focus` holds, under the pointer when it is
// `hover`, and every other row alternate.
void setItemState(QStyleOptionViewItem& option, QStyle::State state, const QAbstractItemView& view,
                  const QModelIndex& index, bool focus, const QModelIndex& hover);

} // namespace lendvault

#include "CategoryListView.h"

#include "UniformRows.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace lendvault {

namespace {

constexpr int ItemHeight = 13;

// The largest size of `font` whose letters, marks and tails alike, fit the
// row when set on its bottom.
QFont fittingRow(const QFont& font)
{
    const QString tallest = QStringLiteral("ЁЙЎЇЃЌҐbdfhkl");
    const QString deepest = QStringLiteral("ДЦЩдцщруфgjpqy()");
    for (int pixels = font.pixelSize(); pixels > 6; --pixels) {
        QFont sized = font;
        sized.setPixelSize(pixels);
        const QFontMetrics metrics(sized);
        // Set on the row's bottom, the baseline lies the descent above it.
        const int baseline = ItemHeight - metrics.descent();
        if (baseline + metrics.tightBoundingRect(tallest).top() >= 0
            && baseline + metrics.tightBoundingRect(deepest).bottom() < ItemHeight)
            return sized;
    }
    return font;
}

} // namespace

CategoryListView::CategoryListView(QWidget* parent, const QString& name, QAbstractItemDelegate* delegate)
    : QListView(parent)
{
    setObjectName(name);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(delegate);
}

bool CategoryListView::heard(void (CategoryListView::*signal)()) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

bool CategoryListView::menuHeard() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CategoryListView::menuRequested));
}

void CategoryListView::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    void (CategoryListView::*action)() = nullptr;
    if (plain && event->key() == Qt::Key_F2)
        action = &CategoryListView::editRequested;
    else if (plain && event->key() == Qt::Key_Delete)
        action = &CategoryListView::deleteRequested;
    else if (event->matches(QKeySequence::Copy))
        action = &CategoryListView::copyRequested;
    if (action && heard(action)) {
        event->accept();
        emit(this->*action)();
        return;
    }
    // The menu key comes as a menu request of its own; Shift+F10 does not.
    if (menuHeard() && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        requestMenu(QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(), mapToGlobal(QPoint())));
        return;
    }
    QListView::keyPressEvent(event);
}

// The first press of a double click has selected and shown the entry; the
// second opens it for editing.
void CategoryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    const QModelIndex entry = indexAt(event->position().toPoint());
    if (entry.isValid() && selectionModel()->isSelected(entry))
        emit editRequested();
}

void CategoryListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menuHeard()) {
        QListView::contextMenuEvent(event);
        return;
    }
    event->accept();
    requestMenu(*event);
}

// The menu of the entry under the pointer, or from the keyboard of the
// selected one.
void CategoryListView::requestMenu(const QContextMenuEvent& event)
{
    if (event.reason() == QContextMenuEvent::Mouse) {
        emit menuRequested(indexAt(event.pos()).row(), event.globalPos());
        return;
    }
    const QModelIndexList selected = selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    const QRect entry = visualRect(model()->index(row, 0));
    emit menuRequested(row, viewport()->mapToGlobal(viewport()->rect().contains(entry.center()) ? entry.center()
                                                                                                : QPoint()));
}

QItemSelectionModel::SelectionFlags CategoryListView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    return command == QItemSelectionModel::NoUpdate && event && event->type() != QEvent::KeyPress
               ? command
               : QItemSelectionModel::ClearAndSelect;
}

bool CategoryListView::viewportEvent(QEvent* event)
{
    followHover(event, *this, m_hover);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        break;
    case QEvent::MouseMove: {
        const Qt::MouseButtons held = static_cast<const QMouseEvent*>(event)->buttons();
        if (held != Qt::NoButton && !(held & Qt::LeftButton))
            return true;
        break;
    }
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

int CategoryListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QSize CategoryListView::entrySize() const
{
    if (!m_entrySize.isValid()) {
        const int last = rows() - 1;
        if (last < 0 || !itemDelegate())
            return {0, ItemHeight};
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        m_entrySize = itemDelegate()->sizeHint(option, model()->index(last, modelColumn(), rootIndex()));
        m_entrySize.setHeight(std::max(1, m_entrySize.height()));
    }
    return m_entrySize;
}

int CategoryListView::pageRows() const
{
    return std::max(1, viewport()->height() / entrySize().height());
}

std::pair<int, int> CategoryListView::rowsIn(const QRect& rect) const
{
    return uniformRowsIn(rect.top() + verticalOffset(), rect.bottom() + verticalOffset(), entrySize().height(), rows());
}

// The whole width of the list, or of its widest entry when that is wider.
QRect CategoryListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn()
        || isIndexHidden(index))
        return {};
    const QSize size = entrySize();
    return {-horizontalOffset(), index.row() * size.height() - verticalOffset(),
            std::max(size.width(), viewport()->width()), size.height()};
}

QModelIndex CategoryListView::indexAt(const QPoint& point) const
{
    const auto [first, last] = rowsIn(QRect(point, QSize(1, 1)));
    if (first > last || point.x() + horizontalOffset() < 0
        || point.x() + horizontalOffset() >= std::max(entrySize().width(), viewport()->width()))
        return {};
    return model()->index(first, modelColumn(), rootIndex());
}

int CategoryListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

// Scrolled by entries or by pixels, as the style asks.
int CategoryListView::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * entrySize().height() : value;
}

void CategoryListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    // The scroll range must already take rows just added.
    executeDelayedItemsLayout();
    scrollToUniformRow(verticalScrollBar(), index.row(), entrySize().height(), viewport()->height(),
                       verticalScrollMode() == ScrollPerItem, hint);
    // An entry starts at the list's left edge: a list scrolled sideways
    // comes back to it.
    horizontalScrollBar()->setValue(0);
}

void CategoryListView::doItemsLayout()
{
    m_entrySize = QSize();
    QAbstractItemView::doItemsLayout();
}

void CategoryListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleDelayedItemsLayout(); });
}

void CategoryListView::updateGeometries()
{
    const QSize size = entrySize();
    const int count = rows();
    QScrollBar* vertical = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        const int page = pageRows();
        vertical->setSingleStep(1);
        vertical->setPageStep(page);
        vertical->setRange(0, std::max(0, count - page));
    } else {
        const int height = viewport()->height();
        vertical->setSingleStep(size.height());
        vertical->setPageStep(height);
        vertical->setRange(0, std::max(0, count * size.height() - height));
    }
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setSingleStep(std::max(1, size.width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, count > 0 ? std::max(0, size.width() - viewport()->width()) : 0);
    QAbstractItemView::updateGeometries();
}

void CategoryListView::scrollContentsBy(int, int)
{
    viewport()->update();
}

QModelIndex CategoryListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, modelColumn(), rootIndex());
    const int row = current.row();
    const int height = entrySize().height();
    const int viewportHeight = viewport()->height();
    int to = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        to = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = row + 1;
        break;
    // A page goes to the entry at the far edge of a page from this one, as
    // Qt's list takes it: down to the one under the page's last line, up to
    // the one under the line two entries below the page's top.
    case MovePageUp: {
        const int y = row * height - viewportHeight + 2 * height;
        to = y < height ? 0 : y / height;
        break;
    }
    case MovePageDown:
        to = (row * height + viewportHeight - height) / height;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    if ((action == MoveUp || action == MovePrevious) && to < 0)
        return current;
    if ((action == MoveDown || action == MoveNext) && to >= count)
        return current;
    return model()->index(std::clamp(to, 0, count - 1), modelColumn(), rootIndex());
}

void CategoryListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const auto [first, last] = rowsIn(rect.normalized());
    QItemSelection selection;
    if (first <= last)
        selection.select(model()->index(first, modelColumn(), rootIndex()),
                         model()->index(last, modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

// Only the rows in the region drawn, as Qt's list paints its entries.
void CategoryListView::paintEvent(QPaintEvent* event)
{
    if (!itemDelegate() || !model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const bool focus = (hasFocus() || viewport()->hasFocus()) && currentIndex().isValid();
    const QStyle::State state = option.state;
    const auto [first, last] = rowsIn(event->rect());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        setItemState(option, state, *this, index, focus, m_hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(ItemHeight);
    // An entry is as wide as the list, whatever its text: a long one is
    // shortened with «…» (its tooltip holds it whole), never drawn past the
    // edge for a scroll bar to reach.
    size.setWidth(0);
    return size;
}

// The accented capitals of a substitute face (Ё, Й, Ї) rise above its
// ascent, so that in the form's size the designed row would cut their marks.
void EntryDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->font != m_fittedFrom) {
        m_fittedFrom = option->font;
        m_fitted = fittingRow(option->font);
    }
    option->font = m_fitted;
    option->fontMetrics = QFontMetrics(m_fitted);
    option->displayAlignment = (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignBottom;
}

// One that shows whole needs no tooltip.
bool EntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, view) + 1;
    // Cut by the item's width (elided) or by the list's edge.
    const QRect room =
        style->subElementRect(QStyle::SE_ItemViewItemText, &item, view).intersected(view->viewport()->rect());
    if (item.fontMetrics.horizontalAdvance(item.text) > room.width() - 2 * margin)
        QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}

} // namespace lendvault

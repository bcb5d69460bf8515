#include "CategoryListView.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QToolTip>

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

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(ItemHeight);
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

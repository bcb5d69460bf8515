#include "FindResultsView.h"

#include "UniformRows.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace lendvault {

namespace {

// The header of rows, which takes the table's model as Qt's table hands it
// over and keeps the one with no rows instead: given the rows, it would make
// a section for each (eight bytes a row, and a pass over them) before it
// could be told otherwise, and keep that memory.
class NoRowsHeader : public QHeaderView {
public:
    NoRowsHeader(QAbstractItemModel* noRows, QWidget* parent) : QHeaderView(Qt::Vertical, parent), m_noRows(noRows) {}
    void setModel(QAbstractItemModel*) override { QHeaderView::setModel(m_noRows); }
    // The table's selection is of its rows, which this header does not have.
    void setSelectionModel(QItemSelectionModel* selection) override
    {
        if (selection && selection->model() == m_noRows)
            QHeaderView::setSelectionModel(selection);
    }

private:
    QAbstractItemModel* m_noRows;
};

} // namespace

FindResultsView::FindResultsView(QWidget* parent) : QTableView(parent), m_noRows(new QStandardItemModel(this))
{
    setVerticalHeader(new NoRowsHeader(m_noRows, this));
    verticalHeader()->hide();
}

FindResultsView::~FindResultsView() = default;

void FindResultsView::setModel(QAbstractItemModel* model)
{
    // The rows' places come from their numbers; the header of rows is never
    // shown, and given no rows it keeps none.
    QTableView::setModel(model);
    if (!model)
        return;
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] { scheduleDelayedItemsLayout(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { scheduleDelayedItemsLayout(); });
}

int FindResultsView::entryHeight() const
{
    // Asked for every cell placed and drawn, so measured once a font.
    if (m_entryHeight == 0) {
        // The dots of a capital Ё stand above the ascent in some fonts, and
        // the item's text is clipped to its cell: the row makes room for them.
        const QFontMetrics metrics = fontMetrics();
        const int above = std::max(metrics.ascent(), -metrics.boundingRect(QStringLiteral("ЁЙ")).top());
        m_entryHeight = above + metrics.descent() + 4;
    }
    return m_entryHeight;
}

void FindResultsView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_entryHeight = 0;
    QTableView::changeEvent(event);
}

int FindResultsView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

std::pair<int, int> FindResultsView::rowsIn(const QRect& rect) const
{
    return uniformRowsIn(rect.top() + verticalOffset(), rect.bottom() + verticalOffset(), entryHeight(), rows());
}

// At the end of the scroll range the last row lies on the bottom edge, as
// Qt's table places it.
int FindResultsView::verticalOffset() const
{
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerPixel)
        return bar->value();
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return std::max(0, rows() * entryHeight() - viewport()->height());
    return bar->value() * entryHeight();
}

QRect FindResultsView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rows() || isColumnHidden(index.column()))
        return {};
    const int grid = showGrid() ? 1 : 0;
    return {columnViewportPosition(index.column()), rowTop(index.row()), columnWidth(index.column()) - grid,
            entryHeight() - grid};
}

QModelIndex FindResultsView::indexAt(const QPoint& point) const
{
    const int y = point.y() + verticalOffset();
    const int column = columnAt(point.x());
    if (y < 0 || column < 0 || !model())
        return {};
    const int row = y / entryHeight();
    return row < rows() ? model()->index(row, column, rootIndex()) : QModelIndex();
}

void FindResultsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    // The scroll range must already take rows just added.
    executeDelayedItemsLayout();
    scrollToUniformRow(verticalScrollBar(), index.row(), entryHeight(), viewport()->height(),
                       verticalScrollMode() == ScrollPerItem, hint);
    // Sideways the columns are Qt's own.
    const int left = columnViewportPosition(index.column());
    const int right = left + columnWidth(index.column());
    QScrollBar* sideways = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        const QHeaderView* header = horizontalHeader();
        int visual = header->visualIndex(index.column());
        if (left < 0) {
            sideways->setValue(visual);
        } else if (right > viewport()->width()) {
            // The first column from which this one fits, at least this one.
            for (int width = columnWidth(index.column()); visual > 0; --visual) {
                width += header->sectionSize(header->logicalIndex(visual - 1));
                if (width > viewport()->width())
                    break;
            }
            sideways->setValue(visual);
        }
    } else if (left < 0) {
        sideways->setValue(sideways->value() + left);
    } else if (right > viewport()->width()) {
        sideways->setValue(sideways->value() + std::min(left, right - viewport()->width()));
    }
}

// The widest text among the rows in sight, or, hidden, among the first
// page's worth.
int FindResultsView::sizeHintForColumn(int column) const
{
    if (!model())
        return -1;
    ensurePolished();
    auto [first, last] = rowsIn(viewport()->rect());
    if (!isVisible())
        last = std::min(rows() - 1, first + std::max(1, viewport()->height() / entryHeight()));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
}

void FindResultsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

bool FindResultsView::viewportEvent(QEvent* event)
{
    followHover(event, *this, m_hover);
    return QTableView::viewportEvent(event);
}

// Qt's table sets its scroll bars by its header of rows; this one by the
// number of rows, the columns' bar as Qt's table sets it.
void FindResultsView::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    const int value = bar->value();
    QTableView::updateGeometries();
    const int height = entryHeight();
    const int count = rows();
    const int viewportHeight = viewport()->height();
    const int inViewport = std::max(1, std::min(count, viewportHeight / height));
    if (verticalScrollMode() == ScrollPerItem) {
        bar->setRange(0, std::max(0, count - inViewport));
        bar->setPageStep(inViewport);
        bar->setSingleStep(1);
    } else {
        bar->setPageStep(viewportHeight);
        bar->setRange(0, std::max(0, count * height - viewportHeight));
        bar->setSingleStep(std::max(viewportHeight / (inViewport + 1), 2));
    }
    bar->setValue(value);
    viewport()->update();
}

void FindResultsView::scrollContentsBy(int dx, int dy)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (dy)
        viewport()->update();
}

QModelIndex FindResultsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int count = rows();
    const QHeaderView* header = horizontalHeader();
    const int columns = header->count();
    if (count == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, header->logicalIndex(0), rootIndex());
    int row = current.row();
    int visual = header->visualIndex(current.column());
    const int lastColumn = columns - 1;
    switch (action) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(count - 1, row + 1);
        break;
    case MoveLeft:
        visual = std::max(0, visual - 1);
        break;
    case MoveRight:
        visual = std::min(lastColumn, visual + 1);
        break;
    // Across the rows, from the last cell back to the first.
    case MovePrevious:
        if (visual > 0) {
            --visual;
        } else {
            visual = lastColumn;
            row = row > 0 ? row - 1 : count - 1;
        }
        break;
    case MoveNext:
        if (visual < lastColumn) {
            ++visual;
        } else {
            visual = 0;
            row = row + 1 < count ? row + 1 : 0;
        }
        break;
    case MoveHome:
        visual = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        visual = lastColumn;
        if (modifiers & Qt::ControlModifier)
            row = count - 1;
        break;
    // A page goes to the row a viewport's height away from this one's far
    // edge, or to the end, as Qt's table takes it.
    case MovePageUp: {
        const int y = visualRect(current).bottom() - viewport()->height() + verticalOffset();
        return model()->index(y < 0 ? 0 : y / entryHeight(), current.column(), rootIndex());
    }
    case MovePageDown: {
        const int y = visualRect(current).top() + viewport()->height() + verticalOffset();
        return model()->index(std::min(count - 1, y / entryHeight()), current.column(), rootIndex());
    }
    }
    return model()->index(row, header->logicalIndex(visual), rootIndex());
}

void FindResultsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const QModelIndex topLeft = indexAt(area.topLeft());
    const QModelIndex bottomRight = indexAt(area.bottomRight());
    if (!selectionModel() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

QRegion FindResultsView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const QRect first = visualRect(range.topLeft());
        const QRect last = visualRect(range.bottomRight());
        const QRect rect = first.united(last);
        if (shown.intersects(rect))
            region += rect.intersected(shown);
    }
    return region;
}

// Only the rows in the region drawn, cell by cell as Qt's table draws them,
// with its grid.
void FindResultsView::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QRect area = event->rect();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && currentIndex().isValid();
    const QStyle::State state = option.state;
    const int grid = showGrid() ? 1 : 0;
    const QHeaderView* header = horizontalHeader();
    const auto [first, last] = rowsIn(area);
    for (int row = first; row <= last; ++row) {
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = visualRect(index);
            if (!option.rect.intersects(area))
                continue;
            setItemState(option, state, *this, index, focus, m_hover);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (!grid)
        return;
    const QColor gridColor = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(QPen(gridColor, 1, gridStyle()));
    for (int row = first; row <= last; ++row) {
        const int y = rowTop(row) + entryHeight() - grid;
        painter.drawLine(area.left(), y, area.right(), y);
    }
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        const int x = columnViewportPosition(column) + columnWidth(column) - grid;
        if (x >= area.left() && x <= area.right())
            painter.drawLine(x, area.top(), x, area.bottom());
    }
}

} // namespace lendvault

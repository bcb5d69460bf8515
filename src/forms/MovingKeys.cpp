/*
 * Lets a text field keep the focus while the arrow and page keys move through a list, and names
 * the keys that choose a row.
 */
#include "MovingKeys.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

namespace lendvault {

bool handMovingKey(QEvent* event, QAbstractItemView* list)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Delivered at once, before returning; the event still belongs to the caller.
        QCoreApplication::sendEvent(list, event);
        return true;
    default:
        return false;
    }
}

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace lendvault

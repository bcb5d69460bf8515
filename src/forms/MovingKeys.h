#pragma once

class QAbstractItemView;
class QEvent;
class QKeyEvent;

namespace lendvault {

// Typing and moving through what is listed go together: a key press that
// moves through a list (Up, Down, PageUp, PageDown) in the text field is
// handed to `list`. True when it was; a key the list cannot use ends there.
bool handMovingKey(QEvent* event, QAbstractItemView* list);

// Return or the keypad's Enter: what chooses the current row. A text field
// and a list let it pass up to their window.
bool isEnterKey(const QKeyEvent* event);

} // namespace lendvault

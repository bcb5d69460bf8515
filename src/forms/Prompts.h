#pragma once

class QWidget;

namespace lendvault {

// The main window's own fixed boxes, each with its designed caption and text.

// "Выберите запись": an edit or a deletion with no entry selected.
void askToSelectRecord(QWidget* parent);
// The deletion question, in the middle of the screen; only Yes deletes.
bool confirmDeletion(QWidget* parent);
// The exit question; true when the user said Yes.
bool confirmExit(QWidget* parent);

} // namespace lendvault

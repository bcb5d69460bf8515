#pragma once

#include <QFont>

class QMessageBox;
class QWidget;

namespace lendvault {

// The face the forms were laid out for where it is installed; else the face
// whose widths come closest to it, FreeSans, one size up (12 pixels for the
// designed 11), so that captions take the room they were given; else the
// system's own sans. `designedPixels` is the character height at 96 dpi
// that the form gives.
QFont formFont(int designedPixels = 11);

// The font, and the button-face window colour, that every form starts from.
void applyFormLook(QWidget* form);

// A message box sizes itself to its text alone; a short text would leave its
// title bar too narrow for the caption. This widens it to hold the caption
// beside the title bar's buttons.
void makeRoomForCaption(QMessageBox& box);

// The width that makeRoomForCaption gives a box with the caption `caption`.
int captionRoom(const QString& caption);

} // namespace lendvault

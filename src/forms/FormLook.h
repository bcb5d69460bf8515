#pragma once

#include <QFont>

class QWidget;

namespace lendvault {

// The face the forms were laid out for where it is installed, the system's
// own sans otherwise, at the forms' 8 points.
QFont formFont();

// The font, and the button-face window colour, that every form starts from.
void applyFormLook(QWidget* form);

} // namespace lendvault

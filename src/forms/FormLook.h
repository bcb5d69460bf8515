#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QMessageBox;
class QPalette;
class QWidget;

namespace lendvault {

// The face the forms were laid out for where it is installed (on Windows its
// TrueType twin, which has Cyrillic); else the face whose widths come
// closest to it (Tahoma on Windows; FreeSans one size up, 12 pixels for the
// designed 11), so that captions take the room they were given; else the
// system's own sans. `designedPixels` is the character height at 96 dpi
// that the form gives.
QFont formFont(int designedPixels = 11);

// The font, and the button-face window colour, that every form starts from.
void applyFormLook(QWidget* form);

// Makes the forms' font the application's, so that every widget the forms
// make starts out in it; message boxes, menus and tooltips, which are the
// platform's own, keep the system's font. Called once, before any widget.
void makeFormFontTheApplicationFont();

// The contrast that text needs against what it is drawn on (WCAG 2, AA).
inline constexpr double MinimumContrast = 4.5;

// The WCAG 2 contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// A designed text colour as drawn on the forms' button face in `palette`.
// On a light scheme it is kept as designed; on a dark one (the palette's
// text lighter than its button face) it is lightened towards white just as
// far as MinimumContrast needs.
QColor readableColour(const QColor& designed, const QPalette& palette);

// What a screen reader announces for a control that a caption stands
// before: the caption without its colon and its mnemonic's ampersand.
QString spokenName(const QString& caption);
// A message box sizes itself to its text alone; a short text would leave its
// title bar too narrow for the caption. This widens it to hold the caption
// beside the title bar's buttons.
void makeRoomForCaption(QMessageBox& box);

// The width that makeRoomForCaption gives a box with the caption `caption`.
int captionRoom(const QString& caption);

} // namespace lendvault

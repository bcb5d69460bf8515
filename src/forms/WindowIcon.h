#pragma once

class QIcon;
class QPixmap;

#include <QtGlobal>

namespace lendvault {

// The program's icon: the window's, the application's and the pictures on
// the forms.
QIcon programIcon();
// One size of it, decoded once for the whole run.
QPixmap iconPixmap(int size);
// A picture of it `size` pixels wide on a screen of `ratio` device pixels to
// the pixel: from the smallest rendering that has the pixels it needs, so
// that it stays sharp at 1.25, 1.5 or 2.
QPixmap iconPicture(int size, qreal ratio);

} // namespace lendvault

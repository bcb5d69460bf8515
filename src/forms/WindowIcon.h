#pragma once

class QIcon;
class QPixmap;

namespace lendvault {

// The program's icon: the window's, the application's and the pictures on
// the forms.
QIcon programIcon();
// One size of it, decoded once for the whole run.
QPixmap iconPixmap(int size);

} // namespace lendvault

#include "FormLook.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace lendvault {

QFont formFont()
{
    // Naming a family that is not installed would send every font the forms
    // use (each style and script) through fontconfig's full fallback sort,
    // only to arrive at the system's sans; so it is named only where present.
    // The list of installed families is looked at once: hasFamily() would
    // resolve the name through fontconfig's aliases at every call, which
    // costs more than building the whole main window.
    static const bool designedInstalled =
        QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive);
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font;
    font.setFamilies(designedInstalled ? QStringList{QStringLiteral("MS Sans Serif"), system}
                                       : QStringList{system});
    font.setPointSize(8);
    return font;
}

void applyFormLook(QWidget* form)
{
    form->setFont(formFont());
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

} // namespace lendvault

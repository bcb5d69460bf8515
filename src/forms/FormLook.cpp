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
    QFont font;
    const QString designed = QStringLiteral("MS Sans Serif");
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    font.setFamilies(QFontDatabase::hasFamily(designed) ? QStringList{designed, system}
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

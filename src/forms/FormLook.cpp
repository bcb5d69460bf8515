#include "FormLook.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPalette>
#include <QWidget>

namespace lendvault {

namespace {

enum class Face { Designed, Substitute, System };

Face installedFace()
{
    // Naming a family that is not installed would send every font the forms
    // use (each style and script) through fontconfig's full fallback sort,
    // only to arrive at the system's sans; so it is named only where present.
    // The list of installed families is looked at once: hasFamily() would
    // resolve the name through fontconfig's aliases at every call, which
    // costs more than building the whole main window.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive))
        return Face::Designed;
    if (families.contains(QStringLiteral("FreeSans"), Qt::CaseInsensitive))
        return Face::Substitute;
    return Face::System;
}

} // namespace

QFont formFont(int designedPixels)
{
    static const Face face = installedFace();
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font;
    switch (face) {
    case Face::Designed:
        font.setFamilies({QStringLiteral("MS Sans Serif"), system});
        font.setPixelSize(designedPixels);
        break;
    case Face::Substitute:
        // Measured over the forms' captions: FreeSans at 12 pixels is within
        // 6% of the designed 11-pixel face's widths, and its 12-pixel lines
        // keep to the designed 13-pixel rows.
        font.setFamilies({QStringLiteral("FreeSans"), system});
        font.setPixelSize((designedPixels * 12 + 5) / 11);
        break;
    case Face::System:
        font.setFamilies({system});
        font.setPixelSize(designedPixels);
        break;
    }
    return font;
}

void applyFormLook(QWidget* form)
{
    form->setFont(formFont());
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form->setPalette(palette);
}

int captionRoom(const QString& caption)
{
    // Title bars draw their caption in a bold face of about the system's
    // size, beside an icon and up to three buttons of some 24 pixels each.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    constexpr int iconAndButtons = 4 * 24 + 24;
    return QFontMetrics(titleFont).horizontalAdvance(caption) + iconAndButtons;
}

void makeRoomForCaption(QMessageBox& box)
{
    // The box's layout is a grid that it fixes its size from; a spacer row
    // across it is the one way to give it a minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace lendvault

#include "Prompts.h"

#include "AppInfo.h"
#include "FormLook.h"
#include "Utf8Text.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace lendvault {

namespace {

// A message box that opens in the middle of the primary screen rather than
// over its parent, whatever the parent's place.
class ScreenCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The base class sizes the box and places it over its parent first.
        QMessageBox::showEvent(event);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame, title bar included, is what stands in the middle
            // (Windows knows it by now; X11 only once the box is mapped).
            QRect place(QPoint(), frameGeometry().size());
            place.moveCenter(screen->availableGeometry().center());
            move(place.topLeft());
        }
    }
};

} // namespace

void askToSelectRecord(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, text(AppTitle), text("Выберите запись"), QMessageBox::Ok, parent);
    makeRoomForCaption(box);
    box.exec();
}

// No, Escape and closing the box keep the record.
bool confirmDeletion(QWidget* parent)
{
    ScreenCentredMessageBox box(QMessageBox::Question, text("Подтверждение"),
                                text("Вы уверены что хотите удалить эту запись?"),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    makeRoomForCaption(box);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

bool confirmExit(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, text("Подтверждение"),
                    text("Вы действительно хотите покинуть программу?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    makeRoomForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace lendvault

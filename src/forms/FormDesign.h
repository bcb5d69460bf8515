#pragma once

#include "CategoryBinding.h"

#include <QRect>

#include <array>
#include <functional>

class QAbstractItemDelegate;
class QFrame;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

namespace lendvault {

class CategoryListView;

// The main window's designed form: where each control stands, what the
// form's own captions say and how they look, and the designed tab chain.

// Where a category's own controls stand; every category's stand in the
// same places.
inline constexpr QRect ListPlace(8, 24, 241, 281);
inline constexpr std::array<QRect, DetailFieldCount> FieldPlaces{{
    {264, 24, 177, 21},
    {344, 112, 161, 21},
    {344, 160, 121, 21},
    {344, 208, 65, 21},
}};
inline constexpr QRect AddPlace(584, 24, 75, 17);
inline constexpr QRect DeletePlace(584, 48, 75, 17);

// The controls of the form that no category owns.
struct FormControls {
    QWidget* canvas = nullptr;
    QFrame* debtFrame = nullptr;
    QLabel* listCaption = nullptr;
    QLabel* descriptionCaption = nullptr;
    QLabel* debtsTitle = nullptr;
    QLabel* debtorCaption = nullptr;
    QLabel* takenFromCaption = nullptr;
    QLabel* phoneCaption = nullptr;
    QLabel* dateCaption = nullptr;
    QLabel* debtTitle = nullptr;
    QLabel* noInformation = nullptr;
    QLabel* image1 = nullptr;
    QLabel* image2 = nullptr;
    CategoryListView* placeholderList = nullptr;
    std::array<QPushButton*, CategoryCount> switchButtons{};
    QPushButton* aboutButton = nullptr;
    QPushButton* exitButton = nullptr;
};

// The canvas the controls stand on, in a scroll area that is `window`'s
// central widget: smaller than the designed extent, the window scrolls.
QWidget* buildCanvas(QMainWindow* window);

// The frames, the captions, the pictures, the start view's list and the
// switch buttons, in the designed creation order; the captions and the
// debts frame start hidden.
void buildBackdrop(FormControls& form, QAbstractItemDelegate* delegate);
// "О программе..." and "Выход", which are made after Disks' own controls.
void buildAboutAndExit(FormControls& form);

CategoryListView* makeList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate);
// A button at its place with its name and caption: a new push button, or
// `button` (one of a kind of its own, made on `parent`).
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect place,
                        QPushButton* button = nullptr);

// Links the controls built so far in the designed tab order; `built` tells
// which categories' own controls exist. A control of the chain that should
// exist and does not is a fault in the form, and throws.
void linkTabChain(QWidget* canvas, const std::function<bool(Category)>& built);

} // namespace lendvault

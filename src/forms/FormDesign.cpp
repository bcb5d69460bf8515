/*
 * Builds the form from tables of places, names and captions, at fixed positions on one canvas, and
 * links its tab order. The calls depend on each other: the result of buildCanvas must be in
 * form.canvas before buildBackdrop or buildAboutAndExit runs, and linkTabChain finds controls by
 * object name, so it needs what both of those make. The canvas owns the controls as its children,
 * and FormControls only points at them. Siblings made later lie above earlier ones, so the order
 * of creation is also the stacking order.
 */
#include "FormDesign.h"

#include "AppInfo.h"
#include "CategoryListView.h"
#include "FocusRing.h"
#include "FormLook.h"
#include "WindowIcon.h"
#include "Utf8Text.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <stdexcept>
#include <string>

namespace lendvault {

namespace {

// The extent of the controls.
constexpr QSize CanvasSize(673, 305);
constexpr int SwitchButtonHeight = 25;

constexpr char PlaceholderListName[] = "ListBox3";
constexpr char AboutButtonName[] = "Button8";
constexpr char ExitButtonName[] = "Button9";

enum class LabelStyle { Bold, BoldGreen, LargeNavy };

// A switch button that, while its category is shown, carries a bar under
// its caption besides being drawn pressed: on a dark scheme the style's
// pressed face differs from the raised one by a shade no one sees.
class SwitchButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    static constexpr int MarkHeight = 2;
    static constexpr int MarkInset = 4;  // clear of the button's own frame

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The style paints the whole button face, so the bar has to be drawn after it or it would
        // be covered.
        QPushButton::paintEvent(event);
        if (!isChecked())
            return;
        QPainter painter(this);
        // Measured from the bottom: a button 25 high gets its bar at 25 - 4 - 2 + 1 = 20, so it
        // fills rows 20 and 21 and leaves three rows below. At 75 wide it runs from column 4 to
        // column 70.
        painter.fillRect(QRect(MarkInset, height() - MarkInset - MarkHeight + 1, width() - 2 * MarkInset, MarkHeight),
                         FocusRing::colour(palette()));
    }
};

struct LabelSpec {
    const char* name;
    int left;
    int top;
    const char* text;
    LabelStyle style;
    // The member of FormControls that receives the finished label, so that one loop can fill a
    // different member for each row.
    QLabel* FormControls::*control;
};

struct BevelSpec {
    const char* name;
    QRect place;
    QFrame::Shadow shadow;
};

// buildBackdrop tells the debts frame by this pointer, not by comparing letters. Its row in Bevels
// must therefore use this very constant: a second literal with the same text need not have the
// same address.
constexpr char DebtFrameName[] = "Bevel2";

// Frames and captions come first: the lists, edits and buttons lie above
// them, and each frame title lies above its frame, breaking its line.
constexpr std::array<BevelSpec, 4> Bevels{{
    {"Bevel1", {256, 72, 265, 177}, QFrame::Sunken},
    {DebtFrameName, {568, 8, 105, 73}, QFrame::Raised},
    {"Bevel3", {256, 264, 417, 41}, QFrame::Sunken},
    {"Bevel4", {568, 104, 97, 41}, QFrame::Sunken},
}};

// Label4 and Label9 stand at the same place and would overlap if both were shown; both start
// hidden.
constexpr std::array<LabelSpec, 9> Labels{{
    {"Label1", 8, 8, "Название:", LabelStyle::Bold, &FormControls::listCaption},
    {"Label2", 264, 8, "Описание:", LabelStyle::Bold, &FormControls::descriptionCaption},
    {"Label3", 272, 64, "Информация о должниках:", LabelStyle::BoldGreen, &FormControls::debtsTitle},
    {"Label4", 272, 120, DebtorCaption, LabelStyle::Bold, &FormControls::debtorCaption},
    {"Label9", 272, 120, TakenFromCaption, LabelStyle::Bold, &FormControls::takenFromCaption},
    {"Label5", 272, 168, "Телефон:", LabelStyle::Bold, &FormControls::phoneCaption},
    {"Label6", 272, 216, "Дата", LabelStyle::Bold, &FormControls::dateCaption},
    {"Label7", 576, 0, "Долг", LabelStyle::Bold, &FormControls::debtTitle},
    {"Label8", 312, 160, "Информации нет", LabelStyle::LargeNavy, &FormControls::noInformation},
}};

QLabel* makeLabel(QWidget* parent, const LabelSpec& item)
{
    auto* label = new QLabel(text(item.text), parent);
    label->setObjectName(QString::fromLatin1(item.name));
    // The filled background is what hides the frame line behind a title: Label3 starts at 64 and
    // lies across the top edge of Bevel1 at 72.
    label->setAutoFillBackground(true);
    QFont font = label->font();
    QPalette palette = label->palette();
    switch (item.style) {
    case LabelStyle::Bold:
        font.setBold(true);
        break;
    case LabelStyle::BoldGreen:
        font.setBold(true);
        palette.setColor(QPalette::WindowText, readableColour(QColor(0, 128, 0), palette));
        break;
    case LabelStyle::LargeNavy:
        // A fresh font, with no bold set, instead of the label's own enlarged. The size is scaled
        // to the installed face: for FreeSans, 12 pixels for the designed 11, it is (16 * 12 + 5)
        // / 11 = 17.
        font = formFont(16);
        palette.setColor(QPalette::WindowText, readableColour(QColor(0, 0, 128), palette));
        break;
    }
    label->setFont(font);
    label->setPalette(palette);
    label->move(item.left, item.top);
    // sizeHint() measures the text in the font set above; taken any earlier, it would give a bold
    // or large caption too little room.
    label->resize(label->sizeHint());
    return label;
}

QFrame* makeBevel(QWidget* parent, const BevelSpec& item)
{
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QString::fromLatin1(item.name));
    bevel->setFrameStyle(QFrame::Panel | item.shadow);
    bevel->setLineWidth(1);
    bevel->setGeometry(item.place);
    return bevel;
}

QLabel* makeImage(QWidget* parent, const char* name, QPoint place, const QPixmap& pixmap)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setPixmap(pixmap);
    image->setAccessibleName(text(IconName));
    // The size is in logical pixels: a pixmap of 64 pixels at a device ratio of 2 takes 32 by 32.
    // A null pixmap is given the same room.
    image->setGeometry(QRect(place, pixmap.isNull() ? QSize(32, 32) : pixmap.deviceIndependentSize().toSize()));
    return image;
}

// A place in the designed tab chain: a control of the form's own, named, or
// one of a category's, named by its binding row.
struct TabStop {
    enum class Kind { Own, Switch, List, Field, Add, Delete };
    Kind kind;
    // Has no meaning for an Own stop, but stays a valid category because nameOf looks up the
    // binding before it looks at the kind.
    Category category = Category::Disks;
    int field = 0;
    const char* name = nullptr;  // a control of the form's own
};

constexpr TabStop own(const char* name)
{
    return {TabStop::Kind::Own, Category::Disks, 0, name};
}
constexpr TabStop of(TabStop::Kind kind, Category c, int field = 0)
{
    return {kind, c, field};
}

using K = TabStop::Kind;
using C = Category;
// The order differs between categories, so each stop is spelled out: Borrowed goes through fields
// 1, 2 and 3 before field 0, and Video has its list first where Books has it last. A new control
// must be added here too, since linkTabChain orders only what this table names.
constexpr TabStop TabChain[] = {
    of(K::List, C::Disks),          own(PlaceholderListName),        of(K::Field, C::Disks, 0),
    of(K::Field, C::Disks, 1),      of(K::Add, C::Disks),            of(K::Delete, C::Disks),
    of(K::Field, C::Disks, 2),      of(K::Field, C::Disks, 3),       own(AboutButtonName),
    of(K::Add, C::Borrowed),        of(K::Delete, C::Borrowed),      of(K::List, C::Borrowed),
    of(K::Field, C::Borrowed, 1),   of(K::Field, C::Borrowed, 2),    of(K::Field, C::Borrowed, 3),
    of(K::Field, C::Borrowed, 0),   own(ExitButtonName),             of(K::Switch, C::Disks),
    of(K::Switch, C::Video),        of(K::Switch, C::Books),         of(K::Switch, C::Diskettes),
    of(K::Switch, C::Cassettes),    of(K::Switch, C::Borrowed),      of(K::List, C::Video),
    of(K::Add, C::Video),           of(K::Delete, C::Video),         of(K::Field, C::Video, 0),
    of(K::Field, C::Video, 1),      of(K::Field, C::Video, 2),       of(K::Field, C::Video, 3),
    of(K::Field, C::Books, 0),      of(K::Field, C::Books, 1),       of(K::Field, C::Books, 2),
    of(K::Field, C::Books, 3),      of(K::Add, C::Books),            of(K::Delete, C::Books),
    of(K::List, C::Books),          of(K::Field, C::Diskettes, 0),   of(K::Field, C::Diskettes, 1),
    of(K::Field, C::Diskettes, 2),  of(K::Field, C::Diskettes, 3),   of(K::Add, C::Diskettes),
    of(K::Delete, C::Diskettes),    of(K::List, C::Diskettes),       of(K::Field, C::Cassettes, 0),
    of(K::Field, C::Cassettes, 1),  of(K::Field, C::Cassettes, 2),   of(K::Field, C::Cassettes, 3),
    of(K::Add, C::Cassettes),       of(K::Delete, C::Cassettes),     of(K::List, C::Cassettes),
    of(K::Switch, C::Miscellaneous), of(K::Add, C::Miscellaneous),   of(K::Delete, C::Miscellaneous),
    of(K::Field, C::Miscellaneous, 0), of(K::Field, C::Miscellaneous, 1), of(K::Field, C::Miscellaneous, 2),
    of(K::Field, C::Miscellaneous, 3), of(K::List, C::Miscellaneous),
};

const char* nameOf(const TabStop& stop)
{
    const CategoryBinding& b = categoryBinding(stop.category);
    switch (stop.kind) {
    case K::Own:
        return stop.name;
    case K::Switch:
        return b.switchButton;
    case K::List:
        return b.list;
    case K::Field:
        return b.fields[stop.field];
    case K::Add:
        return b.addButton;
    case K::Delete:
        return b.deleteButton;
    }
    return nullptr;
}

// A category's own controls join the chain when they are built; the rest
// are built with the window.
bool builtLater(const TabStop& stop)
{
    return stop.kind != K::Own && stop.kind != K::Switch;
}

} // namespace

QWidget* buildCanvas(QMainWindow* window)
{
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    // The area itself takes no focus from Tab or a click, so it does not become a stop between the
    // controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    // In a window larger than the canvas the viewport shows around it; the Window role gives that
    // margin the form's own colour.
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);

    // The controls are built inside the window, so that each takes the
    // form's font and palette as it is made (and sizes a caption in the
    // font it is shown in), rather than every one of them being told again
    // when the canvas joins the window.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setFixedSize(CanvasSize);
    // The canvas was made without a parent; from here the scroll area owns it, and through it the
    // window.
    scroll->setWidget(canvas);
    window->setCentralWidget(scroll);
    return canvas;
}

void buildBackdrop(FormControls& form, QAbstractItemDelegate* delegate)
{
    QWidget* const canvas = form.canvas;
    for (const BevelSpec& item : Bevels) {
        QFrame* const bevel = makeBevel(canvas, item);
        if (item.name == DebtFrameName)
            form.debtFrame = bevel;
    }
    for (const LabelSpec& item : Labels)
        form.*item.control = makeLabel(canvas, item);
    // The loops above filled these pointers, and they are used unchecked: taking a row out of
    // Bevels or Labels would leave a null here.
    form.debtFrame->hide();
    form.debtTitle->hide();
    for (QLabel* caption : {form.debtorCaption, form.takenFromCaption, form.phoneCaption, form.dateCaption})
        caption->hide();

    const QPixmap picture = iconPicture(32, canvas->devicePixelRatioF());
    form.image1 = makeImage(canvas, "Image1", {360, 104}, picture);
    form.image2 = makeImage(canvas, "Image2", {616, 24}, picture);

    form.placeholderList = makeList(canvas, PlaceholderListName, delegate);
    // "Название:" is announced as "Название". The caption's label must already exist, so this
    // comes after the loop over Labels.
    form.placeholderList->setAccessibleName(spokenName(form.listCaption->text()));

    for (const CategoryBinding& binding : CategoryBindings) {
        // The button is handed in ready made because makeButton would otherwise create a plain
        // QPushButton, which draws no bar.
        QPushButton* const button =
            makeButton(canvas, binding.switchButton, binding.switchCaption,
                       {binding.switchLeft, binding.switchTop, binding.switchWidth, SwitchButtonHeight},
                       new SwitchButton(canvas));
        // Drawn pressed, and said to be checked, while its category is shown.
        button->setCheckable(true);
        // Starting from the button's own palette keeps its other colours; only the caption's is
        // replaced, by a blue that is lightened where a dark scheme needs it.
        QPalette blue = button->palette();
        blue.setColor(QPalette::ButtonText, readableColour(QColor(0, 0, 255), blue));
        button->setPalette(blue);
        form.switchButtons[categoryIndex(binding.category)] = button;
    }
}

void buildAboutAndExit(FormControls& form)
{
    form.aboutButton = makeButton(form.canvas, AboutButtonName, "О программе...", {576, 168, 89, 25});
    form.exitButton = makeButton(form.canvas, ExitButtonName, "Выход", {576, 216, 75, 25});
}

CategoryListView* makeList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate)
{
    auto* list = new CategoryListView(parent, QString::fromLatin1(name), delegate);
    list->setGeometry(ListPlace);
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect place, QPushButton* button)
{
    // `parent` is used only for a button made here; one handed in must already have its parent, or
    // nothing would own it.
    if (!button)
        button = new QPushButton(parent);
    button->setText(text(caption));
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

// Each run links the chain from its start, so it can be repeated once another category's controls
// are built. Skipped stops leave no gap, since `previous` stays at the last control found: with
// only Disks built, Button8 is followed directly by Button9.
void linkTabChain(QWidget* canvas, const std::function<bool(Category)>& built)
{
    QWidget* previous = nullptr;
    for (const TabStop& stop : TabChain) {
        if (builtLater(stop) && !built(stop.category))
            continue;
        const char* const name = nameOf(stop);
        // The controls stand on the canvas itself, so the search does not go into them, where an
        // inner widget might have the same name.
        auto* widget = canvas->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!widget)
            throw std::logic_error(std::string("the tab chain names no control ") + name);
        // setTabOrder puts its second widget right after its first, so the pairs must be linked in
        // chain order: a to b, then b to c.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace lendvault

#include "Base.h"

#include "About.h"
#include "AppInfo.h"
#include "EntryDialog.h"
#include "FieldInput.h"
#include "FileReports.h"
#include "FileSystem.h"
#include "FindWindow.h"
#include "FormLook.h"
#include "RecordListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QFrame>
#include <QIcon>
#include <QPixmapCache>
#include <QImageReader>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

namespace lendvault {

namespace {

constexpr QPoint FramePosition(186, 205);
constexpr QSize FrameSize(692, 340);
// The client area a classic frame (4-pixel borders, 19-pixel title) leaves
// of the frame size; used until the window manager reports its own frame.
constexpr QSize ClientSize(684, 313);
// The extent of the controls: smaller than this, the window scrolls.
constexpr QSize CanvasSize(673, 305);

constexpr QRect ListPlace(8, 24, 241, 281);
constexpr std::array<QRect, DetailFieldCount> FieldPlaces{{
    {264, 24, 177, 21},
    {344, 112, 161, 21},
    {344, 160, 121, 21},
    {344, 208, 65, 21},
}};
// The record field each detail field shows, in bytes.
constexpr std::array<std::size_t, DetailFieldCount> DetailWidths{
    tagPerson::DescriptionWidth, tagPerson::PersonWidth, tagPerson::PhoneWidth, tagPerson::DateWidth};
constexpr QRect AddPlace(584, 24, 75, 17);
constexpr QRect DeletePlace(584, 48, 75, 17);
constexpr int SwitchButtonHeight = 25;
constexpr int ItemHeight = 13;

enum class LabelStyle { Bold, BoldGreen, LargeNavy };

struct LabelSpec {
    const char* name;
    int left;
    int top;
    const char* text;
    LabelStyle style;
};

struct BevelSpec {
    const char* name;
    QRect place;
    QFrame::Shadow shadow;
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ItemHeight);
        return size;
    }

    // An entry cut by the list's width shows its whole Name as a tooltip;
    // one that shows whole needs none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QStyle* style = view->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, view) + 1;
        // Cut by the item's width (elided) or by the list's edge.
        const QRect room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &item, view).intersected(view->viewport()->rect());
        if (item.fontMetrics.horizontalAdvance(item.text) > room.width() - 2 * margin)
            QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }

protected:
    // The accented capitals of a substitute face (Ё, Й, Ї) rise above its
    // ascent, so that in the form's size their marks would be cut by the
    // designed row: entries are drawn in the largest size of the face whose
    // letters, marks and tails alike, fit the row, set on its bottom.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->font != m_fittedFrom) {
            m_fittedFrom = option->font;
            m_fitted = fittingRow(option->font);
        }
        option->font = m_fitted;
        option->fontMetrics = QFontMetrics(m_fitted);
        option->displayAlignment = (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignBottom;
    }

private:
    static QFont fittingRow(const QFont& font)
    {
        const QString tallest = text("ЁЙЎЇЃЌҐbdfhkl");
        const QString deepest = text("ДЦЩдцщруфgjpqy()");
        for (int pixels = font.pixelSize(); pixels > 6; --pixels) {
            QFont sized = font;
            sized.setPixelSize(pixels);
            const QFontMetrics metrics(sized);
            // Set on the row's bottom, the baseline lies the descent above it.
            const int baseline = ItemHeight - metrics.descent();
            if (baseline + metrics.tightBoundingRect(tallest).top() >= 0
                && baseline + metrics.tightBoundingRect(deepest).bottom() < ItemHeight)
                return sized;
        }
        return font;
    }

    mutable QFont m_fittedFrom;
    mutable QFont m_fitted;
};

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
            QRect place(QPoint(), size());
            place.moveCenter(screen->availableGeometry().center());
            move(place.topLeft());
        }
    }
};

QLabel* makeLabel(QWidget* parent, const LabelSpec& item)
{
    auto* label = new QLabel(text(item.text), parent);
    label->setObjectName(QString::fromLatin1(item.name));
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
        font = formFont(16);
        palette.setColor(QPalette::WindowText, readableColour(QColor(0, 0, 128), palette));
        break;
    }
    label->setFont(font);
    label->setPalette(palette);
    label->move(item.left, item.top);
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
    image->setGeometry(QRect(place, pixmap.isNull() ? QSize(32, 32) : pixmap.size()));
    return image;
}

// A single-selection list as the classic list box behaves: only the left
// button selects, and an entry stays selected until another one is chosen
// (no Ctrl+click or Ctrl+Space leaves the list without a selection, and
// Ctrl+arrows do not move the cursor away from the selected entry), so the
// highlighted entry is always the one whose details are shown.
class CategoryListView : public QListView {
public:
    using QListView::QListView;

    // What the list's keys and its context menu ask of the window; a list
    // without them (the start view's) does nothing.
    std::function<void()> onEdit;
    std::function<void()> onDelete;
    std::function<void()> onCopy;
    std::function<void(const QContextMenuEvent&)> onMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const std::function<void()>* action = nullptr;
        if (plain && event->key() == Qt::Key_F2)
            action = &onEdit;
        else if (plain && event->key() == Qt::Key_Delete)
            action = &onDelete;
        else if (event->matches(QKeySequence::Copy))
            action = &onCopy;
        if (action && *action) {
            event->accept();
            (*action)();
            return;
        }
        // The menu key comes as a menu request of its own; Shift+F10 does not.
        if (onMenu && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            event->accept();
            onMenu(QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint(), mapToGlobal(QPoint())));
            return;
        }
        QListView::keyPressEvent(event);
    }

    // The first press of a double click has selected and shown the entry;
    // the second opens it for editing.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QListView::mouseDoubleClickEvent(event);
        const QModelIndex entry = indexAt(event->position().toPoint());
        if (onEdit && entry.isValid() && selectionModel()->isSelected(entry))
            onEdit();
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!onMenu) {
            QListView::contextMenuEvent(event);
            return;
        }
        event->accept();
        onMenu(*event);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override
    {
        if (!index.isValid())
            return QItemSelectionModel::NoUpdate;
        const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
        return command == QItemSelectionModel::NoUpdate && event && event->type() != QEvent::KeyPress
                   ? command
                   : QItemSelectionModel::ClearAndSelect;
    }

    bool viewportEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton)
                return true;
            break;
        case QEvent::MouseMove: {
            const Qt::MouseButtons held = static_cast<const QMouseEvent*>(event)->buttons();
            if (held != Qt::NoButton && !(held & Qt::LeftButton))
                return true;
            break;
        }
        default:
            break;
        }
        return QListView::viewportEvent(event);
    }
};

CategoryListView* makeList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate)
{
    auto* list = new CategoryListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(delegate);
    list->setGeometry(ListPlace);
    return list;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect place)
{
    auto* button = new QPushButton(text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

} // namespace

TBase::TBase(std::filesystem::path directory, QWidget* parent)
    : TBase(std::move(directory), FileSystem::real(), {}, parent)
{
}

TBase::TBase(std::filesystem::path directory, FileSystem& fs, FolderLock lock, QWidget* parent)
    : QMainWindow(parent), m_store(std::make_unique<CategoryStore>(std::move(directory), fs))
{
    m_store->holdLock(std::move(lock));
    buildWindow();
    FormCreate();

    // Insert is the shown category's "Добавить".
    auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    connect(add, &QShortcut::activated, this, [this] {
        if (m_shown)
            set(*m_shown).addButton->click();
    });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        if (!m_find)
            m_find = std::make_unique<FindWindow>(*this, this);
        m_find->show();
        m_find->raise();
        m_find->activateWindow();
    });
}

TBase::~TBase()
{
    // The lists' models go while the store they watch is still there; the
    // base class would delete them only after the store.
    for (CategorySet& s : m_sets) {
        if (!s.list)
            continue;
        s.list->setModel(nullptr);
        delete s.model;
        s.model = nullptr;
    }
}

QIcon TBase::icon()
{
    // The PNG renderings of the SVG artwork: PNG is built into Qt, so the
    // icon needs no image plugin at start-up. Every size of a window icon
    // goes to the display at start-up; title bars and window lists draw at
    // these, and larger pictures (a launcher's) come from the desktop
    // entry's icon.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(iconPixmap(size));
    return icon;
}

QPixmap TBase::iconPixmap(int size)
{
    // The window's pictures and the About box's show the icon's 32-pixel
    // size too: it is decoded once.
    const QString key = QStringLiteral("lendvault-icon-%1").arg(size);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Without format detection the reader goes straight to the built-in PNG
    // decoder; with it, it would first load every image-format plugin to ask
    // each whether it reads PNG.
    QImageReader reader(QStringLiteral(":/icons/lendvault-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    pixmap = QPixmap::fromImage(reader.read());
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void TBase::buildWindow()
{
    setObjectName(QStringLiteral("Base"));
    setWindowTitle(text(AppTitle) + QStringLiteral(" v.") + text(AppVersion));
    // What a task bar or a minimised window shows.
    setWindowIconText(text(AppTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The application's icon, where start-up has set it, is this window's
    // too; decoding it a second time would only cost start-up time.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(icon());
    applyFormLook(this);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);

    // The controls are built inside the window, so that each takes the
    // form's font and palette as it is made (and sizes a caption in the
    // font it is shown in), rather than every one of them being told again
    // when the canvas joins the window.
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("canvas"));
    m_canvas->setFixedSize(CanvasSize);
    scroll->setWidget(m_canvas);
    setCentralWidget(scroll);
    buildControls(m_canvas);
    setTabOrder();

    move(FramePosition);
    resize(ClientSize);
}

void TBase::buildControls(QWidget* canvas)
{
    // Frames and captions first: the lists, edits and buttons lie above
    // them, and each frame title lies above its frame, breaking its line.
    static constexpr std::array<BevelSpec, 4> bevels{{
        {"Bevel1", {256, 72, 265, 177}, QFrame::Sunken},
        {"Bevel2", {568, 8, 105, 73}, QFrame::Raised},
        {"Bevel3", {256, 264, 417, 41}, QFrame::Sunken},
        {"Bevel4", {568, 104, 97, 41}, QFrame::Sunken},
    }};
    static constexpr std::array<LabelSpec, 9> labels{{
        {"Label1", 8, 8, "Название:", LabelStyle::Bold},
        {"Label2", 264, 8, "Описание:", LabelStyle::Bold},
        {"Label3", 272, 64, "Информация о должниках:", LabelStyle::BoldGreen},
        {"Label4", 272, 120, "Должник:", LabelStyle::Bold},
        {"Label9", 272, 120, "Взято у:", LabelStyle::Bold},
        {"Label5", 272, 168, "Телефон:", LabelStyle::Bold},
        {"Label6", 272, 216, "Дата", LabelStyle::Bold},
        {"Label7", 576, 0, "Долг", LabelStyle::Bold},
        {"Label8", 312, 160, "Информации нет", LabelStyle::LargeNavy},
    }};

    for (const BevelSpec& item : bevels)
        makeBevel(canvas, item);
    for (const LabelSpec& item : labels)
        makeLabel(canvas, item);
    m_debtFrame = canvas->findChild<QFrame*>(QStringLiteral("Bevel2"));
    m_debtorCaption = canvas->findChild<QLabel*>(QStringLiteral("Label4"));
    m_takenFromCaption = canvas->findChild<QLabel*>(QStringLiteral("Label9"));
    m_phoneCaption = canvas->findChild<QLabel*>(QStringLiteral("Label5"));
    m_dateCaption = canvas->findChild<QLabel*>(QStringLiteral("Label6"));
    m_debtTitle = canvas->findChild<QLabel*>(QStringLiteral("Label7"));
    m_noInformation = canvas->findChild<QLabel*>(QStringLiteral("Label8"));
    m_debtFrame->hide();
    m_debtTitle->hide();
    for (QLabel* caption : {m_debtorCaption, m_takenFromCaption, m_phoneCaption, m_dateCaption})
        caption->hide();

    const QPixmap picture = iconPixmap(32);
    m_image1 = makeImage(canvas, "Image1", {360, 104}, picture);
    m_image2 = makeImage(canvas, "Image2", {616, 24}, picture);

    m_delegate = new FixedHeightDelegate(this);
    m_placeholderList = makeList(canvas, "ListBox3", m_delegate);
    m_placeholderList->setAccessibleName(listName());

    for (const CategoryBinding& binding : CategoryBindings) {
        CategorySet& s = m_sets[categoryIndex(binding.category)];
        s.switchButton = makeButton(canvas, binding.switchButton, binding.switchCaption,
                                    {binding.switchLeft, binding.switchTop, binding.switchWidth,
                                     SwitchButtonHeight});
        QPalette blue = s.switchButton->palette();
        blue.setColor(QPalette::ButtonText, readableColour(QColor(0, 0, 255), blue));
        s.switchButton->setPalette(blue);
        const Category c = binding.category;
        connect(s.switchButton, &QPushButton::clicked, this, [this, c] { switchToCategory(c); });
    }
    buildCategorySet(categoryBinding(Category::Disks));
    set(Category::Disks).fields[0]->show();

    m_aboutButton = makeButton(canvas, "Button8", "О программе...", {576, 168, 89, 25});
    m_exitButton = makeButton(canvas, "Button9", "Выход", {576, 216, 75, 25});
    connect(m_aboutButton, &QPushButton::clicked, this, &TBase::Button8Click);
    connect(m_exitButton, &QPushButton::clicked, this, &TBase::Button9Click);
}

void TBase::buildCategorySet(const CategoryBinding& binding)
{
    QWidget* const canvas = m_canvas;
    CategorySet& s = m_sets[categoryIndex(binding.category)];
    const QString category = text("«") + text(binding.switchCaption) + text("»");
    CategoryListView* const list = makeList(canvas, binding.list, m_delegate);
    s.list = list;
    s.list->setAccessibleName(listName());
    s.list->setAccessibleDescription(text("Записи категории ") + category
                                     + text("; F2 или двойной щелчок — изменить запись"));
    s.model = new RecordListModel(*m_store, binding.category, this);
    s.list->setModel(s.model);
    s.list->hide();

    s.personCaption = binding.category == Category::Borrowed ? m_takenFromCaption : m_debtorCaption;
    const std::array<QLabel*, DetailFieldCount> captions{canvas->findChild<QLabel*>(QStringLiteral("Label2")),
                                                         s.personCaption, m_phoneCaption, m_dateCaption};
    for (int f = 0; f < DetailFieldCount; ++f) {
        auto* field = new QLineEdit(canvas);
        field->setObjectName(QString::fromLatin1(binding.fields[f]));
        field->setGeometry(FieldPlaces[f]);
        field->setReadOnly(binding.category != Category::Miscellaneous);
        field->setAccessibleName(spokenName(captions[f]->text()));
        field->hide();
        s.fields[f] = field;
    }
    s.addButton = makeButton(canvas, binding.addButton, "Добавить", AddPlace);
    s.deleteButton = makeButton(canvas, binding.deleteButton, "Удалить", DeletePlace);
    s.addButton->setAccessibleDescription(text("Новая запись в категории ") + category);
    s.deleteButton->setAccessibleDescription(text("Удалить выбранную запись категории ") + category);
    s.addButton->setToolTip(text("Новая запись (клавиша Insert)"));
    s.deleteButton->setToolTip(text("Удалить выбранную запись (клавиша Delete в списке)"));
    s.addButton->hide();
    s.deleteButton->hide();
    // Among the canvas's children, which a screen reader walks and which are
    // drawn in turn, the set stands just before its switch button, whenever
    // it is built.
    for (QWidget* w : std::initializer_list<QWidget*>{s.list, s.fields[0], s.fields[1], s.fields[2], s.fields[3],
                                                      s.addButton, s.deleteButton})
        w->stackUnder(s.switchButton);

    const Category c = binding.category;
    connect(s.addButton, &QPushButton::clicked, this, [this, c] { addRecord(c); });
    connect(s.deleteButton, &QPushButton::clicked, this, [this, c] { deleteRecord(c); });
    connect(s.list, &QAbstractItemView::clicked, this, [this, c] { showSelectedRecord(c); });
    list->onEdit = [this, c] { editRecord(c); };
    list->onDelete = [this, c] { deleteRecord(c); };
    list->onCopy = [this, c] { copyRecord(c); };
    list->onMenu = [this, c](const QContextMenuEvent& event) { showEntryMenu(c, event); };
    // The details follow the selection, not the cursor: the two can part
    // (a model change moves the cursor alone), the highlight is what the
    // user sees.
    connect(s.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, c] {
        if (!m_selectingFromCode)
            showSelectedRecord(c);
    });

    setUpEditableDetails(c);
    // As loading left every list: its first entry selected.
    setSelectedRow(c, 0);
}

// A screen reader names a list or a field by the caption before it; one
// caption stands before the lists or fields of every category, so each
// carries the caption's words as its accessible name.
QString TBase::listName() const
{
    return spokenName(m_canvas->findChild<QLabel*>(QStringLiteral("Label1"))->text());
}

const TBase::CategorySet& TBase::set(Category c) const
{
    const CategorySet& s = m_sets[categoryIndex(c)];
    // Building adds nothing the user sees: the set is hidden until shown.
    if (!s.list) {
        auto* self = const_cast<TBase*>(this);
        self->buildCategorySet(categoryBinding(c));
        self->setTabOrder();
    }
    return s;
}

TBase::CategorySet& TBase::set(Category c)
{
    return const_cast<CategorySet&>(std::as_const(*this).set(c));
}

QWidget* TBase::control(const QString& objectName) const
{
    for (const CategoryBinding& b : CategoryBindings) {
        const auto named = [&](const char* name) { return objectName == QLatin1String(name); };
        if (named(b.list) || named(b.addButton) || named(b.deleteButton)
            || std::any_of(b.fields.begin(), b.fields.end(), named))
            set(b.category);
    }
    return findChild<QWidget*>(objectName);
}

void TBase::setTabOrder()
{
    static constexpr const char* order[] = {
        "ListBox1", "ListBox3", "Edit1",    "Edit2",    "Button1",  "Button4",  "Edit3",
        "Edit4",    "Button8",  "Button10", "Button11", "ListBox2", "Edit5",    "Edit6",
        "Edit7",    "Edit8",    "Button9",  "BitBtn1",  "BitBtn3",  "BitBtn5",  "BitBtn4",
        "BitBtn6",  "BitBtn2",  "ListBox4", "Button2",  "Button3",  "Edit9",    "Edit10",
        "Edit11",   "Edit12",   "Edit13",   "Edit14",   "Edit15",   "Edit16",   "Button5",
        "Button6",  "ListBox5", "Edit17",   "Edit18",   "Edit19",   "Edit20",   "Button7",
        "Button12", "ListBox6", "Edit21",   "Edit22",   "Edit23",   "Edit24",   "Button13",
        "Button14", "ListBox7", "BitBtn7",  "Button21", "Button22", "Edit25",   "Edit26",
        "Edit27",   "Edit28",   "ListBox8",
    };
    QWidget* previous = nullptr;
    for (const char* name : order) {
        auto* widget = m_canvas->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        // A category's own controls join the chain when they are built.
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void TBase::setUpEditableDetails(Category c)
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* field = set(c).fields[f];
        if (field->isReadOnly())
            continue;
        const FieldValidator* limit = limitToField(field, static_cast<int>(DetailWidths[f]));
        connect(limit, &FieldValidator::refused, field, [field](const QString& why) {
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), why, field);
        });
        // Counted here rather than by the edit's modified flag, which a
        // text the limit corrected starts afresh. A key the limit refused
        // leaves the text as it was and is no edit: over a field the switch
        // emptied, it would otherwise empty the record's text on leaving.
        // The text before an edit is the one last changed to, as the edit
        // is told before the change.
        auto before = std::make_shared<QString>();
        connect(field, &QLineEdit::textEdited, this, [this, c, f, before](const QString& now) {
            if (now == *before)
                return;
            Editing& editing = m_editing[categoryIndex(c)];
            if (editing.row < 0)
                editing.row = selectedRow(c);
            editing.fields |= 1u << f;
        });
        connect(field, &QLineEdit::textChanged, this, [before](const QString& now) { *before = now; });
        field->installEventFilter(this);
    }
}

std::optional<Category> TBase::editableCategoryOf(const QObject* widget) const
{
    // No widget is no field, whereas the fields of a set not built yet are
    // null.
    if (!widget)
        return std::nullopt;
    for (const CategorySet& s : m_sets)
        for (int f = 0; f < DetailFieldCount; ++f)
            if (s.fields[f] == widget && !s.fields[f]->isReadOnly())
                return CategoryBindings[static_cast<std::size_t>(&s - m_sets.data())].category;
    return std::nullopt;
}

std::optional<SaveOutcome> TBase::applyDetailEdits(Category c)
{
    const Editing editing = std::exchange(m_editing[categoryIndex(c)], Editing{});
    const int row = editing.row;
    const tagPerson* const record = recordAt(c, row);
    if (!record)
        return std::nullopt;
    const CategorySet& s = set(c);
    const RecordTexts stored = recordTexts(*record);
    RecordTexts typed = stored;
    for (int f = 0; f < DetailFieldCount; ++f) {
        if (editing.fields & (1u << f))
            typed[f + 1] = s.fields[f]->text();
    }
    return replaceTexts(c, row, stored, typed);
}

const tagPerson* TBase::recordAt(Category c, int row) const
{
    const RecordSequence& records = m_store->sequence(c);
    if (row < 0 || static_cast<std::size_t>(row) >= records.size())
        return nullptr;
    return &records[static_cast<std::size_t>(row)];
}

std::optional<SaveOutcome> TBase::replaceTexts(Category c, int row, const RecordTexts& before, const RecordTexts& now)
{
    const tagPerson* const current = recordAt(c, row);
    if (!current)
        return std::nullopt;
    tagPerson record = *current;
    storeChangedTexts(record, before, now);
    if (std::memcmp(&record, current, sizeof record) == 0)
        return std::nullopt;
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    return m_store->replaceRecord(c, static_cast<std::size_t>(row), record);
}

void TBase::commitDetailEdits(Category c)
{
    if (std::optional<SaveOutcome> outcome = applyDetailEdits(c))
        settleChange(std::move(*outcome));
}

void TBase::commitAllDetailEdits()
{
    for (const CategoryInfo& info : Categories)
        commitDetailEdits(info.category);
}

bool TBase::restoreDetailField(QLineEdit* field)
{
    const std::optional<Category> c = editableCategoryOf(field);
    if (!c)
        return false;
    Editing& editing = m_editing[categoryIndex(*c)];
    const auto& fields = set(*c).fields;
    const int f = static_cast<int>(std::find(fields.begin(), fields.end(), field) - fields.begin());
    if (!(editing.fields & (1u << f)))
        return false;
    QString stored;
    if (const tagPerson* const record = recordAt(*c, editing.row))
        stored = recordTexts(*record)[f + 1];
    setStoredText(field, stored);
    field->setCursorPosition(0);
    editing.fields &= ~(1u << f);
    if (!editing.fields)
        editing = {};
    return true;
}

bool TBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (const std::optional<Category> c = editableCategoryOf(watched))
            commitDetailEdits(*c);
    return QMainWindow::eventFilter(watched, event);
}

QListView* TBase::list(Category c) const
{
    return set(c).list;
}

RecordListModel* TBase::listModel(Category c) const
{
    return set(c).model;
}

QLineEdit* TBase::detailField(Category c, DetailField f) const
{
    return set(c).fields[static_cast<int>(f)];
}

QPushButton* TBase::switchButton(Category c) const
{
    return m_sets[categoryIndex(c)].switchButton;
}

QPushButton* TBase::addButton(Category c) const
{
    return set(c).addButton;
}

QPushButton* TBase::deleteButton(Category c) const
{
    return set(c).deleteButton;
}

int TBase::selectedRow(Category c) const
{
    const QModelIndexList rows = set(c).list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TBase::setSelectedRow(Category c, int row)
{
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    const CategorySet& s = set(c);
    if (row >= 0 && row < s.model->rowCount())
        s.list->selectionModel()->setCurrentIndex(s.model->index(row),
                                                  QItemSelectionModel::ClearAndSelect);
    else
        s.list->selectionModel()->clear();
}

void TBase::showRecord(Category c, int row)
{
    switchToCategory(c);
    setSelectedRow(c, row);
    list(c)->scrollTo(listModel(c)->index(row));
    showSelectedRecord(c);
}

void TBase::appendRecord(Category c, const tagPerson& record, const QString& shownName)
{
    SaveOutcome outcome;
    {
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        outcome = m_store->append(c, record);
        set(c).model->setShownName(set(c).model->rowCount() - 1, shownName);
    }
    settleChange(std::move(outcome));
}

void TBase::removeRecord(Category c, int row)
{
    if (row < 0 || row >= set(c).model->rowCount())
        return;
    SaveOutcome outcome;
    {
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        outcome = m_store->remove(c, static_cast<std::size_t>(row));
    }
    settleChange(std::move(outcome));
}

void TBase::settleChange(SaveOutcome outcome)
{
    const Category c = outcome.category;
    while (outcome.status != SaveOutcome::Status::Saved) {
        const ChangeChoice choice = askAfterUnsavedChange(this, outcome, *m_store);
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        switch (choice) {
        case ChangeChoice::Retry:
            // A file whose new content is in place but not confirmed on disk
            // is written whole again, its folder synced with it.
            outcome = outcome.status == SaveOutcome::Status::Unreadable    ? m_store->reread(c)
                      : outcome.status == SaveOutcome::Status::Unconfirmed ? m_store->SaveCategory(c)
                                                                           : m_store->persist(c);
            break;
        case ChangeChoice::Reread:
            outcome = m_store->reread(c);
            break;
        case ChangeChoice::Overwrite:
            outcome = m_store->persist(c, true);
            break;
        case ChangeChoice::Later:
            return;
        }
    }
}

void TBase::setDetailTexts(Category c, const std::array<QString, DetailFieldCount>& texts)
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* field = set(c).fields[f];
        setStoredText(field, texts[f]);
        // Show a long text from its start, as it reads.
        field->setCursorPosition(0);
    }
    m_editing[categoryIndex(c)] = {};
}

void TBase::clearDetailFields(Category c)
{
    for (QLineEdit* field : set(c).fields)
        field->clear();
    m_editing[categoryIndex(c)] = {};
}

void TBase::switchToCategory(Category c)
{
    commitAllDetailEdits();
    m_shown = c;
    const CategorySet& shown = set(c);
    auto forOthers = [&](auto step) {
        for (const CategorySet& s : m_sets)
            if (&s != &shown && s.list)
                step(s);
    };

    m_placeholderList->hide();
    forOthers([](const CategorySet& s) { s.list->hide(); });
    forOthers([](const CategorySet& s) {
        for (QLineEdit* field : s.fields)
            field->hide();
    });
    m_image1->hide();
    m_noInformation->hide();
    forOthers([](const CategorySet& s) {
        s.addButton->hide();
        s.deleteButton->hide();
    });
    m_image2->hide();
    (shown.personCaption == m_debtorCaption ? m_takenFromCaption : m_debtorCaption)->hide();

    shown.list->show();
    m_debtTitle->show();
    m_debtFrame->show();
    shown.addButton->show();
    shown.deleteButton->show();
    shown.personCaption->show();
    m_phoneCaption->show();
    m_dateCaption->show();
    for (QLineEdit* field : shown.fields)
        field->show();
    clearDetailFields(c);
}

void TBase::showSelectedRecord(Category c)
{
    commitDetailEdits(c);
    const tagPerson* const record = recordAt(c, selectedRow(c));
    if (!record)
        return;
    const RecordTexts texts = recordTexts(*record);
    setDetailTexts(c, {texts[1], texts[2], texts[3], texts[4]});
}

std::optional<RecordTexts> TBase::askForTexts(Category c, const RecordTexts* shown)
{
    const auto dialog = std::make_unique<EntryDialog>(categoryBinding(c).dialogVariant);
    if (shown)
        dialog->editTexts(*shown);
    // Owned by no widget, but shown as this window's dialog, so that the
    // window manager hands the focus back here when it closes.
    dialog->winId();
    dialog->windowHandle()->setTransientParent(window()->windowHandle());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->texts();
}

void TBase::addRecord(Category c)
{
    commitDetailEdits(c);
    const std::optional<RecordTexts> texts = askForTexts(c, nullptr);
    if (!texts)
        return;
    const RecordTexts& t = *texts;
    appendRecord(c, tagPerson::fromUtf8(utf8(t[0]), utf8(t[1]), utf8(t[2]), utf8(t[3]), utf8(t[4])), t[0]);
    // The new entry becomes the selected one, so that the highlight, the
    // details and what "Удалить" removes are the same record.
    const int added = set(c).model->rowCount() - 1;
    setSelectedRow(c, added);
    set(c).list->scrollTo(set(c).model->index(added));
    showSelectedRecord(c);
}

void TBase::editRecord(Category c)
{
    commitDetailEdits(c);
    const int row = selectedRow(c);
    if (row < 0) {
        askToSelectRecord();
        return;
    }
    const tagPerson* const record = recordAt(c, row);
    if (!record)
        return;
    const RecordTexts before = recordTexts(*record);
    const std::optional<RecordTexts> after = askForTexts(c, &before);
    if (!after)
        return;
    std::optional<SaveOutcome> outcome = replaceTexts(c, row, before, *after);
    if (!outcome)
        return;
    settleChange(std::move(*outcome));
    // The file, read again on the user's word, may not have the record.
    clearDetailFields(c);
    setSelectedRow(c, row);
    showSelectedRecord(c);
}

void TBase::copyRecord(Category c)
{
    if (const tagPerson* const record = recordAt(c, selectedRow(c)))
        QGuiApplication::clipboard()->setText(recordLine(recordTexts(*record)));
}

void TBase::showEntryMenu(Category c, const QContextMenuEvent& event)
{
    QListView* const list = set(c).list;
    int row = -1;
    QPoint at;
    if (event.reason() == QContextMenuEvent::Mouse) {
        row = list->indexAt(event.pos()).row();
        at = event.globalPos();
    } else {
        row = selectedRow(c);
        const QRect entry = list->visualRect(set(c).model->index(row));
        at = list->viewport()->mapToGlobal(list->viewport()->rect().contains(entry.center()) ? entry.center()
                                                                                               : QPoint());
    }
    if (row < 0)
        return;
    if (row != selectedRow(c)) {
        setSelectedRow(c, row);
        showSelectedRecord(c);
    }

    QMenu menu(list);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    QAction* const edit = menu.addAction(text("&Изменить…\tF2"));
    QAction* const remove = menu.addAction(text("&Удалить\tDelete"));
    QAction* const copy = menu.addAction(
        text("&Копировать\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    edit->setObjectName(QStringLiteral("EditEntry"));
    remove->setObjectName(QStringLiteral("DeleteEntry"));
    copy->setObjectName(QStringLiteral("CopyEntry"));
    QAction* const chosen = menu.exec(at);
    if (chosen == edit)
        editRecord(c);
    else if (chosen == remove)
        deleteRecord(c);
    else if (chosen == copy)
        copyRecord(c);
}

void TBase::deleteRecord(Category c)
{
    commitDetailEdits(c);
    clearDetailFields(c);
    const int row = selectedRow(c);
    if (row < 0) {
        askToSelectRecord();
        return;
    }
    if (!recordAt(c, row) || !confirmDeletion())
        return;

    removeRecord(c, row);
    const int count = set(c).model->rowCount();
    setSelectedRow(c, row < count ? row : 0);
    showSelectedRecord(c);
}

void TBase::askToSelectRecord()
{
    QMessageBox box(QMessageBox::NoIcon, text(AppTitle), text("Выберите запись"), QMessageBox::Ok, this);
    makeRoomForCaption(box);
    box.exec();
}

// Only Yes deletes: No, Escape and closing the box keep the record.
bool TBase::confirmDeletion()
{
    ScreenCentredMessageBox box(QMessageBox::Question, text("Подтверждение"),
                                text("Вы уверены что хотите удалить эту запись?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    makeRoomForCaption(box);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void TBase::setUpStartView()
{
    for (const CategorySet& s : m_sets) {
        if (!s.list)
            continue;
        s.fields[0]->clear();
        for (int f = 1; f < DetailFieldCount; ++f)
            s.fields[f]->hide();
    }
    for (QLabel* caption : {m_debtorCaption, m_phoneCaption, m_dateCaption, m_takenFromCaption})
        caption->hide();
    m_noInformation->show();
    m_image1->show();
}

void TBase::FormCreate()
{
    for (const CategoryInfo& info : Categories) {
        LoadOutcome outcome;
        {
            const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
            outcome = m_store->LoadCategory(info.category);
        }
        if (outcome.status == ReadResult::Status::Failed)
            m_loadProblems.push_back(std::move(outcome));
        if (!categoryBuilt(info.category))
            continue;
        setSelectedRow(info.category, 0);
        showSelectedRecord(info.category);
    }
    setUpStartView();
}

bool TBase::FormClose()
{
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    std::array<SaveOutcome, CategoryCount> outcomes = m_store->SaveAll();
    for (;;) {
        // A file someone else changed is written only on the user's word.
        for (SaveOutcome& outcome : outcomes) {
            while (outcome.status == SaveOutcome::Status::Changed) {
                switch (askAfterUnsavedChange(this, outcome, *m_store)) {
                case ChangeChoice::Reread:
                    outcome = m_store->reread(outcome.category);
                    break;
                case ChangeChoice::Overwrite:
                    outcome = m_store->SaveCategory(outcome.category, true);
                    break;
                default:
                    return false;
                }
            }
        }

        std::vector<SaveOutcome> problems;
        for (const SaveOutcome& outcome : outcomes)
            if (outcome.status != SaveOutcome::Status::Saved && outcome.status != SaveOutcome::Status::Skipped)
                problems.push_back(outcome);
        if (problems.empty())
            return true;
        const bool othersSaved = problems.size() < outcomes.size();
        switch (askAtClose(this, problems, othersSaved)) {
        case CloseChoice::CloseWithoutSaving:
            return true;
        case CloseChoice::Cancel:
            return false;
        case CloseChoice::Retry:
            break;
        }
        for (SaveOutcome& outcome : outcomes) {
            const Category c = outcome.category;
            if (outcome.status == SaveOutcome::Status::Unreadable) {
                // Its list, built first, starts afresh with the records read,
                // as a list shown before does.
                set(c);
                outcome = m_store->reread(c);
            } else if (outcome.status == SaveOutcome::Status::Failed || outcome.status == SaveOutcome::Status::Unconfirmed)
                outcome = m_store->SaveCategory(c);
        }
    }
}

bool TBase::saveWithoutAsking()
{
    // Written with the rest just below, without a question.
    for (const CategoryInfo& info : Categories)
        applyDetailEdits(info.category);
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    bool saved = true;
    for (const SaveOutcome& outcome : m_store->SaveAll()) {
        if (outcome.holdsChanges())
            continue;
        saved = false;
        const QString why = outcome.status == SaveOutcome::Status::Changed
                                ? QStringLiteral("файл изменён другой программой, изменения не записаны")
                                : reasonText(outcome.error);
        std::fprintf(stderr, "lendvault: %s: %s\n", outcome.fileName.c_str(), why.toUtf8().constData());
    }
    return saved;
}

void TBase::bringToFront()
{
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown)
        shown = isVisible() || !m_about || !m_about->isVisible() ? static_cast<QWidget*>(this) : m_about;
    if (shown->isMinimized())
        shown->showNormal();
    shown->raise();
    shown->activateWindow();
}

void TBase::reportLoadProblems()
{
    reportUnreadableFiles(this, m_loadProblems);
}

TAbout* TBase::aboutBox()
{
    // Built when first shown: it is nothing the user waits for at start-up.
    if (!m_about) {
        m_ownAbout = std::make_unique<TAbout>(this);
        m_about = m_ownAbout.get();
    }
    return m_about;
}

void TBase::Button8Click()
{
    aboutBox()->showInPlaceOfMainWindow();
}

void TBase::Button9Click()
{
    QMessageBox box(QMessageBox::Information, text("Подтверждение"),
                    text("Вы действительно хотите покинуть программу?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    makeRoomForCaption(box);
    if (box.exec() == QMessageBox::Yes)
        close();
}

void TBase::closeEvent(QCloseEvent* event)
{
    // Refused until saving has finished, so that an exception or a second
    // close request on the way never lets the window go unsaved.
    event->ignore();
    if (m_closing)
        return;
    const QScopedValueRollback<bool> closing(m_closing, true);
    // The close writes every category, these edits with them.
    for (const CategoryInfo& info : Categories)
        applyDetailEdits(info.category);
    if (FormClose())
        event->accept();
}

void TBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && restoreDetailField(qobject_cast<QLineEdit*>(focusWidget()))) {
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // What was typed is in the record before Enter does anything else.
    commitAllDetailEdits();
    // Lists and edits pass Enter up; buttons outside a dialog do as well.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
    else
        set(Category::Disks).switchButton->click();
    event->accept();
}

void TBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    fitFrameToDesignedSize();
    if (!m_loadProblems.empty())
        QTimer::singleShot(0, this, &TBase::reportLoadProblems);
}

// The window has no maximise button; a window manager that maximises it
// all the same (from its menu, a double click on the title, a key) gets it
// back at its designed size. Its place stays where the user put it.
void TBase::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange
        || !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        // Measured before the maximising: a window manager may draw a
        // maximised window without its borders.
        resize(FrameSize - (m_frameExtra.isEmpty() ? FrameSize - ClientSize : m_frameExtra));
    });
}

void TBase::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitFrameToDesignedSize();
}

void TBase::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitFrameToDesignedSize();
}

// The designed size is the outer size; the frame's thickness is known only
// once the window manager has framed the window, so the client area is
// fitted then, once.
void TBase::fitFrameToDesignedSize()
{
    if (m_frameFitted || !isVisible())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame == client)
        return;
    m_frameFitted = true;
    m_frameExtra = frame.size() - client.size();
    resize(FrameSize - m_frameExtra);
    move(FramePosition);
}

} // namespace lendvault

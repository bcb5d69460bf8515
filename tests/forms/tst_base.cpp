/*
 * Drives the main window TBase from outside, by clicks, keys and close requests, and compares what
 * it shows with what its .db files hold. A test first writes record files into the folder of
 * m_fixture, then calls open(), which loads them, then acts on the window and reads the files
 * back. A message box holds up the step that raised it until it is answered, so a handler goes to
 * onNextModal() before that step. Disk trouble comes from a folder put in a file's place or from a
 * FaultyFileSystem handed to open(). A slot ending in _data supplies the rows for the slot named
 * before the ending.
 */
#include "Base.h"
#include "DataFolder.h"
#include "FaultyFileSystem.h"
#include "FormLook.h"
#include "RecordListModel.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::onNextModal;
using lendvault::test::recordBytes;

namespace {

// No test relies on the order here. views() writes one record into every one of these files, so
// that each category has something to load and select.
const char* const FileNames[] = {"disk.db", "dolg.db", "video.db", "books.db",
                                 "diskets.db", "kasets.db", "diff.db"};

// For comparisons in which order does not count. Empty parts are skipped, so a doubled or trailing
// space in a list does not add an empty name to the set, which would then be expected as a control
// without an object name.
QSet<QString> names(const QString& spaceSeparated)
{
    const QStringList list = spaceSeparated.split(u' ', Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// Called from inside modal handlers. QVERIFY cannot be used here, since it returns without a value
// and this function has one to give; qFatal ends the run instead, so a caller never gets null.
QMessageBox* messageBox(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box)
        qFatal("the modal window is not a message box");
    return box;
}

// For answers that the tests know by their caption and not by a StandardButton value. The match is
// exact, so a change of wording in the window's boxes has to be made in the tests too. Without a
// match the result is null.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the class has Q_OBJECT and
// the moc output is included at the end. The helpers below the slots mostly pass the fixture's
// window on to functions in lendvault::test, so that a test need name only a category and a row.
class tst_Base : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtState();
    void views_data();
    void views();
    void switchingKeepsEntriesAndSelection();
    void shownCategorysButtonIsChosen();
    void maximisedWindowComesBack_data();
    void maximisedWindowComesBack();
    void loadingFillsListsInFileOrder();
    void browsing_data();
    void browsing();
    void selectionFromCodeShowsNothing();
    void addedNameShownUncutAndKeptInStep();
    void enterKey_data();
    void enterKey();
    void escapeOutsideAnEditedField_data();
    void escapeOutsideAnEditedField();
    void closePaths_data();
    void closePaths();
    void exitAnsweredNoWritesNothing();
    void unreadableFile();
    void missingFileIsNotReported();
    void saveFailure_data();
    void saveFailure();
    void changeNotTakenByItsFile_data();
    void changeNotTakenByItsFile();
    void changeNotConfirmedOnDisk();
    void failedAdditionIsAppendedOnRetry();
    void rereadGivesUpOnlyWhatItSays();
    void changedFileAnsweredByKeys_data();
    void changedFileAnsweredByKeys();

private:
    // Loading happens in this call, so a test writes its files before it. A file put in place
    // afterwards is, to the window, one that changed or appeared on disk, and some tests do just
    // that on purpose.
    TBase& open(FileSystem* fs = nullptr);
    // As the window reaches its controls: a category's own are built when
    // first asked for.
    template <class T = QWidget>
    T* widget(const char* name) const
    {
        // The cast gives null both for a name the window does not know and for a control of
        // another class than T; either one ends the run with the name in the message, so tests can
        // use the result without checking it.
        T* w = qobject_cast<T*>(m_fixture.window->control(QString::fromLatin1(name)));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    void clickEntry(Category c, int row);
    QStringList entries(Category c) const;
    QStringList detailTexts(Category c) const;

    // The one data member, and so the only state that the helpers and the tests share: the folder
    // with the files and the window opened over it.
    test::WindowOverFolder m_fixture;
};

// Qt Test calls this before each test function and, where there are data rows, before each row. A
// row therefore cannot count on files or a window from the row before and has to write and open
// its own.
void tst_Base::init()
{
    m_fixture.begin();
}

// Also runs after a test that failed halfway, because a failed QVERIFY or QCOMPARE only returns
// from the test function. Tests can thus end with the window still open.
void tst_Base::cleanup()
{
    m_fixture.end();
}

TBase& tst_Base::open(FileSystem* fs)
{
    return m_fixture.open(fs);
}

void tst_Base::clickEntry(Category c, int row)
{
    test::clickEntry(*m_fixture.window, c, row);
}

QStringList tst_Base::entries(Category c) const
{
    return test::entries(*m_fixture.window, c);
}

QStringList tst_Base::detailTexts(Category c) const
{
    return test::detailTexts(*m_fixture.window, c);
}

void tst_Base::builtState()
{
    // The Miscellaneous fields are checked below for taking typing over a selected record, so that
    // category needs a record to select.
    m_fixture.data->write("diff.db", recordBytes("Дрель"));
    TBase& window = open();
    QCOMPARE(window.objectName(), QStringLiteral("Base"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Lendvault v.1.0"));
    // maximisedWindowComesBack() expects the same point for a window that was not moved; a new
    // designed place has to be changed in both tests.
    QCOMPARE(window.pos(), QPoint(186, 205));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(window.font(), formFont());
    QVERIFY(!window.windowIcon().isNull());

    struct Place {
        const char* name;
        QRect rect;
        const char* text;
    };
    // ListBox1 and ListBox8 have the same rectangle because the categories lie on top of one
    // another and one is shown at a time. A null text means that only the geometry is compared;
    // the cast to a button below is made only where a caption is given.
    const Place places[] = {
        {"ListBox1", {8, 24, 241, 281}, nullptr},      {"ListBox8", {8, 24, 241, 281}, nullptr},
        {"Edit8", {264, 24, 177, 21}, nullptr},         {"Edit26", {344, 112, 161, 21}, nullptr},
        {"Edit15", {344, 160, 121, 21}, nullptr},       {"Edit4", {344, 208, 65, 21}, nullptr},
        {"Button13", {584, 24, 75, 17}, "Добавить"},    {"Button12", {584, 48, 75, 17}, "Удалить"},
        {"BitBtn5", {376, 272, 50, 25}, "Книги"},       {"BitBtn2", {592, 272, 75, 25}, "Взять в долг"},
        {"BitBtn7", {584, 112, 65, 25}, "Разное"},      {"Button8", {576, 168, 89, 25}, "О программе..."},
        {"Button9", {576, 216, 75, 25}, "Выход"},       {"Bevel3", {256, 264, 417, 41}, nullptr},
        {"Image2", {616, 24, 32, 32}, nullptr},
    };
    // widget() asks the window for each control, so those of categories not shown yet are built
    // here as well and have to come out at their designed places.
    for (const Place& p : places) {
        QWidget* w = widget(p.name);
        QCOMPARE(w->geometry(), p.rect);
        if (p.text)
            QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), QString::fromUtf8(p.text));
    }
    QCOMPARE(widget<QLabel>("Label9")->pos(), QPoint(272, 120));
    QCOMPARE(widget<QLabel>("Label9")->text(), QStringLiteral("Взято у:"));
    QVERIFY(widget<QLabel>("Label3")->font().bold());
    QCOMPARE(widget<QLabel>("Label8")->font().pixelSize(), formFont(16).pixelSize());
    QCOMPARE(widget("BitBtn6")->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    QCOMPARE(widget("Label3")->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    // Read-only fields still take the focus; the Miscellaneous ones take
    // typing over their selected record.
    for (const char* name : {"Edit1", "Edit8", "Edit24"}) {
        QVERIFY(widget<QLineEdit>(name)->isReadOnly());
        QVERIFY(widget(name)->focusPolicy() & Qt::TabFocus);
    }
    for (const char* name : {"Edit25", "Edit26", "Edit27", "Edit28"})
        QVERIFY(!widget<QLineEdit>(name)->isReadOnly());

    // The tab chain visits the controls in the designed order.
    const QStringList order = QStringLiteral(
        "ListBox1 ListBox3 Edit1 Edit2 Button1 Button4 Edit3 Edit4 Button8 Button10 Button11 "
        "ListBox2 Edit5 Edit6 Edit7 Edit8 Button9 BitBtn1 BitBtn3 BitBtn5 BitBtn4 BitBtn6 BitBtn2 "
        "ListBox4 Button2 Button3 Edit9 Edit10 Edit11 Edit12 Edit13 Edit14 Edit15 Edit16 Button5 "
        "Button6 ListBox5 Edit17 Edit18 Edit19 Edit20 Button7 Button12 ListBox6 Edit21 Edit22 "
        "Edit23 Edit24 Button13 Button14 ListBox7 BitBtn7 Button21 Button22 Edit25 Edit26 Edit27 "
        "Edit28 ListBox8").split(u' ');
    // Checks the list itself before it is used: a name dropped, or a space lost or doubled where
    // the literals are joined, would change the count.
    QCOMPARE(order.size(), 59);
    const QSet<QString> controls(order.begin(), order.end());
    // Categories built from the last to the first, each joining the chain
    // at its place among those built before it.
    for (auto name = order.crbegin(); name != order.crend(); ++name)
        widget(name->toLatin1().constData());
    // Compares neighbours, entry i with entry i + 1, so the 59 names give 58 comparisons and the
    // last name is only ever the expected one.
    for (int i = 0; i + 1 < order.size(); ++i) {
        // Lists and edits have inner widgets of their own in the chain.
        QWidget* next = widget(order[i].toLatin1().constData())->nextInFocusChain();
        // The focus chain is a ring, so this loop ends at the latest back at the control it
        // started from, whose name is in the set too. A wrong order therefore shows up as a wrong
        // name and not as an endless loop.
        while (!controls.contains(next->objectName()))
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i + 1]);
    }
    // Among the canvas's children, which a screen reader walks in turn and
    // which are drawn in turn, each category's controls stand together just
    // before its switch button, whenever they were built.
    QStringList children;
    // Only direct children are taken, which leaves out the inner widgets of lists and edits;
    // findChildren() gives them in the order in which the canvas holds them.
    for (const QWidget* w : window.findChild<QWidget*>(QStringLiteral("canvas"))
                                ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        children << w->objectName();
    for (const CategoryBinding& b : CategoryBindings) {
        const QStringList own{QLatin1String(b.list),      QLatin1String(b.fields[0]), QLatin1String(b.fields[1]),
                              QLatin1String(b.fields[2]), QLatin1String(b.fields[3]), QLatin1String(b.addButton),
                              QLatin1String(b.deleteButton), QLatin1String(b.switchButton)};
        // Each category has eight names here: the list, four fields, two buttons and the switch
        // button. If the list were missing, indexOf() would give -1, the slice would not match the
        // eight names and the comparison would fail.
        const qsizetype at = children.indexOf(own.first());
        QCOMPARE(children.mid(at, own.size()), own);
    }

    // Smaller than its controls, the window scrolls.
    window.resize(300, 200);
    auto* scroll = window.findChild<QAbstractScrollArea*>(QStringLiteral("scrollArea"));
    // The scroll bars appear once the resize has been worked through, so the first check waits. By
    // the time the horizontal bar is there, the vertical one is expected too and is checked at
    // once.
    QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->isVisible());
}

void tst_Base::views_data()
{
    QTest::addColumn<int>("category");  // 0: the start view
    QTest::addColumn<QString>("ownControls");

    // A row names only what is visible besides the controls common to all views, which views()
    // adds. Edit1 stands both here and in the Disks row: the start view shows that one field
    // although no category is shown.
    QTest::newRow("start") << 0 << "ListBox3 Image1 Label8 Image2 Edit1";
    // Shared by the seven category rows. Label4 is not part of it, because the Borrowed view has
    // Label9 in that role.
    const QString view = QStringLiteral("Bevel2 Label7 Label5 Label6 ");
    QTest::newRow("Disks") << 1 << view + "Label4 ListBox1 Edit1 Edit2 Edit3 Edit4 Button1 Button4";
    QTest::newRow("Borrowed") << 2 << view + "Label9 ListBox2 Edit8 Edit5 Edit6 Edit7 Button10 Button11";
    QTest::newRow("Video") << 3 << view + "Label4 ListBox4 Edit9 Edit10 Edit11 Edit12 Button2 Button3";
    QTest::newRow("Books") << 4 << view + "Label4 ListBox5 Edit13 Edit14 Edit15 Edit16 Button5 Button6";
    QTest::newRow("Diskettes") << 5 << view + "Label4 ListBox6 Edit17 Edit18 Edit19 Edit20 Button7 Button12";
    QTest::newRow("Cassettes") << 6 << view + "Label4 ListBox7 Edit21 Edit22 Edit23 Edit24 Button13 Button14";
    QTest::newRow("Miscellaneous") << 7 << view + "Label4 ListBox8 Edit25 Edit26 Edit27 Edit28 Button21 Button22";
}

// Compares the full set of visible canvas children with the expected one, so a control left over
// from the view before fails the test just as a missing one does.
void tst_Base::views()
{
    QFETCH(int, category);
    QFETCH(QString, ownControls);

    // Every category has a record, so loading fills every detail field.
    for (const char* file : FileNames)
        m_fixture.data->write(file, recordBytes("Имя", "Описание", "Кто-то", "12-34", "01.01.2001"));
    TBase& window = open();

    if (category != 0) {
        // Straight from the start view, and again from another category.
        QTest::mouseClick(window.switchButton(static_cast<Category>(category)), Qt::LeftButton);
        // The category in between has to differ from the one tested: Books for Disks (1), and
        // Disks for all the others, Books (4) included.
        QTest::mouseClick(window.switchButton(category == 1 ? Category::Books : Category::Disks), Qt::LeftButton);
        QTest::mouseClick(window.switchButton(static_cast<Category>(category)), Qt::LeftButton);
    }

    const QSet<QString> expected = names(QStringLiteral(
        "Label1 Label2 Label3 Bevel1 Bevel3 Bevel4 BitBtn1 BitBtn2 BitBtn3 BitBtn4 BitBtn5 BitBtn6 "
        "BitBtn7 Button8 Button9 ") + ownControls);
    QSet<QString> visible;
    const QWidget* canvas = window.findChild<QWidget*>(QStringLiteral("canvas"));
    // isVisible() is true only if the parents are visible too, so this relies on open() having
    // shown the window.
    for (QWidget* w : canvas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            visible.insert(w->objectName());
    QCOMPARE(visible, expected);

    for (const CategoryBinding& b : CategoryBindings) {
        // In the start view (0) all seven categories are looked at, one field each; in a
        // category's view only that category, with all its fields. For row 4 that means the four
        // fields of Books and nothing of the others.
        if (category == 0 || static_cast<int>(b.category) == category) {
            // Description fields are emptied in the start view; the shown
            // category's four fields in its own view.
            const int checked = category == 0 ? 1 : DetailFieldCount;
            for (int f = 0; f < checked; ++f)
                QVERIFY2(widget<QLineEdit>(b.fields[f])->text().isEmpty(), b.fields[f]);
        }
        // Empty fields do not mean a lost selection. Each file holds one record, and row 0 stays
        // selected in every category, whatever view is shown.
        QCOMPARE(window.selectedRow(b.category), 0);
    }
}

// Selections are made by clicks, row 2 in Books and row 1 in Video, and have to outlast a switch
// to the other category and back. The entries are compared as well, since a switch that filled a
// list anew could double them or change their order.
void tst_Base::switchingKeepsEntriesAndSelection()
{
    m_fixture.data->write("books.db", recordBytes("Б1") + recordBytes("Б2") + recordBytes("Б3"));
    m_fixture.data->write("video.db", recordBytes("В1") + recordBytes("В2"));
    TBase& window = open();

    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    clickEntry(Category::Books, 2);
    QTest::mouseClick(window.switchButton(Category::Video), Qt::LeftButton);
    clickEntry(Category::Video, 1);
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);

    QCOMPARE(entries(Category::Books), QStringList({"Б1", "Б2", "Б3"}));
    QCOMPARE(window.selectedRow(Category::Books), 2);
    QCOMPARE(detailTexts(Category::Books), QStringList({"", "", "", ""}));
    QCOMPARE(entries(Category::Video), QStringList({"В1", "В2"}));
    QCOMPARE(window.selectedRow(Category::Video), 1);

    // The category already shown: only its fields are emptied.
    clickEntry(Category::Books, 1);
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    // Row 1 was clicked just before, so this would tell a selection that is kept from one that is
    // reset to 0 or put back to the earlier 2.
    QCOMPARE(window.selectedRow(Category::Books), 1);
    QCOMPARE(entries(Category::Books).size(), 3);
}

void tst_Base::shownCategorysButtonIsChosen()
{
    m_fixture.data->write("books.db", recordBytes("Б1") + recordBytes("Б2"));
    TBase& window = open();
    window.activateWindow();
    // setFocus() takes effect only in an active window, and the steps with Space and Enter below
    // start from a focused control.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    struct Look {
        QRect place;
        QString caption;
    };
    // Taken before the first click, as the look that every later step is compared with. A chosen
    // button that moved or changed its caption would differ from it.
    std::map<Category, Look> designed;
    for (const CategoryBinding& b : CategoryBindings)
        designed[b.category] = {window.switchButton(b.category)->geometry(), window.switchButton(b.category)->text()};
    // The one button drawn and announced as chosen is the shown category's;
    // each keeps its place and caption.
    const auto expectChosen = [&](std::optional<Category> shown, const char* step) {
        // The lambda checks the window's own answer first, then all seven buttons, so each step
        // shows both that the right button is chosen and that the one chosen before it is not any
        // more.
        QCOMPARE(window.shownCategory(), shown);
        for (const CategoryBinding& b : CategoryBindings) {
            QPushButton* button = window.switchButton(b.category);
            // An empty optional equals no category, so for the start view this is false for every
            // button and none may be checked.
            const bool chosen = shown == b.category;
            QVERIFY2(button->isChecked() == chosen, step);
            // Asks for what a screen reader would be told. Being checkable has to be reported for
            // the unchosen buttons too, or their state would not be announced as off.
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
            QVERIFY2(spoken && spoken->state().checkable, step);
            QVERIFY2(spoken->state().checked == chosen, step);
            QCOMPARE(button->geometry(), designed[b.category].place);
            QCOMPARE(button->text(), designed[b.category].caption);
        }
    };

    expectChosen(std::nullopt, "start view");
    // Books comes last because the steps after the loop press the button of the category already
    // shown.
    for (const Category c : {Category::Miscellaneous, Category::Disks, Category::Cassettes, Category::Borrowed,
                             Category::Video, Category::Diskettes, Category::Books}) {
        QTest::mouseClick(window.switchButton(c), Qt::LeftButton);
        expectChosen(c, "clicked");
    }
    // The shown category's own button, by mouse and by Space, stays chosen.
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    // A plain checkable button turns itself off at the second click. This step and the one with
    // Space would fail if the switch buttons behaved so.
    expectChosen(Category::Books, "clicked again");
    window.switchButton(Category::Books)->setFocus();
    QTest::keyClick(window.switchButton(Category::Books), Qt::Key_Space);
    expectChosen(Category::Books, "Space again");
    QTest::keyClick(window.switchButton(Category::Video), Qt::Key_Space);
    expectChosen(Category::Video, "Space");
    // Enter in a list shows Disks; Find shows its record's category.
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    window.list(Category::Books)->setFocus();
    QTest::keyClick(window.list(Category::Books), Qt::Key_Return);
    // The key went to the Books list while Books was shown, so the chosen button has to move from
    // Books to Disks together with the view.
    expectChosen(Category::Disks, "Enter");
    window.showRecord(Category::Books, 1);
    expectChosen(Category::Books, "found");
}

void tst_Base::maximisedWindowComesBack_data()
{
    // QPoint() is (0, 0), which isNull() takes for "not moved"; a row can therefore not ask for a
    // move to the very corner.
    QTest::addColumn<QPoint>("movedTo");  // null: left at its designed place
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("cornerFirst");  // the window manager's order

    QTest::newRow("designed place") << QPoint() << Qt::WindowMaximized << false;
    QTest::newRow("designed place, moved to the corner first") << QPoint() << Qt::WindowMaximized << true;
    QTest::newRow("designed place, full screen") << QPoint() << Qt::WindowFullScreen << false;
    QTest::newRow("moved by the user, moved to the corner first") << QPoint(240, 150) << Qt::WindowMaximized << true;
}

// Plays the part of a window manager that maximises a window which should not be maximised, and
// expects the window to undo it: the state is dropped, and the size and place from before come
// back.
void tst_Base::maximisedWindowComesBack()
{
    QFETCH(QPoint, movedTo);
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, cornerFirst);
    TBase& window = open();
    const QSize designed = window.size();
    if (!movedTo.isNull()) {
        window.move(movedTo);
        QTRY_COMPARE(window.pos(), movedTo);
    }
    // The expected place is fixed before the window is covered. With the row that moves to (240,
    // 150) and then goes to the corner first, the window has to return to (240, 150) and not to
    // the corner it was last seen at.
    const QPoint place = movedTo.isNull() ? QPoint(186, 205) : movedTo;
    QCOMPARE(window.pos(), place);

    // As a window manager maximises: the window covers the screen, before
    // or after it is told so. Twice: it must come back each time.
    const QRect screen = window.screen()->availableGeometry();
    // Place and size at once, as one configure event brings them.
    const auto cover = [&] { window.setGeometry(screen); };
    // The second round starts from the restored window. It fails if the first one left a wrong
    // place remembered, such as that of the covering geometry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (cornerFirst)
            cover();
        window.setWindowState(state);
        if (!cornerFirst)
            cover();
        // Nothing in the test clears the state, so the wait ends only when the window has done so
        // itself. Size and place are awaited separately, as they may follow later.
        QTRY_VERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        QTRY_COMPARE(window.size(), designed);
        QTRY_COMPARE(window.pos(), place);
    }
}

void tst_Base::loadingFillsListsInFileOrder()
{
    m_fixture.data->write("disk.db", recordBytes("Первый", "о1") + recordBytes("Второй") + recordBytes("Третий"));
    // A partial record at the end is not an entry.
    m_fixture.data->write("kasets.db", recordBytes("Кассета") + std::string(100, 'x'));
    // One byte short of a record. The fields take 50 + 50 + 50 + 15 + 15 = 180 bytes, so 179 make
    // no entry and the list stays empty.
    m_fixture.data->write("diff.db", std::string(179, 'y'));
    TBase& window = open();

    QCOMPARE(entries(Category::Disks), QStringList({"Первый", "Второй", "Третий"}));
    QCOMPARE(entries(Category::Cassettes), QStringList({"Кассета"}));
    QCOMPARE(entries(Category::Miscellaneous), QStringList());
    QCOMPARE(window.selectedRow(Category::Disks), 0);
    QCOMPARE(window.selectedRow(Category::Cassettes), 0);
    // A row of -1 stands for no selection. It is expected both for diff.db, which holds less than
    // one record, and for books.db, which this test does not write at all.
    QCOMPARE(window.selectedRow(Category::Miscellaneous), -1);
    QCOMPARE(window.selectedRow(Category::Books), -1);
    // Nothing of the first records shows at start-up.
    QVERIFY(window.detailField(Category::Disks, DetailField::Description)->text().isEmpty());
    // The Disks description field is Edit1, which is on view from the start, so it matters that it
    // is empty although row 0 of Disks is selected.
    QVERIFY(window.detailField(Category::Disks, DetailField::Description)->isVisible());
    QVERIFY(!window.list(Category::Disks)->isVisible());
}

// Each row is a user's gestures on the Books list; whatever they are, the
// highlighted entry and the details shown are the same record (a gesture
// either leaves the selection where it is or the details follow it).
void tst_Base::browsing_data()
{
    // Steps are separated by spaces. The steps click, double, right, middle and ctrl take the next
    // word as their row, counted from 0; type has its text joined on, as in "typeВ".
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("click") << "click 1" << 1;
    QTest::newRow("click the selected entry") << "click 0" << 0;
    QTest::newRow("double click") << "double 2" << 2;
    QTest::newRow("arrow down") << "down" << 1;
    QTest::newRow("arrow down twice, up") << "down down up" << 1;
    QTest::newRow("end key: full-width fields") << "end" << 3;
    QTest::newRow("home key") << "click 2 home" << 0;
    // The list has four entries, so a page goes to the last one, row 3, and page up from there to
    // row 0.
    QTest::newRow("page down") << "pagedown" << 3;
    QTest::newRow("page up") << "click 3 pageup" << 0;
    QTest::newRow("empty fields") << "click 2" << 2;
    QTest::newRow("right click selects for its menu") << "click 1 right 2" << 2;
    QTest::newRow("middle click leaves the selection") << "click 1 middle 3" << 1;
    QTest::newRow("ctrl+click on the selected entry keeps it") << "click 1 ctrl 1" << 1;
    QTest::newRow("ctrl+click on another entry selects it") << "click 1 ctrl 2" << 2;
    QTest::newRow("ctrl+space keeps the selection") << "click 1 ctrlspace" << 1;
    QTest::newRow("ctrl+down moves the selection") << "click 1 ctrldown" << 2;
    QTest::newRow("click below the entries") << "click 1 below" << 1;
    QTest::newRow("wheel") << "click 2 wheel" << 2;
    // Starts at row 3, "Полный". The typed letter "В" matches only "Вторая", which is row 1.
    QTest::newRow("type-ahead") << "click 3 typeВ" << 1;
}

void tst_Base::browsing()
{
    QFETCH(QString, how);
    QFETCH(int, expectedRow);

    std::string fullWidth = recordBytes("Полный");
    // The offsets follow the record: the name takes bytes 0 to 49, the description 50 to 99, the
    // person 100 to 149, the phone 150 to 164 and the date 165 to 179. Each field is filled to its
    // last byte, so reading has to stop at the field's width and not look for a NUL.
    fullWidth.replace(50, 50, std::string(50, '\xC6'));   // Ж, no NUL
    fullWidth.replace(100, 50, std::string(50, 'z'));
    fullWidth.replace(150, 15, std::string(15, '9'));
    fullWidth.replace(165, 15, std::string(15, '.'));
    // One entry per record, in the order in which the file is written below; expectedRow is the
    // index into both.
    const QList<QStringList> details = {
        {"Описание 1", "Иван", "555-12-34", "01.01.2001"},
        {"Описание 2", "Пётр", "8-800", "02.02.2002"},
        {"", "", "", ""},
        {QString(50, u'Ж'), QString(50, u'z'), QString(15, u'9'), QString(15, u'.')},
    };
    // The third record has a name only, so a move to it has to empty the fields instead of leaving
    // the details of the record before.
    m_fixture.data->write("books.db", recordBytes("Первая", "Описание 1", "Иван", "555-12-34", "01.01.2001")
                                  + recordBytes("Вторая", "Описание 2", "Пётр", "8-800", "02.02.2002")
                                  + recordBytes("Пустая") + fullWidth);
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    QListView* list = window.list(Category::Books);
    QWidget* viewport = list->viewport();
    // A point in viewport coordinates, which is what the mouse steps need, since they send their
    // events to the viewport and not to the list.
    auto entry = [list](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };

    const QStringList steps = how.split(u' ');
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        // Reads the step's argument and moves i past it, so "click 1" uses up two words. It may be
        // called only once in a step; step itself still refers to the word it was bound to.
        auto row = [&] { return steps[++i].toInt(); };
        if (step == u"click")
            QTest::mouseClick(viewport, Qt::LeftButton, {}, entry(row()));
        else if (step == u"double") {
            // Opens the entry for editing, which is left as it was.
            const QPoint at = entry(row());
            QString opened;
            // Set before the clicks, because the dialog opens during the double click and would
            // otherwise wait for an answer. Closing it changes nothing in the record, so the
            // details compared at the end are still those written above.
            test::onNextModal([&opened](QWidget* dialog) {
                opened = dialog->accessibleName();
                dialog->close();
            });
            // A user's double click starts with a plain click on the same spot, which selects the
            // entry. The point was kept in a variable because a second call of row() would read
            // the next word.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
            QCOMPARE(opened, QStringLiteral("Изменение записи"));
        } else if (step == u"right")
            test::rightClickEntry(window, Category::Books, row(), [](QWidget* menu) { menu->close(); });
        else if (step == u"middle")
            QTest::mouseClick(viewport, Qt::MiddleButton, {}, entry(row()));
        else if (step == u"ctrl")
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, entry(row()));
        else if (step == u"below")
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
        else if (step == u"down")
            QTest::keyClick(list, Qt::Key_Down);
        else if (step == u"up")
            QTest::keyClick(list, Qt::Key_Up);
        else if (step == u"end")
            QTest::keyClick(list, Qt::Key_End);
        else if (step == u"home")
            QTest::keyClick(list, Qt::Key_Home);
        else if (step == u"pagedown")
            QTest::keyClick(list, Qt::Key_PageDown);
        else if (step == u"pageup")
            QTest::keyClick(list, Qt::Key_PageUp);
        else if (step == u"ctrlspace")
            QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        else if (step == u"ctrldown")
            QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        else if (step == u"wheel") {
            // An angle delta of -120 is one notch of a usual wheel, turned down. The event goes
            // straight to the viewport, and the selection is expected to stay where it was.
            QWheelEvent wheel(QPointF(entry(0)), viewport->mapToGlobal(QPointF(entry(0))), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        } else if (step.startsWith(u"type"))
            QTest::sendKeyEvent(QTest::Click, list, Qt::Key_unknown, step.mid(4), Qt::NoModifier);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    // The window's selected row, the list's current index and the fields are compared one after
    // another, as a gesture could move one of them without the others, for example the current
    // index with Ctrl held down.
    QCOMPARE(window.selectedRow(Category::Books), expectedRow);
    QCOMPARE(list->currentIndex().row(), expectedRow);
    QCOMPARE(detailTexts(Category::Books), details[expectedRow]);
}

// A selection made by the program differs from one made by the user: the row changes but the
// fields stay empty until showSelectedRecord() is called. The records have descriptions, so a
// field filled by mistake would be seen.
void tst_Base::selectionFromCodeShowsNothing()
{
    m_fixture.data->write("dolg.db", recordBytes("А", "а") + recordBytes("Б", "б"));
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Borrowed), Qt::LeftButton);

    window.setSelectedRow(Category::Borrowed, 1);
    QCOMPARE(window.selectedRow(Category::Borrowed), 1);
    QCOMPARE(detailTexts(Category::Borrowed), QStringList({"", "", "", ""}));
    // -1 is a valid argument here and takes the selection away.
    window.setSelectedRow(Category::Borrowed, -1);
    QCOMPARE(window.selectedRow(Category::Borrowed), -1);

    // Shown only when asked for.
    window.setSelectedRow(Category::Borrowed, 1);
    window.showSelectedRecord(Category::Borrowed);
    QCOMPARE(window.detailField(Category::Borrowed, DetailField::Description)->text(), QStringLiteral("б"));
}

void tst_Base::addedNameShownUncutAndKeptInStep()
{
    m_fixture.data->write("video.db", recordBytes("Старый"));
    TBase& window = open();
    // Longer than the 50 bytes of the name field, so that the list's text and the stored record
    // have to differ.
    const QString longName(60, u'Ф');
    window.appendRecord(Category::Video, tagPerson::fromUtf8(longName.toStdString(), "", "", "", ""), longName);
    window.appendRecord(Category::Video, tagPerson::fromUtf8("Короткий", "", "", "", ""), QStringLiteral("Короткий"));

    QCOMPARE(entries(Category::Video), QStringList({"Старый", longName, "Короткий"}));
    QCOMPARE(window.store().sequence(Category::Video).size(), std::size_t(3));
    // The record keeps 49 of the 60 letters, which leaves the last of the field's 50 bytes for the
    // closing NUL. The list went on showing all 60, because appendRecord() is given the text to
    // show separately.
    QCOMPARE(QString::fromStdString(fieldText(window.store().sequence(Category::Video)[1].Name)), QString(49, u'Ф'));
    QCOMPARE(window.selectedRow(Category::Video), 0);

    // Removal goes by row, so list and store must drop the same record. Taking out "Старый" moves
    // the long name up to row 0, and the next removal of row 0 has to hit that one.
    window.removeRecord(Category::Video, 0);
    QCOMPARE(entries(Category::Video), QStringList({longName, "Короткий"}));
    QCOMPARE(window.store().sequence(Category::Video).size(), std::size_t(2));
    window.removeRecord(Category::Video, 0);
    QCOMPARE(entries(Category::Video), QStringList({"Короткий"}));
    QCOMPARE(detailTexts(Category::Video), QStringList({"", "", "", ""}));
}

void tst_Base::enterKey_data()
{
    // An empty shownFirst leaves the start view as it is; otherwise it names the switch button to
    // click before the key is sent.
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("shownList");

    QTest::newRow("list") << "BitBtn5" << "ListBox5" << "ListBox1";
    QTest::newRow("read-only edit") << "BitBtn4" << "Edit17" << "ListBox1";
    QTest::newRow("Miscellaneous edit") << "BitBtn7" << "Edit26" << "ListBox1";
    QTest::newRow("placeholder list") << "" << "ListBox3" << "ListBox1";
    // On a switch button Enter presses that button, here the one for ListBox7. In the rows before,
    // with the focus in a list or an edit, it leads to ListBox1, the Disks list.
    QTest::newRow("switch button") << "BitBtn5" << "BitBtn6" << "ListBox7";
    QTest::newRow("switch button from start") << "" << "BitBtn2" << "ListBox2";
}

void tst_Base::enterKey()
{
    QFETCH(QString, shownFirst);
    QFETCH(QString, focus);
    QFETCH(QString, shownList);

    TBase& window = open();
    window.activateWindow();
    if (!shownFirst.isEmpty())
        QTest::mouseClick(widget(shownFirst.toLatin1().constData()), Qt::LeftButton);
    QWidget* target = widget(focus.toLatin1().constData());
    target->setFocus();
    // The focus may arrive a little later than setFocus() returns, and Enter has to be tried with
    // the focus truly on the control under test.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);

    // Holds the one category whose list is visible. A second visible list fails inside the loop
    // and none at all fails after it, so the comparison at the end is about a single list. The
    // placeholder ListBox3 belongs to no category and is not looked at.
    const CategoryBinding* shown = nullptr;
    for (const CategoryBinding& b : CategoryBindings)
        if (widget(b.list)->isVisible()) {
            QVERIFY2(!shown, "two lists are visible");
            shown = &b;
        }
    QVERIFY(shown);
    QCOMPARE(QString::fromLatin1(shown->list), shownList);
}

// Escape only brings back a typed-over detail field; anywhere else in the
// start view, before any category has been shown, it changes nothing.
void tst_Base::escapeOutsideAnEditedField_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("placeholder list") << "ListBox3";
    QTest::newRow("switch button") << "BitBtn6";
    QTest::newRow("About button") << "Button8";
    QTest::newRow("read-only edit") << "Edit1";
}

void tst_Base::escapeOutsideAnEditedField()
{
    QFETCH(QString, focus);
    m_fixture.data->write("books.db", recordBytes("Книга", "Описание"));
    TBase& window = open();
    window.activateWindow();
    QWidget* target = widget(focus.toLatin1().constData());
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Escape);

    // ListBox3 and Label8 appear only in the start view's row of views_data(), so if both are
    // still visible no category has been opened. The focus must not have moved either.
    QVERIFY(window.isVisible());
    QVERIFY(widget("ListBox3")->isVisible());
    QVERIFY(widget("Label8")->isVisible());
    QCOMPARE(QApplication::focusWidget(), target);
}

void tst_Base::closePaths_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close()") << "close";
    QTest::newRow("close event") << "event";
    QTest::newRow("Exit answered Yes") << "exit";
}

void tst_Base::closePaths()
{
    QFETCH(QString, how);
    const std::string disk = recordBytes("Диск", "д", "ч", "т", "д");
    // The loose bytes after the record tell whether the file was written at all: loading skips
    // them, so they are gone from a file that was saved and still there in one that was not.
    m_fixture.data->write("disk.db", disk + "partial");
    m_fixture.data->write("video.db", recordBytes("Фильм"));
    TBase& window = open();

    if (how == u"close") {
        QVERIFY(window.close());
    } else if (how == u"event") {
        // Sent directly, the event does not pass through QWidget::close(), so the saving checked
        // below has to come from the way the window handles the event itself.
        QCloseEvent event;
        QApplication::sendEvent(&window, &event);
        QVERIFY(event.isAccepted());
    } else {
        bool asked = false;
        onNextModal([&asked](QWidget* modal) {
            QMessageBox* box = messageBox(modal);
            // The properties are gathered in one flag and checked after the click. A QVERIFY that
            // failed in here would only leave the handler, with the box still up and nobody to
            // answer it.
            asked = box->text() == QStringLiteral("Вы действительно хотите покинуть программу?")
                    && box->windowTitle() == QStringLiteral("Подтверждение")
                    && box->icon() == QMessageBox::Information
                    && box->standardButtons() == (QMessageBox::Yes | QMessageBox::No);
            box->button(QMessageBox::Yes)->click();
        });
        QTest::mouseClick(widget("Button9"), Qt::LeftButton);
        QVERIFY(asked);
        // Waits, so that the window may also close after the click has returned.
        QTRY_VERIFY(!window.isVisible());
    }

    QCOMPARE(m_fixture.data->read("disk.db"), disk);
    QCOMPARE(m_fixture.data->read("video.db"), recordBytes("Фильм"));
    // These files did not exist before. Closing writes every category, so each is expected as an
    // empty file, which read() tells apart from "<missing>".
    for (const char* file : {"dolg.db", "books.db", "diskets.db", "kasets.db", "diff.db"})
        QCOMPARE(m_fixture.data->read(file), std::string());
}

// The counterpart of closePaths(): the same button, answered No, has to leave the window, the view
// and the files as they were.
void tst_Base::exitAnsweredNoWritesNothing()
{
    m_fixture.data->write("disk.db", recordBytes("Диск") + "partial");
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);

    onNextModal([](QWidget* modal) { messageBox(modal)->button(QMessageBox::No)->click(); });
    QTest::mouseClick(widget("Button9"), Qt::LeftButton);

    QVERIFY(window.isVisible());
    QVERIFY(window.list(Category::Books)->isVisible());
    // The loose bytes are still there and dolg.db has not been created, so neither an existing
    // file was rewritten nor a missing one made.
    QCOMPARE(m_fixture.data->read("disk.db"), recordBytes("Диск") + "partial");
    QCOMPARE(m_fixture.data->read("dolg.db"), "<missing>");
}

void tst_Base::unreadableFile()
{
    // A folder under the file's name exists but cannot be read as a file. That makes it a failure
    // to report, unlike a file that is simply missing.
    QVERIFY(QDir().mkpath(m_fixture.data->file("dolg.db")));
    m_fixture.data->write("disk.db", recordBytes("Диск"));

    QString text;
    onNextModal([&text](QWidget* modal) {
        QMessageBox* box = messageBox(modal);
        text = box->text() + u'\n' + box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    TBase& window = open();
    // The box may come up after open() has returned, so the test waits until the handler has
    // filled in the text.
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY2(text.contains(QStringLiteral("«dolg.db»")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("не будет перезаписан")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("disk.db")), qPrintable(text));
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());  // said once

    QVERIFY(window.close());
    // The close must not touch what could not be read: the folder is still in place and still
    // empty, while the other categories are saved as usual and the missing video.db is created.
    QCOMPARE(m_fixture.data->read("dolg.db"), "<not a file>");
    QVERIFY(QDir(m_fixture.data->file("dolg.db")).isEmpty());
    QCOMPARE(m_fixture.data->read("disk.db"), recordBytes("Диск"));
    QCOMPARE(m_fixture.data->read("video.db"), std::string());
}

void tst_Base::missingFileIsNotReported()
{
    open();
    // A report could come some time after the window opens, as unreadableFile() allows for, so a
    // check right after open() would prove little.
    QTest::qWait(30);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_Base::saveFailure_data()
{
    // One word for each box, in the order in which the boxes come. "retry-fail" presses Retry with
    // the cause still there, which has to bring up a second box; "retry" removes the cause first.
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("booksSaved");

    QTest::newRow("Retry") << "retry" << true << true;
    QTest::newRow("Retry fails again, then close without saving") << "retry-fail discard" << true << false;
    QTest::newRow("close without saving") << "discard" << true << false;
    QTest::newRow("Cancel") << "cancel" << false << false;
}

void tst_Base::saveFailure()
{
    QFETCH(QString, answers);
    QFETCH(bool, closed);
    QFETCH(bool, booksSaved);

    // The "tail" is not part of any record and is dropped by a save, so its absence later on
    // proves that a file was written and not merely left alone.
    m_fixture.data->write("books.db", recordBytes("Книга") + "tail");
    m_fixture.data->write("diff.db", recordBytes("Разное") + "tail");
    TBase& window = open();
    // Loaded fine; now nothing can replace it.
    QVERIFY(QFile::remove(m_fixture.data->file("books.db")));
    QVERIFY(QDir().mkpath(m_fixture.data->file("books.db")));
    auto unblock = [this] { QVERIFY(QDir(m_fixture.data->file("books.db")).removeRecursively()); };

    QStringList seen;
    const QStringList steps = answers.split(u' ');
    // A std::function, because the lambda has to name itself to prepare the answer to the next
    // box. The handler takes i by value, since it runs after this call has returned; the rest it
    // takes by reference, from variables that live until the test ends.
    std::function<void(int)> answer = [&](int i) {
        onNextModal([&, i](QWidget* modal) {
            QMessageBox* box = messageBox(modal);
            seen << box->text();
            const QString& step = steps[i];
            if (step == u"retry" || step == u"retry-fail") {
                if (step == u"retry")
                    unblock();
                // The next handler is set before the button is clicked, as the click lets the
                // window try again and that may bring up the next box.
                if (i + 1 < steps.size())
                    answer(i + 1);
                box->button(QMessageBox::Retry)->click();
            } else if (step == u"discard") {
                buttonWithText(box, QStringLiteral("Закрыть без сохранения"))->click();
            } else {
                box->button(QMessageBox::Cancel)->click();
            }
        });
    };
    answer(0);

    // close() returns after the last box has been answered, so the texts gathered in seen are
    // complete from here on. It gives false only for Cancel.
    QCOMPARE(window.close(), closed);
    QCOMPARE(window.isVisible(), !closed);
    // One box for each step. "retry-fail discard" needs two, and both have to name books.db.
    QCOMPARE(seen.size(), steps.size());
    for (const QString& text : seen)
        QVERIFY2(text.contains(QStringLiteral("«books.db»")) && !text.contains(QStringLiteral("diff.db")),
                 qPrintable(text));

    // Every other category was written in any case.
    QCOMPARE(m_fixture.data->read("diff.db"), recordBytes("Разное"));
    QCOMPARE(m_fixture.data->read("disk.db"), std::string());
    // Without a save the folder is still there, which read() reports as "<not a file>"; with
    // "retry" the folder went before the click and the record is in a new file.
    QCOMPARE(m_fixture.data->read("books.db"), booksSaved ? recordBytes("Книга") : "<not a file>");

    if (!closed) {
        // Nothing was lost: the next close saves it.
        unblock();
        // No handler is set for this close, because with the folder gone it should have nothing to
        // ask.
        QVERIFY(window.close());
        QCOMPARE(m_fixture.data->read("books.db"), recordBytes("Книга"));
    }
}

// An addition whose file does not take it: the user is told at once which
// file and why, and chooses; what the file holds afterwards is what was
// chosen. Each step answers one box: "retry", "cancel", "reread",
// "overwrite"; "fix:" before one first removes the cause.
void tst_Base::changeNotTakenByItsFile_data()
{
    // The state of books.db when the addition is made: "unreadable" is a folder there from the
    // start, "blocked" a folder put there after loading, "changed" another program's file in place
    // of the loaded one, and "appeared" such a file where none was at loading.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("stored");  // "ours", "theirs+added", "added", "none"

    // What the list shows when the loaded record is kept and the addition put behind it. Where the
    // file could not be read, the list holds the addition alone.
    const QStringList ours{"Книга", "Новая"};
    QTest::newRow("unreadable at start, put off, then kept out at close")
        << "unreadable" << "cancel discard" << "не удалось прочитать" << QStringList{"Новая"} << "none";
    QTest::newRow("unreadable at start, read again once readable")
        << "unreadable" << "fix:retry" << "не удалось прочитать" << QStringList{"Новая"} << "added";
    QTest::newRow("unreadable at start, read again at close")
        << "unreadable" << "cancel fix:retry" << "не удалось прочитать" << QStringList{"Новая"} << "added";
    QTest::newRow("a folder in its place, retried after it went")
        << "blocked" << "fix:retry" << "на месте файла находится папка" << ours << "ours";
    QTest::newRow("changed by another program, read again")
        << "changed" << "reread" << "изменён на диске" << QStringList{"Чужая", "Новая"} << "theirs+added";
    QTest::newRow("changed by another program, overwritten")
        << "changed" << "overwrite" << "изменён на диске" << ours << "ours";
    QTest::newRow("changed by another program, put off, overwritten at close")
        << "changed" << "cancel overwrite" << "изменён на диске" << ours << "ours";
    QTest::newRow("appeared after a missing load, read again")
        << "appeared" << "reread" << "появился на диске" << QStringList{"Чужая", "Новая"} << "theirs+added";
}

void tst_Base::changeNotTakenByItsFile()
{
    QFETCH(QString, situation);
    QFETCH(QString, steps);
    QFETCH(QString, said);
    QFETCH(QStringList, shown);
    QFETCH(QString, stored);

    const QString books = m_fixture.data->file("books.db");
    if (situation == u"unreadable") {
        QVERIFY(QDir().mkpath(books));
        // Answers the box about the unreadable file at start-up, which is not one of the steps.
        onNextModal([](QWidget* modal) { messageBox(modal)->button(QMessageBox::Ok)->click(); });
    } else if (situation != u"appeared") {
        m_fixture.data->write("books.db", recordBytes("Книга"));
    }
    TBase& window = open();
    // The start-up box has to be gone before answer(0) is set, or the first answer, meant for the
    // addition, could go to it.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    if (situation == u"blocked") {
        QVERIFY(QFile::remove(books));
        QVERIFY(QDir().mkpath(books));
    } else if (situation == u"changed" || situation == u"appeared") {
        const QString theirs = m_fixture.data->file("theirs");
        QFile out(theirs);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(recordBytes("Чужая")));
        out.close();
        // QFile::rename() does not replace an existing file, so the old one goes first. The result
        // is not checked, because in the "appeared" situation there is none to remove.
        QFile::remove(books);
        QVERIFY(QFile::rename(theirs, books));
    }
    auto fix = [&] { QVERIFY(QDir(books).removeRecursively()); };

    QStringList seen;
    const QStringList answers = steps.split(u' ');
    std::function<void(int)> answer = [&](int i) {
        onNextModal([&, i](QWidget* modal) {
            QMessageBox* box = messageBox(modal);
            seen << box->text();
            // A copy, as the prefix is cut off below: "fix:retry" first takes the folder away and
            // then goes on as "retry". The cause has to be gone before the click, which sets off
            // the new attempt.
            QString step = answers[i];
            if (step.startsWith(u"fix:")) {
                fix();
                step = step.mid(4);
            }
            if (i + 1 < answers.size())
                answer(i + 1);
            if (step == u"retry")
                box->button(QMessageBox::Retry)->click();
            else if (step == u"cancel")
                box->button(QMessageBox::Cancel)->click();
            else if (step == u"reread")
                buttonWithText(box, QStringLiteral("Перечитать файл"))->click();
            else if (step == u"overwrite")
                buttonWithText(box, QStringLiteral("Перезаписать"))->click();
            else
                buttonWithText(box, QStringLiteral("Закрыть без сохранения"))->click();
        });
    };
    answer(0);

    window.switchToCategory(Category::Books);
    // The addition is written at once, so the first box comes up within this call; a step after a
    // "cancel" is for the box that close() brings up.
    window.appendRecord(Category::Books, tagPerson::fromUtf8("Новая", "", "", "", ""), QStringLiteral("Новая"));
    QVERIFY(!seen.isEmpty());
    QVERIFY2(seen.first().contains(QStringLiteral("«books.db»")) && seen.first().contains(said),
             qPrintable(seen.first()));
    // Compared before the close, so the list has to be right as soon as the question is answered,
    // even if it was put off with Cancel.
    QCOMPARE(test::entries(window, Category::Books), shown);
    QVERIFY(window.close());
    // As many boxes as answers: a change that its file took in the end must not be asked about
    // again at the close.
    QCOMPARE(seen.size(), answers.size());

    const std::string added = recordBytes("Новая");
    // "theirs+added" has the other program's record first and the addition behind it, with "Книга"
    // gone; "none" ends in the last branch, where the folder is still in the way.
    const std::string expected = stored == u"ours"           ? recordBytes("Книга") + added
                                 : stored == u"theirs+added" ? recordBytes("Чужая") + added
                                 : stored == u"added"        ? added
                                                             : "<not a file>";
    QCOMPARE(m_fixture.data->read("books.db"), expected);
}

// A file rewritten by another program under an addition put off, then under
// a deletion: the box of the deletion says that reading the file again gives
// the deletion up; the addition is still written behind the file's records.
void tst_Base::rereadGivesUpOnlyWhatItSays()
{
    m_fixture.data->write("books.db", recordBytes("Книга") + recordBytes("Вторая"));
    TBase& window = open();
    const QString books = m_fixture.data->file("books.db");
    const QString theirs = m_fixture.data->file("theirs");
    QFile out(theirs);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(recordBytes("Чужая")));
    out.close();
    QVERIFY(QFile::remove(books));
    QVERIFY(QFile::rename(theirs, books));

    QStringList told;
    onNextModal([&](QWidget* modal) {
        QMessageBox* box = messageBox(modal);
        told << box->informativeText();
        // Puts the question off. The file keeps the other program's record, and the window goes on
        // with "Книга", "Вторая" and the unsaved "Новая".
        box->button(QMessageBox::Cancel)->click();
    });
    window.switchToCategory(Category::Books);
    window.appendRecord(Category::Books, tagPerson::fromUtf8("Новая", "", "", "", ""), QStringLiteral("Новая"));
    onNextModal([&](QWidget* modal) {
        QMessageBox* box = messageBox(modal);
        told << box->informativeText();
        buttonWithText(box, QStringLiteral("Перечитать файл"))->click();
    });
    // Takes out "Книга", a record that came from the file. A deletion cannot be carried over to a
    // file with other records, so this box, unlike the first, has to say what reading again gives
    // up.
    window.removeRecord(Category::Books, 0);

    QCOMPARE(told.size(), 2);
    const QString givenUp = QStringLiteral("исправления и удаления прежних записей");
    QVERIFY2(!told[0].contains(givenUp), qPrintable(told[0]));
    QVERIFY2(told[1].contains(givenUp) && told[1].contains(QStringLiteral("будут отменены")), qPrintable(told[1]));
    // Reading again drops "Книга" and "Вторая", brings in "Чужая" and keeps "Новая" behind it.
    // List and file have to agree without the window being closed.
    QCOMPARE(test::entries(window, Category::Books), (QStringList{"Чужая", "Новая"}));
    QCOMPARE(m_fixture.data->read("books.db"), recordBytes("Чужая") + recordBytes("Новая"));
}

// The folder's sync after the rename fails: the box says the change is in
// the file but not confirmed, not that it was lost; Retry writes it again
// and syncs the folder again.
void tst_Base::changeNotConfirmedOnDisk()
{
    m_fixture.data->write("books.db", recordBytes("Одна") + recordBytes("Другая"));
    // There already, so that the folder's syncs counted are the file's.
    m_fixture.data->write("lendvault-history.csv", "");
    test::FaultyFileSystem faulty;
    TBase& window = open(&faulty);
    // Set after open(), so that loading works as usual, and the log is emptied so that it counts
    // only what the removal does.
    faulty.failing = {"syncDirectory"};
    faulty.log.clear();
    QString said;
    onNextModal([&](QWidget* modal) {
        QMessageBox* box = messageBox(modal);
        said = box->text();
        // The fault has to be lifted before the click, as Retry makes its new attempt from there.
        faulty.failing.clear();
        box->button(QMessageBox::Retry)->click();
    });
    window.removeRecord(Category::Books, 0);
    QVERIFY2(said.contains(QStringLiteral("записано в файл «books.db»"))
                 && said.contains(QStringLiteral("не удалось")),
             qPrintable(said));
    // One sync that failed and one from Retry, which shows that the failed call is logged too and
    // that Retry goes through the folder's sync again.
    QCOMPARE(std::count(faulty.log.begin(), faulty.log.end(), std::string("syncDirectory")), 2);
    QCOMPARE(m_fixture.data->read("books.db"), recordBytes("Другая"));
    // Leaves time for a second box that would come late; none may follow a Retry that worked.
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());
}

// The question about a file another program changed, answered from the
// keyboard, after a change and at close: Enter takes the default, reading
// the file again, and Escape puts the question off; neither overwrites what
// the other program wrote.
void tst_Base::changedFileAnsweredByKeys_data()
{
    QTest::addColumn<bool>("atClose");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("stored");  // "theirs", "theirs+added"
    QTest::newRow("after an addition, Enter reads the file again") << false << int(Qt::Key_Return) << "theirs+added";
    QTest::newRow("after an addition, keypad Enter") << false << int(Qt::Key_Enter) << "theirs+added";
    QTest::newRow("after an addition, Escape puts it off") << false << int(Qt::Key_Escape) << "theirs";
    QTest::newRow("at close, Enter reads the file again") << true << int(Qt::Key_Return) << "theirs+added";
    QTest::newRow("at close, Escape keeps the window open") << true << int(Qt::Key_Escape) << "theirs";
}

void tst_Base::changedFileAnsweredByKeys()
{
    QFETCH(bool, atClose);
    QFETCH(int, key);
    QFETCH(QString, stored);
    m_fixture.data->write("books.db", recordBytes("Книга"));
    TBase& window = open();
    const QString theirs = m_fixture.data->file("theirs");
    QFile out(theirs);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(recordBytes("Чужая")));
    out.close();
    QVERIFY(QFile::remove(m_fixture.data->file("books.db")));
    QVERIFY(QFile::rename(theirs, m_fixture.data->file("books.db")));

    int asked = 0;
    // Serves one box: it sends the key, counts the question and makes sure that the box is ended
    // in any case, so that a failure does not leave the test waiting.
    auto answer = [&](int withKey) {
        onNextModal([&asked, withKey](QWidget* modal) {
            QMessageBox* box = messageBox(modal);
            // Only the question about the changed file counts. Another box is closed without being
            // counted, and the comparison of asked then fails.
            if (!box->text().contains(QStringLiteral("изменён на диске"))) {
                box->close();
                return;
            }
            ++asked;
            // The key goes to the control in the box that has the focus, as it would from a
            // keyboard, or to the box itself if there is none.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(withKey));
            // A key the box did not take leaves it up: end it without an answer.
            if (box->isVisible())
                box->button(QMessageBox::Cancel)->click();
        });
    };
    // In the rows at close the addition has to be put off first, so its question always gets
    // Escape there and the row's own key is kept for the second question.
    answer(atClose ? Qt::Key_Escape : key);
    window.switchToCategory(Category::Books);
    window.appendRecord(Category::Books, tagPerson::fromUtf8("Новая", "", "", "", ""), QStringLiteral("Новая"));
    QCOMPARE(asked, 1);
    if (atClose) {
        answer(key);
        // Enter reads the file again and lets the window close; Escape stops the close, so close()
        // gives false. Either way the question has been asked a second time.
        QCOMPARE(window.close(), key != Qt::Key_Escape);
        QCOMPARE(asked, 2);
    }
    // In the "theirs" rows the addition is in the window only, and the file holds just what the
    // other program wrote. "Книга" is expected in no row.
    const std::string expected = recordBytes("Чужая") + (stored == u"theirs" ? std::string() : recordBytes("Новая"));
    QCOMPARE(m_fixture.data->read("books.db"), expected);
}

// An addition the file did not take is appended again on Retry: a change
// writes only what the file lacks, never the whole file, as the close does.
void tst_Base::failedAdditionIsAppendedOnRetry()
{
    m_fixture.data->write("books.db", recordBytes("Одна") + recordBytes("Другая"));
    test::FaultyFileSystem faulty;
    TBase& window = open(&faulty);
    // Set once the window has loaded its records, so the first operation to fail is the opening of
    // the file for the addition.
    faulty.failing = {"openAppend"};
    int boxes = 0;
    onNextModal([&](QWidget* modal) {
        ++boxes;
        faulty.failing.clear();
        // Emptied before the click, so the failed attempt is not counted and the log shows Retry
        // alone: one opening for appending.
        faulty.log.clear();
        messageBox(modal)->button(QMessageBox::Retry)->click();
    });
    window.appendRecord(Category::Books, tagPerson::fromUtf8("Третья", "", "", "", ""), QStringLiteral("Третья"));
    QCOMPARE(boxes, 1);
    QCOMPARE(std::count(faulty.log.begin(), faulty.log.end(), std::string("openAppend")), 1);
    // A rename would mean that the whole file was written anew and put in place of the old one, as
    // a removal does.
    QCOMPARE(std::count(faulty.log.begin(), faulty.log.end(), std::string("rename")), 0);
    QCOMPARE(m_fixture.data->read("books.db"), recordBytes("Одна") + recordBytes("Другая") + recordBytes("Третья"));
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());
}

// Supplies main() with an application object and runs the class's slots. The moc output has to be
// included after it or at least after the class, as the class is defined in this source and not in
// a header.
QTEST_MAIN(tst_Base)
#include "tst_base.moc"

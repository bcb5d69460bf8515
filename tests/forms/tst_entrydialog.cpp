/*
 * Checks the seven variants of EntryDialog against a table of expected looks, then works them with
 * keys, mouse clicks and pasted text. The _data slots turn that table or lists of inputs into
 * rows. A test that needs input builds a dialog and hands runModal() a script, which runs inside
 * exec() and notes focus, hints or cursor positions in local variables; the comparisons mostly
 * follow once exec() has returned. The helpers find widgets by object name and send keys to
 * whatever holds the focus, so names and focus order are part of what is being tested.
 */
#include "EntryDialog.h"
#include "FormLook.h"
#include "FieldInput.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using lendvault::EntryDialog;
using lendvault::EntryVariant;

// Lets the enum travel through QtTest's data columns, which keep their values by meta type;
// addColumn and QFETCH below depend on it.
Q_DECLARE_METATYPE(lendvault::EntryVariant)

namespace {

// What each of the seven dialogs must look like, written out independently of
// the dialog's own table.
struct Variant {
    // Key of the table: expectedFor() returns the first entry that matches, so a variant should
    // appear once.
    EntryVariant variant;
    const char* form;
    // Appended to the base names of the five edit boxes, so "edName" with "2" is looked up as
    // "edName2". Labels and buttons carry no suffix.
    const char* suffix;
    // Top left corner in screen coordinates, the same with or without a parent window; see
    // place().
    QPoint position;
    const char* person;
    // Least width of the third label, not its exact width; layout() accepts a wider one.
    int personWidth;
    // Whether Tab reaches OK before Cancel once it leaves the boxes. The buttons' places on the
    // form do not depend on it.
    bool okFirst;
    const char* category;  // the switch button's caption
};

// Source of the rows for the tests that run per variant; a new entry here is picked up by them
// without further changes. The Cyrillic texts are read back with fromUtf8, so the source has to
// stay UTF-8.
const Variant kVariants[] = {
    {EntryVariant::TAdd, "Add", "", {345, 253}, "Должник:", 59, false, "Диски"},
    {EntryVariant::TAdd2, "Add2", "2", {344, 253}, "Взято у:", 50, false, "Взять в долг"},
    {EntryVariant::TAdd3, "Add3", "3", {344, 253}, "Должник:", 59, false, "Видео"},
    {EntryVariant::TAdd5, "Add5", "5", {344, 254}, "Должник:", 59, true, "Книги"},
    {EntryVariant::TAdd6, "Add6", "6", {343, 252}, "Должник:", 59, false, "Дискеты"},
    {EntryVariant::TAdd7, "Add7", "7", {343, 253}, "Должник:", 59, true, "Кассеты"},
    {EntryVariant::TAdd8, "Add8", "8", {342, 254}, "Должник:", 59, true, "Разное"},
};

const Variant& expectedFor(EntryVariant v)
{
    // A linear search is enough for seven entries. A variant missing from the table ends the whole
    // run through qFatal, which does not return, so no value is needed after the loop.
    for (const Variant& e : kVariants) {
        if (e.variant == v)
            return e;
    }
    qFatal("unknown variant");
}

// This order defines the box index used throughout: 0 Name, 1 Description, 2 Person, 3 Phone, 4
// Date. The typed limit follows it too, 49 characters for 0 to 2 and 14 for 3 and 4.
const char* const kBoxBases[] = {"edName", "edAbout", "edUser", "edTel", "edDate"};

QStringList boxNames(const Variant& e)
{
    QStringList names;
    for (const char* base : kBoxBases)
        names << QString::fromLatin1(base) + QString::fromLatin1(e.suffix);
    return names;
}

// Finds an edit box by its index, going from the dialog's own variant to the suffix and from there
// to the object name. The index must be 0 to 4, and the result is null if no child has that name,
// which layout() checks separately.
QLineEdit* box(const EntryDialog& dialog, int index)
{
    return dialog.findChild<QLineEdit*>(boxNames(expectedFor(dialog.variant())).at(index));
}

QStringList texts(const EntryDialog& dialog)
{
    // Copied into a QStringList so that QCOMPARE can compare the texts in one go and name the
    // first one that differs.
    const lendvault::RecordTexts all = dialog.texts();
    return QStringList(all.begin(), all.end());
}

QString focusName()
{
    // With no focus widget the result is an empty string, so a lost focus shows up as a failed
    // comparison instead of a crash.
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Needs a focus widget, so it belongs in scripts run by runModal(), which waits for the window
    // to become active first.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Key by key into the focused widget, with the text carried in the event, so
// that any character arrives as a keyboard layout would deliver it.
void type(const QString& text)
{
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two halves. That
    // is why the emoji row further down is pasted and not typed.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

// One text per box, Name to Date.
void fill(const EntryDialog& dialog, const QStringList& texts)
{
    for (int i = 0; i < 5; ++i) {
        // A line edit selects its contents when it gets the focus by Tab but not for this reason.
        // Typing therefore adds to what is in the box, and text left behind by a failed Clear
        // would show in the result.
        box(dialog, i)->setFocus(Qt::OtherFocusReason);
        type(texts.at(i));
    }
}

void click(const EntryDialog& dialog, const char* button)
{
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

bool tabTo(const QString& objectName)
{
    // The dialog has eight tab stops, five boxes and three buttons, so nine steps cover a full
    // round. If the target already has the focus no key is sent; if it is never reached the result
    // is false.
    for (int i = 0; i < 9 && focusName() != objectName; ++i)
        press(Qt::Key_Tab);
    return focusName() == objectName;
}

// exec() result when the dialog was still open after the scripted input.
constexpr int kLeftOpen = 42;

// Runs the dialog modally and feeds it input from inside its own event loop,
// the way a user would reach it. A dialog the script leaves open is ended
// with kLeftOpen so that a broken button cannot hang the test.
int runModal(EntryDialog& dialog, const std::function<void()>& script, QWidget** modal = nullptr)
{
    // The zero timer fires once exec() has started its event loop. Capturing by reference works
    // because exec() runs within this function, so the locals outlive the script.
    QTimer::singleShot(0, &dialog, [&] {
        // Noted before the script runs, since after exec() there is no modal widget left to ask
        // for.
        QWidget* active = QApplication::activeModalWidget();
        if (modal)
            *modal = active;
        // Keys go to the focus widget, which exists once the window is active.
        if (active == &dialog && QTest::qWaitForWindowActive(&dialog))
            script();
        // Only a dialog that is still open is ended here. Calling done() on one the script had
        // closed would replace its Accepted or Rejected with kLeftOpen. A script that is skipped,
        // or that returns early from a failed QVERIFY, also ends up here.
        if (dialog.isVisible())
            dialog.done(kLeftOpen);
    });
    return dialog.exec();
}

void addVariantRows()
{
    // The column name must match the variable name in QFETCH, here and in the other _data slots.
    QTest::addColumn<EntryVariant>("variant");
    for (const Variant& e : kVariants)
        QTest::newRow(e.form) << e.variant;
}

} // namespace

// QtTest finds the private slots by name: a slot ending in _data fills the table for its namesake,
// which then runs once per row. Tests share no members, so each row starts with a fresh dialog.
class TestEntryDialog : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void layout_data();
    void layout();
    void place_data();
    void place();
    void tabOrder_data();
    void tabOrder();
    void closing_data();
    void closing();
    void clearThenOk_data();
    void clearThenOk();
    void typeClearType_data();
    void typeClearType();
    void textsComeBackWhole_data();
    void textsComeBackWhole();
    void inputHoldsWhatTheFieldStores_data();
    void inputHoldsWhatTheFieldStores();
    void titleLine_data();
    void titleLine();
    void overlongInputLosesWhatWasPutIn_data();
    void overlongInputLosesWhatWasPutIn();
    void editingShowsTheStoredTextsWhole_data();
    void editingShowsTheStoredTextsWhole();
};

void TestEntryDialog::cleanup()
{
    // Runs after each row, when the test's locals are already destroyed. The list includes hidden
    // widgets, so a dialog or parent window that was merely closed but not deleted is caught as
    // well.
    const QWidgetList left = QApplication::topLevelWidgets();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 top-level widget(s) left").arg(left.size())));
}

void TestEntryDialog::layout_data()
{
    addVariantRows();
}

// Examines a dialog that is built but never shown, so sizes, captions and limits have to be right
// as soon as the constructor returns.
void TestEntryDialog::layout()
{
    QFETCH(EntryVariant, variant);
    const Variant& e = expectedFor(variant);
    EntryDialog dialog(variant);

    QCOMPARE(dialog.variant(), variant);
    QCOMPARE(dialog.objectName(), QString::fromLatin1(e.form));
    QCOMPARE(dialog.windowTitle(), QString::fromLatin1(e.form));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Equal minimum and maximum sizes are what make the dialog impossible to resize.
    QCOMPARE(dialog.minimumSize(), QSize(285, 230));
    QCOMPARE(dialog.maximumSize(), QSize(285, 230));
    QCOMPARE(dialog.font(), lendvault::formFont());
    QCOMPARE(dialog.palette().color(QPalette::Window), dialog.palette().color(QPalette::Button));

    auto* bevel = dialog.findChild<QFrame*>(QStringLiteral("Bevel1"));
    QVERIFY(bevel);
    QCOMPARE(bevel->geometry(), QRect(0, 0, 285, 230));
    QCOMPARE(bevel->frameShadow(), QFrame::Raised);
    QVERIFY(bevel->frameShape() != QFrame::NoFrame);

    const QString captions[] = {QStringLiteral("Название:"), QStringLiteral("Описание:"),
                                QString::fromUtf8(e.person), QStringLiteral("Телефон:"),
                                QStringLiteral("Дата:")};
    // Lower bounds only. The labels start at x 24 and the boxes at x 104, so a caption may grow to
    // 80 pixels before the check on right() fails: 24 + 80 - 1 is 103, still left of 104.
    const int labelWidths[] = {63, 63, e.personWidth, 57, 35};
    const QRect boxes[] = {{104, 24, 161, 21}, {104, 56, 161, 21}, {104, 88, 161, 21},
                           {104, 120, 121, 21}, {104, 152, 65, 21}};
    const QStringList names = boxNames(e);
    for (int i = 0; i < 5; ++i) {
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
        QVERIFY(label);
        QCOMPARE(label->text(), captions[i]);
        QVERIFY(label->font().bold());
        QCOMPARE(label->x(), 24);
        // Ties each label to its own box: the first box starts at y 24, so its label is expected
        // at y 32.
        QCOMPARE(label->y(), boxes[i].top() + 8);
        QVERIFY(label->width() >= labelWidths[i]);
        QVERIFY2(label->width() >= label->sizeHint().width(), "caption cut off");
        QVERIFY2(label->geometry().right() < boxes[i].left(), "caption runs into its box");

        auto* edit = dialog.findChild<QLineEdit*>(names.at(i));
        QVERIFY2(edit, qPrintable(names.at(i)));
        QCOMPARE(edit->geometry(), boxes[i]);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isReadOnly());
        QVERIFY(edit->inputMask().isEmpty());
        const auto* limit = qobject_cast<const lendvault::FieldValidator*>(edit->validator());
        QVERIFY(limit);
        // One less than the 50 and 15 characters that editingShowsTheStoredTextsWhole() loads:
        // typing stops at this limit, while a stored field may be one longer.
        QCOMPARE(limit->capacity(), i < 3 ? 49 : 14);
    }

    struct Button {
        const char* name;
        QString caption;
        QRect geometry;
        bool icon;
    };
    // The object names do not follow the order on the form: BitBtn2 is OK, BitBtn1 is Cancel and
    // Button1 is Clear. The scripts below address the buttons by these names.
    const Button buttons[] = {{"BitBtn2", QStringLiteral("OK"), {16, 192, 75, 25}, true},
                              {"BitBtn1", QStringLiteral("Отменить"), {104, 192, 81, 25}, true},
                              {"Button1", QStringLiteral("Очистить"), {200, 192, 75, 25}, false}};
    for (const Button& b : buttons) {
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.caption);
        QCOMPARE(button->geometry(), b.geometry);
        QCOMPARE(!button->icon().isNull(), b.icon);
        // OK has to be the only default button, because Return pressed in an edit box triggers the
        // default one.
        QCOMPARE(button->isDefault(), b.caption == QLatin1String("OK"));
    }
}

void TestEntryDialog::place_data()
{
    QTest::addColumn<EntryVariant>("variant");
    QTest::addColumn<bool>("withParent");
    for (const Variant& e : kVariants) {
        QTest::addRow("%s, no owner", e.form) << e.variant << false;
        QTest::addRow("%s, over a moved window", e.form) << e.variant << true;
    }
}

void TestEntryDialog::place()
{
    QFETCH(EntryVariant, variant);
    QFETCH(bool, withParent);
    const Variant& e = expectedFor(variant);

    std::unique_ptr<QWidget> mainWindow;
    if (withParent) {
        mainWindow = std::make_unique<QWidget>();
        // Far from the expected position on purpose. A dialog centred over this window would land
        // near x 757, y 535, and one placed relative to it would be shifted by 700 and 500, so
        // neither could pass for the fixed position.
        mainWindow->setGeometry(700, 500, 400, 300);
        mainWindow->show();
    }
    // Without a parent window get() yields null, which gives the case of a dialog with no owner.
    EntryDialog dialog(variant, mainWindow.get());

    QWidget* modal = nullptr;
    QRect geometry;
    QRect frame;
    bool windowModal = false;
    const int result = runModal(
        dialog,
        [&] {
            // Read while the dialog is on screen, since showing it is what could still move it.
            // Escape then closes it, which also accounts for the Rejected expected below.
            geometry = dialog.geometry();
            frame = dialog.frameGeometry();
            windowModal = dialog.windowHandle() && dialog.windowHandle()->isModal();
            press(Qt::Key_Escape);
        },
        &modal);

    QCOMPARE(modal, &dialog);
    QVERIFY(windowModal);
    QCOMPARE(geometry, QRect(e.position, QSize(285, 230)));
    // Holds only because the window is frameless; a title bar or border would make the frame
    // larger than the geometry.
    QCOMPARE(frame, geometry);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestEntryDialog::tabOrder_data()
{
    addVariantRows();
}

void TestEntryDialog::tabOrder()
{
    QFETCH(EntryVariant, variant);
    const Variant& e = expectedFor(variant);
    QStringList expected = boxNames(e);
    if (e.okFirst)
        expected << QStringLiteral("BitBtn2") << QStringLiteral("BitBtn1");
    else
        expected << QStringLiteral("BitBtn1") << QStringLiteral("BitBtn2");
    // The first box is listed again at the end to prove that the focus wraps round. That makes
    // nine names, reached with eight presses of Tab.
    expected << QStringLiteral("Button1") << expected.first();

    EntryDialog dialog(variant);
    QStringList forward;
    QStringList backward;
    runModal(dialog, [&] {
        forward << focusName();
        for (int i = 1; i < expected.size(); ++i) {
            press(Qt::Key_Tab);
            forward << focusName();
        }
        // The forward round has ended in the first box, so the way back starts there too. The
        // script closes nothing; runModal() ends the dialog.
        backward << focusName();
        for (int i = 1; i < expected.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward << focusName();
        }
    });

    QCOMPARE(forward, expected);
    // The list begins and ends with the same box, so its reverse is exactly the round that
    // Shift+Tab should make.
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(backward, expected);
}

namespace {

// One way to leave the dialog, or to try to: a tag for the row name, the action, and the exec()
// result it must lead to. A result of kLeftOpen means the action must not close the dialog.
struct Way {
    const char* tag;
    std::function<void(EntryDialog&)> script;
    int result;
};

const std::vector<Way>& ways()
{
    // The returned function captures by value, as the parameters are gone by the time it runs. A
    // failed QVERIFY leaves only that function; the key is then not sent and runModal() ends the
    // dialog with kLeftOpen.
    auto enterIn = [](int boxIndex, Qt::Key key) {
        return [=](EntryDialog& d) {
            QVERIFY(tabTo(box(d, boxIndex)->objectName()));
            press(key);
        };
    };
    auto enterOn = [](const char* button) {
        return [=](EntryDialog&) {
            QVERIFY(tabTo(QString::fromLatin1(button)));
            press(Qt::Key_Return);
        };
    };
    auto clickOn = [](const char* button) { return [=](EntryDialog& d) { click(d, button); }; };
    // Built on the first call and kept, so the index stored in a row by closing_data() still
    // points at the same entry when closing() looks it up.
    static const std::vector<Way> all = {
        {"OK clicked", clickOn("BitBtn2"), QDialog::Accepted},
        {"Cancel clicked", clickOn("BitBtn1"), QDialog::Rejected},
        {"Return in Name", enterIn(0, Qt::Key_Return), QDialog::Accepted},
        {"Return in Description", enterIn(1, Qt::Key_Return), QDialog::Accepted},
        {"Return in Person", enterIn(2, Qt::Key_Return), QDialog::Accepted},
        {"Return in Phone", enterIn(3, Qt::Key_Return), QDialog::Accepted},
        {"Return in Date", enterIn(4, Qt::Key_Return), QDialog::Accepted},
        {"keypad Enter in Name", enterIn(0, Qt::Key_Enter), QDialog::Accepted},
        {"Return in Name after a round of the buttons",
         [](EntryDialog& d) {
             // In a QDialog a focused push button can take over as the default. After going
             // through the buttons and back to Name, Return must trigger OK again and not the
             // button visited last.
             QVERIFY(tabTo(QStringLiteral("Button1")));
             QVERIFY(tabTo(box(d, 0)->objectName()));
             press(Qt::Key_Return);
         },
         QDialog::Accepted},
        {"Return on OK", enterOn("BitBtn2"), QDialog::Accepted},
        {"Return on Cancel", enterOn("BitBtn1"), QDialog::Rejected},
        {"Return on Clear", enterOn("Button1"), kLeftOpen},
        {"Escape in Person", [](EntryDialog& d) {
             QVERIFY(tabTo(box(d, 2)->objectName()));
             press(Qt::Key_Escape);
         }, QDialog::Rejected},
        {"Escape on OK", [](EntryDialog&) {
             QVERIFY(tabTo(QStringLiteral("BitBtn2")));
             press(Qt::Key_Escape);
         }, QDialog::Rejected},
        {"closed", [](EntryDialog& d) { d.close(); }, QDialog::Rejected},
    };
    return all;
}

} // namespace

void TestEntryDialog::closing_data()
{
    QTest::addColumn<EntryVariant>("variant");
    // Holds an index into ways(), since a plain int needs no meta type of its own. Seven variants
    // times fifteen ways make 105 rows.
    QTest::addColumn<int>("way");
    for (const Variant& e : kVariants) {
        for (std::size_t i = 0; i < ways().size(); ++i)
            QTest::addRow("%s, %s", e.form, ways()[i].tag) << e.variant << int(i);
    }
}

// Every way out, with five distinct texts typed first: the result, and the
// texts each getter hands back afterwards.
void TestEntryDialog::closing()
{
    QFETCH(EntryVariant, variant);
    QFETCH(int, way);
    const Way& w = ways()[std::size_t(way)];
    const QStringList typed = {QStringLiteral("Name"), QStringLiteral("About"), QStringLiteral("User"),
                               QStringLiteral("Tel"), QStringLiteral("Date")};

    EntryDialog dialog(variant);
    QString startFocus;
    QString typedInto;
    const int result = runModal(dialog, [&] {
        startFocus = focusName();
        for (int i = 0; i < 5; ++i) {
            // The first box must have the focus from the start, so Tab is pressed only from the
            // second one on. This checks that a user can fill the form without touching the mouse.
            if (i > 0)
                press(Qt::Key_Tab);
            typedInto += focusName() + QLatin1Char(' ');
            type(typed.at(i));
        }
        // Puts the focus back on Name so that each way starts from the same place.
        box(dialog, 0)->setFocus(Qt::OtherFocusReason);
        w.script(dialog);
    });

    QCOMPARE(startFocus, box(dialog, 0)->objectName());
    // The script adds a space after every name, the last included, hence the extra one after
    // join().
    QCOMPARE(typedInto, boxNames(expectedFor(variant)).join(QLatin1Char(' ')) + QLatin1Char(' '));
    QCOMPARE(result, w.result);
    // Cancel, Escape and closing still hand back the typed texts, so a caller has to look at the
    // result and not at the texts to tell them from OK. Only Clear, the one way that leaves the
    // dialog open, empties the five boxes. A script cut short would give kLeftOpen too, but the
    // comparison above catches it first.
    QCOMPARE(texts(dialog), w.result == kLeftOpen ? QStringList(5, QString()) : typed);
}

void TestEntryDialog::clearThenOk_data()
{
    addVariantRows();
}

void TestEntryDialog::clearThenOk()
{
    QFETCH(EntryVariant, variant);
    EntryDialog dialog(variant);
    QString focusAfterClick;
    const int result = runModal(dialog, [&] {
        fill(dialog, QStringList(5, QStringLiteral("typed")));
        click(dialog, "Button1");
        // A mouse click moves the focus to the button, and clearing must leave it there instead of
        // sending it back to a box.
        focusAfterClick = focusName();
        click(dialog, "BitBtn2");
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(focusAfterClick, QStringLiteral("Button1"));
    QCOMPARE(texts(dialog), QStringList(5, QString()));
}

void TestEntryDialog::typeClearType_data()
{
    addVariantRows();
}

void TestEntryDialog::typeClearType()
{
    QFETCH(EntryVariant, variant);
    const QStringList later = {QStringLiteral("n2"), QStringLiteral("d2"), QStringLiteral("p2"),
                               QStringLiteral("t2"), QStringLiteral("a2")};
    EntryDialog dialog(variant);
    QString focusBefore;
    QString focusAfter;
    const int result = runModal(dialog, [&] {
        fill(dialog, QStringList(5, QStringLiteral("first text")));
        box(dialog, 3)->setFocus(Qt::OtherFocusReason);
        focusBefore = focusName();
        // Called directly, not clicked, so no mouse event moves the focus. If the focus is no
        // longer on Phone afterwards, the clearing itself has moved it.
        dialog.Button1Click();
        focusAfter = focusName();
        fill(dialog, later);
        // fill() leaves the focus in the Date box, so this Return goes through the default button.
        press(Qt::Key_Return);
    });

    QCOMPARE(focusAfter, focusBefore);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(texts(dialog), later);
}

void TestEntryDialog::textsComeBackWhole_data()
{
    QTest::addColumn<EntryVariant>("variant");
    QTest::addColumn<QString>("text");
    // The texts have at most 14 characters because the same one goes into all five boxes, and
    // Phone and Date take no more.
    const QString cases[][2] = {
        {QStringLiteral("14 characters"), QStringLiteral("0123456789abcd")},
        {QStringLiteral("Cyrillic"), QStringLiteral("Ёлкина «Щит»ъ")},
        {QStringLiteral("spaces kept"), QStringLiteral("  two  sp  ")},
        {QStringLiteral("punctuation"), QStringLiteral("a/b\\c;d\"i&<k>")},
    };
    for (const Variant& e : kVariants) {
        for (const auto& c : cases)
            QTest::addRow("%s, %s", e.form, qPrintable(c[0])) << e.variant << c[1];
    }
}

void TestEntryDialog::textsComeBackWhole()
{
    QFETCH(EntryVariant, variant);
    QFETCH(QString, text);
    EntryDialog dialog(variant);
    const int result = runModal(dialog, [&] {
        fill(dialog, QStringList(5, text));
        press(Qt::Key_Return);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(texts(dialog), QStringList(5, text));
}

// Each row puts a text into one box, typed key by key or pasted, and
// checks what the box then holds and the hint the dialog shows.
void TestEntryDialog::inputHoldsWhatTheFieldStores_data()
{
    QTest::addColumn<int>("boxIndex");  // Name 0 ... Date 4
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("hint");

    const QString latin = QStringLiteral("abcdefghij").repeated(6);
    const QString cyrillic = QStringLiteral("абвгдеёжзи").repeated(6);
    const QString full49 = QStringLiteral("Поле вмещает не больше 49 знаков");
    const QString full14 = QStringLiteral("Поле вмещает не больше 14 знаков");
    // One below, at and one above the limit. For 50, left(49).left(n) expects 49 characters and a
    // hint; for 48 it expects all 48 and no hint. The Cyrillic rows show that the limit counts
    // characters, not UTF-8 bytes.
    for (int n : {48, 49, 50}) {
        const QString hint = n > 49 ? full49 : QString();
        QTest::addRow("Name, %d Latin", n) << 0 << false << latin.left(n) << latin.left(49).left(n) << hint;
        QTest::addRow("Description, %d Cyrillic", n) << 1 << false << cyrillic.left(n) << cyrillic.left(49).left(n)
                                                     << hint;
        QTest::addRow("Person, %d Cyrillic pasted", n) << 2 << true << cyrillic.left(n) << cyrillic.left(49).left(n)
                                                       << hint;
    }
    for (int n : {14, 15}) {
        const QString hint = n > 14 ? full14 : QString();
        QTest::addRow("Phone, %d digits", n) << 3 << false << latin.left(n) << latin.left(n).left(14) << hint;
        QTest::addRow("Date, %d Cyrillic", n) << 4 << false << cyrillic.left(n) << cyrillic.left(n).left(14) << hint;
        QTest::addRow("Date, %d pasted", n) << 4 << true << latin.left(n) << latin.left(n).left(14) << hint;
    }
    QTest::newRow("60 pasted: the first 49 kept") << 0 << true << latin << latin.left(49) << full49;
    // The refused character comes last in the typed rows, because a hint goes away with the next
    // accepted character, as titleLine() shows.
    QTest::newRow("cup typed") << 0 << false << QStringLiteral("чай☕") << QStringLiteral("чай")
                               << QStringLiteral("Нельзя сохранить в записи: ☕");
    QTest::newRow("L with stroke typed") << 2 << false << QStringLiteral("Пан Ł") << QStringLiteral("Пан ")
                                         << QStringLiteral("Нельзя сохранить в записи: Ł");
    // The cup occurs twice in the input but only once in the hint, which names the refused
    // characters in the order they first appear. The accepted ones around them close up to "xy".
    QTest::newRow("cup and L with stroke pasted")
        << 1 << true << QStringLiteral("x☕Ły☕") << QStringLiteral("xy") << QStringLiteral("Нельзя сохранить в записи: ☕Ł");
    // A surrogate pair: both halves have to go together, and the hint must show the whole
    // character.
    QTest::newRow("emoji pasted") << 0 << true << QStringLiteral("ok\U0001F600") << QStringLiteral("ok")
                                  << QStringLiteral("Нельзя сохранить в записи: \U0001F600");
    // A line break becomes a single space, whether it is one character or the pair \r\n, and no
    // hint is shown for it.
    QTest::newRow("three lines pasted") << 0 << true << QStringLiteral("один\nдва\r\nтри")
                                        << QStringLiteral("один два три") << QString();
    QTest::newRow("tab pasted") << 3 << true << QStringLiteral("8\t800") << QStringLiteral("8 800") << QString();
    QTest::newRow("Windows-1251 punctuation") << 1 << false << QStringLiteral("«№5» — €‰")
                                              << QStringLiteral("«№5» — €‰") << QString();
}

void TestEntryDialog::inputHoldsWhatTheFieldStores()
{
    QFETCH(int, boxIndex);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, held);
    QFETCH(QString, hint);

    EntryDialog dialog(EntryVariant::TAdd2);
    QString hintSeen;
    const int result = runModal(dialog, [&] {
        box(dialog, boxIndex)->setFocus(Qt::OtherFocusReason);
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            press(Qt::Key_V, Qt::ControlModifier);
        } else {
            type(input);
        }
        // Read before Return, while the dialog is still open and the hint is the answer to the
        // last input.
        hintSeen = dialog.hint();
        press(Qt::Key_Return);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    // The other four texts are expected to stay empty, so input that ends up in the wrong box
    // fails as well.
    QStringList expected(5);
    expected[boxIndex] = held;
    QCOMPARE(texts(dialog), expected);
    QCOMPARE(hintSeen, hint);
}

void TestEntryDialog::titleLine_data()
{
    addVariantRows();
}

// The hint line names what the dialog does, and for a new record where, also
// for a screen reader; a hint takes its place while it stands.
void TestEntryDialog::titleLine()
{
    QFETCH(EntryVariant, variant);
    const QString added = QStringLiteral("Новая запись — ") + QString::fromUtf8(expectedFor(variant).category);
    EntryDialog dialog(variant);
    QString before, during, after;
    runModal(dialog, [&] {
        before = dialog.title();
        // The cup is refused, which brings up a hint and leaves title() empty. The letter typed
        // next is accepted, and the title returns.
        type(QStringLiteral("☕"));
        during = dialog.title();
        type(QStringLiteral("a"));
        after = dialog.title();
    });
    QCOMPARE(before, added);
    // Checked after the hint has come and gone: the accessible name must still be the title.
    QCOMPARE(dialog.accessibleName(), added);
    QCOMPARE(during, QString());
    QCOMPARE(after, added);
    const auto* line = dialog.findChild<QLabel*>(QStringLiteral("title"));
    QVERIFY(line);
    QVERIFY2(line->sizeHint().width() <= line->width(), "the title line is cut");

    EntryDialog editing(variant);
    // Loading texts, even empty ones, turns the dialog into one for editing, whose title is the
    // same for every variant and names no category.
    editing.editTexts({});
    QCOMPARE(editing.title(), QStringLiteral("Изменение записи"));
    QCOMPARE(editing.accessibleName(), QStringLiteral("Изменение записи"));
}

// Into a box that already holds text, what does not fit goes from what was
// just typed or pasted, wherever the cursor stands; the text that was there
// stays whole and the cursor ends behind what was kept of the input.
void TestEntryDialog::overlongInputLosesWhatWasPutIn_data()
{
    QTest::addColumn<int>("boxIndex");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("cursorAfter");

    const QString latin = QStringLiteral("abcdefghij").repeated(6);
    const QString full = QString(49, u'Ш');
    // The five letters already there leave 49 - 5 = 44 places, so 44 of the 60 pasted characters
    // stay and the cursor ends at 44. In the next row 45 fit after the first two letters, which
    // puts the cursor at 2 + 45 = 47.
    QTest::newRow("pasted before a text") << 0 << QStringLiteral("конец") << 0 << true << latin
                                          << latin.left(44) + QStringLiteral("конец") << 44;
    QTest::newRow("pasted into the middle") << 1 << QStringLiteral("надо") << 2 << true << latin
                                            << QStringLiteral("на") + latin.left(45) + QStringLiteral("до") << 47;
    QTest::newRow("pasted at the end") << 2 << QStringLiteral("начало") << 6 << true << latin
                                       << QStringLiteral("начало") + latin.left(43) << 49;
    // With no room left nothing goes in: the text and the cursor must stay exactly as they were.
    QTest::newRow("typed at the start of a full box") << 0 << full << 0 << false << QStringLiteral("Жук") << full << 0;
    QTest::newRow("typed into the middle of a full box") << 2 << full << 20 << false << QStringLiteral("ab") << full << 20;
    // The limit here is 14 and five places are taken, so nine characters of the pasted date
    // remain, "31.12.202", followed directly by the old "01.01".
    QTest::newRow("date pasted before a date") << 4 << QStringLiteral("01.01") << 0 << true
                                               << QStringLiteral("31.12.2026 г.") << QStringLiteral("31.12.20201.01")
                                               << 9;
}

void TestEntryDialog::overlongInputLosesWhatWasPutIn()
{
    QFETCH(int, boxIndex);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, held);
    QFETCH(int, cursorAfter);

    EntryDialog dialog(EntryVariant::TAdd5);
    int cursorSeen = -1;
    QString hintSeen;
    runModal(dialog, [&] {
        QLineEdit* edit = box(dialog, boxIndex);
        edit->setFocus(Qt::OtherFocusReason);
        type(before);
        // Set after typing, because typing leaves the cursor at the end of the text.
        edit->setCursorPosition(cursor);
        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            press(Qt::Key_V, Qt::ControlModifier);
        } else {
            type(input);
        }
        cursorSeen = edit->cursorPosition();
        hintSeen = dialog.hint();
        press(Qt::Key_Return);
    });

    QCOMPARE(texts(dialog).at(boxIndex), held);
    QCOMPARE(cursorSeen, cursorAfter);
    // Only the start is compared, since the number that follows depends on the box, 49 or 14.
    QVERIFY2(hintSeen.startsWith(QStringLiteral("Поле вмещает не больше")), qPrintable(hintSeen));
}

// A record being edited shows in the boxes exactly as stored, even what a
// user could not type (a tab, a line break, the byte with no character, a
// field full to its last byte); OK without a change hands back the same
// texts, so that nothing of the record changes.
void TestEntryDialog::editingShowsTheStoredTextsWhole_data()
{
    // Each list must have exactly five texts in box order; the test copies them into the record
    // without checking the count.
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("tab in the Description")
        << QStringList{"Диск", "два\tслова", "Петров", "111", "01.01.2026"};
    QTest::newRow("line breaks in the Person")
        << QStringList{"Диск", "", "Петров\r\nИван\nст.", "111", ""};
    QTest::newRow("the byte with no character")
        << QStringList{QStringLiteral("Диск \uFFFD"), "", "", QStringLiteral("\uFFFD"), ""};
    // 50 and 15 characters are one more than typing allows, so loading must not apply the limit
    // for typed text. Likewise the tab and line breaks above must not turn into spaces, as they do
    // when pasted.
    QTest::newRow("every field full to its last byte")
        << QStringList{QString(50, u'Ш'), QString(50, u'd'), QString(50, u'Ё'), QString(15, u'7'), QString(15, u'.')};
}

void TestEntryDialog::editingShowsTheStoredTextsWhole()
{
    QFETCH(QStringList, stored);
    lendvault::RecordTexts record;
    std::copy(stored.begin(), stored.end(), record.begin());
    EntryDialog dialog(EntryVariant::TAdd3);
    dialog.editTexts(record);
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << box(dialog, i)->text();
    // Compared before the dialog opens, so that a fault in loading can be told from one in handing
    // the texts back.
    QCOMPARE(shown, stored);

    const int result = runModal(dialog, [&] {
        // Tabbing to OK takes the focus through every box, which must not trim or rewrite what it
        // holds.
        QVERIFY(tabTo(QStringLiteral("BitBtn2")));
        press(Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(texts(dialog), stored);
}

// Supplies main() with the QApplication that widgets need. The moc file has to be included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEntryDialog)
#include "tst_entrydialog.moc"

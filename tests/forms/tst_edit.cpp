// Adding, editing and deleting records through the main window's buttons,
// keys and list menu, the entry dialog and the confirmation box, checked in
// the lists, the detail fields, the record sequences and the files.

#include "Base.h"
#include "DataFolder.h"
#include "EntryDialog.h"
#include "FileSystem.h"
#include "OverdueReminder.h"
#include "RecordListModel.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::onNextModal;
using lendvault::test::recordBytes;

namespace {

// Five texts in record order: Name, Description, Person, Phone, Date.
struct Texts {
    // The order is relied on by position: the fixtures below, fill and boxTexts pass these five by
    // place, not by name.
    QString name, description, person, phone, date;

    // The texts as one stored record. The same bytes serve to write fixture files and to compare
    // files and in-memory records, so a test's expectation has one source.
    std::string bytes() const
    {
        return recordBytes(name.toStdString(), description.toStdString(), person.toStdString(),
                           phone.toStdString(), date.toStdString());
    }
    // The name is absent because the list shows it; the other four match the detail fields from
    // left to right in record order.
    QStringList details() const { return {description, person, phone, date}; }
};

// The data tables name these records by letter: F, S and T, and N for Typed in the keys test. No
// two records share a text in the same field, so a mixed-up record shows in whichever field is
// compared.
const Texts First{"Первая", "Описание один", "Иванов", "111", "01.01.2026"};
const Texts Second{"Second", "Description two", "Smith", "222", "02.02.2026"};
const Texts Third{"Третья", "Описание три", "Сидорова", "333", "03.03.2026"};
const Texts Typed{"Новая кассета", "Запись концерта", "Петров Пётр", "+7 495 1234567", "05.06.2026"};
const Texts Other{"Другая", "Ещё одна", "Кузнецова", "444", "07.07.2026"};
const QStringList NoDetails{"", "", "", ""};

// Handed on as a C string, so the binding's name has to be null-terminated and stay alive after
// this returns.
const char* fileOf(Category c)
{
    return categoryBinding(c).fileName().data();
}

// The category's own add button name ("Add", "Add2", ...) is also the
// objectName of the dialog it must open.
QString dialogName(Category c)
{
    // Indexed by categoryIndex, so the order must follow the categories. The numbering skips 4:
    // index 3 is "Add5".
    static const char* const names[] = {"Add", "Add2", "Add3", "Add5", "Add6", "Add7", "Add8"};
    return QString::fromLatin1(names[categoryIndex(c)]);
}

// Rows built with this helper must stream the category first, as it is the first column, and tests
// fetch it as "category".
void addCategoryColumn()
{
    QTest::addColumn<Category>("category");
}

// Copies the raw memory of the record, including whatever follows a field's terminator, so
// comparing two results is stricter than comparing their texts.
std::string recordOf(const tagPerson& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Keys go to the focused control of the modal window, as the keyboard would
// send them; Cyrillic is sent one character per event.
void press(QWidget* window, Qt::Key key)
{
    // A window whose focus was never set takes the key itself.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::sendKeyEvent(QTest::Click, target, key, QString(), Qt::NoModifier);
}

void type(QWidget* window, const QString& text)
{
    // The focus is looked up again for each character, in case one of them moves it. With
    // Key_unknown only the text carries meaning, so no key shortcut is triggered.
    for (QChar c : text) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types the five texts into the dialog's boxes, Tab between them.
void fill(QWidget* dialog, const Texts& texts)
{
    // Relies on the dialog opening with the focus in the name box and on Tab following record
    // order. No Tab is sent after the last text, so the focus ends in the date box and a following
    // Enter is pressed there.
    const QString all[] = {texts.name, texts.description, texts.person, texts.phone, texts.date};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            press(dialog, Qt::Key_Tab);
        type(dialog, all[i]);
    }
}

// Puts the five texts into the dialog's boxes in place of what they hold, as
// a user selects a box's text and types over it.
void fillOver(QWidget* dialog, const Texts& texts)
{
    const QString all[] = {texts.name, texts.description, texts.person, texts.phone, texts.date};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            press(dialog, Qt::Key_Tab);
        // Selects the old text so that the first character typed replaces it.
        QTest::sendKeyEvent(QTest::Click, dialog->focusWidget(), Qt::Key_A, QString(), Qt::ControlModifier);
        // Typing an empty text sends no key at all, so the selected old text has to be deleted
        // explicitly or it would stay.
        if (all[i].isEmpty())
            press(dialog, Qt::Key_Delete);
        type(dialog, all[i]);
    }
}

// The texts the dialog's boxes hold, in record order.
Texts boxTexts(const QWidget* dialog)
{
    const auto* entry = qobject_cast<const EntryDialog*>(dialog);
    // Any other kind of window gives five empty texts, which makes the caller's comparison fail
    // instead of the cast crash.
    if (!entry)
        return {};
    const lendvault::RecordTexts t = entry->texts();
    return {t[0], t[1], t[2], t[3], t[4]};
}

// Equal means stored alike: both sides are turned into record bytes before they are compared.
bool operator==(const Texts& a, const Texts& b)
{
    return a.bytes() == b.bytes();
}

// Which file the name is and when it was last written: a file left alone
// keeps both.
lendvault::FileIdentity identityOf(const DataFolder& data, const char* name)
{
    lendvault::FileStatus status;
    // A nonzero result means the file could not be looked up, and a default identity is returned.
    // Two such results are no proof that a file was left alone, so callers write the file first.
    if (lendvault::FileSystem::real().status(data.path() / name, status))
        return {};
    return status.identity;
}

// Clicks the menu's action of that objectName, as the user would.
void choose(QWidget* menu, const char* action)
{
    auto* m = qobject_cast<QMenu*>(menu);
    QAction* chosen = m ? m->findChild<QAction*>(QString::fromLatin1(action)) : nullptr;
    // Closing the popup lets the call that opened it return, so a missing action shows as a failed
    // comparison and not as a test that hangs.
    if (!chosen) {
        menu->close();
        return;
    }
    // The action's rectangle is in the menu's own coordinates, so the click can be aimed with it
    // directly.
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(chosen).center());
}

// Ok and Enter are separate because a click and the keyboard default reach acceptance by different
// routes; the same goes for Cancel, Escape and Close.
enum class Answer { Ok, Enter, Cancel, Escape, Close };

// Ends a modal window the way `answer` says; Ok and Cancel click `button`.
void answerWith(QWidget* modal, Answer answer, QAbstractButton* button)
{
    switch (answer) {
    case Answer::Ok:
    case Answer::Cancel:
        // The only place the button is used, so it must not be null for Ok and Cancel; the other
        // answers may pass null.
        button->click();
        break;
    case Answer::Enter:
        press(modal, Qt::Key_Return);
        break;
    case Answer::Escape:
        press(modal, Qt::Key_Escape);
        break;
    case Answer::Close:
        modal->close();
        break;
    }
}

// What a message box looked like while it was up.
struct BoxSeen {
    // Stays false when no message box came up; the remaining fields then hold their defaults and
    // say nothing.
    bool seen = false;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QPoint centre;
};

// Records the next message box, then answers it.
void answerNextBox(BoxSeen& seen, Answer answer, QMessageBox::StandardButton click = QMessageBox::NoButton)
{
    // Must be called before the action that opens the box, since that action does not return until
    // the box is answered. The callback runs later and writes through the reference, so the
    // caller's BoxSeen has to live until then; answer and click are copied because this function
    // will have returned.
    onNextModal([&seen, answer, click](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // An unexpected window is closed to let the test go on, and seen stays false to report it.
        if (!box) {
            modal->close();
            return;
        }
        seen.seen = true;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // The box returns its default and escape buttons as pointers; they are translated to enum
        // values, which remain usable after the box is gone.
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.escapeButton = box->standardButton(box->escapeButton());
        seen.centre = box->frameGeometry().center();
        // When no button was named this lookup finds none, which is fine for Enter, Escape and
        // Close.
        answerWith(box, answer, box->button(click));
    });
}

} // namespace

// Lets test table columns carry these types. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(lendvault::Category)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Texts)

class tst_Edit : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each data row, not once per test function, so the
    // fixture is begun and ended for each row.
    void init();
    void cleanup();

    void addAbandoned_data();
    void addAbandoned();
    void addAccepted_data();
    void addAccepted();
    void addAllEmpty();
    void addStoresWhatTheBoxesHold_data();
    void addStoresWhatTheBoxesHold();
    void additionsWrittenBehindLoadedInOrder();

    void deleteWithNothingSelected_data();
    void deleteWithNothingSelected();
    void deleteConfirmed_data();
    void deleteConfirmed();
    void deleteDeclined_data();
    void deleteDeclined();
    void deleteAfterAdditionRemovesTheAddedRecord_data();
    void deleteAfterAdditionRemovesTheAddedRecord();
    void deletedRecordLeavesFileAtOnce();
    void miscellaneousDetailEditsAreKept_data();
    void miscellaneousDetailEditsAreKept();
    void miscellaneousFieldsTakeOnlyWhatTheRecordStores();
    void miscellaneousFieldsTakeNoTypingWithoutARecord();

    void editAccepted_data();
    void editAccepted();
    void editAbandoned_data();
    void editAbandoned();
    void editKeepsTheBytesOfFieldsLeftAlone();
    void entryMenu_data();
    void entryMenu();
    void keys_data();
    void keys();

private:
    TBase& open();
    void restart();
    // Presses the category's "Добавить" and answers the dialog; returns false
    // when the dialog that came up was not the category's own.
    bool add(Category c, const Texts& texts, Answer answer);
    // Opens the selected record for editing the way `how` says ("double",
    // "F2", "menu"); `act` gets the dialog.
    void edit(Category c, const QString& how, std::function<void(QWidget*)> act);
    void clickEntry(Category c, int row);
    QStringList entries(Category c) const;
    QStringList detailTexts(Category c) const;
    std::vector<std::string> records(Category c) const;

    // Holds the data folder and the main window over it. Tests write their files into the folder
    // first and then call open, so that the window loads them.
    test::WindowOverFolder m_fixture;
};

void tst_Edit::init()
{
    m_fixture.begin();
}

void tst_Edit::cleanup()
{
    m_fixture.end();
}

TBase& tst_Edit::open()
{
    return m_fixture.open();
}

void tst_Edit::restart()
{
    // A failed check returns from this helper only: the test is marked failed but goes on after
    // the call, without a newly opened window.
    QVERIFY(m_fixture.window->close());
    open();
}

bool tst_Edit::add(Category c, const Texts& texts, Answer answer)
{
    QString seenName;
    bool ownerless = false;
    // Set up before the click below, because the click does not return until the dialog has been
    // answered. The locals captured by reference are therefore still alive when this runs.
    onNextModal([&, answer](QWidget* modal) {
        seenName = modal->objectName();
        // The dialog is expected to have no parent widget; this is noted while it exists and
        // judged in the return value.
        ownerless = modal->parentWidget() == nullptr;
        fill(modal, texts);
        // BitBtn2 is the dialog's OK and BitBtn1 its Cancel. For Enter, Escape and Close the
        // button is looked up but not used.
        answerWith(modal, answer,
                   modal->findChild<QPushButton*>(answer == Answer::Ok ? QStringLiteral("BitBtn2")
                                                                       : QStringLiteral("BitBtn1")));
    });
    QTest::mouseClick(m_fixture.window->addButton(c), Qt::LeftButton);
    // The handler's dialog is gone once the press is over; the overdue
    // reminder's notice may stand beside the window.
    QWidgetList windows = QApplication::topLevelWidgets();
    // Does nothing when the notice is not among the windows, so it need not be known whether it is
    // up.
    windows.removeOne(m_fixture.window->overdueReminder().notice());
    // True also requires that the dialog had no parent and that the main window is the one
    // top-level window left, so a dialog that outlives the press fails here as well.
    return seenName == dialogName(c) && ownerless && windows.size() == 1 && windows.first() == m_fixture.window.get();
}

void tst_Edit::edit(Category c, const QString& how, std::function<void(QWidget*)> act)
{
    QListView* list = m_fixture.window->list(c);
    // A row must be selected when this is called; the double click is aimed at that row's
    // rectangle.
    const int row = m_fixture.window->selectedRow(c);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    // Handed over before any of the three ways is tried, since each of them runs the dialog to its
    // end before it returns.
    onNextModal(std::move(act));
    if (how == u"double") {
        // A plain click comes first, as with a real mouse, so the double click lands on an entry
        // already chosen.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else if (how == u"F2") {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
    } else {
        // Here two windows follow each other: the menu gets its own callback, which picks the edit
        // action, and the dialog that opens then goes to act.
        test::rightClickEntry(*m_fixture.window, c, row, [](QWidget* menu) { choose(menu, "EditEntry"); });
    }
}

void tst_Edit::clickEntry(Category c, int row)
{
    test::clickEntry(*m_fixture.window, c, row);
}

QStringList tst_Edit::entries(Category c) const
{
    return test::entries(*m_fixture.window, c);
}

QStringList tst_Edit::detailTexts(Category c) const
{
    return test::detailTexts(*m_fixture.window, c);
}

std::vector<std::string> tst_Edit::records(Category c) const
{
    // Reads the store in memory, not the file. Tests compare the two separately, so a change that
    // reached only one of them is noticed.
    std::vector<std::string> result;
    for (const tagPerson& record : m_fixture.window->store().sequence(c))
        result.push_back(recordOf(record));
    return result;
}

void tst_Edit::addAbandoned_data()
{
    addCategoryColumn();
    QTest::addColumn<Answer>("answer");
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        QTest::addRow("%s/cancel", file.c_str()) << b.category << Answer::Cancel;
        QTest::addRow("%s/escape", file.c_str()) << b.category << Answer::Escape;
        QTest::addRow("%s/close", file.c_str()) << b.category << Answer::Close;
    }
}

void tst_Edit::addAbandoned()
{
    QFETCH(Category, category);
    QFETCH(Answer, answer);
    m_fixture.data->write(fileOf(category), First.bytes() + Second.bytes());
    TBase& window = open();
    window.switchToCategory(category);
    // The second entry is chosen so that a fall back to the first one after the dialog would show.
    clickEntry(category, 1);
    QCOMPARE(detailTexts(category), Second.details());

    // The boxes are filled before the dialog is abandoned, so there is something that could
    // wrongly be kept.
    QVERIFY(add(category, Typed, answer));
    QCOMPARE(entries(category), QStringList({First.name, Second.name}));
    QCOMPARE(records(category), std::vector<std::string>({First.bytes(), Second.bytes()}));
    QCOMPARE(detailTexts(category), Second.details());
    QCOMPARE(window.selectedRow(category), 1);
}

void tst_Edit::addAccepted_data()
{
    addCategoryColumn();
    QTest::addColumn<QString>("loaded");  // fixture records, by first letter
    QTest::addColumn<int>("selected");    // entry clicked before adding, -1 none
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        // An empty string is written as the file, and -1 means no entry is clicked before adding.
        QTest::addRow("%s/into empty", file.c_str()) << b.category << "" << -1;
        QTest::addRow("%s/with entry selected", file.c_str()) << b.category << "FS" << 0;
    }
    // More entries than the list shows: the new one is scrolled into view.
    QTest::addRow("long list") << Category::Video << QString(40, u'F') << 3;
}

void tst_Edit::addAccepted()
{
    QFETCH(Category, category);
    QFETCH(QString, loaded);
    QFETCH(int, selected);
    std::vector<std::string> expectedRecords;
    QStringList expectedEntries;
    std::string bytes;
    for (QChar letter : loaded) {
        // Any letter other than F stands for Second here; the tables use only F and S.
        const Texts& t = letter == u'F' ? First : Second;
        expectedRecords.push_back(t.bytes());
        expectedEntries << t.name;
        bytes += t.bytes();
    }
    m_fixture.data->write(fileOf(category), bytes);
    // A record elsewhere shows that only the pressed category changes.
    const Category elsewhere = category == Category::Books ? Category::Disks : Category::Books;
    m_fixture.data->write(fileOf(elsewhere), Third.bytes());
    TBase& window = open();
    window.switchToCategory(category);
    if (selected >= 0)
        clickEntry(category, selected);

    // Enter is pressed in the date box, where filling ends, so this also shows that the dialog
    // accepts from a text box.
    QVERIFY(add(category, Typed, Answer::Enter));
    expectedRecords.push_back(Typed.bytes());
    expectedEntries << Typed.name;
    QCOMPARE(records(category), expectedRecords);
    QCOMPARE(entries(category), expectedEntries);
    QCOMPARE(detailTexts(category), Typed.details());
    // The new entry is the highlighted one, in view.
    const int added = int(expectedEntries.size()) - 1;
    QCOMPARE(window.selectedRow(category), added);
    // The selection must have moved to the new entry and not grown to include it.
    QCOMPARE(window.list(category)->selectionModel()->selectedRows().size(), 1);
    QListView* list = window.list(category);
    // The entry's whole rectangle has to lie inside the viewport; one that is cut off at the edge
    // fails.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(added, 0))));
    QCOMPARE(records(elsewhere), std::vector<std::string>({Third.bytes()}));
    QCOMPARE(entries(elsewhere), QStringList({Third.name}));
}

void tst_Edit::addAllEmpty()
{
    m_fixture.data->write("diff.db", First.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Miscellaneous);
    clickEntry(Category::Miscellaneous, 0);
    QCOMPARE(detailTexts(Category::Miscellaneous), First.details());

    // Nothing is required in the dialog: five empty boxes still make a record, which is all zero
    // bytes and appears as an entry with an empty name.
    QVERIFY(add(Category::Miscellaneous, Texts{}, Answer::Ok));
    QCOMPARE(entries(Category::Miscellaneous), QStringList({First.name, QString()}));
    QCOMPARE(records(Category::Miscellaneous),
             std::vector<std::string>({First.bytes(), std::string(RecordSize, '\0')}));
    QCOMPARE(detailTexts(Category::Miscellaneous), NoDetails);
    // The earlier record's details must have been replaced by the empty ones, as the new entry is
    // the one selected.
    QCOMPARE(window.selectedRow(Category::Miscellaneous), 1);
}

void tst_Edit::addStoresWhatTheBoxesHold_data()
{
    QTest::addColumn<Texts>("typed");
    QTest::addColumn<Texts>("stored");  // what the record keeps: 49, 49, 49, 14, 14

    // Sixty characters exceed the 49 a long field keeps, and fifteen digits exceed the 14 of phone
    // and date by one.
    const QString latin60 = QStringLiteral("abcdefghij").repeated(6);
    const QString cyrillic60 = QStringLiteral("абвгдеёжзи").repeated(6);
    const QString digits15 = QStringLiteral("123456789012345");
    QTest::newRow("60 Latin") << Texts{latin60, latin60, latin60, digits15, digits15}
                              << Texts{latin60.left(49), latin60.left(49), latin60.left(49),
                                       digits15.left(14), digits15.left(14)};
    // The limit counts stored bytes and a Cyrillic letter takes one, so 49 letters fit just as
    // with Latin text, though they would be 98 bytes in UTF-8.
    QTest::newRow("60 Cyrillic") << Texts{cyrillic60, cyrillic60, cyrillic60, "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49),
                                          cyrillic60.left(49), "", ""};
    // The rows of 49 and 50 characters stand on either side of the limit: the first is kept whole,
    // the second loses its last character.
    QTest::newRow("49 Latin") << Texts{latin60.left(49), latin60.left(49), "", "", ""}
                              << Texts{latin60.left(49), latin60.left(49), "", "", ""};
    QTest::newRow("50 Latin") << Texts{latin60.left(50), latin60.left(50), "", "", ""}
                              << Texts{latin60.left(49), latin60.left(49), "", "", ""};
    QTest::newRow("49 Cyrillic") << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""};
    QTest::newRow("50 Cyrillic") << Texts{cyrillic60.left(50), cyrillic60.left(50), "", "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""};
    // Characters the record's encoding lacks are dropped one by one and the rest is kept: "Łaska"
    // becomes "aska". The euro sign has a place in Windows-1251 and stays.
    QTest::newRow("no Windows-1251 form") << Texts{"Чай☕", "Łaska", "", "€", ""}
                                          << Texts{"Чай", "aska", "", "€", ""};
}

void tst_Edit::addStoresWhatTheBoxesHold()
{
    QFETCH(Texts, typed);
    QFETCH(Texts, stored);
    m_fixture.data->write("kasets.db", First.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Cassettes);

    QVERIFY(add(Category::Cassettes, typed, Answer::Enter));
    // The boxes took only what the record keeps, so what is shown right
    // after adding is what is stored...
    QCOMPARE(records(Category::Cassettes), std::vector<std::string>({First.bytes(), stored.bytes()}));
    QCOMPARE(entries(Category::Cassettes), QStringList({First.name, stored.name}));
    QCOMPARE(detailTexts(Category::Cassettes), stored.details());
    // Clicking the entry fills the detail fields from the record again, so a text that was only
    // left over from the dialog would be found out.
    clickEntry(Category::Cassettes, 1);
    QCOMPARE(detailTexts(Category::Cassettes), stored.details());

    // ...and after the next start.
    restart();
    QCOMPARE(m_fixture.data->read("kasets.db"), First.bytes() + stored.bytes());
    QCOMPARE(entries(Category::Cassettes), QStringList({First.name, stored.name}));
}

void tst_Edit::additionsWrittenBehindLoadedInOrder()
{
    m_fixture.data->write("books.db", First.bytes() + Second.bytes());
    m_fixture.data->write("disk.db", Third.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Books);
    // The same texts are added twice on purpose: duplicates must stay two records and not be
    // merged.
    QVERIFY(add(Category::Books, Typed, Answer::Ok));
    QVERIFY(add(Category::Books, Typed, Answer::Ok));
    window.switchToCategory(Category::Disks);
    QVERIFY(add(Category::Disks, Other, Answer::Ok));
    // Books gets another addition after Disks had one, to show that each category keeps its own
    // order.
    window.switchToCategory(Category::Books);
    QVERIFY(add(Category::Books, Other, Answer::Ok));
    QCOMPARE(entries(Category::Books), QStringList({First.name, Second.name, Typed.name, Typed.name, Other.name}));

    // Each addition is in its file before the dialog's OK returns.
    QCOMPARE(m_fixture.data->read("books.db"),
             First.bytes() + Second.bytes() + Typed.bytes() + Typed.bytes() + Other.bytes());
    QCOMPARE(m_fixture.data->read("disk.db"), Third.bytes() + Other.bytes());
    QVERIFY(window.close());
    // Repeated after closing, since a window that wrote its additions again on the way out would
    // double them.
    QCOMPARE(m_fixture.data->read("books.db"),
             First.bytes() + Second.bytes() + Typed.bytes() + Typed.bytes() + Other.bytes());
    QCOMPARE(m_fixture.data->read("disk.db"), Third.bytes() + Other.bytes());
    // A category that was not touched must have gained no records in its file.
    QCOMPARE(m_fixture.data->read("video.db"), std::string());
}

void tst_Edit::deleteWithNothingSelected_data()
{
    addCategoryColumn();
    QTest::addColumn<bool>("withEntries");
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        QTest::addRow("%s/empty list", file.c_str()) << b.category << false;
        QTest::addRow("%s/no entry selected", file.c_str()) << b.category << true;
    }
}

void tst_Edit::deleteWithNothingSelected()
{
    QFETCH(Category, category);
    QFETCH(bool, withEntries);
    if (withEntries)
        m_fixture.data->write(fileOf(category), First.bytes() + Second.bytes());
    TBase& window = open();
    window.switchToCategory(category);
    // The selection is cleared explicitly, as switching to a category with entries may leave one
    // selected.
    window.setSelectedRow(category, -1);
    // Planted texts: they belong to no record, so it can be seen that the failed deletion empties
    // the fields.
    window.setDetailTexts(category, {"a", "b", "c", "d"});

    BoxSeen seen;
    answerNextBox(seen, Answer::Ok, QMessageBox::Ok);
    QTest::mouseClick(window.deleteButton(category), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("Выберите запись"));
    QCOMPARE(seen.caption, QStringLiteral("Lendvault"));
    // A plain notice, without the question icon and the two buttons of the confirmation, so the
    // two boxes cannot be confused.
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    QCOMPARE(detailTexts(category), NoDetails);
    QCOMPARE(entries(category).size(), withEntries ? 2 : 0);
    // Neither the list nor the store may lose a record when there was nothing selected to delete.
    QCOMPARE(records(category).size(), std::size_t(withEntries ? 2 : 0));
    QCOMPARE(window.selectedRow(category), -1);
}

void tst_Edit::deleteConfirmed_data()
{
    addCategoryColumn();
    QTest::addColumn<QString>("loaded");   // fixture records by first letter
    QTest::addColumn<int>("row");          // the entry deleted
    QTest::addColumn<QString>("left");     // records after the deletion
    QTest::addColumn<int>("selectedAfter");
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        // Where the deleted entry had a successor, the selection keeps its row number: with FST,
        // deleting row 1 leaves FT and row 1 is now T.
        QTest::addRow("%s/first", file.c_str()) << b.category << "FST" << 0 << "ST" << 0;
        QTest::addRow("%s/middle", file.c_str()) << b.category << "FST" << 1 << "FT" << 1;
        // With no successor the selection goes to the first entry, not to the previous one, and -1
        // means the list became empty.
        QTest::addRow("%s/last", file.c_str()) << b.category << "FST" << 2 << "FS" << 0;
        QTest::addRow("%s/only", file.c_str()) << b.category << "S" << 0 << "" << -1;
    }
}

void tst_Edit::deleteConfirmed()
{
    QFETCH(Category, category);
    QFETCH(QString, loaded);
    QFETCH(int, row);
    QFETCH(QString, left);
    QFETCH(int, selectedAfter);
    // The explicit return type keeps this a reference to the constants instead of a copy. Any
    // letter other than F and S means Third.
    auto texts = [](QChar letter) -> const Texts& {
        return letter == u'F' ? First : letter == u'S' ? Second : Third;
    };
    std::string bytes;
    for (QChar letter : loaded)
        bytes += texts(letter).bytes();
    m_fixture.data->write(fileOf(category), bytes);
    TBase& window = open();
    window.switchToCategory(category);
    clickEntry(category, row);

    // Enter as soon as the box is up: Yes is the default.
    BoxSeen seen;
    // No button is named, since Enter has to find the default by itself.
    answerNextBox(seen, Answer::Enter);
    QTest::mouseClick(window.deleteButton(category), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("Вы уверены что хотите удалить эту запись?"));
    QCOMPARE(seen.caption, QStringLiteral("Подтверждение"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    // Escape and the title bar's close both end the box through this button, so leaving it that
    // way never deletes.
    QCOMPARE(seen.escapeButton, QMessageBox::No);
    // In the middle of the screen, not over the main window.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A few pixels for the rounding of odd sizes.
    QVERIFY2((seen.centre - screenCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centred at %1,%2, screen at %3,%4")
                            .arg(seen.centre.x()).arg(seen.centre.y())
                            .arg(screenCentre.x()).arg(screenCentre.y())));
    // Guards the check above: if the main window were itself centred on the screen, a box placed
    // over it would pass too.
    QVERIFY(window.geometry().center() != screenCentre);

    std::vector<std::string> expectedRecords;
    QStringList expectedEntries;
    for (QChar letter : left) {
        expectedRecords.push_back(texts(letter).bytes());
        expectedEntries << texts(letter).name;
    }
    QCOMPARE(records(category), expectedRecords);
    QCOMPARE(entries(category), expectedEntries);
    QCOMPARE(window.selectedRow(category), selectedAfter);
    QCOMPARE(detailTexts(category),
             selectedAfter < 0 ? NoDetails : texts(left[selectedAfter]).details());
}

void tst_Edit::deleteDeclined_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No") << Answer::Cancel;
    QTest::newRow("Escape") << Answer::Escape;
    QTest::newRow("closed from the title bar") << Answer::Close;
}

void tst_Edit::deleteDeclined()
{
    QFETCH(Answer, answer);
    m_fixture.data->write("video.db", First.bytes() + Second.bytes() + Third.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Video);
    clickEntry(Category::Video, 1);

    BoxSeen seen;
    // The No button is named for all three rows but is clicked only for Cancel; Escape and Close
    // end the box without it.
    answerNextBox(seen, answer, QMessageBox::No);
    QTest::mouseClick(window.deleteButton(Category::Video), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(records(Category::Video),
             std::vector<std::string>({First.bytes(), Second.bytes(), Third.bytes()}));
    QCOMPARE(entries(Category::Video), QStringList({First.name, Second.name, Third.name}));
    QCOMPARE(window.selectedRow(Category::Video), 1);
    // Declining keeps the entry selected yet leaves the detail fields empty; the click that
    // follows brings the texts back.
    QCOMPARE(detailTexts(Category::Video), NoDetails);
    clickEntry(Category::Video, 1);
    QCOMPARE(detailTexts(Category::Video), Second.details());

    // Closing is the last chance for a wrong deletion to reach the file, so it is read again
    // afterwards.
    QVERIFY(window.close());
    QCOMPARE(m_fixture.data->read("video.db"), First.bytes() + Second.bytes() + Third.bytes());
}

void tst_Edit::deleteAfterAdditionRemovesTheAddedRecord_data()
{
    QTest::addColumn<bool>("entrySelected");
    QTest::newRow("entry selected") << true;
    QTest::newRow("nothing selected") << false;
}

void tst_Edit::deleteAfterAdditionRemovesTheAddedRecord()
{
    QFETCH(bool, entrySelected);
    // In the other row no file is written at all, so the record comes into a category that starts
    // out empty.
    if (entrySelected)
        m_fixture.data->write("dolg.db", First.bytes() + Second.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Borrowed);
    if (entrySelected)
        clickEntry(Category::Borrowed, 1);
    QVERIFY(add(Category::Borrowed, Typed, Answer::Ok));
    QCOMPARE(detailTexts(Category::Borrowed), Typed.details());

    BoxSeen seen;
    answerNextBox(seen, Answer::Ok, QMessageBox::Yes);
    QTest::mouseClick(window.deleteButton(Category::Borrowed), Qt::LeftButton);
    QVERIFY(seen.seen);
    // The record removed is the one shown: the addition selected it.
    QCOMPARE(seen.icon, QMessageBox::Question);
    if (entrySelected) {
        QCOMPARE(records(Category::Borrowed), std::vector<std::string>({First.bytes(), Second.bytes()}));
        QCOMPARE(entries(Category::Borrowed), QStringList({First.name, Second.name}));
        // The added record was row 2 of 3, the last one, so after its deletion the selection goes
        // to row 0.
        QCOMPARE(window.selectedRow(Category::Borrowed), 0);
        QCOMPARE(detailTexts(Category::Borrowed), First.details());
    } else {
        QCOMPARE(records(Category::Borrowed), std::vector<std::string>());
        QCOMPARE(window.selectedRow(Category::Borrowed), -1);
        QCOMPARE(detailTexts(Category::Borrowed), NoDetails);
    }
}

void tst_Edit::deletedRecordLeavesFileAtOnce()
{
    const std::string loaded = First.bytes() + Second.bytes() + Third.bytes();
    m_fixture.data->write("diskets.db", loaded);
    // A second file with the same content shows that a deletion touches only its own category's
    // file.
    m_fixture.data->write("books.db", loaded);
    TBase& window = open();
    window.switchToCategory(Category::Diskettes);
    // Row numbers shift in between: from FST row 1 goes, leaving FT, then row 0 goes, leaving T.
    for (int row : {1, 0}) {
        clickEntry(Category::Diskettes, row);
        // Declared inside the loop so that the second round cannot pass on the first round's box.
        BoxSeen seen;
        answerNextBox(seen, Answer::Ok, QMessageBox::Yes);
        QTest::mouseClick(window.deleteButton(Category::Diskettes), Qt::LeftButton);
        QVERIFY(seen.seen);
    }
    QCOMPARE(entries(Category::Diskettes), QStringList({Third.name}));
    // Each deletion is in the file as soon as the user said Yes.
    QCOMPARE(m_fixture.data->read("diskets.db"), Third.bytes());

    restart();
    // Restarting must neither bring the deleted records back nor change the file again.
    QCOMPARE(m_fixture.data->read("diskets.db"), Third.bytes());
    QCOMPARE(m_fixture.data->read("books.db"), loaded);
    QCOMPARE(entries(Category::Diskettes), QStringList({Third.name}));
}

// What is typed into the editable «Разное» detail fields goes into the
// record the user typed over, in its file at once, however the editing ends;
// Escape brings the stored text back, and fields not edited keep theirs. A
// key the field refuses changes nothing it shows and is no edit, also where
// the switch to the category left the field empty over a text.
void tst_Edit::miscellaneousDetailEditsAreKept_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("shownFirst");  // the record clicked before typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Texts>("stored");     // record 0 afterwards

    const QString more = QStringLiteral(" и ещё");
    // The typed text is added at the end of the description, because the test presses End before
    // typing.
    const Texts edited{First.name, First.description + " и ещё", First.person, First.phone, First.date};
    QTest::newRow("focus leaves the field") << "focus" << true << more << edited;
    QTest::newRow("another entry chosen") << "entry" << true << more << edited;
    QTest::newRow("another category chosen") << "category" << true << more << edited;
    QTest::newRow("Enter") << "enter" << true << more << edited;
    QTest::newRow("window closed") << "close" << true << more << edited;
    QTest::newRow("Escape restores") << "escape" << true << more << First;
    // Without a click the switch leaves record 0 selected but its fields empty, so the typed text
    // becomes the whole description. The other empty fields must not be taken for edits that clear
    // the record's texts.
    QTest::newRow("typed over empty fields: others keep their texts")
        << "focus" << false << more << Texts{First.name, " и ещё", First.person, First.phone, First.date};
    // For the refused keys the stored record must equal First exactly, even though the field had
    // the focus and received a key.
    QTest::newRow("a refused key over the shown text") << "focus" << true << QStringLiteral("☕") << First;
    QTest::newRow("a refused key over an emptied field") << "focus" << false << QStringLiteral("☕") << First;
    QTest::newRow("a refused letter over an emptied field, window closed")
        << "close" << false << QStringLiteral("Ł") << First;
}

void tst_Edit::miscellaneousDetailEditsAreKept()
{
    QFETCH(QString, ending);
    QFETCH(bool, shownFirst);
    QFETCH(QString, typed);
    QFETCH(Texts, stored);
    m_fixture.data->write("diff.db", First.bytes() + Second.bytes());
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    if (shownFirst)
        clickEntry(Category::Miscellaneous, 0);
    QLineEdit* description = window.detailField(Category::Miscellaneous, DetailField::Description);
    // Empty when no entry was clicked, although the record itself has a description.
    const QString before = description->text();
    QTest::mouseClick(description, Qt::LeftButton);
    QTest::keyClick(description, Qt::Key_End);
    type(&window, typed);
    // Must name each refused character used in the table; a new one added only there would be
    // expected to appear in the field.
    const bool refused = typed == u"☕" || typed == u"Ł";
    QCOMPARE(description->text(), refused ? before : before + typed);
    // A refusal puts up a tooltip; it is taken down so that it does not stand over the next steps.
    QToolTip::hideText();

    if (ending == u"focus") {
        QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Date), Qt::LeftButton);
    } else if (ending == u"entry") {
        clickEntry(Category::Miscellaneous, 1);
        // The other record's own details must be shown, not the text that was just typed for the
        // first one.
        QCOMPARE(detailTexts(Category::Miscellaneous), Second.details());
    } else if (ending == u"category") {
        QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    } else if (ending == u"enter") {
        press(&window, Qt::Key_Return);
        // Enter does more than end the edit: afterwards the Disks list is in view.
        QVERIFY(window.list(Category::Disks)->isVisible());
    } else if (ending == u"escape") {
        press(&window, Qt::Key_Escape);
        QCOMPARE(description->text(), First.description);
        // Leaving the field after Escape would write a pending edit, so this shows that none was
        // left.
        QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Date), Qt::LeftButton);
    } else {
        QVERIFY(window.close());
    }
    // In the file at once, before any close.
    QCOMPARE(m_fixture.data->read("diff.db"), stored.bytes() + Second.bytes());
    QCOMPARE(records(Category::Miscellaneous), std::vector<std::string>({stored.bytes(), Second.bytes()}));
}

// With no record selected there is nothing to hold what is typed: the
// fields refuse it (read-only, still in the tab chain) until there is one.
void tst_Edit::miscellaneousFieldsTakeNoTypingWithoutARecord()
{
    // No file is written first, so each category starts without a record.
    TBase& window = open();
    window.activateWindow();
    // Focus is compared below, which is only dependable once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    // The focus check shows that a refusing field is still reachable. A failed check inside this
    // lambda ends only the lambda, while the test is still marked as failed.
    const auto typeIntoEach = [&] {
        for (int f = 0; f < DetailFieldCount; ++f) {
            QLineEdit* field = window.detailField(Category::Miscellaneous, static_cast<DetailField>(f));
            QTest::mouseClick(field, Qt::LeftButton);
            QCOMPARE(window.focusWidget(), field);
            QTest::keyClick(field, Qt::Key_End);
            // A letter the record can store, so only the field being read-only can keep it out.
            type(&window, QStringLiteral("ж"));
        }
    };
    const auto typeable = [&](bool expected) {
        for (int f = 0; f < DetailFieldCount; ++f)
            QCOMPARE(window.detailField(Category::Miscellaneous, static_cast<DetailField>(f))->isReadOnly(),
                     !expected);
    };

    // The category is empty.
    typeable(false);
    typeIntoEach();
    QCOMPARE(detailTexts(Category::Miscellaneous), NoDetails);

    // A record added is selected: its fields take typing.
    QVERIFY(add(Category::Miscellaneous, First, Answer::Ok));
    typeable(true);
    typeIntoEach();
    // Each of the first three fields was left by clicking the next one; Enter ends the edit in the
    // last. It also leaves the category, hence the switch back.
    press(&window, Qt::Key_Return);
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    // Each field gained exactly one letter at its end, since End was pressed before typing.
    const Texts typed{First.name, First.description + "ж", First.person + "ж", First.phone + "ж", First.date + "ж"};
    QCOMPARE(m_fixture.data->read("diff.db"), typed.bytes());

    // The last record deleted: none again.
    BoxSeen seen;
    answerNextBox(seen, Answer::Ok, QMessageBox::Yes);
    QTest::mouseClick(window.deleteButton(Category::Miscellaneous), Qt::LeftButton);
    QVERIFY(seen.seen);
    // Makes sure the list is really empty before the fields are expected to refuse again.
    QCOMPARE(window.listModel(Category::Miscellaneous)->rowCount(), 0);
    typeable(false);
    typeIntoEach();
    QCOMPARE(detailTexts(Category::Miscellaneous), NoDetails);
}

// The editable fields hold what their record field stores, as the entry
// dialog's boxes do, and say why at the field when they refuse.
void tst_Edit::miscellaneousFieldsTakeOnlyWhatTheRecordStores()
{
    m_fixture.data->write("diff.db", First.bytes());
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    clickEntry(Category::Miscellaneous, 0);
    QLineEdit* date = window.detailField(Category::Miscellaneous, DetailField::Date);
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::keyClick(date, Qt::Key_End);
    // Refused for its character, not for its length: the date has 10 bytes and room for four more.
    type(&window, QStringLiteral("☕"));
    QCOMPARE(date->text(), First.date);
    // Retried for a while, since the tooltip may appear only after further events.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Нельзя сохранить в записи: ☕"));
    // Four of the five letters fill the field to 14 bytes and the fifth is refused, this time with
    // the message about length.
    type(&window, QStringLiteral("ABCDE"));
    QCOMPARE(date->text(), First.date + QStringLiteral("ABCD"));  // 14 of 15 bytes
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Поле вмещает не больше 14 знаков"));
    QToolTip::hideText();

    // Moving to another field writes the edit, so the file holds the four accepted letters and
    // neither refused character.
    QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Phone), Qt::LeftButton);
    const Texts stored{First.name, First.description, First.person, First.phone, First.date + "ABCD"};
    QCOMPARE(m_fixture.data->read("diff.db"), stored.bytes());
}

// Every way into editing opens the category's own dialog over the selected
// record; OK puts the texts in its place, in the file at once.
void tst_Edit::editAccepted_data()
{
    addCategoryColumn();
    QTest::addColumn<QString>("how");
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        for (const char* how : {"double", "F2", "menu"})
            QTest::addRow("%s/%s", file.c_str(), how) << b.category << QString::fromLatin1(how);
    }
}

void tst_Edit::editAccepted()
{
    QFETCH(Category, category);
    QFETCH(QString, how);
    // Three records with the middle one edited, so a change to a neighbour on either side would
    // show in the file.
    m_fixture.data->write(fileOf(category), First.bytes() + Second.bytes() + Third.bytes());
    TBase& window = open();
    window.switchToCategory(category);
    clickEntry(category, 1);

    QString seenName, seenTitle;
    Texts filled;
    bool editing = false;
    // What the dialog shows is copied out here and compared after it has closed: a check that
    // failed in here would leave the callback early, with the dialog still open.
    edit(category, how, [&](QWidget* dialog) {
        seenName = dialog->objectName();
        const auto* title = dialog->findChild<QLabel*>(QStringLiteral("title"));
        // A title that exists but is hidden counts as none, which makes the comparison below fail.
        seenTitle = title && title->isVisible() ? title->text() : QString();
        filled = boxTexts(dialog);
        const auto* entry = qobject_cast<const EntryDialog*>(dialog);
        editing = entry && entry->editing();
        // The boxes already hold the record, so the texts are typed over them; plain filling would
        // add to what is there.
        fillOver(dialog, Typed);
        answerWith(dialog, Answer::Ok, dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2")));
    });
    QCOMPARE(seenName, dialogName(category));
    QCOMPARE(seenTitle, QStringLiteral("Изменение записи"));
    QVERIFY(editing);
    // The dialog must have come up holding the selected record's texts, not empty as for an
    // addition.
    QVERIFY(filled == Second);

    QCOMPARE(entries(category), QStringList({First.name, Typed.name, Third.name}));
    // The edited record keeps its place and its selection, unlike an addition, which goes to the
    // end.
    QCOMPARE(window.selectedRow(category), 1);
    QCOMPARE(detailTexts(category), Typed.details());
    QCOMPARE(m_fixture.data->read(fileOf(category)), First.bytes() + Typed.bytes() + Third.bytes());
}

// Cancel, Escape, closing the dialog and OK without a change leave the record
// and its file as they were: the file is not even written.
void tst_Edit::editAbandoned_data()
{
    addCategoryColumn();
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("typed");
    for (const CategoryBinding& b : CategoryBindings) {
        const std::string file(b.fileName());
        QTest::addRow("%s/cancel", file.c_str()) << b.category << Answer::Cancel << true;
        QTest::addRow("%s/escape", file.c_str()) << b.category << Answer::Escape << true;
        QTest::addRow("%s/close", file.c_str()) << b.category << Answer::Close << true;
        // The dialog is accepted without a key typed, the one row where OK must behave like
        // Cancel.
        QTest::addRow("%s/OK unchanged", file.c_str()) << b.category << Answer::Ok << false;
    }
}

void tst_Edit::editAbandoned()
{
    QFETCH(Category, category);
    QFETCH(Answer, answer);
    QFETCH(bool, typed);
    const std::string loaded = First.bytes() + Second.bytes();
    m_fixture.data->write(fileOf(category), loaded);
    // Taken before the window opens, so loading the file is covered by the comparison as well.
    const auto before = identityOf(*m_fixture.data, fileOf(category));
    TBase& window = open();
    window.switchToCategory(category);
    clickEntry(category, 1);

    // Without this flag the test would also pass if no dialog had come up, since nothing would
    // have changed.
    bool seen = false;
    edit(category, QStringLiteral("F2"), [&](QWidget* dialog) {
        seen = true;
        if (typed)
            fillOver(dialog, Typed);
        answerWith(dialog, answer,
                   dialog->findChild<QPushButton*>(answer == Answer::Ok ? QStringLiteral("BitBtn2")
                                                                        : QStringLiteral("BitBtn1")));
    });
    QVERIFY(seen);
    QCOMPARE(entries(category), QStringList({First.name, Second.name}));
    QCOMPARE(records(category), std::vector<std::string>({First.bytes(), Second.bytes()}));
    QCOMPARE(window.selectedRow(category), 1);
    QCOMPARE(detailTexts(category), Second.details());
    QCOMPARE(m_fixture.data->read(fileOf(category)), loaded);
    // Writing the same bytes again would pass the content check above; the identity tells a file
    // left alone from one rewritten.
    QVERIFY(identityOf(*m_fixture.data, fileOf(category)) == before);
}

// A record written by another program may hold bytes after a field's
// terminator; an edit zeroes them only in the fields it changed.
void tst_Edit::editKeepsTheBytesOfFieldsLeftAlone()
{
    // The fields take 50, 50, 50, 15 and 15 bytes and so start at 0, 50, 100, 150 and 165. Each x
    // goes into the byte before a field's last one, such as 48 in the name and 163 in the phone:
    // behind the text's own terminator, with the final byte still zero.
    std::string stored = Second.bytes();
    for (std::size_t end : {49, 99, 149, 164, 179})
        stored[end - 1] = 'x';
    m_fixture.data->write("books.db", First.bytes() + stored);
    TBase& window = open();
    window.switchToCategory(Category::Books);
    clickEntry(Category::Books, 1);

    // All five boxes are typed over, but four get the text they had, so a field counts as changed
    // by its text and not by having been touched.
    const Texts phoneChanged{Second.name, Second.description, Second.person, "+7 999", Second.date};
    edit(Category::Books, QStringLiteral("F2"), [&](QWidget* dialog) {
        fillOver(dialog, phoneChanged);
        answerWith(dialog, Answer::Ok, dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2")));
    });
    std::string expected = stored;
    // Replaces the whole phone field, bytes 150 to 164, which also removes the x at 163; the other
    // four must survive.
    expected.replace(150, 15, phoneChanged.bytes().substr(150, 15));
    QCOMPARE(m_fixture.data->read("books.db"), First.bytes() + expected);
}

// The menu acts on the entry under the pointer, which it selects and shows
// before it opens.
void tst_Edit::entryMenu_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QMessageBox::StandardButton>("answer");  // to the confirmation
    QTest::addColumn<QString>("left");                         // records afterwards, by first letter
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<Texts>("third");                          // the entry the menu is for
    // Must match the text the test puts on the clipboard beforehand; it stands for "nothing was
    // copied".
    const QString unchanged = QStringLiteral("(unchanged)");
    QTest::newRow("copy") << "CopyEntry" << QMessageBox::NoButton << "FST"
                          << "Третья\tОписание три\tСидорова\t333\t03.03.2026" << Third;
    // Written by another program: the line stays one line of five texts.
    QTest::newRow("copy of texts with tabs and line breaks")
        << "CopyEntry" << QMessageBox::NoButton << "FST" << "Третья\tдва  слова\tСидорова\t333\t03 03"
        << Texts{Third.name, "два\t\nслова", Third.person, Third.phone, "03\r03"};
    QTest::newRow("delete, Yes") << "DeleteEntry" << QMessageBox::Yes << "FS" << unchanged << Third;
    QTest::newRow("delete, No") << "DeleteEntry" << QMessageBox::No << "FST" << unchanged << Third;
    // An empty action name means the menu is closed without a choice.
    QTest::newRow("closed") << "" << QMessageBox::NoButton << "FST" << unchanged << Third;
    // From the keyboard the menu is the selected entry's.
    QTest::newRow("Shift+F10, copy") << "CopyEntry" << QMessageBox::NoButton << "FST"
                                     << "Третья\tОписание три\tСидорова\t333\t03.03.2026" << Third;
}

void tst_Edit::entryMenu()
{
    QFETCH(QString, action);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, left);
    QFETCH(QString, clipboard);
    QFETCH(Texts, third);
    m_fixture.data->write("video.db", First.bytes() + Second.bytes() + third.bytes());
    TBase& window = open();
    window.switchToCategory(Category::Video);
    // A different entry is selected first, so the right click has to move the selection to the
    // entry under the pointer.
    clickEntry(Category::Video, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("(unchanged)"));

    int selectedInMenu = -1;
    QStringList shownInMenu;
    BoxSeen seen;
    // Prepared before the menu opens, because the confirmation comes up while the chosen action
    // runs. Answer::Ok here means clicking the named button, which may be No.
    if (answer != QMessageBox::NoButton)
        answerNextBox(seen, Answer::Ok, answer);
    // The selection and the details are noted while the menu is open, before an action could
    // change either.
    auto inMenu = [&](QWidget* menu) {
        selectedInMenu = window.selectedRow(Category::Video);
        shownInMenu = detailTexts(Category::Video);
        if (action.isEmpty())
            menu->close();
        else
            choose(menu, action.toLatin1().constData());
    };
    // The keyboard row is told apart by its tag, so renaming that row would turn it into a second
    // right-click row.
    if (QByteArray(QTest::currentDataTag()).startsWith("Shift+F10")) {
        // The menu key has no pointer position to go by, so the entry is selected with a click
        // first.
        clickEntry(Category::Video, 2);
        test::onNextPopup(inMenu);
        QTest::keyClick(window.list(Category::Video), Qt::Key_F10, Qt::ShiftModifier);
    } else {
        test::rightClickEntry(window, Category::Video, 2, inMenu);
    }
    QCOMPARE(selectedInMenu, 2);
    QCOMPARE(shownInMenu, third.details());
    // A box that came up uninvited fails here, as does one that was expected and did not appear.
    QCOMPARE(seen.seen, answer != QMessageBox::NoButton);
    if (seen.seen)
        QCOMPARE(seen.text, QStringLiteral("Вы уверены что хотите удалить эту запись?"));

    std::string expected;
    for (QChar letter : left)
        expected += (letter == u'F' ? First : letter == u'S' ? Second : third).bytes();
    QCOMPARE(m_fixture.data->read("video.db"), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

// Insert is the shown category's "Добавить", Delete in a list its
// "Удалить", Ctrl+C in a list copies the record; the buttons' tooltips name
// the keys.
void tst_Edit::keys_data()
{
    // A small script of words run from left to right: "show" opens the category, "list" and
    // "field" choose the target, "empty" only affects the file, and any other word is a key sent
    // to the target.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("modal");  // what came up: the entry dialog, a box's title or text
    QTest::addColumn<QString>("left");   // diff.db afterwards, by first letter
    // N stands for the record typed into the dialog.
    QTest::newRow("Insert adds in the shown category") << "show list Insert" << "dialog" << "FSN";
    QTest::newRow("Insert from a detail field") << "show field Insert" << "dialog" << "FSN";
    QTest::newRow("Insert in the start view does nothing") << "list Insert" << "" << "FS";
    QTest::newRow("Delete in the list, Yes") << "show list Delete" << "Подтверждение" << "F";
    QTest::newRow("Delete in an empty list") << "show empty list Delete" << "Выберите запись" << "";
    QTest::newRow("Delete in a field deletes a character") << "show field Delete" << "" << "FS";
    QTest::newRow("F2 in an empty list") << "show empty list F2" << "Выберите запись" << "";
    QTest::newRow("Ctrl+C in the list copies the record") << "show list Ctrl+C" << "" << "FS";
}

void tst_Edit::keys()
{
    QFETCH(QString, steps);
    QFETCH(QString, modal);
    QFETCH(QString, left);
    const QStringList step = steps.split(u' ');
    m_fixture.data->write("diff.db", step.contains(u"empty") ? std::string() : First.bytes() + Second.bytes());
    TBase& window = open();
    // The category whose detail fields take typing.
    const Category c = Category::Miscellaneous;
    // The table says "dialog" because the object name depends on the category, which is known only
    // here.
    if (modal == u"dialog")
        modal = dialogName(c);
    QVERIFY(window.addButton(c)->toolTip().contains(u"Insert"));
    QVERIFY(window.deleteButton(c)->toolTip().contains(u"Delete"));
    QGuiApplication::clipboard()->setText(QStringLiteral("(unchanged)"));

    QWidget* target = nullptr;
    QString seen;
    QPointer<QTimer> watch;
    for (const QString& s : step) {
        if (s == u"show") {
            QTest::mouseClick(window.switchButton(c), Qt::LeftButton);
            // With an empty list there is no row to click. Otherwise the second entry is chosen,
            // so deleting it leaves F, and copying gives Second's texts.
            if (window.selectedRow(c) >= 0)
                clickEntry(c, 1);
        } else if (s == u"list") {
            // In the start view no category is shown, and the key goes to the list found under
            // this name.
            target = window.shownCategory() ? window.list(c) : window.findChild<QWidget*>(QStringLiteral("ListBox3"));
        } else if (s == u"field") {
            target = window.detailField(c, DetailField::Description);
        } else if (s != u"empty") {
            // A "list" or "field" step has to come before a key, since the target is null until
            // then.
            target->setFocus();
            // At the start of the text Delete has a character to remove; at the end it would do
            // nothing and the row would prove nothing.
            if (s == u"Delete" && qobject_cast<QLineEdit*>(target))
                qobject_cast<QLineEdit*>(target)->setCursorPosition(0);
            // Some rows expect no window, so the watcher is kept in a pointer and removed
            // afterwards instead of being left to catch a window of a later row.
            watch = test::onceUp(&QApplication::activeModalWidget, [&](QWidget* up) {
                auto* box = qobject_cast<QMessageBox*>(up);
                // The notice is known by its text, as the table lists it, other boxes by their
                // title, and the entry dialog by its object name.
                seen = box ? (box->text() == u"Выберите запись" ? box->text() : box->windowTitle())
                           : up->objectName();
                if (box)
                    answerWith(box, Answer::Ok, box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes
                                                                                                       : QMessageBox::Ok));
                else {
                    fill(up, Typed);
                    answerWith(up, Answer::Ok, up->findChild<QPushButton*>(QStringLiteral("BitBtn2")));
                }
            });
            if (s == u"Ctrl+C")
                QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
            else
                QTest::keyClick(target, s == u"Insert" ? Qt::Key_Insert : s == u"F2" ? Qt::Key_F2 : Qt::Key_Delete);
        }
    }
    QCoreApplication::processEvents();
    // The pointer turns null if the timer has already gone, and deleting null does nothing.
    delete watch;
    // When nothing came up, the text is still empty, which is what rows with an empty modal
    // expect.
    QCOMPARE(seen, modal);

    std::string expected;
    for (QChar letter : left)
        expected += (letter == u'F' ? First : letter == u'S' ? Second : Typed).bytes();
    // In the row where Delete shortens a field the file still holds FS: the focus has not left the
    // field, so the edit is not yet written.
    QCOMPARE(m_fixture.data->read("diff.db"), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             steps.endsWith(u"Ctrl+C") ? QStringLiteral("Second\tDescription two\tSmith\t222\t02.02.2026")
                                       : QStringLiteral("(unchanged)"));
    // Exactly the first character is gone, which also shows that the key was not taken as the
    // list's delete command.
    if (steps == u"show field Delete")
        QCOMPARE(window.detailField(c, DetailField::Description)->text(), Second.description.mid(1));
}

QTEST_MAIN(tst_Edit)
#include "tst_edit.moc"

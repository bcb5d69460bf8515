// Adding and deleting records through the main window's buttons, the entry
// dialog and the confirmation box, checked in the lists, the detail fields,
// the record sequences and the files written at close.

#include "Base.h"
#include "DataFolder.h"
#include "EntryDialog.h"
#include "RecordListModel.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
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
    QString name, description, person, phone, date;

    std::string bytes() const
    {
        return recordBytes(name.toStdString(), description.toStdString(), person.toStdString(),
                           phone.toStdString(), date.toStdString());
    }
    QStringList details() const { return {description, person, phone, date}; }
};

const Texts First{"Первая", "Описание один", "Иванов", "111", "01.01.2026"};
const Texts Second{"Second", "Description two", "Smith", "222", "02.02.2026"};
const Texts Third{"Третья", "Описание три", "Сидорова", "333", "03.03.2026"};
const Texts Typed{"Новая кассета", "Запись концерта", "Петров Пётр", "+7 495 1234567", "05.06.2026"};
const Texts Other{"Другая", "Ещё одна", "Кузнецова", "444", "07.07.2026"};
const QStringList NoDetails{"", "", "", ""};

const char* fileOf(Category c)
{
    return categoryBinding(c).fileName().data();
}

// The category's own add button name ("Add", "Add2", ...) is also the
// objectName of the dialog it must open.
QString dialogName(Category c)
{
    static const char* const names[] = {"Add", "Add2", "Add3", "Add5", "Add6", "Add7", "Add8"};
    return QString::fromLatin1(names[categoryIndex(c)]);
}

void addCategoryColumn()
{
    QTest::addColumn<Category>("category");
}

std::string recordOf(const tagPerson& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Keys go to the focused control of the modal window, as the keyboard would
// send them; Cyrillic is sent one character per event.
void press(QWidget* window, Qt::Key key)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::sendKeyEvent(QTest::Click, target, key, QString(), Qt::NoModifier);
}

void type(QWidget* window, const QString& text)
{
    for (QChar c : text) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types the five texts into the dialog's boxes, Tab between them.
void fill(QWidget* dialog, const Texts& texts)
{
    const QString all[] = {texts.name, texts.description, texts.person, texts.phone, texts.date};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            press(dialog, Qt::Key_Tab);
        type(dialog, all[i]);
    }
}

enum class Answer { Ok, Enter, Cancel, Escape, Close };

// Ends a modal window the way `answer` says; Ok and Cancel click `button`.
void answerWith(QWidget* modal, Answer answer, QAbstractButton* button)
{
    switch (answer) {
    case Answer::Ok:
    case Answer::Cancel:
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
    onNextModal([&seen, answer, click](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen.seen = true;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.escapeButton = box->standardButton(box->escapeButton());
        seen.centre = box->geometry().center();
        answerWith(box, answer, box->button(click));
    });
}

} // namespace

Q_DECLARE_METATYPE(lendvault::Category)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Texts)

class tst_Edit : public QObject {
    Q_OBJECT

private slots:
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

private:
    TBase& open();
    void restart();
    // Presses the category's "Добавить" and answers the dialog; returns false
    // when the dialog that came up was not the category's own.
    bool add(Category c, const Texts& texts, Answer answer);
    void clickEntry(Category c, int row);
    QStringList entries(Category c) const;
    QStringList detailTexts(Category c) const;
    std::vector<std::string> records(Category c) const;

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
    QVERIFY(m_fixture.window->close());
    open();
}

bool tst_Edit::add(Category c, const Texts& texts, Answer answer)
{
    QString seenName;
    bool ownerless = false;
    onNextModal([&, answer](QWidget* modal) {
        seenName = modal->objectName();
        ownerless = modal->parentWidget() == nullptr;
        fill(modal, texts);
        answerWith(modal, answer,
                   modal->findChild<QPushButton*>(answer == Answer::Ok ? QStringLiteral("BitBtn2")
                                                                       : QStringLiteral("BitBtn1")));
    });
    QTest::mouseClick(m_fixture.window->addButton(c), Qt::LeftButton);
    // The handler's dialog is gone once the press is over.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return seenName == dialogName(c) && ownerless && windows.size() == 1 && windows.first() == m_fixture.window.get();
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
    clickEntry(category, 1);
    QCOMPARE(detailTexts(category), Second.details());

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

    QVERIFY(add(category, Typed, Answer::Enter));
    expectedRecords.push_back(Typed.bytes());
    expectedEntries << Typed.name;
    QCOMPARE(records(category), expectedRecords);
    QCOMPARE(entries(category), expectedEntries);
    QCOMPARE(detailTexts(category), Typed.details());
    // The new entry is the highlighted one, in view.
    const int added = int(expectedEntries.size()) - 1;
    QCOMPARE(window.selectedRow(category), added);
    QCOMPARE(window.list(category)->selectionModel()->selectedRows().size(), 1);
    QListView* list = window.list(category);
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

    QVERIFY(add(Category::Miscellaneous, Texts{}, Answer::Ok));
    QCOMPARE(entries(Category::Miscellaneous), QStringList({First.name, QString()}));
    QCOMPARE(records(Category::Miscellaneous),
             std::vector<std::string>({First.bytes(), std::string(RecordSize, '\0')}));
    QCOMPARE(detailTexts(Category::Miscellaneous), NoDetails);
    QCOMPARE(window.selectedRow(Category::Miscellaneous), 1);
}

void tst_Edit::addStoresWhatTheBoxesHold_data()
{
    QTest::addColumn<Texts>("typed");
    QTest::addColumn<Texts>("stored");  // what the record keeps: 49, 49, 49, 14, 14

    const QString latin60 = QStringLiteral("abcdefghij").repeated(6);
    const QString cyrillic60 = QStringLiteral("абвгдеёжзи").repeated(6);
    const QString digits15 = QStringLiteral("123456789012345");
    QTest::newRow("60 Latin") << Texts{latin60, latin60, latin60, digits15, digits15}
                              << Texts{latin60.left(49), latin60.left(49), latin60.left(49),
                                       digits15.left(14), digits15.left(14)};
    QTest::newRow("60 Cyrillic") << Texts{cyrillic60, cyrillic60, cyrillic60, "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49),
                                          cyrillic60.left(49), "", ""};
    QTest::newRow("49 Latin") << Texts{latin60.left(49), latin60.left(49), "", "", ""}
                              << Texts{latin60.left(49), latin60.left(49), "", "", ""};
    QTest::newRow("50 Latin") << Texts{latin60.left(50), latin60.left(50), "", "", ""}
                              << Texts{latin60.left(49), latin60.left(49), "", "", ""};
    QTest::newRow("49 Cyrillic") << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""};
    QTest::newRow("50 Cyrillic") << Texts{cyrillic60.left(50), cyrillic60.left(50), "", "", ""}
                                 << Texts{cyrillic60.left(49), cyrillic60.left(49), "", "", ""};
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
    QVERIFY(add(Category::Books, Typed, Answer::Ok));
    QVERIFY(add(Category::Books, Typed, Answer::Ok));
    window.switchToCategory(Category::Disks);
    QVERIFY(add(Category::Disks, Other, Answer::Ok));
    window.switchToCategory(Category::Books);
    QVERIFY(add(Category::Books, Other, Answer::Ok));
    QCOMPARE(entries(Category::Books), QStringList({First.name, Second.name, Typed.name, Typed.name, Other.name}));

    // Each addition is in its file before the dialog's OK returns.
    QCOMPARE(m_fixture.data->read("books.db"),
             First.bytes() + Second.bytes() + Typed.bytes() + Typed.bytes() + Other.bytes());
    QCOMPARE(m_fixture.data->read("disk.db"), Third.bytes() + Other.bytes());
    QVERIFY(window.close());
    QCOMPARE(m_fixture.data->read("books.db"),
             First.bytes() + Second.bytes() + Typed.bytes() + Typed.bytes() + Other.bytes());
    QCOMPARE(m_fixture.data->read("disk.db"), Third.bytes() + Other.bytes());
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
    window.setSelectedRow(category, -1);
    window.setDetailTexts(category, {"a", "b", "c", "d"});

    BoxSeen seen;
    answerNextBox(seen, Answer::Ok, QMessageBox::Ok);
    QTest::mouseClick(window.deleteButton(category), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("Выберите запись"));
    QCOMPARE(seen.caption, QStringLiteral("Lendvault"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    QCOMPARE(detailTexts(category), NoDetails);
    QCOMPARE(entries(category).size(), withEntries ? 2 : 0);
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
        QTest::addRow("%s/first", file.c_str()) << b.category << "FST" << 0 << "ST" << 0;
        QTest::addRow("%s/middle", file.c_str()) << b.category << "FST" << 1 << "FT" << 1;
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
    answerNextBox(seen, Answer::Enter);
    QTest::mouseClick(window.deleteButton(category), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("Вы уверены что хотите удалить эту запись?"));
    QCOMPARE(seen.caption, QStringLiteral("Подтверждение"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
    QCOMPARE(seen.escapeButton, QMessageBox::No);
    // In the middle of the screen, not over the main window.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A few pixels for the rounding of odd sizes.
    QVERIFY2((seen.centre - screenCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centred at %1,%2, screen at %3,%4")
                            .arg(seen.centre.x()).arg(seen.centre.y())
                            .arg(screenCentre.x()).arg(screenCentre.y())));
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
    answerNextBox(seen, answer, QMessageBox::No);
    QTest::mouseClick(window.deleteButton(Category::Video), Qt::LeftButton);
    QVERIFY(seen.seen);
    QCOMPARE(records(Category::Video),
             std::vector<std::string>({First.bytes(), Second.bytes(), Third.bytes()}));
    QCOMPARE(entries(Category::Video), QStringList({First.name, Second.name, Third.name}));
    QCOMPARE(window.selectedRow(Category::Video), 1);
    QCOMPARE(detailTexts(Category::Video), NoDetails);
    clickEntry(Category::Video, 1);
    QCOMPARE(detailTexts(Category::Video), Second.details());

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
    m_fixture.data->write("books.db", loaded);
    TBase& window = open();
    window.switchToCategory(Category::Diskettes);
    for (int row : {1, 0}) {
        clickEntry(Category::Diskettes, row);
        BoxSeen seen;
        answerNextBox(seen, Answer::Ok, QMessageBox::Yes);
        QTest::mouseClick(window.deleteButton(Category::Diskettes), Qt::LeftButton);
        QVERIFY(seen.seen);
    }
    QCOMPARE(entries(Category::Diskettes), QStringList({Third.name}));
    // Each deletion is in the file as soon as the user said Yes.
    QCOMPARE(m_fixture.data->read("diskets.db"), Third.bytes());

    restart();
    QCOMPARE(m_fixture.data->read("diskets.db"), Third.bytes());
    QCOMPARE(m_fixture.data->read("books.db"), loaded);
    QCOMPARE(entries(Category::Diskettes), QStringList({Third.name}));
}

// What is typed into the editable «Разное» detail fields goes into the
// record the user typed over, in its file at once, however the editing ends;
// Escape brings the stored text back, and fields not edited keep theirs.
void tst_Edit::miscellaneousDetailEditsAreKept_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("shownFirst");  // the record clicked before typing
    QTest::addColumn<Texts>("stored");     // record 0 afterwards

    const Texts edited{First.name, First.description + " и ещё", First.person, First.phone, First.date};
    QTest::newRow("focus leaves the field") << "focus" << true << edited;
    QTest::newRow("another entry chosen") << "entry" << true << edited;
    QTest::newRow("another category chosen") << "category" << true << edited;
    QTest::newRow("Enter") << "enter" << true << edited;
    QTest::newRow("window closed") << "close" << true << edited;
    QTest::newRow("Escape restores") << "escape" << true << First;
    QTest::newRow("typed over empty fields: others keep their texts")
        << "focus" << false << Texts{First.name, " и ещё", First.person, First.phone, First.date};
}

void tst_Edit::miscellaneousDetailEditsAreKept()
{
    QFETCH(QString, ending);
    QFETCH(bool, shownFirst);
    QFETCH(Texts, stored);
    m_fixture.data->write("diff.db", First.bytes() + Second.bytes());
    TBase& window = open();
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    if (shownFirst)
        clickEntry(Category::Miscellaneous, 0);
    QLineEdit* description = window.detailField(Category::Miscellaneous, DetailField::Description);
    QTest::mouseClick(description, Qt::LeftButton);
    QTest::keyClick(description, Qt::Key_End);
    type(&window, QStringLiteral(" и ещё"));
    QVERIFY(description->text().endsWith(QStringLiteral(" и ещё")));

    if (ending == u"focus") {
        QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Date), Qt::LeftButton);
    } else if (ending == u"entry") {
        clickEntry(Category::Miscellaneous, 1);
        QCOMPARE(detailTexts(Category::Miscellaneous), Second.details());
    } else if (ending == u"category") {
        QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    } else if (ending == u"enter") {
        press(&window, Qt::Key_Return);
        QVERIFY(window.list(Category::Disks)->isVisible());
    } else if (ending == u"escape") {
        press(&window, Qt::Key_Escape);
        QCOMPARE(description->text(), First.description);
        QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Date), Qt::LeftButton);
    } else {
        QVERIFY(window.close());
    }
    // In the file at once, before any close.
    QCOMPARE(m_fixture.data->read("diff.db"), stored.bytes() + Second.bytes());
    QCOMPARE(records(Category::Miscellaneous), std::vector<std::string>({stored.bytes(), Second.bytes()}));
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
    type(&window, QStringLiteral("☕"));
    QCOMPARE(date->text(), First.date);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Нельзя сохранить в записи: ☕"));
    type(&window, QStringLiteral("ABCDE"));
    QCOMPARE(date->text(), First.date + QStringLiteral("ABCD"));  // 14 of 15 bytes
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Поле вмещает не больше 14 знаков"));
    QToolTip::hideText();

    QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Phone), Qt::LeftButton);
    const Texts stored{First.name, First.description, First.person, First.phone, First.date + "ABCD"};
    QCOMPARE(m_fixture.data->read("diff.db"), stored.bytes());
}

QTEST_MAIN(tst_Edit)
#include "tst_edit.moc"

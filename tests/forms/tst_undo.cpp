// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y over the main window's changes (an
// addition, a deletion, an edit, a «Разное» field typed over) and the entry
// menu's names for them, checked in the files, the lists and the details.

#include "Base.h"
#include "ChangeUndo.h"
#include "DataFolder.h"
#include "HistoryWindow.h"
#include "WindowProbe.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::onNextModal;
using lendvault::test::recordBytes;

namespace {

// The texts are UTF-8 literals in the order the file keeps them. bytes() gives the record as it
// stands in a category's file, details() the four texts beside the list; the name is left out
// there because the list itself shows it.
struct Texts {
    const char* name;
    const char* description;
    const char* person;
    const char* phone;
    const char* date;

    // Tests add these strings together to get a whole file, so two records expected in a file are
    // Loaded[1].bytes() + Loaded[2].bytes().
    std::string bytes() const { return recordBytes(name, description, person, phone, date); }
    // The order must be that of test::detailTexts, since the two lists are compared whole.
    QStringList details() const
    {
        return {QString::fromUtf8(description), QString::fromUtf8(person), QString::fromUtf8(phone),
                QString::fromUtf8(date)};
    }
};

// write() takes records from the front, so a row of a freshly written list is also the index of
// its record here. The second has no description, which lets an empty detail field be checked as
// well.
const Texts Loaded[] = {
    {"Война и мир", "Толстой", "Иванов", "111", "01.01.2026"},
    {"Анна Каренина", "", "Петров", "222", "02.02.2026"},
    {"Идиот", "Достоевский", "Сидорова", "333", "03.03.2026"},
};
// Differs from the loaded records in all five texts, so an addition or an edit with it is bound to
// change the file.
const Texts Typed{"Новая", "Запись", "Кузнецова", "444", "04.04.2026"};

// Types the five texts over what the entry dialog's boxes hold, and says OK.
void fillAndAccept(QWidget* dialog, const Texts& texts)
{
    // This must be the order in which Tab goes through the dialog, because the loop below finds a
    // box by nothing but the focus.
    const char* const all[] = {texts.name, texts.description, texts.person, texts.phone, texts.date};
    for (int i = 0; i < 5; ++i) {
        // There is no Tab before the first text: the dialog has to come up with the focus in its
        // name box. The focus widget is asked for again at each key, as Tab has just moved it.
        if (i > 0)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        // Selecting everything first makes the typing replace what an edited record put into the
        // box; in a new entry there is nothing to select and the key does no harm.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
        test::typeInto(dialog->focusWidget(), QString::fromUtf8(all[i]));
    }
    // The button is found by its object name and clicked, which ends the modal dialog and lets the
    // blocked caller go on.
    dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
}

// PortableText reads names such as "Ctrl+Y" the same way on every platform and in every language;
// the native format may be translated.
QKeySequence keys(const QString& name)
{
    return QKeySequence(name, QKeySequence::PortableText);
}

// As the user presses them in the window: the window manager gives the
// window back its activation when a dialog over it closes, and the window's
// shortcuts work only while it is active.
void pressKeys(QWidget* target, const QKeySequence& sequence)
{
    target->window()->activateWindow();
    // A failed QVERIFY returns from this helper alone. The test is marked as failed, yet the
    // calling function still runs its next line.
    QVERIFY(QTest::qWaitForWindowActive(target->window()));
    // One key combination is sent, so a sequence of several strokes would lose all but its first.
    const QKeyCombination key = sequence[0];
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

} // namespace

// The data tables store their cells through Qt's meta-type system, which this makes ready for
// Category and std::string. The macro has to stand at global scope, outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(lendvault::Category)
Q_DECLARE_METATYPE(std::string)

class tst_Undo : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each row of a data table, not just around each
    // function, so every row starts from a newly begun fixture.
    void init() { m_fixture.begin(); }
    void cleanup() { m_fixture.end(); }

    // Qt Test pairs a function with its table by the name plus "_data"; renaming one without the
    // other leaves QFETCH with no data.
    void undoAndRedo_data();
    void undoAndRedo();
    void undoShowsTheCategoryOfTheChange();
    void entryMenuNamesTheSteps();
    void aJournalThatFailsIsToldAndRetried();
    void historyPutsARecordBack();
    void historyWithNothingReturned();
    void historyCleared_data();
    void historyCleared();
    void historyForgetsSelected_data();
    void historyForgetsSelected();

private:
    // Writes the first count records of Loaded as the category's file and returns the same bytes,
    // for comparison after an undo. The tests call it before they open the window.
    std::string write(Category c, int count);
    // Reads the file anew at each call, so a test that needs an earlier state has to keep a copy,
    // as before and changed do.
    std::string file(Category c) const { return m_fixture.data->read(categoryBinding(c).fileName().data()); }

    test::WindowOverFolder m_fixture;
};

std::string tst_Undo::write(Category c, int count)
{
    // A count of 0 leaves this empty and the file is written with no bytes; a count above 3 would
    // run past the end of Loaded.
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Loaded[i].bytes();
    m_fixture.data->write(categoryBinding(c).fileName().data(), bytes);
    return bytes;
}

void tst_Undo::undoAndRedo_data()
{
    // The cells of a row below must follow the order and the types of these columns. "row" is the
    // entry clicked before the change, -1 for none; "shownAfterUndo" is both the row expected to
    // be selected after the undo and the index in Loaded of the record whose details must show.
    QTest::addColumn<QString>("change");
    QTest::addColumn<Category>("category");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("redoKeys");
    QTest::addColumn<int>("shownAfterUndo");

    // The new record becomes the fourth, row 3, which is gone after the undo, so the selection has
    // to come back to an entry that still exists, here row 0.
    QTest::newRow("addition") << "add" << Category::Books << 3 << 0 << "Ctrl+Shift+Z" << 0;
    // With no records there is no entry to click first, and the undo leaves an empty list with
    // nothing selected: both are -1.
    QTest::newRow("addition to an empty list") << "add" << Category::Video << 0 << -1 << "Ctrl+Y" << -1;
    QTest::newRow("deletion of the first") << "delete" << Category::Disks << 3 << 0 << "Ctrl+Y" << 0;
    // While the record is deleted the list has two entries and no row 2, so the undo must put the
    // entry back before it can select it.
    QTest::newRow("deletion of the last") << "delete" << Category::Diskettes << 3 << 2 << "Ctrl+Shift+Z" << 2;
    // The list goes from one entry to none and back, so the undo has to select an entry in a list
    // that had no selection.
    QTest::newRow("deletion of the only") << "delete" << Category::Cassettes << 1 << 0 << "Ctrl+Y" << 0;
    QTest::newRow("edit") << "edit" << Category::Borrowed << 3 << 1 << "Ctrl+Y" << 1;
    QTest::newRow("«Разное» typed over") << "type" << Category::Miscellaneous << 3 << 2 << "Ctrl+Shift+Z" << 2;
}

// Each key is a change written at once: the undo gives the file back byte
// for byte and shows the record where it stands, the redo makes the change
// again; with nothing left to undo or redo the keys change nothing.
void tst_Undo::undoAndRedo()
{
    QFETCH(QString, change);
    QFETCH(Category, category);
    QFETCH(int, records);
    QFETCH(int, row);
    QFETCH(QString, redoKeys);
    QFETCH(int, shownAfterUndo);
    // Everything an undo gives back is measured against these bytes, taken before the window has
    // opened.
    const std::string before = write(category, records);
    TBase& window = m_fixture.open();
    QTest::mouseClick(window.switchButton(category), Qt::LeftButton);
    QListView* list = window.list(category);
    if (row >= 0)
        test::clickEntry(window, category, row);
    // Taken with the window already open and the entry clicked, so it is the list as the user saw
    // it just before the change.
    const QStringList entriesBefore = test::entries(window, category);

    // Nothing to undo or redo yet.
    pressKeys(list, keys("Ctrl+Z"));
    pressKeys(list, keys(redoKeys));
    // Neither key may write anything while no change has been made; loading the records must not
    // count as one.
    QCOMPARE(file(category), before);

    if (change == u"add") {
        // The answer is arranged before the click, because the modal dialog runs an event loop of
        // its own and the click does not return until the dialog is closed.
        onNextModal([](QWidget* dialog) { fillAndAccept(dialog, Typed); });
        QTest::mouseClick(window.addButton(category), Qt::LeftButton);
    } else if (change == u"delete") {
        // Return goes to whatever holds the focus in the confirmation, so the test relies on that
        // being the button that agrees. Were it not, the check that the file changed would fail.
        onNextModal([](QWidget* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); });
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
    } else if (change == u"edit") {
        onNextModal([](QWidget* dialog) { fillAndAccept(dialog, Typed); });
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
    } else {
        QLineEdit* description = window.detailField(category, DetailField::Description);
        QTest::mouseClick(description, Qt::LeftButton);
        // The cursor goes to the end so that the words are added to the stored text and do not
        // split it where the click happened to land.
        QTest::keyClick(description, Qt::Key_End);
        test::typeInto(description, QStringLiteral(" и ещё"));
        // Stored as the focus leaves the field.
        test::clickEntry(window, category, row);
    }
    const std::string changed = file(category);
    // Without this a change that did nothing would pass: the undo would find the file equal to
    // before all the same.
    QVERIFY(changed != before);
    const QStringList entriesChanged = test::entries(window, category);

    // The second round starts from a redone change, so it shows that a redo puts its step back
    // where Ctrl+Z finds it again.
    for (int round = 0; round < 2; ++round) {
        // A QLineEdit has an undo of its own on the same keys. With the list as the target, the
        // key reaches the undo of the window.
        list->setFocus();
        pressKeys(list, keys("Ctrl+Z"));
        QCOMPARE(file(category), before);
        QCOMPARE(test::entries(window, category), entriesBefore);
        QCOMPARE(window.selectedRow(category), shownAfterUndo);
        // At -1 the list is empty, and there is no record in Loaded to compare with.
        if (shownAfterUndo >= 0)
            QCOMPARE(test::detailTexts(window, category), Loaded[shownAfterUndo].details());

        pressKeys(list, keys(redoKeys));
        // The redo must give exactly the bytes of the first time, for an addition in the same
        // place and for an edit with the same texts.
        QCOMPARE(file(category), changed);
        QCOMPARE(test::entries(window, category), entriesChanged);
    }
    // The rounds end on a redo, so nothing is left to redo and one press more must leave the file
    // as it is.
    pressKeys(list, keys(redoKeys));
    QCOMPARE(file(category), changed);
    pressKeys(list, keys("Ctrl+Z"));
    // Only one change was made. The first Ctrl+Z took it back, so this one finds nothing and must
    // not go beyond the loaded state.
    pressKeys(list, keys("Ctrl+Z"));
    QCOMPARE(file(category), before);
    QCOMPARE(test::entries(window, category), entriesBefore);
}

// An undo takes the user to the change it takes back, wherever the window is.
void tst_Undo::undoShowsTheCategoryOfTheChange()
{
    const std::string before = write(Category::Books, 3);
    TBase& window = m_fixture.open();
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);
    test::clickEntry(window, Category::Books, 1);
    // Called on the window itself, not through the Delete key; no answer to a modal box is
    // arranged for it.
    window.removeRecord(Category::Books, 1);
    // No file was written for Disks, so the window now stands on a category that has nothing to do
    // with the deletion.
    QTest::mouseClick(window.switchButton(Category::Disks), Qt::LeftButton);

    pressKeys(window.list(Category::Disks), keys("Ctrl+Z"));
    QCOMPARE(file(Category::Books), before);
    // shownCategory() gives an optional, and QCOMPARE wants the same type on both sides, hence the
    // wrapped value.
    QCOMPARE(window.shownCategory(), std::optional<Category>(Category::Books));
    QVERIFY(window.list(Category::Books)->isVisible());
    // Row 1 is where the record stood before it was deleted, neither the first entry nor the last
    // of the three.
    QCOMPARE(window.selectedRow(Category::Books), 1);
    QCOMPARE(test::detailTexts(window, Category::Books), Loaded[1].details());
}

// The entry menu says what an undo and a redo would do, and does it.
void tst_Undo::entryMenuNamesTheSteps()
{
    const std::string before = write(Category::Books, 3);
    TBase& window = m_fixture.open();
    QTest::mouseClick(window.switchButton(Category::Books), Qt::LeftButton);

    // The texts and states are copied out while the menu is up, so that the checks can run after
    // it has closed.
    struct Seen {
        QString undo, redo;
        bool undoEnabled = false, redoEnabled = false;
    };
    // Opens the entry menu on the first entry, notes what it says and then takes the action named
    // by choice, or closes the menu when choice is null. What it returns is the state before the
    // choice had any effect; the file, read afterwards, shows the effect.
    const auto openMenu = [&](const char* choice) {
        Seen seen;
        test::rightClickEntry(window, Category::Books, 0, [&seen, choice](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            auto* undo = menu->findChild<QAction*>(QStringLiteral("UndoChange"));
            auto* redo = menu->findChild<QAction*>(QStringLiteral("RedoChange"));
            // If an action is missing the menu is closed so that it does not stay up, and seen
            // keeps its empty texts, which the comparisons below then report.
            if (!undo || !redo) {
                menu->close();
                return;
            }
            // QAction::text() holds the shortcut after a tab character, which is why the expected
            // texts contain \t.
            seen = {undo->text(), redo->text(), undo->isEnabled(), redo->isEnabled()};
            // A name that matches no action gives null, and the menu is closed as if nothing had
            // been chosen.
            QAction* const chosen = choice ? menu->findChild<QAction*>(QString::fromLatin1(choice)) : nullptr;
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        return seen;
    };

    Seen seen = openMenu(nullptr);
    // With no change made the text has no name in it, just the word and the keys.
    QCOMPARE(seen.undo, QStringLiteral("Отменить\tCtrl+Z"));
    QVERIFY(!seen.undoEnabled);
    QVERIFY(!seen.redoEnabled);

    window.removeRecord(Category::Books, 0);
    // The menu is read first and the undo chosen afterwards: the redo is still plain and disabled
    // in seen, while the file compared below already holds all three records again.
    seen = openMenu("UndoChange");
    QCOMPARE(seen.undo, QStringLiteral("Отменить удаление «Война и мир»\tCtrl+Z"));
    QCOMPARE(seen.redo, QStringLiteral("Повторить\tCtrl+Y"));
    QVERIFY(seen.undoEnabled);
    QVERIFY(!seen.redoEnabled);
    QCOMPARE(file(Category::Books), before);

    seen = openMenu("RedoChange");
    // The undo taken in the previous menu is what gives the redo its name here.
    QCOMPARE(seen.redo, QStringLiteral("Повторить удаление «Война и мир»\tCtrl+Y"));
    QVERIFY(seen.redoEnabled);
    QCOMPARE(file(Category::Books), Loaded[1].bytes() + Loaded[2].bytes());

    // Makes a change of another kind after the redo, so the undo must now name the addition and no
    // longer the deletion.
    window.appendRecord(Category::Books, tagPerson::fromUtf8("Новая", "", "", "", ""), QStringLiteral("Новая"));
    QCOMPARE(openMenu(nullptr).undo, QStringLiteral("Отменить добавление «Новая»\tCtrl+Z"));
}

// A deletion whose record the journal cannot take is not written to its
// file either; the user is told which file failed, and Retry writes both.
void tst_Undo::aJournalThatFailsIsToldAndRetried()
{
    const std::string before = write(Category::Books, 3);
    const QString journal = m_fixture.data->file("lendvault-history.csv");
    // A folder under the journal's name cannot be opened as a file, so the write must fail. It is
    // made before the window opens.
    QVERIFY(QDir().mkdir(journal));
    TBase& window = m_fixture.open();
    // Both are filled inside the handler and checked after removeRecord() returns, when the box is
    // gone.
    QString said;
    std::string fileWhileAsked;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        said = box->text();
        // Read while the box still waits for its answer, which is the one moment that shows the
        // deletion was held back from books.db.
        fileWhileAsked = file(Category::Books);
        // The obstacle has to go before Retry is clicked; otherwise the second attempt would fail
        // like the first.
        QDir(journal).removeRecursively();
        box->button(QMessageBox::Retry)->click();
    });
    window.removeRecord(Category::Books, 0);
    QVERIFY2(said.contains(QStringLiteral("«lendvault-history.csv»")), qPrintable(said));
    QCOMPARE(fileWhileAsked, before);
    QCOMPARE(file(Category::Books), Loaded[1].bytes() + Loaded[2].bytes());
    const std::string row = m_fixture.data->read("lendvault-history.csv");
    // The search starts at the comma after the time, since the moment of the deletion differs from
    // run to run. The rest of the row is matched up to its line end.
    QVERIFY2(row.find(",удалено,books.db,Война и мир,Толстой,Иванов,111,01.01.2026\r\n") != std::string::npos,
             row.c_str());
}

// Ctrl+H lists what was deleted, newest first, without the edits; a record
// put back is a new last record of its category, shown, and Ctrl+Z takes
// it out again.
void tst_Undo::historyPutsARecordBack()
{
    // «Война и мир» is missing from the file because the journal below records it as deleted.
    m_fixture.data->write("books.db", Loaded[1].bytes() + Loaded[2].bytes());
    const std::string before = file(Category::Books);
    // The journal runs from the oldest row to the newest while the window lists the newest first.
    // Its third row is therefore entry 0 and its first row entry 1; the edit between them gets no
    // entry.
    m_fixture.data->write("lendvault-history.csv",
                          "2026-03-01T10:00:00Z,удалено,books.db,Война и мир,Толстой,Иванов,111,01.01.2026\r\n"
                          "2026-03-01T11:00:00Z,изменено,books.db,Идиот,,,,\r\n"
                          "2026-03-02T10:00:00Z,удалено,video.db,Идиот,Достоевский,Сидорова,333,03.03.2026\r\n");
    TBase& window = m_fixture.open();
    // Collected while the history window is up and compared after it has closed.
    QStringList names, people, since;
    bool putBackEnabled = false;
    onNextModal([&](QWidget* modal) {
        auto* history = qobject_cast<HistoryWindow*>(modal);
        QVERIFY(history);
        QCOMPARE(history->windowTitle(), QStringLiteral("Вернули"));
        QTableWidget* table = history->table();
        for (int row = 0; row < table->rowCount(); ++row) {
            names << table->item(row, 0)->text();
            people << table->item(row, 1)->text();
            since << table->item(row, 2)->text();
        }
        // Read before the click below, so it shows that the window opens with an entry ready to be
        // put back.
        putBackEnabled = history->putBackButton()->isEnabled();
        // Entry 1 is the older deletion, «Война и мир» from Books. Choosing it and not the newest
        // shows that the button follows the selection. The rectangle is in the viewport's
        // coordinates, so the click goes to the viewport.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 0)).center());
        history->putBackButton()->click();
    });
    pressKeys(&window, keys("Ctrl+H"));
    QCOMPARE(names, (QStringList{"Идиот", "Война и мир"}));
    QCOMPARE(people, (QStringList{"Сидорова", "Иванов"}));
    // The third column holds the date stored in the record, not the time at which it was deleted.
    QCOMPARE(since, (QStringList{"03.03.2026", "01.01.2026"}));
    QVERIFY(putBackEnabled);
    // The record comes back after the two that stayed, not in the first place it has in Loaded,
    // which is also why row 2 is selected below.
    QCOMPARE(file(Category::Books), before + Loaded[0].bytes());
    QCOMPARE(window.shownCategory(), std::optional<Category>(Category::Books));
    QCOMPARE(window.selectedRow(Category::Books), 2);
    QCOMPARE(test::detailTexts(window, Category::Books), Loaded[0].details());

    pressKeys(window.list(Category::Books), keys("Ctrl+Z"));
    QCOMPARE(file(Category::Books), before);
}

// With nothing in the journal the list is empty and nothing can be put back.
void tst_Undo::historyWithNothingReturned()
{
    const std::string before = write(Category::Books, 3);
    TBase& window = m_fixture.open();
    // The two starting values are the opposite of what is expected, so the checks fail if the
    // handler never runs.
    int rows = -1;
    bool putBackEnabled = true;
    onNextModal([&](QWidget* modal) {
        auto* history = qobject_cast<HistoryWindow*>(modal);
        QVERIFY(history);
        rows = history->table()->rowCount();
        putBackEnabled = history->putBackButton()->isEnabled();
        QTest::keyClick(history, Qt::Key_Escape);
    });
    pressKeys(&window, keys("Ctrl+H"));
    QCOMPARE(rows, 0);
    QVERIFY(!putBackEnabled);
    QCOMPARE(file(Category::Books), before);
    // Escape must have closed the window; a modal one left up would block the main window.
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_Undo::historyCleared_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

// «Очистить историю» forgets every row for good, only after «Да».
void tst_Undo::historyCleared()
{
    QFETCH(bool, yes);
    // One deletion and one edit: the window lists the first alone, yet clearing has to remove both
    // from the file.
    const std::string rows = "2026-03-01T10:00:00Z,удалено,books.db,Война и мир,Толстой,Иванов,111,01.01.2026\r\n"
                             "2026-03-01T11:00:00Z,изменено,books.db,Идиот,,,,\r\n";
    m_fixture.data->write("lendvault-history.csv", rows);
    TBase& window = m_fixture.open();
    int rowsLeft = -1;
    bool clearEnabled = false;
    onNextModal([&](QWidget* modal) {
        auto* history = qobject_cast<HistoryWindow*>(modal);
        QVERIFY(history);
        clearEnabled = history->clearButton()->isEnabled();
        // Arranged from inside the first handler and before the click, since the question opens
        // over the history window and the click returns after it has been answered.
        onNextModal([yes](QWidget* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            QVERIFY(question);
            question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        history->clearButton()->click();
        // The question has been answered by now and the history window is still open, so this
        // counts what it shows after the answer.
        rowsLeft = history->table()->rowCount();
        // Closes the history window, without which pressKeys() below would not return.
        history->reject();
    });
    pressKeys(&window, keys("Ctrl+H"));
    QVERIFY(clearEnabled);
    // After «Нет» one entry is left, not two, because the edit was not listed to begin with.
    QCOMPARE(rowsLeft, yes ? 0 : 1);
    // After «Да» the file is left with no bytes; after «Нет» it must be the same to the byte.
    QCOMPARE(m_fixture.data->read("lendvault-history.csv"), yes ? std::string() : rows);
}

namespace {

// The journal of these tests: three deletions and an edit between them,
// which the list does not show and no forgetting of rows touches.
const char* const HistoryRows[] = {
    "2026-03-01T10:00:00Z,удалено,books.db,Война и мир,Толстой,Иванов,111,01.01.2026\r\n",
    "2026-03-01T11:00:00Z,изменено,books.db,Идиот,,,,\r\n",
    "2026-03-02T10:00:00Z,удалено,video.db,Идиот,Достоевский,Сидорова,333,03.03.2026\r\n",
    "2026-03-03T10:00:00Z,удалено,disk.db,Диск,,Оля,,\r\n",
};

// Joins the given rows of HistoryRows in the order given, so {1, 2} is the journal after its first
// and last rows have gone.
std::string historyRows(std::initializer_list<int> rows)
{
    std::string text;
    for (const int row : rows)
        text += HistoryRows[row];
    return text;
}

} // namespace

void tst_Undo::historyForgetsSelected_data()
{
    // "selected" counts entries of the window, "journal" and "journalAfter" are whole files. The
    // window lists deletions from the newest, so entries 0, 1 and 2 are the journal rows 3, 2 and
    // 0.
    QTest::addColumn<std::string>("journal");
    QTest::addColumn<QList<int>>("selected");  // -1: Ctrl+A
    QTest::addColumn<bool>("byKey");           // Delete, not the button
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("shownAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<std::string>("journalAfter");

    const std::string all = historyRows({0, 1, 2, 3});
    const QStringList shown{"Диск", "Идиот", "Война и мир"};
    // Delete with nothing selected must not even ask, so "yes" has no effect in this row.
    QTest::newRow("none selected") << all << QList<int>{} << true << true << false << shown << -1 << all;
    // Entry 0 is journal row 3, so rows 0 to 2 remain. The entry that followed moves up to 0 and
    // is selected.
    QTest::newRow("the first, newest") << all << QList<int>{0} << false << true << true
                                       << QStringList{"Идиот", "Война и мир"} << 0 << historyRows({0, 1, 2});
    // Entry 2 is journal row 0. No entry follows the removed one, so the selection goes to the new
    // last entry, 1.
    QTest::newRow("the last, oldest") << all << QList<int>{2} << true << true << true
                                      << QStringList{"Диск", "Идиот"} << 1 << historyRows({1, 2, 3});
    QTest::newRow("the first and the last") << all << QList<int>{0, 2} << false << true << true
                                            << QStringList{"Идиот"} << 0 << historyRows({1, 2});
    // The list ends up empty, but the edit in row 1 stays in the journal: selecting everything
    // reaches just what is listed.
    QTest::newRow("all by Ctrl+A") << all << QList<int>{-1} << true << true << true << QStringList{} << -1
                                   << historyRows({1});
    // A refusal keeps the selection too, so entry 1 is expected to be selected still.
    QTest::newRow("answered No") << all << QList<int>{1} << true << false << true << shown << 1 << all;
    QTest::newRow("an empty history") << std::string() << QList<int>{} << true << true << false << QStringList{} << -1
                                      << std::string();
}

// The rows selected in «Вернули» are forgotten for good after «Да», by the
// button or Delete, and only they: the journal is rewritten without them,
// the next row is selected, and one record at a time can be put back.
void tst_Undo::historyForgetsSelected()
{
    QFETCH(std::string, journal);
    QFETCH(QList<int>, selected);
    QFETCH(bool, byKey);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(QStringList, shownAfter);
    QFETCH(int, selectedAfter);
    QFETCH(std::string, journalAfter);
    m_fixture.data->write("lendvault-history.csv", journal);
    // The window is tested over a journal of its own, with no main window. The journal is declared
    // first and so outlives the window, which is built on it.
    Journal history(m_fixture.data->path(), FileSystem::real());
    HistoryWindow window(history);
    // Shown and not executed, so the test goes on in the same flow and the confirmation is the one
    // modal window to answer.
    window.show();
    QTableWidget* table = window.table();
    table->setFocus();
    // Clears whatever the window selected on opening, so that the rows below are exactly the
    // selection under test.
    table->clearSelection();
    if (selected == QList<int>{-1}) {
        pressKeys(table, keys("Ctrl+A"));
    } else {
        // Select without Clear adds each row to those before it, and Rows takes the whole row
        // although one index is given.
        for (const int row : selected)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // For Ctrl+A the list says how many entries that is; the -1 in the table is a mark, not a row.
    const qsizetype count = selected == QList<int>{-1} ? table->rowCount() : selected.size();
    QCOMPARE(window.putBackButton()->isEnabled(), count == 1);
    QCOMPARE(window.forgetButton()->isEnabled(), count > 0);

    bool questioned = false;
    // The answer is set up even for the rows where no question is expected: if one does come, it
    // is answered and questioned tells of it, and the test does not hang.
    QTimer* answer = test::onceUp(&QApplication::activeModalWidget, [&](QWidget* modal) {
        questioned = true;
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    if (byKey)
        pressKeys(table, keys("Del"));
    else
        window.forgetButton()->click();
    // If no question came the timer is still waiting and refers to variables of this function, so
    // it must not outlive it.
    if (!questioned)
        delete answer;
    QCOMPARE(questioned, asked);

    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << table->item(row, 0)->text();
    QCOMPARE(shown, shownAfter);
    const QModelIndexList selection = table->selectionModel()->selectedRows();
    QCOMPARE(selection.isEmpty() ? -1 : selection.front().row(), selectedAfter);
    // Several rows may have been selected before; afterwards there is one at most, so a second
    // press cannot take more than one entry.
    QCOMPARE(selection.size() <= 1, true);
    QCOMPARE(window.forgetButton()->isEnabled(), selectedAfter >= 0);
    // Follows the journal and not the list: after Ctrl+A nothing is listed, but the edit is still
    // there to be cleared.
    QCOMPARE(window.clearButton()->isEnabled(), !journalAfter.empty());
    QCOMPARE(m_fixture.data->read("lendvault-history.csv"), journalAfter);
}

// The test class has Q_OBJECT in a .cpp file, so the code moc generates for it is included right
// after.
QTEST_MAIN(tst_Undo)
#include "tst_undo.moc"

/*
 * Drives the date boxes of the entry dialog and of the main window by keyboard: Ctrl+; for today,
 * Alt+Down or F4 for the calendar, Escape to leave it. Each test opens a dialog or a window over a
 * data folder, puts the focus in the date box, sends keys and then compares the box's text, the
 * hint line or the stored file. The calendar is found as a child of the box it was opened from,
 * and its removal is waited for, because it may take further events.
 */
#include "Base.h"
#include "DataFolder.h"
#include "DateInput.h"
#include "EntryDialog.h"
#include "WindowProbe.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace lendvault;
using lendvault::test::recordBytes;
using lendvault::test::typeInto;
using lendvault::test::WindowOverFolder;

namespace {

QString today()
{
    // Ten characters with leading zeros, so a three-character prefix and the date make 13 and
    // still fit the box's 14 bytes.
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class tst_DateInput : public QObject {
    Q_OBJECT

private slots:
    void ctrlSemicolonPutsToday_data();
    void ctrlSemicolonPutsToday();
    void theCalendarPutsTheDayChosen_data();
    void theCalendarPutsTheDayChosen();
    void escapeLeavesTheCalendarAndTheText();
    void theHintLineNamesTheKeys();
    void aDialogGoesWithTheFocusInItsDateBox();
    void aMiscellaneousDateTypedSoIsKept();
};

void tst_DateInput::ctrlSemicolonPutsToday_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty box") << QString() << today();
    QTest::newRow("after «до »") << QStringLiteral("до ") << QStringLiteral("до ") + today();
    // Fourteen bytes at most: a date that does not fit is refused whole.
    QTest::newRow("no room left") << QStringLiteral("12345678") << QStringLiteral("12345678");
}

void tst_DateInput::ctrlSemicolonPutsToday()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    EntryDialog dialog(EntryVariant::TAdd5);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* date = dialog.findChild<QLineEdit*>(QStringLiteral("edDate5"));
    QVERIFY(date);
    date->setFocus();
    typeInto(date, typed);
    QTest::keyClick(date, Qt::Key_Semicolon, Qt::ControlModifier);
    QCOMPARE(date->text(), expected);
    // The date is the fifth text in record order, so this shows the dialog would hand on what the
    // box displays.
    QCOMPARE(dialog.texts()[4], expected);
    // Only the row without room expects its own text back: 8 + 10 characters exceed 14. The hint
    // line must then say something other than the usual key help.
    if (expected == typed)
        QVERIFY(dialog.hint() != dateKeysHint() && !dialog.hint().isEmpty());
}

void tst_DateInput::theCalendarPutsTheDayChosen_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Keys pressed inside the calendar before Return; an empty list accepts the day it opened on.
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QString>("expected");
    // Keys and modifiers travel through the table as plain ints and are cast back where they are
    // sent.
    const int alt = int(Qt::AltModifier);
    const int none = int(Qt::NoModifier);
    QTest::newRow("Alt+Down, today") << QString() << int(Qt::Key_Down) << alt << QList<int>{} << today();
    // The short form is read as 5 August 2024, Right moves one day on, and the result is written
    // with two-digit day and month and a full year.
    QTest::newRow("F4, the day after the one written")
        << QStringLiteral("5.8.24") << int(Qt::Key_F4) << none << QList<int>{Qt::Key_Right}
        << QStringLiteral("06.08.2024");
    // The step crosses a month end, and the prefix in front of the date survives the replacement.
    QTest::newRow("a due date stays one")
        << QStringLiteral("до 31.01.2025") << int(Qt::Key_Down) << alt << QList<int>{Qt::Key_Right}
        << QStringLiteral("до 01.02.2025");
    // The text is no date, so the calendar opens on today and the choice replaces the text whole.
    QTest::newRow("free text gives way to the day")
        << QStringLiteral("вчера") << int(Qt::Key_F4) << none << QList<int>{} << today();
}

void tst_DateInput::theCalendarPutsTheDayChosen()
{
    QFETCH(QString, written);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, moves);
    QFETCH(QString, expected);
    EntryDialog dialog(EntryVariant::TAdd);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* date = dialog.findChild<QLineEdit*>(QStringLiteral("edDate"));
    date->setFocus();
    typeInto(date, written);
    QTest::keyClick(date, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto* calendar = date->findChild<QCalendarWidget*>(QStringLiteral("DateCalendar"));
    QVERIFY(calendar);
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    // A second press while it is open opens no second one.
    QTest::keyClick(date, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(date->findChildren<QCalendarWidget*>().size(), 1);
    // The calendar passes its focus to an inner view, and the keys have to go there; the calendar
    // itself is the fallback.
    QWidget* grid = calendar->focusWidget() ? calendar->focusWidget() : calendar;
    for (const int move : moves)
        QTest::keyClick(grid, Qt::Key(move));
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_VERIFY(date->findChildren<QCalendarWidget*>().isEmpty());
    QCOMPARE(date->text(), expected);
    // Return was meant for the calendar: had it reached the dialog as well, the dialog would have
    // closed.
    QVERIFY(dialog.isVisible());
}

void tst_DateInput::escapeLeavesTheCalendarAndTheText()
{
    EntryDialog dialog(EntryVariant::TAdd);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* date = dialog.findChild<QLineEdit*>(QStringLiteral("edDate"));
    date->setFocus();
    typeInto(date, QStringLiteral("15.08"));
    QTest::keyClick(date, Qt::Key_F4);
    auto* calendar = date->findChild<QCalendarWidget*>(QStringLiteral("DateCalendar"));
    QVERIFY(calendar);
    // Escape is sent without moving first, so a day is highlighted but not chosen and the box must
    // keep its partial date.
    QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Escape);
    QTRY_VERIFY(date->findChildren<QCalendarWidget*>().isEmpty());
    QCOMPARE(date->text(), QStringLiteral("15.08"));
    // Escape was the calendar's: the dialog stays.
    QVERIFY(dialog.isVisible());
}

void tst_DateInput::theHintLineNamesTheKeys()
{
    EntryDialog dialog(EntryVariant::TAdd3);
    dialog.show();
    // Waits for activation, not just exposure, since the hint follows the keyboard focus and that
    // needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.hint(), QString());
    QLineEdit* date = dialog.findChild<QLineEdit*>(QStringLiteral("edDate3"));
    date->setFocus();
    QCOMPARE(dialog.hint(), dateKeysHint());
    QVERIFY(dateKeysHint().contains(QStringLiteral("Ctrl+;")) && dateKeysHint().contains(QStringLiteral("F4")));
    QCOMPARE(date->toolTip(), dateKeysHint());
    // Moving to a box without date keys must empty the hint line again.
    dialog.findChild<QLineEdit*>(QStringLiteral("edName3"))->setFocus();
    QCOMPARE(dialog.hint(), QString());
}

// Its boxes lose the focus as they are destroyed, after the hint line: the
// Date box's leaving must not reach for the hint any more (the sanitizer
// build sees it).
void tst_DateInput::aDialogGoesWithTheFocusInItsDateBox()
{
    auto dialog = std::make_unique<EntryDialog>(EntryVariant::TAdd);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QLineEdit* date = dialog->findChild<QLineEdit*>(QStringLiteral("edDate"));
    date->setFocus();
    // Confirms the precondition: unless the date box really holds the focus, destroying the dialog
    // would not exercise its focus-out path.
    QCOMPARE(QApplication::focusWidget(), date);
    QCOMPARE(dialog->hint(), dateKeysHint());
    dialog.reset();
    QCOMPARE(QApplication::focusWidget(), nullptr);
}

void tst_DateInput::aMiscellaneousDateTypedSoIsKept()
{
    WindowOverFolder fixture;
    fixture.begin();
    // Written before the window opens, with an empty date, so that the stored date can only come
    // from the key press.
    fixture.data->write("diff.db", recordBytes("Зонт", "Чёрный", "Анна", "", ""));
    TBase& window = fixture.open();
    // No entry is clicked: the switch alone leaves record 0 as the one the detail fields write to.
    QTest::mouseClick(window.switchButton(Category::Miscellaneous), Qt::LeftButton);
    QLineEdit* date = window.detailField(Category::Miscellaneous, DetailField::Date);
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::keyClick(date, Qt::Key_Semicolon, Qt::ControlModifier);
    QCOMPARE(date->text(), today());
    // Leaving the field keeps it, as typed keys are kept.
    QTest::mouseClick(window.detailField(Category::Miscellaneous, DetailField::Description), Qt::LeftButton);
    // The whole record is compared, so a change to a neighbouring field would show as well.
    QCOMPARE(fixture.data->read("diff.db"), recordBytes("Зонт", "Чёрный", "Анна", "", today().toStdString()));
    fixture.end();
}

QTEST_MAIN(tst_DateInput)
#include "tst_dateinput.moc"

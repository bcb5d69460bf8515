/*
 * Checks the reminder of overdue loans, from the count over the data files to the telling of it.
 * The count is first compared with the overview's model over the same files. Later tests write
 * records, open the main window over them and wait for the reminder to show its notice or to stay
 * silent. With D-Bus, a fake notification service receives the message in place of the window's
 * notice. Records and settings have to be in place before the window opens, since the count
 * follows its showing.
 */
#include "Base.h"
#include "DataFolder.h"
#include "LoanTexts.h"
#include "LoansModel.h"
#include "LoansWindow.h"
#include "OverdueReminder.h"
#include "OverdueScan.h"
#include "PrivateSettings.h"
#include "WindowProbe.h"

#include <QCheckBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QAbstractButton>

#if LENDVAULT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#endif

using namespace lendvault;
using lendvault::test::recordBytes;
using lendvault::test::WindowOverFolder;

namespace {

// The date field of a record, counted from today so that the expected results don't age. A bare
// date is the day the thing went out; with the prefix "до " it is the day it is due back. Negative
// days lie ahead: daysAgo(-1, "до ") is due tomorrow.
std::string daysAgo(int days, const char* prefix = "")
{
    return prefix + QDate::currentDate().addDays(-days).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
}

#if LENDVAULT_HAVE_DBUS
// The desktop's notification service as far as the reminder uses it, on a
// connection of its own to the test's private session bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static constexpr uint Id = 41;

    FakeNotifications() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake")))
    {
        // Exports the slots under the interface named in Q_CLASSINFO, so the parameter types of
        // Notify have to match the arguments of the D-Bus call or the call won't reach it. The
        // object can be registered before the service name is taken; callers find it by that name
        // once start() succeeds.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
    }
    ~FakeNotifications() override
    {
        stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }
    bool start() { return m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")); }
    void stop() { m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications")); }
    // Only hands the signal to the bus; the receiver sees it when the event loop runs, so a caller
    // has to wait before checking the effect.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QStringList summaries;
    QStringList actions;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                const QStringList& actionList, const QVariantMap&, int)
    {
        summaries << summary;
        actions = actionList;
        return Id;
    }

private:
    QDBusConnection m_bus;
};
#endif

} // namespace

class tst_Reminder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countsWhatTheOverviewMarks_data();
    void countsWhatTheOverviewMarks();
    void aStoppedCountSaysNothing();
    void toldOnceInANoticeAfterTheWindowShows();
    void theNoticeGoes_data();
    void theNoticeGoes();
    void nothingOverdueTellsNothing();
    void turnedOffCountsNothing();
    void theOverviewTurnsItOff();
#if LENDVAULT_HAVE_DBUS
    void toldByTheDesktopsServiceWhereThereIsOne();
#endif

private:
    TBase& openOver(const std::string& diskBytes);

    WindowOverFolder m_fixture;
};

void tst_Reminder::initTestCase()
{
    // Has to come before the first QSettings here, since clear() erases whatever store those names
    // lead to at that moment.
    keepSettingsPrivate();
    QSettings(QStringLiteral("Lendvault"), QStringLiteral("Lendvault")).clear();
}

void tst_Reminder::init()
{
    m_fixture.begin();
}

void tst_Reminder::cleanup()
{
    m_fixture.end();
    // Undoes a reminder switched off by a test; left stored, it would keep the next window from
    // counting.
    QSettings(QStringLiteral("Lendvault"), QStringLiteral("Lendvault")).clear();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Opens the main window over the given disks plus two fixed records: a debt 400 days old, which
// does not count, and a book out for 31 days, which does. The overdue total is therefore the
// overdue records in diskBytes plus one.
TBase& tst_Reminder::openOver(const std::string& diskBytes)
{
    m_fixture.data->write("disk.db", diskBytes);
    m_fixture.data->write("dolg.db", recordBytes("Долг", "", "Банк", "", daysAgo(400)));
    m_fixture.data->write("books.db", recordBytes("Азбука", "", "Иванов", "", daysAgo(31)));
    return m_fixture.open();
}

void tst_Reminder::countsWhatTheOverviewMarks_data()
{
    QTest::addColumn<QByteArray>("disk");
    QTest::addColumn<QByteArray>("dolg");
    QTest::addColumn<QByteArray>("diff");
    QTest::addColumn<int>("overdue");

    const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
    const QByteArray none;
    QTest::newRow("empty register") << none << none << none << 0;
    // 31 days out is overdue and 30 is not, which pins the edge of the period: a comparison off by
    // a day would give 2 or 0.
    QTest::newRow("out a day past the period, and within it")
        << bytes(recordBytes("Старый", "", "Петров", "", daysAgo(31)) + recordBytes("Новый", "", "Петров", "", daysAgo(30)))
        << none << none << 1;
    QTest::newRow("due yesterday, due tomorrow")
        << bytes(recordBytes("Вчера", "", "", "", daysAgo(1, "до ")) + recordBytes("Завтра", "", "", "", daysAgo(-1, "до ")))
        << none << none << 1;
    QTest::newRow("what the user owes is never overdue")
        << none << bytes(recordBytes("Долг", "", "Банк", "", daysAgo(400)) + recordBytes("Долг", "", "", "", daysAgo(1, "до ")))
        << none << 0;
    QTest::newRow("no date and text that is none")
        << bytes(recordBytes("Без даты") + recordBytes("Вчера", "", "", "", "вчера")) << none << none << 0;
    // A torn append: the whole record counts, the partial one does not.
    QTest::newRow("partial record at the end")
        << bytes(recordBytes("Целый", "", "", "", daysAgo(90)) + recordBytes("Оборванный", "", "", "", daysAgo(90)).substr(0, 179))
        << none << none << 1;
    // disk gives 1 and diff gives 2, one by its due date and one by its age; the debt of 60 days
    // adds nothing, hence 3.
    QTest::newRow("first and last category")
        << bytes(recordBytes("Диск", "", "", "", daysAgo(60))) << bytes(recordBytes("Долг", "", "", "", daysAgo(60)))
        << bytes(recordBytes("Дрель", "", "", "", daysAgo(5, "до ")) + recordBytes("Пила", "", "", "", daysAgo(45))) << 3;
}

void tst_Reminder::countsWhatTheOverviewMarks()
{
    QFETCH(QByteArray, disk);
    QFETCH(QByteArray, dolg);
    QFETCH(QByteArray, diff);
    QFETCH(int, overdue);
    m_fixture.data->write("disk.db", disk.toStdString());
    m_fixture.data->write("dolg.db", dolg.toStdString());
    m_fixture.data->write("diff.db", diff.toStdString());

    CategoryStore store(m_fixture.data->path());
    store.LoadAll();
    std::array<std::filesystem::path, CategoryCount> files;
    for (const CategoryInfo& info : Categories)
        files[categoryIndex(info.category)] = store.filePath(info.category);
    const std::atomic<bool> stop{false};
    // The count works from the file paths while the model below goes through the store, so the two
    // could drift apart; both have to give the same number. An empty result would mean a stopped
    // count, hence the check before it is dereferenced.
    const std::optional<std::size_t> counted = countOverdueOnDisk(files, currentDay(), DefaultLoanDays, stop);
    QVERIFY(counted);
    QCOMPARE(int(*counted), overdue);
    // The number the overview shows for the same register.
    const LoansModel model(store, currentDay(), DefaultLoanDays);
    QCOMPARE(model.overdueRows(), overdue);
}

void tst_Reminder::aStoppedCountSaysNothing()
{
    m_fixture.data->write("disk.db", recordBytes("Старый", "", "", "", daysAgo(90)));
    std::array<std::filesystem::path, CategoryCount> files;
    files[categoryIndex(Category::Disks)] = m_fixture.data->path() / "disk.db";
    // Set before the call, so the count has to give up although the record is 90 days out. The
    // empty optional sets a stopped count apart from a finished one of 0.
    const std::atomic<bool> stop{true};
    QCOMPARE(countOverdueOnDisk(files, currentDay(), DefaultLoanDays, stop), std::nullopt);
}

void tst_Reminder::toldOnceInANoticeAfterTheWindowShows()
{
    // 50 days out and two days past due count, 3 days out does not; with the book from openOver
    // that makes 3.
    TBase& base = openOver(recordBytes("Сталкер", "", "Петров", "", daysAgo(50)) +
                           recordBytes("Солярис", "", "Петров", "", daysAgo(2, "до ")) +
                           recordBytes("Зеркало", "", "Петров", "", daysAgo(3)));
    OverdueReminder& reminder = base.overdueReminder();
    QTRY_COMPARE(reminder.counted(), std::optional<int>(3));
    QTRY_VERIFY(reminder.notice() && reminder.notice()->isVisible());
    QCOMPARE(reminder.notice()->findChild<QLabel*>(QStringLiteral("OverdueNoticeText"))->text(),
             QStringLiteral("Просрочено вещей: 3"));
    // It takes no focus from the window.
    QVERIFY(QTest::qWaitForWindowActive(&base));
    QCOMPARE(QApplication::activeWindow(), &base);
    QVERIFY(!reminder.notice()->isAncestorOf(QApplication::focusWidget()));

    // Shown again, the window tells nothing more.
    QSignalSpy made(&reminder, &OverdueReminder::countMade);
    reminder.dismiss();
    QTRY_VERIFY(!reminder.notice());
    base.hide();
    base.show();
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    // wait() returns false when no signal came within 300 ms, so passing means no second count.
    // The spy was made after the first count and can't have caught that one.
    QVERIFY(!made.wait(300));
    QVERIFY(!reminder.notice());
}

void tst_Reminder::theNoticeGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("overviewOpens");
    QTest::newRow("its open button") << QStringLiteral("OverdueNoticeOpen") << true;
    QTest::newRow("its close button") << QStringLiteral("OverdueNoticeClose") << false;
    // The empty name selects the shortcut branch; the other rows hold the object name of the
    // button to click.
    QTest::newRow("Ctrl+L in the window") << QString() << true;
}

void tst_Reminder::theNoticeGoes()
{
    QFETCH(QString, how);
    QFETCH(bool, overviewOpens);
    TBase& base = openOver(recordBytes("Сталкер", "", "Петров", "", daysAgo(50)));
    OverdueReminder& reminder = base.overdueReminder();
    QTRY_VERIFY(reminder.notice() && reminder.notice()->isVisible());
    if (how.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowActive(&base));
        QTest::keyClick(&base, Qt::Key_L, Qt::ControlModifier);
    } else {
        auto* button = reminder.notice()->findChild<QAbstractButton*>(how);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(!reminder.notice());
    auto* loans = base.findChild<LoansWindow*>();
    QCOMPARE(loans != nullptr, overviewOpens);
    if (loans) {
        QVERIFY(QTest::qWaitForWindowExposed(loans));
        // The record 50 days out and openOver's book.
        QCOMPARE(loans->model()->overdueRows(), 2);
        loans->reject();
    }
}

void tst_Reminder::nothingOverdueTellsNothing()
{
    // Written directly, since openOver would add an overdue book.
    m_fixture.data->write("books.db", recordBytes("Азбука", "", "Иванов", "", daysAgo(3)));
    TBase& base = m_fixture.open();
    // 0 and not an empty optional: the count ran and found nothing. The pause after it gives a
    // notice time to appear, which a check made at once would miss.
    QTRY_COMPARE(base.overdueReminder().counted(), std::optional<int>(0));
    QTest::qWait(100);
    QVERIFY(!base.overdueReminder().notice());
}

void tst_Reminder::turnedOffCountsNothing()
{
    setRemindsOfOverdue(false);
    TBase& base = openOver(recordBytes("Сталкер", "", "Петров", "", daysAgo(50)));
    QSignalSpy made(&base.overdueReminder(), &OverdueReminder::countMade);
    QVERIFY(QTest::qWaitForWindowExposed(&base));
    QVERIFY(!made.wait(500));
    // Covers a count finished before the spy was attached, which the wait above could not see.
    QCOMPARE(base.overdueReminder().counted(), std::nullopt);
    QVERIFY(!base.overdueReminder().notice());
}

void tst_Reminder::theOverviewTurnsItOff()
{
    QVERIFY(remindsOfOverdue());
    TBase& base = m_fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&base));
    QTest::keyClick(&base, Qt::Key_L, Qt::ControlModifier);
    auto* loans = base.findChild<LoansWindow*>();
    QVERIFY(loans);
    QVERIFY(loans->remindBox()->isChecked());
    loans->remindBox()->click();
    QVERIFY(!remindsOfOverdue());
    QCOMPARE(QSettings(QStringLiteral("Lendvault"), QStringLiteral("Lendvault")).value("loans/remind").toBool(), false);
    loans->remindBox()->click();
    QVERIFY(remindsOfOverdue());
    loans->reject();
}

#if LENDVAULT_HAVE_DBUS
void tst_Reminder::toldByTheDesktopsServiceWhereThereIsOne()
{
    FakeNotifications service;
    if (!service.start())
        QSKIP("no session bus of the test's own; the run under dbus-run-session has one");
    TBase& base = openOver(recordBytes("Сталкер", "", "Петров", "", daysAgo(50)));
    OverdueReminder& reminder = base.overdueReminder();
    // Comparing the whole list also fails on a second call. The 2 is the 50-day record and the
    // book.
    QTRY_COMPARE(service.summaries, QStringList{QStringLiteral("Просрочено вещей: 2")});
    QCOMPARE(service.actions.value(0), QStringLiteral("default"));
    // The desktop tells it; the window adds no notice of its own.
    QTest::qWait(200);
    QVERIFY(!reminder.notice());

    // Another notification's action, or another action, opens nothing.
    service.invoke(FakeNotifications::Id + 1, QStringLiteral("default"));
    service.invoke(FakeNotifications::Id, QStringLiteral("other"));
    QTest::qWait(300);
    QVERIFY(!base.findChild<LoansWindow*>());
    service.invoke(FakeNotifications::Id, QStringLiteral("default"));
    QTRY_VERIFY(base.findChild<LoansWindow*>() && base.findChild<LoansWindow*>()->isVisible());
    base.findChild<LoansWindow*>()->reject();
    QCOMPARE(service.summaries.size(), 1);
}
#endif

QTEST_MAIN(tst_Reminder)
#include "tst_reminder.moc"

#include "Base.h"
#include "FaultyFileSystem.h"
#include "SessionGuard.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QSessionManager>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace lendvault;
using namespace lendvault::test;

namespace {

// Ends the event loop with this status when nothing else ended it.
constexpr int StillRunning = 99;

const std::string Stored = recordBytes("Вещь", "Старое", "Иванов", "123", "01.01.2000");
const std::string Typed = recordBytes("Вещь", "Старое и новое", "Иванов", "123", "01.01.2000");

} // namespace

// The program's end that the system asks for: a signal saves what the user
// typed and did not leave yet, with the rest, and quits with a status that
// says whether it all went to disk; the session manager's commit request
// saves the same way and the program goes on.
class tst_SessionGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signalSavesWhatWasTypedAndQuits_data();
    void signalSavesWhatWasTypedAndQuits();
    void signalIgnoredAtStartStaysIgnored_data();
    void signalIgnoredAtStartStaysIgnored();
    void sessionCommitSavesWhatWasTyped();

private:
    // The «Разное» record's Description typed over, the focus left in it.
    TBase& typeOverDescription(FileSystem* fs = nullptr);
    // Runs the application's loop as main() does, `signal` raised once it
    // runs; the loop's status, StillRunning when it did not end by then.
    static int runRaising(int signal, int waitMs = 5000);

    WindowOverFolder m_fixture;
};

void tst_SessionGuard::init()
{
    m_fixture.begin();
    m_fixture.data->write("diff.db", Stored);
}

void tst_SessionGuard::cleanup()
{
    m_fixture.end();
}

TBase& tst_SessionGuard::typeOverDescription(FileSystem* fs)
{
    TBase& window = m_fixture.open(fs);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window did not become active");
    window.switchToCategory(Category::Miscellaneous);
    clickEntry(window, Category::Miscellaneous, 0);
    QLineEdit* description = window.detailField(Category::Miscellaneous, DetailField::Description);
    QTest::mouseClick(description, Qt::LeftButton);
    QTest::keyClick(description, Qt::Key_End);
    typeInto(description, QStringLiteral(" и новое"));
    if (QApplication::focusWidget() != description || description->text() != QStringLiteral("Старое и новое"))
        qFatal("the text was not typed into the Description field");
    return window;
}

int tst_SessionGuard::runRaising(int signal, int waitMs)
{
    QTimer::singleShot(0, [signal] { std::raise(signal); });
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(StillRunning); });
    stillRunning.start(waitMs);
    return QApplication::exec();
}

void tst_SessionGuard::signalSavesWhatWasTypedAndQuits_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("file");

    for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}}) {
        QTest::addRow("%s", name) << signal << true << EXIT_SUCCESS << Typed;
        QTest::addRow("%s, the file not written", name) << signal << false << EXIT_FAILURE << Stored;
    }
}

void tst_SessionGuard::signalSavesWhatWasTypedAndQuits()
{
    QFETCH(int, signal);
    QFETCH(bool, writable);
    QFETCH(int, status);
    QFETCH(std::string, file);

    FaultyFileSystem fs;
    if (!writable)
        fs.failing = {"write"};
    TBase& window = typeOverDescription(&fs);
    QCOMPARE(m_fixture.data->read("diff.db"), Stored);
    const SessionGuard guard([&window] { return window.saveWithoutAsking(); });
    QCOMPARE(runRaising(signal), status);
    QCOMPARE(m_fixture.data->read("diff.db"), file);
}

// nohup ignores SIGHUP, a shell's background job SIGINT: the program keeps
// running and saves nothing; the other signals still end it.
void tst_SessionGuard::signalIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGHUP") << SIGHUP;
    QTest::addRow("SIGINT") << SIGINT;
    QTest::addRow("SIGTERM") << SIGTERM;
}

void tst_SessionGuard::signalIgnoredAtStartStaysIgnored()
{
    QFETCH(int, signal);
    TBase& window = typeOverDescription();
    std::signal(signal, SIG_IGN);
    {
        const SessionGuard guard([&window] { return window.saveWithoutAsking(); });
        QCOMPARE(runRaising(signal, 300), StillRunning);
        QCOMPARE(m_fixture.data->read("diff.db"), Stored);
        const int other = signal == SIGTERM ? SIGHUP : SIGTERM;
        QCOMPARE(runRaising(other), EXIT_SUCCESS);
        QCOMPARE(m_fixture.data->read("diff.db"), Typed);
    }
    // The guard gave back the action it found.
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_IGN);
    std::signal(signal, SIG_DFL);
}

void tst_SessionGuard::sessionCommitSavesWhatWasTyped()
{
    TBase& window = typeOverDescription();
    const SessionGuard guard([&window] { return window.saveWithoutAsking(); });
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    emit qApp->commitDataRequest(*manager);
    QCOMPARE(m_fixture.data->read("diff.db"), Typed);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(tst_SessionGuard)

#include "tst_sessionguard.moc"

/*
 * Checks a local-socket channel through which a second start of the program asks the running one
 * to come forward. The tests point XDG_RUNTIME_DIR at a folder or unset it, ask for the address
 * that belongs to m_register, and check which kind of address comes back, whose requests are heard
 * on it and what is left on disk. The same executable also plays another user: startAsNobody()
 * starts it with a role and a name, and main() then runs otherUser() instead of the tests. Cases
 * that need a second user are skipped unless the program runs as root.
 */
#include "InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using lendvault::InstanceChannel;
using Kind = InstanceChannel::Address::Kind;

namespace {

constexpr uid_t Nobody = 65534;

std::filesystem::path pathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(QFile::encodeName(dir.path()).toStdString());
}

// What a run killed while it listened leaves under the name: a socket file
// that nobody listens on.
bool leaveStaleSocket(const QString& file)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(file);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // close() does not remove the file that bind() made, and as listen() is not called, connecting
    // to it is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// This test program again, as user nobody, in one of the roles below.
void startAsNobody(QProcess& process, const QStringList& arguments)
{
    // Runs in the child between fork and exec. The groups go first and the user last, because a
    // process that has given up root may no longer change its groups. Status 3 stays apart from
    // the 2 that otherUser() returns.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(3);
    });
    process.start(QCoreApplication::applicationFilePath(), arguments);
}

// Roles of the other user's process, each at an abstract name it is given.
int otherUser(const QString& role, const QString& name)
{
    if (role == u"--squat") {
        // Takes the name first and answers every connection.
        QLocalServer server;
        server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (!server.listen(name))
            return 2;
        // Printed once listen() has succeeded, so the test that waits for this line knows the name
        // is taken. Output to a pipe is buffered, hence the flush.
        std::fputs("listening\n", stdout);
        std::fflush(stdout);
        // Accepts connections and keeps them open without sending a byte, so a caller that took a
        // mere connection for an answer would be deceived.
        QObject::connect(&server, &QLocalServer::newConnection, [&server] {
            while (QLocalSocket* socket = server.nextPendingConnection())
                socket->setParent(&server);
        });
        return QCoreApplication::exec();
    }
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    // Status 2 means the name could not be reached; a 0 therefore tells the test that the
    // connection was made.
    if (!socket.waitForConnected(2000))
        return 2;
    socket.waitForDisconnected(2000);
    return 0;
}

} // namespace

class tst_InstanceChannel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theChannelLivesInThePrivateRuntimeFolder();
    void aRuntimeFolderOthersCanReachIsNotUsed_data();
    void aRuntimeFolderOthersCanReachIsNotUsed();
    void aKilledRunsSocketDoesNotStopTheNextStart();
    void anotherUserIsNeitherHeardNorAnswered();

private:
    // A second start's request reaches the listener and only it.
    void requestArrives(InstanceChannel& channel);

    QTemporaryDir m_register;
    // One folder serves the whole run, so the mode and owner that a row gives it have to be undone
    // by init() and cleanup().
    QTemporaryDir m_runtime;
    // Null when the variable was not set; cleanup() then unsets it again instead of leaving it
    // empty.
    QByteArray m_savedRuntime;
};

void tst_InstanceChannel::init()
{
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void tst_InstanceChannel::cleanup()
{
    // Runs after a failed row too, so the folder given to another user comes back before the next
    // test needs it as its own.
    if (::getuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(m_runtime.path()).constData(), 0, 0), 0);
    if (m_savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
}

void tst_InstanceChannel::requestArrives(InstanceChannel& channel)
{
    // The spy has to exist before the request is sent. QTRY_COMPARE then runs the event loop, in
    // which the listener gets its turn.
    QSignalSpy asked(&channel, &InstanceChannel::activationRequested);
    QVERIFY(InstanceChannel::askToActivate(pathOf(m_register)));
    QTRY_COMPARE(asked.size(), 1);
}

void tst_InstanceChannel::theChannelLivesInThePrivateRuntimeFolder()
{
    const InstanceChannel::Address address = InstanceChannel::addressFor(pathOf(m_register));
    QCOMPARE(address.kind, Kind::RuntimeFolder);
    QCOMPARE(QFileInfo(address.name).path(), m_runtime.path());
    QVERIFY(!InstanceChannel::askToActivate(pathOf(m_register)));
    {
        InstanceChannel channel;
        QVERIFY(channel.listen(pathOf(m_register)));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(address.name).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        requestArrives(channel);
    }
    // The channel's end at the closing brace takes the socket file with it.
    QVERIFY(!QFileInfo::exists(address.name));
    // Another folder has a channel of its own.
    QTemporaryDir other;
    QVERIFY(InstanceChannel::addressFor(pathOf(other)).name != address.name);
}

// A runtime folder is used only when it is this user's and closed to others;
// elsewhere the channel works all the same, leaving no file anywhere.
void tst_InstanceChannel::aRuntimeFolderOthersCanReachIsNotUsed_data()
{
    QTest::addColumn<QString>("folder");  // "" for the test's own
    // Counts only in rows that use the test's own folder; the others carry 0 as a filler. A folder
    // of "-" is a marker for unsetting the variable, not a path.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::newRow("open to the group") << QString() << 0750 << false;
    QTest::newRow("open to everyone") << QString() << 0711 << false;
    // The mode is the accepted 0700 here, so the owner alone must rule the folder out.
    QTest::newRow("another user's") << QString() << 0700 << true;
    QTest::newRow("not set") << QStringLiteral("-") << 0 << false;
    QTest::newRow("missing") << QStringLiteral("/nonexistent/runtime") << 0 << false;
    QTest::newRow("relative") << QStringLiteral("runtime") << 0 << false;
    QTest::newRow("the system's temporary folder") << QDir::tempPath() << 0 << false;
}

void tst_InstanceChannel::aRuntimeFolderOthersCanReachIsNotUsed()
{
    QFETCH(QString, folder);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    const QByteArray runtime = QFile::encodeName(m_runtime.path());
    if (otherOwner && ::getuid() != 0)
        QSKIP("giving a folder to another user needs root");
    if (otherOwner)
        QCOMPARE(::chown(runtime.constData(), Nobody, Nobody), 0);
    if (folder.isEmpty())
        QCOMPARE(::chmod(runtime.constData(), static_cast<mode_t>(mode)), 0);
    else if (folder == u"-")
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));

    const InstanceChannel::Address address = InstanceChannel::addressFor(pathOf(m_register));
    QCOMPARE(address.kind, Kind::Abstract);
    QVERIFY(!address.name.contains(QLatin1Char('/')));
    InstanceChannel channel;
    QVERIFY(channel.listen(pathOf(m_register)));
    requestArrives(channel);
    // QDir::System is needed because a socket is listed only with that filter; without it a
    // leftover would go unnoticed.
    QCOMPARE(QDir(m_runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), QStringList());
    // QLocalServer puts a plain name into the temporary folder when the abstract option is off.
    QVERIFY(!QFileInfo::exists(QDir::temp().filePath(address.name)));
}

void tst_InstanceChannel::aKilledRunsSocketDoesNotStopTheNextStart()
{
    const InstanceChannel::Address address = InstanceChannel::addressFor(pathOf(m_register));
    QVERIFY(leaveStaleSocket(address.name));
    QVERIFY(!InstanceChannel::askToActivate(pathOf(m_register)));
    InstanceChannel channel;
    // A plain bind() fails while the file exists, so success shows that listen() copes with the
    // leftover.
    QVERIFY(channel.listen(pathOf(m_register)));
    requestArrives(channel);
}

// With no private runtime folder the name is in the abstract namespace,
// which every user reaches: a request from another user brings nothing
// forward, and another user listening under the name first is not taken
// for the window.
void tst_InstanceChannel::anotherUserIsNeitherHeardNorAnswered()
{
    if (::getuid() != 0)
        QSKIP("acting as another user needs root");
    qunsetenv("XDG_RUNTIME_DIR");
    const InstanceChannel::Address address = InstanceChannel::addressFor(pathOf(m_register));
    QCOMPARE(address.kind, Kind::Abstract);
    {
        InstanceChannel channel;
        QVERIFY(channel.listen(pathOf(m_register)));
        QSignalSpy asked(&channel, &InstanceChannel::activationRequested);
        QProcess stranger;
        startAsNobody(stranger, {QStringLiteral("--connect"), address.name});
        QVERIFY(stranger.waitForStarted());
        // Waits with the event loop running, since the channel lives in this process and must
        // handle the stranger meanwhile; waitForFinished() would block it.
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QProcess::NotRunning, 10000);
        QCOMPARE(stranger.exitCode(), 0);  // it was connected, and hung up on
        // Gives a late signal time to show up before the count is taken.
        QTest::qWait(50);
        QCOMPARE(asked.size(), 0);
        requestArrives(channel);
    }

    QProcess squatter;
    startAsNobody(squatter, {QStringLiteral("--squat"), address.name});
    QVERIFY(squatter.waitForReadyRead(10000));
    QCOMPARE(squatter.readLine(), QByteArray("listening\n"));
    // The squatter could take the name because the channel above is gone. The connection can
    // succeed here, yet the answer must be false.
    QVERIFY(!InstanceChannel::askToActivate(pathOf(m_register)));
    squatter.kill();
    squatter.waitForFinished();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Roles need exactly two arguments, so ordinary QtTest options fall through to the tests.
    if (argc == 3 && (std::strcmp(argv[1], "--squat") == 0 || std::strcmp(argv[1], "--connect") == 0))
        return otherUser(QString::fromLatin1(argv[1]), QString::fromLatin1(argv[2]));
    tst_InstanceChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instancechannel.moc"

/*
 * Turns a folder into the address of a local socket and uses the bare connection as the whole
 * message: no byte is sent either way. Both listen and askToActivate get the address from
 * addressFor, so two processes meet when they resolve the folder to the same path. Each end then
 * checks the other's user through peerIsThisUser before it hangs up, and the listening end emits
 * activationRequested for a peer that passes.
 */
#include "InstanceChannel.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <system_error>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace lendvault {

namespace {

#ifndef _WIN32
// $XDG_RUNTIME_DIR where it is a folder of this user's that nobody else may
// enter, as the XDG base directory rules require of it; empty otherwise.
QString privateRuntimeFolder()
{
    // An unset variable gives an empty array, which fails the leading slash test just as a
    // relative path does. The mask 077 covers group and others: mode 0700 passes, 0750 leaves 050
    // and is refused.
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!folder.startsWith('/') || ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(folder);
}
#endif

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent)
{
}

InstanceChannel::Address InstanceChannel::addressFor(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Resolving links and dots gives one key to different spellings of the same folder. This fails
    // for a folder that does not exist, and the absolute path then stands in.
    std::filesystem::path where = std::filesystem::canonical(folder.empty() ? "." : folder, ec);
    if (ec)
        where = std::filesystem::absolute(folder, ec);
    const std::u8string utf8 = where.u8string();
    QByteArray key(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
#ifndef _WIN32
    // Users sharing a folder each have their own channel.
    key += '\0' + QByteArray::number(static_cast<qulonglong>(::getuid()));
#endif
    // Hashing keeps the name short however deep the folder lies: 10 characters of prefix and 32
    // hex digits make 42.
    const QString name = QStringLiteral("lendvault-") +
                         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
#ifndef _WIN32
    const QString runtime = privateRuntimeFolder();
    const QString file = runtime + QLatin1Char('/') + name;
    // The strict comparison leaves room for the terminating NUL. With /run/user/1000 the path
    // takes 15 + 42 = 57 bytes; a path that does not fit falls through to the next kind of
    // address.
    if (!runtime.isEmpty() && static_cast<std::size_t>(QFile::encodeName(file).size()) < sizeof(sockaddr_un::sun_path))
        return {Address::Kind::RuntimeFolder, file};
#ifdef __linux__
    return {Address::Kind::Abstract, name};
#endif
#endif
    return {Address::Kind::Named, name};
}

bool InstanceChannel::peerIsThisUser(qintptr descriptor)
{
#ifdef _WIN32
    // The pipe's own access list lets only this user open it.
    (void)descriptor;
    return true;
#elif defined(__linux__)
    // The kernel supplies these credentials, not the peer. A failed query counts as a different
    // user.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(static_cast<int>(descriptor), &uid, &gid) == 0 && uid == ::getuid();
#endif
}

bool InstanceChannel::listen(const std::filesystem::path& folder)
{
    const Address address = addressFor(folder);
    m_server = new QLocalServer(this);
    switch (address.kind) {
    case Address::Kind::RuntimeFolder:
        // Whatever lies under the name was left by a holder of the lock that
        // is gone: this process holds it now.
        QLocalServer::removeServer(address.name);
        break;
    case Address::Kind::Abstract:
        // Abstract names have no file and no file permissions, so there is nothing to remove
        // first, and peerIsThisUser alone tells users apart.
        m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        break;
    case Address::Kind::Named:
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(address.name);
        break;
    }
    if (!m_server->listen(address.name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // Must come before the hang-up, after which the socket has no descriptor to ask about.
            const bool sameUser = peerIsThisUser(socket->socketDescriptor());
            // Connected before disconnectFromServer, which can emit disconnected at once.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            if (sameUser)
                emit activationRequested();
        }
    });
    return true;
}

bool InstanceChannel::askToActivate(const std::filesystem::path& folder)
{
    const Address address = addressFor(folder);
    QLocalSocket socket;
    if (address.kind == Address::Kind::Abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(address.name);
    // Blocks the caller for up to two seconds.
    if (!socket.waitForConnected(2000))
        return false;
    const bool sameUser = peerIsThisUser(socket.socketDescriptor());
    socket.abort();
    return sameUser;
}

} // namespace lendvault

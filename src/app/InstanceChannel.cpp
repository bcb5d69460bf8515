#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace lendvault {

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent)
{
}

QString InstanceChannel::nameFor(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path where = std::filesystem::canonical(folder.empty() ? "." : folder, ec);
    if (ec)
        where = std::filesystem::absolute(folder, ec);
    const std::u8string utf8 = where.u8string();
    QByteArray key(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
#ifndef _WIN32
    // Users sharing a folder each have their own channel.
    key += '\0' + QByteArray::number(static_cast<qulonglong>(::getuid()));
#endif
    return QStringLiteral("lendvault-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

bool InstanceChannel::listen(const std::filesystem::path& folder)
{
    const QString name = nameFor(folder);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever lies under the name was left by a holder of the lock that is
    // gone: this process holds it now.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            emit activationRequested();
        }
    });
    return true;
}

bool InstanceChannel::askToActivate(const std::filesystem::path& folder)
{
    QLocalSocket socket;
    socket.connectToServer(nameFor(folder));
    if (!socket.waitForConnected(2000))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace lendvault

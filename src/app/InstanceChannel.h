#pragma once

#include <QObject>
#include <QString>

#include <filesystem>

class QLocalServer;

namespace lendvault {

// How a second start in a folder asks the window that has the folder's
// register open to come to the front. Only the holder of the folder's lock
// listens; the request carries nothing else, and both ends hang up on a peer
// that is not the same user.
class InstanceChannel : public QObject {
    Q_OBJECT

public:
    // Where the channel of a folder is. Another user can neither take nor
    // reach a socket in the user's own runtime folder; where there is none,
    // a name in the abstract namespace leaves no file behind a killed run.
    struct Address {
        enum class Kind {
            RuntimeFolder,  // a socket file in $XDG_RUNTIME_DIR, which only the user may enter
            Abstract,       // a name in Linux's abstract socket namespace
            Named,          // Qt's own place for a name: a named pipe on Windows
        };
        Kind kind = Kind::Named;
        QString name;
    };

    explicit InstanceChannel(QObject* parent = nullptr);

    // Listens for requests about `folder`; false when it cannot. A socket
    // file left by a run that was killed is replaced: the caller holds the
    // folder's lock, so its holder is gone.
    bool listen(const std::filesystem::path& folder);
    // Asks whoever listens for `folder`; false when nobody of this user answered.
    static bool askToActivate(const std::filesystem::path& folder);

    static Address addressFor(const std::filesystem::path& folder);
    // Whether the process at the other end of the connected local socket
    // `descriptor` runs as this process's user.
    static bool peerIsThisUser(qintptr descriptor);

signals:
    void activationRequested();

private:
    QLocalServer* m_server = nullptr;
};

} // namespace lendvault

#pragma once

#include <QObject>
#include <QString>

#include <filesystem>

class QLocalServer;

namespace lendvault {

// How a second start in a folder asks the window that has the folder's
// register open to come to the front. Only the holder of the folder's lock
// listens; the request carries nothing else.
class InstanceChannel : public QObject {
    Q_OBJECT

public:
    explicit InstanceChannel(QObject* parent = nullptr);

    // Listens for requests about `folder`; false when it cannot.
    bool listen(const std::filesystem::path& folder);
    // Asks whoever listens for `folder`; false when nobody answered.
    static bool askToActivate(const std::filesystem::path& folder);

signals:
    void activationRequested();

private:
    static QString nameFor(const std::filesystem::path& folder);

    QLocalServer* m_server = nullptr;
};

} // namespace lendvault

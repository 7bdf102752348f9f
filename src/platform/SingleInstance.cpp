#include "platform/SingleInstance.h"

#include "platform/ErrorReport.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace vv {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kRetryMs = 300;
constexpr qsizetype kMaxCommand = 16;

} // namespace

SingleInstance::SingleInstance(const QString &folderIn) : folder(folderIn)
{
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        failed = true;
        return;
    }
    lock = std::make_unique<QLockFile>(lockPath());
    // A live copy holds its lock for as long as it runs, however long that is; only a lock
    // whose process has died counts as stale.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (retry)
        retry->stop();
    if (server)
        server->close(); // removes the socket file too
    if (lock && locked)
        lock->unlock();
    locked = false;
}

QString SingleInstance::lockPath() const
{
    return folder + u'/' + QString::fromLatin1(kName) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return folder + u'/' + QString::fromLatin1(kName) + QStringLiteral(".sock");
}

bool SingleInstance::tryAcquire()
{
    if (!lock)
        return false;
    if (locked)
        return true;
    locked = lock->tryLock(0);
    if (!locked && lock->error() != QLockFile::LockFailedError)
        failed = true; // the folder cannot hold a lock: run with no guard
    return locked;
}

bool SingleInstance::send(const QByteArray &command)
{
    if (failed)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(command);
    const bool sent = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

void SingleInstance::listen(std::function<void()> onRaise, std::function<void()> onClose,
                            std::function<void()> onLocked)
{
    raiseHandler = std::move(onRaise);
    closeHandler = std::move(onClose);
    lockedHandler = std::move(onLocked);
    if (failed)
        return;
    if (tryAcquire()) {
        startServer();
        return;
    }
    retry = new QTimer(this);
    retry->setInterval(kRetryMs);
    connect(retry, &QTimer::timeout, this, [this] {
        if (tryAcquire() || failed) {
            retry->stop();
            if (locked)
                startServer();
        }
    });
    retry->start();
}

void SingleInstance::startServer()
{
    if (lockedHandler)
        guarded(lockedHandler);
    // A socket file left by a dead copy would make listen fail; as the lock holder we own it.
    QLocalServer::removeServer(socketPath());
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath()))
        return;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
}

void SingleInstance::serveConnection()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray command = socket->read(kMaxCommand).trimmed();
            socket->readAll();
            // A command may open a message box, whose event loop can delete the socket when the
            // other copy hangs up; it runs once the socket's signal has returned.
            QMetaObject::invokeMethod(
                this, [this, command] { runCommand(command); }, Qt::QueuedConnection);
        });
    }
}

void SingleInstance::runCommand(const QByteArray &command)
{
    guarded([&] {
        if (command == "raise" && raiseHandler)
            raiseHandler();
        else if (command == "close" && closeHandler)
            closeHandler();
    });
}

} // namespace vv

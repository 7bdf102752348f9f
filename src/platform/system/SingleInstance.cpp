#include "platform/system/SingleInstance.h"

#include "platform/system/ProcessProgress.h"

#include "platform/system/ErrorReport.h"
#include "platform/system/StartOrder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace vv {

namespace {

constexpr int kConnectMs = 1000;
// One step of the wait for a turn: how long a look at the lock and the queue is apart.
constexpr int kStepMs = 50;
// A running copy that has answered is asked again this much later: its answers show it is
// still alive, and a close it did not take (it had not started yet) is asked for again.
constexpr int kAskAgainMs = 500;
constexpr qsizetype kMaxCommand = 64;
const QByteArray kAnswer = "ok\n";

// A queue entry's file: the start order, then the lock files' ending.
const QString kEntryEnding = QStringLiteral(".lock");

} // namespace

struct SingleInstance::Asking {
    QLocalSocket link;
    bool asked = false;     // the close went out on this connection
    QElapsedTimer answered; // since the running copy last answered
    // The lock holder's processor time at the last look, and when that was.
    qint64 holder = 0;
    std::optional<qint64> ticks;
    QElapsedTimer looked;
};

SingleInstance::SingleInstance(const QString &folderIn, QByteArray orderIn)
    : folder(folderIn), order(orderIn.isEmpty() ? startOrder() : std::move(orderIn))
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
    if (server)
        server->close(); // removes the socket file too
    if (lock && locked)
        lock->unlock();
    locked = false;
    place.reset(); // unlocks, which removes the entry
}

QString SingleInstance::lockPath() const
{
    return folder + u'/' + QString::fromLatin1(kName) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return folder + u'/' + QString::fromLatin1(kName) + QStringLiteral(".sock");
}

QString SingleInstance::queuePath() const
{
    return folder + u'/' + QString::fromLatin1(kName) + QStringLiteral(".queue");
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

void SingleInstance::enqueue()
{
    // Without an entry this copy still waits for the lock and replaces the running copy; only
    // copies started before it cannot see it.
    if (!QDir().mkpath(queuePath()))
        return;
    auto entry =
        std::make_unique<QLockFile>(queuePath() + u'/' + QString::fromLatin1(order) + kEntryEnding);
    entry->setStaleLockTime(0);
    if (entry->tryLock(0))
        place = std::move(entry);
}

bool SingleInstance::laterCopyQueued() const
{
    const QByteArray mine = queuedOrder();
    const QStringList entries =
        QDir(queuePath())
            .entryList({u'*' + kEntryEnding}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : entries) {
        const QByteArray other = name.chopped(kEntryEnding.size()).toLatin1();
        if (other.size() != order.size())
            continue; // not an entry
        if (other <= mine)
            break; // sorted by order, latest first: the rest started before this copy
        // An entry whose copy has died is stale: taking it removes it. One whose owner cannot
        // be read (a stray file, or one being made at this moment) counts for nothing, so such
        // a file never leaves the user without a viewer.
        QLockFile probe(queuePath() + u'/' + name);
        probe.setStaleLockTime(0);
        if (probe.tryLock(0)) {
            probe.unlock();
            continue;
        }
        qint64 owner = 0;
        if (probe.error() == QLockFile::LockFailedError &&
            probe.getLockInfo(&owner, nullptr, nullptr))
            return true;
    }
    return false;
}

SingleInstance::Turn SingleInstance::takeTurnPlain()
{
    if (failed)
        return Turn::Unguarded;
    if (!tryAcquire()) {
        if (failed)
            return Turn::Unguarded;
        // Nobody listening: the running copy is still starting, or closing; this start ends
        // without a trace.
        send("raise");
        return Turn::Raised;
    }
    startServer();
    if (laterCopyQueued()) { // a copy with a source waits: it opens that source
        release();
        return Turn::GivenWay;
    }
    return Turn::Running;
}

SingleInstance::Turn SingleInstance::takeTurn(std::chrono::milliseconds silenceBound)
{
    if (failed)
        return Turn::Unguarded;
    enqueue();
    asking = std::make_unique<Asking>();
    QElapsedTimer silence;
    silence.start();
    const auto cleanUp = qScopeGuard([this] { asking.reset(); });
    for (;;) {
        if (laterCopyQueued()) {
            release();
            return Turn::GivenWay;
        }
        if (tryAcquire()) {
            // Listening first: a copy that enters the queue after the look below finds this one
            // listening and asks it to close.
            startServer();
            if (laterCopyQueued()) {
                release();
                return Turn::GivenWay;
            }
            return Turn::Running;
        }
        if (failed)
            return Turn::Unguarded;
        if (askToClose() || holderAtWork())
            silence.restart();
        else if (silence.elapsed() >= silenceBound.count()) {
            release();
            return Turn::Unanswered;
        }
    }
}

bool SingleInstance::holderAtWork()
{
    // A copy whose window's thread is busy (a large picture, a slow machine, a sanitizer's
    // build) answers late, yet it is no hung copy: it uses the processor between two looks.
    qint64 holder = 0;
    if (!lock || !lock->getLockInfo(&holder, nullptr, nullptr))
        return false;
    const std::optional<qint64> ticks = processorTicksOf(holder);
    const bool working =
        ticks && asking->holder == holder && asking->ticks && *ticks != *asking->ticks;
    if (!asking->looked.isValid() || asking->looked.hasExpired(kAskAgainMs)) {
        asking->holder = holder;
        asking->ticks = ticks;
        asking->looked.restart();
    }
    return working;
}

bool SingleInstance::askToClose()
{
    QLocalSocket &link = asking->link;
    if (link.state() == QLocalSocket::UnconnectedState) {
        if (asking->answered.isValid() && !asking->answered.hasExpired(kAskAgainMs)) {
            QThread::msleep(kStepMs);
            return false;
        }
        link.connectToServer(socketPath());
        if (!link.waitForConnected(kStepMs)) {
            // Nobody listens (the running copy is between its close and its end, or not yet
            // listening): the next step looks at the lock again.
            link.abort();
            QThread::msleep(kStepMs);
            return false;
        }
        asking->asked = false;
    }
    if (!asking->asked) {
        link.write(place ? "close " + order + '\n' : QByteArray("close\n"));
        link.waitForBytesWritten(kStepMs);
        asking->asked = true;
    }
    if (!link.canReadLine() && !link.waitForReadyRead(kStepMs)) {
        if (link.state() != QLocalSocket::ConnectedState) {
            link.abort(); // it hung up without an answer: closing
            QThread::msleep(kStepMs);
        }
        return false;
    }
    if (!link.canReadLine())
        return false;
    const bool answered = link.readLine(kMaxCommand) == kAnswer;
    link.abort();
    if (answered)
        asking->answered.restart();
    return answered;
}

bool SingleInstance::send(const QByteArray &command)
{
    if (failed)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(command + '\n');
    const bool sent = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

void SingleInstance::serve(std::function<void()> onRaise, std::function<void()> onClose)
{
    raiseHandler = std::move(onRaise);
    closeHandler = std::move(onClose);
}

void SingleInstance::startServer()
{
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
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxCommand)
                    socket->abort(); // no command is that long
                return;
            }
            const QByteArray command = socket->readLine(kMaxCommand).trimmed();
            socket->readAll();
            socket->write(kAnswer);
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
        if (command == "raise" && raiseHandler) {
            raiseHandler();
            return;
        }
        const QList<QByteArray> words = command.split(' ');
        if (words.first() != "close" || !closeHandler)
            return;
        // A copy started before this one gives way to it on its own, as it finds this one in
        // the queue; only a later one replaces it, and only while one is still there: a close
        // that waited long (this copy was stopped) may come from a copy that has given up.
        // A sender that has no place in the queue names no order.
        if (words.size() < 2 || laterCopyQueued())
            closeHandler();
    });
}

} // namespace vv

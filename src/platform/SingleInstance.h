#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QTimer;

namespace vv {

// Keeps one running copy per user. A lock file decides which copy is the running one; that copy
// listens on a local socket beside it, and a later start talks to it there: "raise" brings its
// window to the front, "close" asks it to close. Both live in the user's private runtime folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kName = "VwIumegqNqhSjyae_Ualnkxdaz";

    // folder: where the lock and the socket live; empty means the user's runtime folder.
    explicit SingleInstance(const QString &folder = {});
    ~SingleInstance() override;

    // Takes the lock when no live copy holds it; a lock left by a dead copy is taken over.
    // False when another copy holds it, or the folder is unusable (see guardFailed).
    bool tryAcquire();
    // True when no lock could be made at all: the program then runs with no guard.
    [[nodiscard]] bool guardFailed() const { return failed; }
    [[nodiscard]] bool holdsLock() const { return locked; }

    // Sends a command to the running copy; false when nobody listens.
    bool send(const QByteArray &command);

    // Starts listening once the main window exists. Only the lock holder listens; a copy that
    // replaced a closing one keeps trying for the lock and listens as soon as it has it.
    // onLocked runs once, as soon as this copy holds the lock (at once when it does already).
    void listen(std::function<void()> onRaise, std::function<void()> onClose,
                std::function<void()> onLocked = {});
    // Stops listening and lets go of the lock, as the window closes: a copy that replaces this
    // one can take over at once, even while this process is still ending.
    void release();

    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString lockPath() const;

private:
    void startServer();
    void serveConnection();
    void runCommand(const QByteArray &command);

    QString folder;
    std::unique_ptr<QLockFile> lock;
    bool locked = false;
    bool failed = false;
    QLocalServer *server = nullptr;
    QTimer *retry = nullptr;
    std::function<void()> raiseHandler;
    std::function<void()> closeHandler;
    std::function<void()> lockedHandler;
};

} // namespace vv

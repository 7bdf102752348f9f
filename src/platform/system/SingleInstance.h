#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;

namespace vv {

// Keeps one running copy per user. A lock file decides which copy is the running one; that copy
// listens on a local socket beside it from the moment it holds the lock, and a later start talks
// to it there: "raise" brings its window to the front, "close" with the sender's start order
// asks it to close for a copy started after it. Every command is answered with "ok", so a copy
// waiting for its turn knows the running one is alive.
//
// A copy that names a source takes its turn at the lock: it enters a queue, a folder beside the
// lock that holds one lock file per waiting or running copy named by its start order
// (startOrder), which goes with its process when that ends in any way. Whichever copy finds a
// later entry alive gives way and ends, without a window: so of copies started together, the one
// started last is the one that stays, and no copy runs without the lock. Everything lives in
// the user's private runtime folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kName = "VwIumegqNqhSjyae_Ualnkxdaz";

    enum class Turn {
        Running,    // this copy holds the lock and listens: it is the running copy
        Unguarded,  // no lock can be made here at all: this copy runs with no guard
        GivenWay,   // a copy started later is waiting or running: this one ends
        Raised,     // a plain start found a running copy, asked to come to the front: it ends
        Unanswered, // the running copy held the lock without answering for the whole bound
    };

    // folder: where the lock, the socket and the queue live; empty means the user's runtime
    // folder. order: this copy's place among copies started together.
    explicit SingleInstance(const QString &folder = {}, QByteArray order = {});
    ~SingleInstance() override;

    // A start without a source: a running copy is raised (when it listens) and this one ends;
    // with none, this copy runs, unless a copy with a source waits for its turn, which opens it.
    Turn takeTurnPlain();
    // A start with a source: enters the queue, asks the running copy to close and waits for the
    // lock for as long as that copy answers; silenceBound is how long it may hold the lock
    // without any answer (hung) before this copy gives up. Never without the lock: Running,
    // GivenWay, Unanswered, or Unguarded when no lock can be made at all.
    Turn takeTurn(std::chrono::milliseconds silenceBound);

    // The running copy's answers to later starts, once its window exists; commands that came
    // before wait for the event loop.
    void serve(std::function<void()> onRaise, std::function<void()> onClose);
    // Stops listening and lets go of the lock and of the place in the queue, as the window
    // closes: a copy that replaces this one can take over at once, even while this process is
    // still ending.
    void release();

    // True when a copy started after this one waits for its turn (or runs): the one to show
    // the source, so this one never shows a window.
    [[nodiscard]] bool laterCopyQueued() const;

    // True when no lock could be made at all: the program then runs with no guard.
    [[nodiscard]] bool guardFailed() const { return failed; }
    [[nodiscard]] bool holdsLock() const { return locked; }

    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString lockPath() const;
    [[nodiscard]] QString queuePath() const;

private:
    bool tryAcquire();
    void enqueue();
    // One step of asking the running copy to close, at most a few tens of milliseconds; true
    // when it answered.
    bool askToClose();
    // True when the lock holder has used the processor since the last look (made at most every
    // half second): a copy at work, however long it takes to answer.
    bool holderAtWork();
    bool send(const QByteArray &command);
    void startServer();
    void serveConnection();
    void runCommand(const QByteArray &command);
    // The order a later copy must pass to replace this one: none unless this copy is queued.
    [[nodiscard]] QByteArray queuedOrder() const { return place ? order : QByteArray(); }

    QString folder;
    QByteArray order;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLockFile> place; // this copy's entry in the queue
    bool locked = false;
    bool failed = false;
    QLocalServer *server = nullptr;
    std::function<void()> raiseHandler;
    std::function<void()> closeHandler;

    struct Asking;
    std::unique_ptr<Asking> asking;
};

} // namespace vv

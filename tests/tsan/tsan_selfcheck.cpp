// The ThreadSanitizer build's own check: the hand-overs told to the sanitizer and the lines of
// its suppression file must not hide a race in the program's code. Each case runs once, in its
// own process: tsan_selfcheck CASE. The "ordered" cases hand data between threads the ways the
// viewer does and must end without a report; the "racy" ones touch the same data without an
// ordering and must be reported (see selfcheck.sh).
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

int shared = 0;
char buffer[64];
// A length the compiler cannot see, so a copy stays a call to the library.
volatile std::size_t copyLength = 5;

// Runs the event loop until quit() is called from a slot.
void runLoop(QCoreApplication &app)
{
    app.exec();
}

// A worker's result handed to the UI thread by a queued call, read there.
void orderedQueuedCall(QCoreApplication &app)
{
    QThreadPool pool;
    pool.start([&app] {
        shared = 42;
        std::memcpy(buffer, "from the worker", 16);
        auto text = std::make_shared<QString>(QStringLiteral("made on the worker"));
        QMetaObject::invokeMethod(
            &app,
            [text] {
                if (shared != 42 || std::strcmp(buffer, "from the worker") != 0 || text->isEmpty())
                    std::abort();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
    runLoop(app);
    pool.waitForDone();
    shared = 0; // after the wait: ordered
}

// A thread's work read after waiting for it.
void orderedThreadWait(QCoreApplication &)
{
    std::unique_ptr<QThread> thread(QThread::create([] { shared = 7; }));
    thread->start();
    thread->wait();
    if (shared != 7)
        std::abort();
}

// The worker writes again after it has handed the value over: the UI thread's read races it.
void racyWriteAfterHandOver(QCoreApplication &app)
{
    QThreadPool pool;
    pool.start([&app] {
        shared = 1;
        QMetaObject::invokeMethod(
            &app,
            [] {
                std::printf("read %d\n", shared);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        shared = 2;
    });
    runLoop(app);
    pool.waitForDone();
}

// The UI thread writes what a started task writes, without waiting for it.
void racyNoWait(QCoreApplication &)
{
    QThreadPool pool;
    pool.start([] { shared = 3; });
    shared = 4;
    pool.waitForDone();
}

// The same, through a copy the program makes (a library call, not a plain store).
void racyCopy(QCoreApplication &)
{
    QThreadPool pool;
    pool.start([] { std::memcpy(buffer, "task", copyLength); });
    std::memcpy(buffer, "main", copyLength);
    pool.waitForDone();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::map<std::string, std::function<void(QCoreApplication &)>> cases{
        {"ordered-queued-call", orderedQueuedCall},
        {"ordered-thread-wait", orderedThreadWait},
        {"racy-write-after-hand-over", racyWriteAfterHandOver},
        {"racy-no-wait", racyNoWait},
        {"racy-copy", racyCopy},
    };
    const auto found = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (found == cases.end()) {
        for (const auto &[name, run] : cases)
            std::printf("%s\n", name.c_str());
        return argc == 1 ? 0 : 2;
    }
    found->second(app);
    return 0;
}

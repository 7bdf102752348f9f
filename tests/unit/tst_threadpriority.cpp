// A background thread's priority: lowered for that thread alone.
#include "platform/system/ThreadPriority.h"

#include <QTest>

#include <thread>

#ifdef __linux__
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class TstThreadPriority : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lowersTheCallingThreadOnly();
};

namespace {

#ifdef __linux__
int niceOfThisThread()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}
#endif

} // namespace

void TstThreadPriority::lowersTheCallingThreadOnly()
{
#ifdef __linux__
    const int before = niceOfThisThread();
    int lowered = before;
    int twice = before;
    std::thread([&] {
        vv::lowerThisThreadsPriority();
        lowered = niceOfThisThread();
        vv::lowerThisThreadsPriority();
        twice = niceOfThisThread();
    }).join();
    QCOMPARE(lowered, std::min(before + 10, 19));
    QCOMPARE(twice, std::min(before + 20, 19)); // never past the lowest
    QCOMPARE(niceOfThisThread(), before);
    // A thread made afterwards starts at the program's own priority.
    int fresh = -100;
    std::thread([&] { fresh = niceOfThisThread(); }).join();
    QCOMPARE(fresh, before);
#else
    vv::lowerThisThreadsPriority(); // must at least be harmless
    QSKIP("thread priorities are read here only on Linux");
#endif
}

QTEST_GUILESS_MAIN(TstThreadPriority)
#include "tst_threadpriority.moc"

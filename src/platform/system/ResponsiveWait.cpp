#include "platform/system/ResponsiveWait.h"

#include "base/WorkControl.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace vv {

namespace {

constexpr int kProgressMs = 50;
// Work that ends within this time (a folder of a few hundred files, the next entry of an
// archive) is simply waited for: the window goes on as if it had been quicker still, and a
// repaint of the window half-way through the open does not hold up the picture.
constexpr int kPlainWaitMs = 25;

} // namespace

void runResponsive(WorkControl &control, const std::function<void()> &work,
                   const std::function<void(const QString &)> &onProgress)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer progress;
    QString shown;
    if (onProgress) {
        QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
            const QString now = control.lastReport();
            if (now != shown) {
                shown = now;
                onProgress(now);
            }
        });
        progress.start(kProgressMs);
    }
    thread->start();
    if (!thread->wait(QDeadlineTimer(kPlainWaitMs)))
        loop.exec();
    progress.stop();
    // The loop also ends when the whole program is leaving: the work is then not wanted.
    if (!thread->isFinished())
        control.cancel();
    thread->wait();
    if (onProgress && control.lastReport() != shown)
        onProgress(control.lastReport());
    if (failure)
        std::rethrow_exception(failure);
    control.throwIfCancelled();
}

} // namespace vv

#include "viewer/StartPicture.h"

#include "base/WorkControl.h"
#include "platform/picture/QuickPng.h"
#include "platform/picture/QuickWebp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vv {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// Holds the user's input back while it lives, so nothing shows another picture while the first
// is on its way: keys are delivered when it goes, in order; pointer input and drops are
// dropped. Everything else, a close request from the window manager included, goes on.
class HeldInput : public QObject {
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto &[receiver, event] : keys) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
    }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()))
            return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            keys.emplace_back(watched, event->clone());
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> keys;
};

} // namespace

// What the window and the thread share; the thread holds it as long as it runs.
struct StartPicture::Shared {
    PictureKey key;

    std::mutex mutex;
    std::condition_variable aimed;
    // Guarded by mutex:
    std::optional<DisplayTarget> panel;
    bool released = false; // no aim is coming any more
    bool ended = false;
    std::optional<Bitmap> bitmap;
    Bitmap fitted;
    DisplayTarget fittedFor;
    std::function<void()> wake; // set while the window waits for the end
};

StartPicture::StartPicture(QString pathIn, DisplayTarget screen)
    : path(std::move(pathIn)), key(PictureKey::of(path, QString(), screen))
{
    if (key.bytes < 0)
        return;
    // Choosing the decoder looks through the image plugins once; after that, readers of the
    // format only take it from what was found. Done here, that search never runs beside the
    // application object being made on this thread.
    (void)QImageReader(path).format();
    shared = std::make_shared<Shared>();
    shared->key = key;
    std::thread([state = shared] { decodeOnThread(state); }).detach();
}

bool StartPicture::canStartBeforeApplication(const QString &path)
{
    // The quick JPEG path and Qt's JPEG decoder scale and turn 8- and 32-bit pictures with code
    // of their own, and so do the quick PNG path, and Qt's PNG reader for the colour pictures
    // that path takes. The quick WebP path has libwebp scale every WebP whose header it reads
    // and lays an animation's first frame on its canvas itself; Qt's reader, which draws a
    // frame with the painter, only ever sees the damaged ones, which it gives up on before.
    // Other decoders can end in QImage::scaled or transformed, which draw through QPainter for
    // some pictures (a grey or palette PNG of extreme proportions), and QPainter reads the
    // application's font.
    const QByteArray format = QImageReader(path).format();
    return format == "jpeg" || (format == "png" && isColourPngByHeader(path, kQuickPngPeakBytes)) ||
           (format == "webp" && quickWebpPeakBytes(path) >= 0);
}

StartPicture::~StartPicture()
{
    release();
}

void StartPicture::decodeOnThread(const std::shared_ptr<Shared> &shared)
{
    std::optional<Bitmap> bitmap;
    try {
        bitmap = decodePicture(shared->key, shared->key.file, {}).bitmap;
    } catch (...) {
        bitmap.reset();
    }
    // The fit waits for the panel while the window is still on its way; the window's own fit is
    // the fallback when it takes the picture without having said where.
    std::optional<DisplayTarget> target;
    if (bitmap) {
        std::unique_lock lock(shared->mutex);
        shared->aimed.wait(lock, [&] { return shared->panel || shared->released; });
        target = shared->panel;
    }
    Bitmap fitted;
    if (target) {
        try {
            fitted = fittedToPanel(*bitmap, *target);
        } catch (...) {
            fitted = Bitmap();
        }
    }
    const std::lock_guard lock(shared->mutex);
    shared->bitmap = std::move(bitmap);
    shared->fitted = std::move(fitted);
    if (target)
        shared->fittedFor = *target;
    shared->ended = true;
    if (shared->wake)
        shared->wake();
}

void StartPicture::aim(const DisplayTarget &target)
{
    if (!shared)
        return;
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->panel || shared->released)
            return;
        shared->panel = target;
    }
    shared->aimed.notify_all();
}

void StartPicture::release()
{
    if (!shared)
        return;
    {
        const std::lock_guard lock(shared->mutex);
        shared->released = true;
    }
    shared->aimed.notify_all();
}

bool StartPicture::isUnderWay() const
{
    if (!shared)
        return false;
    const std::lock_guard lock(shared->mutex);
    return !shared->ended;
}

void StartPicture::waitForEnd()
{
    std::unique_lock lock(shared->mutex);
    if (shared->ended)
        return;
    // The window goes on painting and answering the window manager and a close; the user's
    // input is held back (a close request counts as input to Qt's own exclusion of it).
    const HeldInput held;
    QEventLoop loop;
    shared->wake = [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    lock.unlock();
    loop.exec();
    lock.lock();
    shared->wake = nullptr;
    // The loop also ends when the whole program is leaving: then nothing is shown.
    if (!shared->ended)
        throw Cancelled();
}

std::optional<ShownPicture> StartPicture::take(const QString &file, const DisplayTarget &target)
{
    if (taken || !shared || file != path)
        return std::nullopt;
    taken = true;
    release();
    waitForEnd();
    std::optional<Bitmap> bitmap;
    Bitmap fitted;
    DisplayTarget fittedFor;
    {
        const std::lock_guard lock(shared->mutex);
        bitmap = std::move(shared->bitmap);
        fitted = std::move(shared->fitted);
        fittedFor = shared->fittedFor;
    }
    if (!bitmap)
        return std::nullopt;
    // The file as it is now, and no coarser than a decode for this panel would be (a file's
    // preview, a camera RAW file's, is as large as a decode of it comes).
    const PictureKey now = PictureKey::of(file, QString(), key.target);
    const QSize least = target.leastDecoded(bitmap->fullSize());
    if (!(now == key) || (bitmap->isReduced() &&
                          (bitmap->width() < least.width() || bitmap->height() < least.height())))
        return std::nullopt;
    ShownPicture shown{std::move(*bitmap), QString(), Bitmap()};
    // The decode stays beside the fitted copy: it serves the other panels the window can have.
    if (fittedFor == target)
        shown.fitted = std::move(fitted);
    return shown;
}

} // namespace vv

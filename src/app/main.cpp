// Program entry: keeps a single running copy, creates the main window and runs the event loop.
#include "app/AppTexts.h"
#include "base/MessageName.h"
#include "catalogue/ImageMasks.h"
#include "platform/archive/EmptyScratch.h"
#include "platform/confine/DecoderPool.h"
#include "platform/files/Paths.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/SharedThumbnails.h"
#include "platform/system/Clipboard.h"
#include "platform/system/CloseSignals.h"
#include "platform/system/Cursor.h"
#include "platform/system/DesktopPixels.h"
#include "platform/system/Dialogs.h"
#include "platform/system/ErrorReport.h"
#include "platform/system/Screens.h"
#include "platform/system/SessionKind.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/StartOrder.h"
#include "platform/system/Wallpaper.h"
#include "ui/MessageBoxes.h"
#include "ui/TForm1.h"
#include "ui/TForm3.h"
#include "viewer/StartPicture.h"

#include <QLibraryInfo>
#include <QScreen>
#include <QThread>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How long a replacing copy waits on a running copy that holds the lock and answers nothing
// (hung, or stopped) before it gives up. One that answers, a box of its close waiting for the
// user, say, is waited for as long as it takes.
constexpr std::chrono::milliseconds kSilentHolder{15000};

constexpr int kDecoderProcesses = 3;

// A file argument that names a picture on its own (not an archive): it can be decoded before
// anything else is known.
bool namesPictureFile(const QString &argument)
{
    return vv::argumentNamesFile(argument) && !vv::isArchivePath(argument) &&
           vv::matchesAnyMask(vv::splitMasks(vv::buildGazoMask()), argument);
}

// The largest panel any display could give, as the window decodes its pictures for it: the
// largest display, at the highest pixel ratio.
vv::DisplayTarget largestDisplay()
{
    const vv::LargestDisplay largest = vv::QtScreens().largestDisplay();
    return {QSizeF(largest.size), largest.ratio};
}

void raiseWindow(QWidget &window)
{
    window.raise();
    window.activateWindow();
}

// Every way out of main passes here, before anything of main is taken down. A decode still
// under way (the start-up picture's, a decode-ahead worker's, the strip's) is abandoned: the
// process ends at once, so the decode, and the fit after it, never run beside or after the
// teardown of the application object. With nothing under way the run is taken down in order.
int leaveMain(int code, bool decodeUnderWay)
{
    if (decodeUnderWay) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // This copy's place among copies started together, read before anything else is done.
    const QByteArray startOrder = vv::startOrder();
    vv::preferX11OnWayland();
#ifdef __GLIBC__
    // Decoded and fitted pictures are blocks of megabytes allocated and freed as the user steps
    // through them, on the UI thread and the decode-ahead workers. A fixed threshold of 1 MB
    // keeps each of them mapped on its own and given back when freed; glibc would otherwise
    // raise the threshold after the first free and keep freed pictures in each thread's heap,
    // where they stay counted against the process.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    // The decoders' allocation limit and the image format plugins, set up here once, before any
    // thread can decode.
    vv::ensureImageDecodingSetUp();
    // The decoder processes start now, beside everything that follows, so the first picture's
    // decode finds one ready: one for the window, the start-up picture and each decode-ahead
    // worker.
    vv::startDecoderPool(vv::decoderExecutable(), kDecoderProcesses);
    // A picture named on the command line is decoded while the window is made and mapped. A JPEG,
    // PNG or WebP whose decode needs nothing of the application object starts before that object is
    // made, for a panel as large as the whole desktop, where the desktop's size can be read
    // without the UI library; any other picture once the displays are known. A Qt option in
    // front of the file only costs the early start. It is made before the application object
    // and so goes after it, but its decode and fit never run once that object goes: see
    // leaveMain.
    std::optional<vv::StartPicture> startPicture;
    const auto startDecodeUnderWay = [&startPicture] {
        return startPicture && startPicture->isUnderWay();
    };
    const QString firstArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (namesPictureFile(firstArgument) &&
        vv::StartPicture::canStartBeforeApplication(vv::absolutePath(firstArgument))) {
        if (const std::optional<QSize> desktop = vv::desktopPixelsBeforeGui())
            startPicture.emplace(vv::absolutePath(firstArgument),
                                 vv::DisplayTarget{QSizeF(*desktop), 1.0});
    }
    vv::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vavevizez"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!startPicture && !arguments.isEmpty() && namesPictureFile(arguments.first()))
        startPicture.emplace(vv::absolutePath(arguments.first()), largestDisplay());

    // Qt's own texts (dialog buttons, context menus) in Japanese, like every text of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    vv::QtDialogs dialogs;
    vv::QtCursor cursor;

    // One running copy. A start without an argument raises it; one with an argument takes its
    // turn, without a window: the running copy is asked to close, and of copies started
    // together only the one started last goes on, once it holds the lock.
    vv::SingleInstance guard({}, startOrder);
    switch (arguments.isEmpty() ? guard.takeTurnPlain() : guard.takeTurn(kSilentHolder)) {
    case vv::SingleInstance::Turn::Running:
    case vv::SingleInstance::Turn::Unguarded:
        break;
    case vv::SingleInstance::Turn::Raised:
    case vv::SingleInstance::Turn::GivenWay:
        return leaveMain(0, startDecodeUnderWay());
    case vv::SingleInstance::Turn::Unanswered:
        // Running beside it would share its settings and scratch folder: this start ends.
        vv::myMesejBoxOk(&dialogs, vv::unansweredPrefix() +
                                       vv::messageName(vv::absolutePath(arguments.first())) +
                                       vv::unansweredSuffix());
        return leaveMain(1, startDecodeUnderWay());
    }
    vv::setErrorDialogs(&dialogs);

    vv::Services services;
    services.dialogs = &dialogs;
    services.cursor = &cursor;
    vv::QtScreens screens;
    vv::QtClipboard clipboard;
    vv::DesktopWallpaper wallpaper;
    services.screens = &screens;
    services.clipboard = &clipboard;
    services.wallpaper = &wallpaper;
    // Beside the executable, or in the user's folders when that one cannot be written.
    const vv::FilePlaces places = vv::filePlaces(QCoreApplication::applicationFilePath());
    services.exeFolder = places.workFolder;
    services.settingsFile = places.settingsFile;
    services.wallpaperFolder = places.wallpaperFolder;
    services.thumbnailFolder = vv::sharedThumbnailFolder();
    services.arguments = arguments;
    services.startPicture = startPicture ? &*startPicture : nullptr;
    // Copies left in the scratch folder by a copy that was killed are cleared now that this copy
    // is the running one, so no other copy is using them.
    if (guard.holdsLock())
        vv::emptyScratchFolder(vv::joinPath(services.exeFolder, QStringLiteral("temp")));

    vv::TForm1 form(services);
    vv::TForm3 about;
    form.setAboutWindow(&about);
    // SIGTERM and SIGHUP close the window as its close box does, and end a close that waits on
    // its box; the end of the desktop session writes the settings at once, as the window may not
    // see a close before the session goes.
    vv::CloseSignals closeSignals([&form] { form.closeWithoutWaiting(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, &vv::TForm1::sessionEnds);
    dialogs.setParentWindow(&form);
    // The run ends with the window: the lock and the socket go at once, so a copy replacing
    // this one takes over even while this process is still winding down, and loops of open
    // message boxes end with the main one.
    QObject::connect(&form, &vv::TForm1::closed, &app, [&guard] {
        guard.release();
        // No box can be shown any more: errors still waiting for one go to stderr.
        vv::setErrorDialogs(nullptr);
        QCoreApplication::exit(0);
    });
    guard.serve([&form] { raiseWindow(form); }, [&form] { form.close(); });
    // A copy started while this one made its window is the one to show its source: this one
    // gives way before anything is on screen.
    if (guard.holdsLock() && guard.laterCopyQueued()) {
        guard.release();
        vv::setErrorDialogs(nullptr);
        return leaveMain(0, startDecodeUnderWay());
    }
    form.show();
    const int code = app.exec();
    vv::setErrorDialogs(nullptr);
    // The settings were written and the lock let go when the window closed.
    return leaveMain(code, startDecodeUnderWay() || form.isDecoding());
}

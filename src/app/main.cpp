// Program entry: keeps a single running copy, creates the main window and runs the event loop.
#include "catalogue/ImageMasks.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/CloseSignals.h"
#include "platform/Cursor.h"
#include "platform/DesktopPixels.h"
#include "platform/Dialogs.h"
#include "platform/EmptyScratch.h"
#include "platform/ErrorReport.h"
#include "platform/Paths.h"
#include "platform/Screens.h"
#include "platform/SharedThumbnails.h"
#include "platform/SingleInstance.h"
#include "platform/Wallpaper.h"
#include "ui/TForm1.h"
#include "ui/TForm3.h"
#include "viewer/StartPicture.h"

#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How long a replacing copy waits for the closing one to let go of the lock before it starts
// anyway; it keeps trying afterwards and listens once it has the lock.
constexpr int kHandOverWaitMs = 3000;
constexpr int kHandOverStepMs = 50;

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
    // A picture named on the command line is decoded while the window is made and mapped. A JPEG
    // or PNG whose decode needs nothing of the application object starts before that object is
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

    vv::SingleInstance guard;
    if (!guard.tryAcquire() && !guard.guardFailed()) {
        // Another copy runs. Without an argument it is only raised; with one, it is asked to
        // close and this copy becomes the viewer. Nobody listening means no window was found.
        if (arguments.isEmpty() || !guard.send("close")) {
            if (arguments.isEmpty())
                guard.send("raise");
            return leaveMain(0, startDecodeUnderWay());
        }
        for (int waited = 0; waited < kHandOverWaitMs && !guard.tryAcquire();
             waited += kHandOverStepMs)
            QThread::msleep(kHandOverStepMs);
    }

    // Qt's own texts (dialog buttons, context menus) in Japanese, like every text of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    vv::QtDialogs dialogs;
    vv::QtCursor cursor;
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

    vv::TForm1 form(services);
    vv::TForm3 about;
    form.setAboutWindow(&about);
    // SIGTERM and SIGHUP close the window as its close box does; the end of the desktop session
    // writes the settings at once, as the window may not see a close before the session goes.
    vv::CloseSignals closeSignals([&form] { form.close(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, &vv::TForm1::sessionEnds);
    dialogs.setParentWindow(&form);
    // The run ends with the window: the lock and the socket go at once, so a copy replacing
    // this one takes over even while this process is still winding down, and loops of open
    // message boxes end with the main one.
    QObject::connect(&form, &vv::TForm1::closed, &app, [&guard] {
        guard.release();
        QCoreApplication::exit(0);
    });
    form.show();
    // Copies left in the scratch folder by a copy that was killed are cleared once this copy is
    // the running one, so no other copy is using them.
    guard.listen([&form] { raiseWindow(form); }, [&form] { form.close(); },
                 [&services] {
                     vv::emptyScratchFolder(
                         vv::joinPath(services.exeFolder, QStringLiteral("temp")));
                 });
    const int code = app.exec();
    vv::setErrorDialogs(nullptr);
    // The settings were written and the lock let go when the window closed.
    return leaveMain(code, startDecodeUnderWay() || form.isDecoding());
}

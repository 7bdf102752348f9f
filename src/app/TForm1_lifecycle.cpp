// The main window's lifecycle: creation, the start-up sequence, close and destruction.
#include "ui/TForm1.h"

#include "app/AppTexts.h"
#include "base/MessageName.h"
#include "base/PathLimit.h"
#include "catalogue/ImageMasks.h"
#include "platform/files/Paths.h"
#include "platform/system/ErrorReport.h"
#include "thumbs/ThumDrawer.h"
#include "ui/ImageControl.h"
#include "ui/MessageBoxes.h"
#include "viewer/PictureAhead.h"
#include "viewer/StartPicture.h"

#include <QFileInfo>
#include <QLayout>
#include <QListWidget>

namespace vv {

void TForm1::FormCreate()
{
    setWindowTitle(mainWindowTitle());
    gazoBmp = std::make_unique<Bitmap>();
    hyojiBmp = std::make_unique<Bitmap>();
}

void TForm1::FormShow()
{
    gazoMask = buildGazoMask();
    ListBox1->hide();
    TrackBar1->Tag = 0;
    rDragMode = 0;
    exeFolda = services.exeFolder.isEmpty() ? executableFolder() : services.exeFolder;
    iniYomu();
    settingsRead = true;
    // A close can arrive while a message box of a step is open; the steps after it then stop,
    // as the window is gone.
    if (closing)
        return;
    slideIntervalSet();
    // The bars have had the heights they keep after the start since the window was first shown;
    // the layout takes them, and the stored bounds, before anything is opened, so the first
    // picture is decoded once, for the panel it is shown in.
    layout()->activate();
    // The picture named on the command line is fitted to this panel as soon as it is decoded.
    if (services.startPicture)
        services.startPicture->aim(displayTarget());

    // An error of the start-up open is reported once and the start goes on, so the window is
    // usable with whatever could be listed.
    startupShowFailed = true;
    guarded([this] {
        openStartupSource();
        startupShowFailed = false;
    });
    if (closing)
        return;

    NewTimeItemCreate();
    thumHajimeSet();
    pnlThumMain->hide();
    StatusBar1->setFixedHeight(25);
    layout()->activate(); // the panel takes its final size before the entry is fitted again
    CreateImageControl();

    // The entry is shown again now that the bars have their final sizes. It was decoded
    // moments ago, so a successful open is only fitted again, and only if the panel changed
    // meanwhile; one that failed is not retried, which would report the same error a second
    // time.
    if (!startupShowFailed && ListBox1->count() > 0) {
        if (ListBox1->currentRow() != openIban)
            guarded([this] { lbxChangeDraw(openIban); });
        else if (fittedFor != displayTarget())
            pnlMainResize();
        if (closing)
            return;
    }

    wakunomi = !wakunomi;
    wakuOnOff(wakunomi);
    saizenmen = !saizenmen;
    saizenOnOff(saizenmen);

    ImageControl1->setGeometry(0, 0, pnlMain->width(), pnlMain->height());
}

void TForm1::openStartupSource()
{
    if (services.arguments.isEmpty()) {
        if (zipFilMei.isEmpty())
            return;
        // A path longer than the system allows (a damaged settings file) names nothing: it is
        // not looked up.
        const bool possible = !beyondPathLimit(zipFilMei);
        const QFileInfo stored(possible ? zipFilMei : QString());
        if (filOrZip == 2) {
            if (possible && stored.isDir())
                FZ7OpenFolda(zipFilMei);
            else
                reportMissingSource(missingFolderPrefix());
        } else if (filOrZip == 0 || filOrZip == 1) {
            if (possible && stored.exists() && !stored.isDir())
                FZ7OpenFile(zipFilMei);
            else
                reportMissingSource(missingFilePrefix());
        }
        return;
    }
    // An empty argument is an empty path, which the open refuses as it refuses a missing one.
    const QString &argument = services.arguments.first();
    zipFilMei = argument.isEmpty() ? QString() : absolutePath(argument);
    if (argumentNamesFile(argument))
        FZ7OpenFile(zipFilMei);
    else
        FZ7OpenFolda(zipFilMei);
}

void TForm1::reportMissingSource(const QString &prefix)
{
    filOrZip = 0;
    const QString text = prefix + messageName(zipFilMei) + missingSourceSuffix();
    zipFilMei.clear();
    myMesejBoxOk(services.dialogs, text);
}

void TForm1::FormCloseQuery(bool &CanClose)
{
    // Closed before the settings were read: writing now would replace them with defaults.
    if (settingsRead)
        iniKaku();
    CanClose = true;
}

void TForm1::sessionEnds()
{
    if (settingsRead && !closing && !closeAnswering)
        iniKaku();
}

bool TForm1::isDecoding()
{
    return (ahead && !ahead->isIdle()) || (thumDrawer && thumDrawer->isDrawing());
}

void TForm1::FormDestroy()
{
    ahead.reset(); // waits for a decode under way
    gazoBmp.reset();
    hyojiBmp.reset();
}

} // namespace vv

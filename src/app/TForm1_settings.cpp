// The settings file: window place and size, window modes, slideshow and the last source.
#include "ui/TForm1.h"

#include "app/IniDocument.h"
#include "app/WindowFit.h"
#include "base/Error.h"
#include "platform/files/Paths.h"
#include "platform/system/Screens.h"
#include "ui/MessageBoxes.h"
#include "viewer/SlideIntervals.h"

#include <QCoreApplication>

namespace vv {

namespace {

const QString kForm = QStringLiteral("form");
const QString kInterval = QStringLiteral("tim_kankaku");
const QString kSource = QStringLiteral("filOrZipMode");

constexpr int kDefaultTop = 10;
constexpr int kDefaultLeft = 10;
constexpr int kDefaultHeight = 500;
constexpr int kDefaultWidth = 800;

// The frame and title bar around the window's own area.
QMargins frameOf(const QWidget &window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

QString TForm1::iniFilePath() const
{
    if (!services.settingsFile.isEmpty())
        return services.settingsFile;
    const QString folder = !exeFolda.isEmpty()             ? exeFolda
                           : !services.exeFolder.isEmpty() ? services.exeFolder
                                                           : executableFolder();
    return joinPath(folder, settingsFileName(QCoreApplication::applicationFilePath()));
}

void TForm1::iniYomu()
{
    const IniDocument ini = IniDocument::readFile(iniFilePath());
    const int top = ini.readInteger(kForm, u"top", kDefaultTop);
    const int left = ini.readInteger(kForm, u"left", kDefaultLeft);
    const int height = ini.readInteger(kForm, u"height", kDefaultHeight);
    const int width = ini.readInteger(kForm, u"width", kDefaultWidth);
    QRect bounds = saneWindowBounds(left, top, width, height);
    if (services.screens)
        bounds = fitToDisplays(bounds, services.screens->workAreas());
    // The stored bounds are the outer ones. Those of a frameless window are its picture area,
    // which keeps its place when the frame is dropped at the end of the start; those of a framed
    // window include its frame and title bar. The window has its frame here, whatever the mode;
    // it is kept for a maximised window, whose frame is thinner.
    framedMargins = frameOf(*this);
    if (ini.readBool(kForm, u"wakunomi", false)) {
        setGeometry(bounds);
    } else {
        move(bounds.topLeft());
        resize(bounds.size().shrunkBy(framedMargins));
    }
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        boundsReadWhileMaximised = bounds;
    else
        boundsReadWhileMaximised.reset();

    saizenmen = ini.readBool(kForm, u"saizenmen", false);
    // The index picks from the ten slide intervals; any other stored number means the default.
    slideTimeNo = validSlideTimeNo(ini.readInteger(kInterval, u"slideTimeNo", kDefaultSlideTimeNo));
    slideOn = ini.readBool(kInterval, u"slideOn", false);
    wakunomi = ini.readBool(kForm, u"wakunomi", false);
    filOrZip = ini.readInteger(kSource, u"filOrZip", 0);
    zipFilMei = ini.readString(kSource, u"zipFilMei", QString());
}

QRect TForm1::storedBounds() const
{
    // A maximised or minimised window keeps the bounds it comes back to, with the frame it has
    // then. A frameless window's bounds are its own, also while the window manager has yet to
    // take its frame away.
    const bool normal =
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    if (!normal && boundsReadWhileMaximised)
        return *boundsReadWhileMaximised;
    if (wakunomi)
        return normal ? geometry() : normalGeometry();
    if (normal)
        return geometry().marginsAdded(frameOf(*this));
    return normalGeometry().marginsAdded(framedMargins.isNull() ? frameOf(*this) : framedMargins);
}

void TForm1::iniKaku()
{
    const QString path = iniFilePath();
    IniDocument ini = IniDocument::readFile(path);
    const QRect bounds = storedBounds();
    ini.writeInteger(kForm, QStringLiteral("top"), bounds.y());
    ini.writeInteger(kForm, QStringLiteral("left"), bounds.x());
    ini.writeInteger(kForm, QStringLiteral("height"), bounds.height());
    ini.writeInteger(kForm, QStringLiteral("width"), bounds.width());
    ini.writeBool(kForm, QStringLiteral("saizenmen"), saizenmen);
    ini.writeInteger(kInterval, QStringLiteral("slideTimeNo"), slideTimeNo);
    ini.writeBool(kInterval, QStringLiteral("slideOn"), slideOn);
    ini.writeBool(kForm, QStringLiteral("wakunomi"), wakunomi);
    ini.writeInteger(kSource, QStringLiteral("filOrZip"), filOrZip);
    ini.writeString(kSource, QStringLiteral("zipFilMei"), zipFilMei);
    // A file that cannot be written, or that could not be read (writing it would lose what it
    // holds), is reported and the window closes all the same; the old file stays whole.
    try {
        ini.writeFile(path);
    } catch (const Error &error) {
        myMesejBoxOk(services.dialogs, error.message());
    }
}

} // namespace vv

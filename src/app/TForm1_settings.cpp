// The settings file: window place and size, window modes, slideshow and the last source.
#include "ui/TForm1.h"

#include "app/IniDocument.h"
#include "app/WindowFit.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Screens.h"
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
    // The stored bounds are the outer ones, frame and title bar included.
    const QSize frame = frameGeometry().size() - size();
    move(bounds.topLeft());
    resize(bounds.size() - frame);

    saizenmen = ini.readBool(kForm, u"saizenmen", false);
    // The index picks from the ten slide intervals; any other stored number means the default.
    slideTimeNo = validSlideTimeNo(ini.readInteger(kInterval, u"slideTimeNo", kDefaultSlideTimeNo));
    slideOn = ini.readBool(kInterval, u"slideOn", false);
    wakunomi = ini.readBool(kForm, u"wakunomi", false);
    filOrZip = ini.readInteger(kSource, u"filOrZip", 0);
    zipFilMei = ini.readString(kSource, u"zipFilMei", QString());
}

void TForm1::iniKaku()
{
    const QString path = iniFilePath();
    IniDocument ini = IniDocument::readFile(path);
    const QRect bounds = frameGeometry();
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
    // A file that cannot be written is reported and the window closes all the same; the old
    // file stays whole.
    try {
        ini.writeFile(path);
    } catch (const Error &error) {
        myMesejBoxOk(services.dialogs, error.message());
    }
}

} // namespace vv

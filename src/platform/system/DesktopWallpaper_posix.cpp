// The wallpaper on freedesktop systems: the desktop's own tool, xfconf, the desktop portal over
// D-Bus, or the root window of a bare X server, as wallpaperPlan chooses.
#include "platform/system/SessionKind.h"
#include "platform/system/Wallpaper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QProcess>
#include <QUrl>

namespace vv {

namespace {

// In milliseconds; the thread that sets the wallpaper is blocked for up to this long while the
// properties are listed.
constexpr int kListWaitMs = 5000;

// Every xfconf property that holds a monitor's and workspace's picture.
void setXfceBackdrops(const QString &path)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    QProcess list;
    list.start(QStringLiteral("xfconf-query"),
               {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    // Also false when xfconf-query could not be started, so without the tool nothing is set.
    if (!list.waitForFinished(kListWaitMs))
        return;
    const QStringList properties = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n');
    // The list has one property per line, and the trimmed name is passed back as the -p argument.
    // The empty piece after the last newline fails the suffix test.
    for (const QString &property : properties)
        if (property.trimmed().endsWith(QStringLiteral("/last-image")))
            QProcess::startDetached(QStringLiteral("xfconf-query"),
                                    {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                                     property.trimmed(), QStringLiteral("-s"), path});
}

void askPortal(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Wallpaper"), QStringLiteral("SetWallpaperURI"));
    // With show-preview false, the portal is asked to set the picture without showing it first.
    const QVariantMap options{{QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), QStringLiteral("background")}};
    call << QString() << QUrl::fromLocalFile(path).toString() << options;
    // NoBlock sends the call without waiting for a reply, so a refusal by the portal goes
    // unnoticed here.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace

// The plan's parts are tested independently, so one plan can use several ways. The environment is
// read anew on each call, and no result is returned.
void DesktopWallpaper::set(const QString &path)
{
    const WallpaperPlan plan =
        wallpaperPlan(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), waylandSession(), path);
    for (const Command &command : plan.commands)
        QProcess::startDetached(command.program, command.arguments);
    if (plan.xfce)
        setXfceBackdrops(path);
    if (plan.portal)
        askPortal(path);
    if (plan.rootWindow)
        setRootWindowBackground(QImage(path));
}

} // namespace vv

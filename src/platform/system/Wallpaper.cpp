#include "platform/system/Wallpaper.h"

#include "platform/system/Screens.h"

#include <QImage>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace vv {

namespace {

constexpr int kListWaitMs = 5000;

bool names(const QStringList &desktops, std::initializer_list<const char16_t *> wanted)
{
    for (const QString &desktop : desktops)
        for (const char16_t *name : wanted)
            if (desktop.compare(QStringView(name), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// gsettings reads its value as a GVariant: the text goes in quoted, so no character of a path
// can make it read as anything but one string.
Command gsettings(const QString &schema, const QString &key, QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return {QStringLiteral("gsettings"),
            {QStringLiteral("set"), schema, key, u'\'' + text + u'\''}};
}

#ifndef Q_OS_WIN
// Every xfconf property that holds a monitor's and workspace's picture.
void setXfceBackdrops(const QString &path)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    QProcess list;
    list.start(QStringLiteral("xfconf-query"),
               {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    if (!list.waitForFinished(kListWaitMs))
        return;
    const QStringList properties = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n');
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
    const QVariantMap options{{QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), QStringLiteral("background")}};
    call << QString() << QUrl::fromLocalFile(path).toString() << options;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}
#endif

} // namespace

WallpaperPlan wallpaperPlan(const QString &currentDesktop, bool wayland, const QString &path)
{
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    WallpaperPlan plan;
    if (names(desktops, {u"GNOME", u"Unity", u"Budgie", u"Pantheon", u"GNOME-Flashback"})) {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        plan.commands = {gsettings(schema, QStringLiteral("picture-uri"), uri),
                         gsettings(schema, QStringLiteral("picture-uri-dark"), uri)};
    } else if (names(desktops, {u"X-Cinnamon", u"Cinnamon"})) {
        plan.commands = {gsettings(QStringLiteral("org.cinnamon.desktop.background"),
                                   QStringLiteral("picture-uri"), uri)};
    } else if (names(desktops, {u"MATE"})) {
        plan.commands = {gsettings(QStringLiteral("org.mate.background"),
                                   QStringLiteral("picture-filename"), path)};
    } else if (names(desktops, {u"XFCE"})) {
        plan.xfce = true;
    } else if (names(desktops, {u"KDE"})) {
        plan.commands = {{QStringLiteral("plasma-apply-wallpaperimage"), {path}}};
    } else if (names(desktops, {u"LXQt"})) {
        plan.commands = {
            {QStringLiteral("pcmanfm-qt"), {QStringLiteral("--set-wallpaper=") + path}}};
    } else if (names(desktops, {u"LXDE"})) {
        plan.commands = {{QStringLiteral("pcmanfm"), {QStringLiteral("--set-wallpaper=") + path}}};
    } else if (wayland) {
        plan.portal = true;
    } else {
        plan.rootWindow = true;
    }
    return plan;
}

void DesktopWallpaper::set(const QString &path)
{
#ifdef Q_OS_WIN
    std::wstring native = path.toStdWString();
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, native.data(), SPIF_SENDCHANGE);
#else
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
#endif
}

} // namespace vv

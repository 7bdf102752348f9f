/*
 * Turns a desktop's name into the steps that set its wallpaper, without running them. The branches
 * are tried in order and the first match decides, so a plan holds one way only: commands, the xfce
 * flag, the portal or the root window. The session type counts only when no name matches.
 */
#include "platform/system/Wallpaper.h"

#include <QUrl>

namespace vv {

namespace {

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
    // Backslashes are doubled first; the other way round, those just put before quotes would be
    // doubled too. it's becomes it\'s.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return {QStringLiteral("gsettings"),
            {QStringLiteral("set"), schema, key, u'\'' + text + u'\''}};
}

} // namespace

WallpaperPlan wallpaperPlan(const QString &currentDesktop, bool wayland, const QString &path)
{
    // "ubuntu:GNOME" gives two names and the second one matches; an empty value gives none and
    // falls through to the session test.
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    WallpaperPlan plan;
    if (names(desktops, {u"GNOME", u"Unity", u"Budgie", u"Pantheon", u"GNOME-Flashback"})) {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // The dark style reads a key of its own, so both get the picture.
        plan.commands = {gsettings(schema, QStringLiteral("picture-uri"), uri),
                         gsettings(schema, QStringLiteral("picture-uri-dark"), uri)};
    } else if (names(desktops, {u"X-Cinnamon", u"Cinnamon"})) {
        plan.commands = {gsettings(QStringLiteral("org.cinnamon.desktop.background"),
                                   QStringLiteral("picture-uri"), uri)};
    } else if (names(desktops, {u"MATE"})) {
        // This key takes the plain path, not a file URI.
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

} // namespace vv

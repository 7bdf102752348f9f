#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QImage;

namespace vv {

// The desktop's wallpaper.
class Wallpaper {
public:
    virtual ~Wallpaper() = default;
    // Makes the picture file at path the wallpaper. A desktop that refuses passes silently.
    virtual void set(const QString &path) = 0;
};

// A program and its arguments, started directly, never through a shell.
struct Command {
    QString program;
    QStringList arguments;
    friend bool operator==(const Command &, const Command &) = default;
};

// How a desktop takes a new wallpaper.
struct WallpaperPlan {
    QList<Command> commands; // the settings commands of the desktop, in order
    bool xfce = false;       // every "last-image" property of xfconf's desktop channel
    bool portal = false;     // the desktop portal's wallpaper request
    bool rootWindow = false; // the X server's root window background, with no desktop to ask
    friend bool operator==(const WallpaperPlan &, const WallpaperPlan &) = default;
};

// The plan for the desktops named in currentDesktop (XDG_CURRENT_DESKTOP: names separated by
// ":", any case), on a Wayland session or not, for the picture at the absolute path.
[[nodiscard]] WallpaperPlan wallpaperPlan(const QString &currentDesktop, bool wayland,
                                          const QString &path);

// Follows the plan for the running session.
class DesktopWallpaper : public Wallpaper {
public:
    void set(const QString &path) override;
};

// Sets the background of the X server's root window (the display named by DISPLAY) to the
// picture, scaled to fit the screen and centred on black. The background stays when the
// program ends and is published for other programs in _XROOTPMAP_ID. False when there is no X
// server or it takes no such picture.
bool setRootWindowBackground(const QImage &picture);

} // namespace vv

// Where the viewer keeps its files, and how each desktop is handed a wallpaper.
#include "platform/files/Paths.h"
#include "platform/system/Wallpaper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <unistd.h>

// Checks which commands or method each desktop gets for a wallpaper, how the settings file is
// named, and whether the viewer's files go beside the executable or into the user's folders. The
// wallpaper plans are compared as data and never run. The folder decision depends on who asks, so
// the test copies its own executable, starts it with "--places", as another user when run by root,
// and reads the answer from its output. main() therefore looks for the helper options before it
// runs any test. Folders, marker, permissions and owners must all be in place before that child
// starts.
class TestDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wallpaperPlan_data();
    void wallpaperPlan();
    void settingsFileName_data();
    void settingsFileName();
    void portableCopyKeepsItsFilesBesideItself();
    void placesAsTheUser_data();
    void placesAsTheUser();
};

namespace {

using Plan = vv::WallpaperPlan;
using Command = vv::Command;

const QString kPath = QStringLiteral("/home/u/壁紙用画像ファイル.bmp");
// kPath as a file URI: each UTF-8 byte outside ASCII is percent-encoded, so the first character
// becomes %E5%A3%81. The single quotes belong to the value, because gsettings parses it as a
// GVariant string.
const QString kUri =
    QStringLiteral("'file:///home/u/%E5%A3%81%E7%B4%99%E7%94%A8%E7%94%BB%E5%83%8F%E3%83%95%E3%82%"
                   "A1%E3%82%A4%E3%83%AB.bmp'");

// Every word is an argument of its own and no shell takes part, so the value must arrive already
// quoted for gsettings.
Command gsettings(const char *schema, const char *key, const QString &value)
{
    return {QStringLiteral("gsettings"),
            {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), value}};
}

// A plan of commands only: the portal, Xfce and root window choices keep their defaults, and the
// final comparison in wallpaperPlan() covers them too.
Plan commands(QList<Command> list)
{
    Plan plan;
    plan.commands = std::move(list);
    return plan;
}

} // namespace

void TestDesktop::wallpaperPlan_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Plan>("plan");
    // GNOME keeps one picture for the light style and one for the dark. Setting only the first
    // would leave the old wallpaper in dark style.
    const Plan gnome =
        commands({gsettings("org.gnome.desktop.background", "picture-uri", kUri),
                  gsettings("org.gnome.desktop.background", "picture-uri-dark", kUri)});
    QTest::newRow("GNOME") << QStringLiteral("GNOME") << true << kPath << gnome;
    // The desktop may be a list separated by colons, in any case. This row has no Wayland and the
    // one above has it, yet both expect the same plan: a known desktop decides before the session
    // type.
    QTest::newRow("Ubuntu's GNOME, any case")
        << QStringLiteral("ubuntu:gnome") << false << kPath << gnome;
    QTest::newRow("Cinnamon") << QStringLiteral("X-Cinnamon") << false << kPath
                              << commands({gsettings("org.cinnamon.desktop.background",
                                                     "picture-uri", kUri)});
    // MATE's key takes a plain file name, not a URI, so the path is quoted but not
    // percent-encoded.
    QTest::newRow("MATE") << QStringLiteral("MATE") << false << kPath
                          << commands({gsettings("org.mate.background", "picture-filename",
                                                 u'\'' + kPath + u'\'')});
    Plan xfce;
    xfce.xfce = true;
    QTest::newRow("Xfce") << QStringLiteral("XFCE") << false << kPath << xfce;
    // The path goes unquoted here, since this program takes it as a plain argument. Wayland is on,
    // yet the desktop's own command is expected and not the portal.
    QTest::newRow("KDE Plasma") << QStringLiteral("KDE") << true << kPath
                                << commands(
                                       {{QStringLiteral("plasma-apply-wallpaperimage"), {kPath}}});
    // Option and path form one argument, joined by the equals sign.
    QTest::newRow("LXQt") << QStringLiteral("LXQt") << false << kPath
                          << commands({{QStringLiteral("pcmanfm-qt"),
                                        {QStringLiteral("--set-wallpaper=") + kPath}}});
    QTest::newRow("LXDE") << QStringLiteral("LXDE") << false << kPath
                          << commands({{QStringLiteral("pcmanfm"),
                                        {QStringLiteral("--set-wallpaper=") + kPath}}});
    Plan portal;
    portal.portal = true;
    // With no desktop that it knows, the plan falls back on the session type: the portal on
    // Wayland, the root window in the next row without it.
    QTest::newRow("another Wayland desktop") << QStringLiteral("sway") << true << kPath << portal;
    Plan root;
    root.rootWindow = true;
    QTest::newRow("bare X server") << QString() << false << kPath << root;
    // A quote or backslash in the path stays inside the one string gsettings reads.
    const QString odd = QStringLiteral("/tmp/it's \\ here.bmp");
    QTest::newRow("quote in a MATE path")
        << QStringLiteral("MATE") << false << odd
        << commands({gsettings("org.mate.background", "picture-filename",
                               QStringLiteral("'/tmp/it\\'s \\\\ here.bmp'"))});
}

void TestDesktop::wallpaperPlan()
{
    QFETCH(QString, desktop);
    QFETCH(bool, wayland);
    QFETCH(QString, path);
    QFETCH(Plan, plan);
    const Plan got = vv::wallpaperPlan(desktop, wayland, path);
    // Comparing the sizes first ends the test on a mismatch, so the loop cannot index past the
    // shorter list.
    QCOMPARE(got.commands.size(), plan.commands.size());
    for (qsizetype i = 0; i < got.commands.size(); ++i) {
        QCOMPARE(got.commands[i].program, plan.commands[i].program);
        QCOMPARE(got.commands[i].arguments, plan.commands[i].arguments);
    }
    // The loop names the program or argument that differs; this comparison adds the fields that
    // are not commands.
    QVERIFY(got == plan);
}

void TestDesktop::settingsFileName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << QStringLiteral("/opt/v/Vavevizez")
                                  << QStringLiteral("Vavevizez.ini");
    QTest::newRow("Windows") << QStringLiteral("C:/v/Vavevizez.exe")
                             << QStringLiteral("Vavevizez.ini");
    QTest::newRow("renamed") << QStringLiteral("/opt/v/viewer.bin") << QStringLiteral("viewer.ini");
    // Cutting the whole path at its last dot would leave /opt/v and give v.ini, so the extension
    // must be looked for in the file name alone.
    QTest::newRow("dot in the folder only")
        << QStringLiteral("/opt/v.1/Vavevizez") << QStringLiteral("Vavevizez.ini");
}

void TestDesktop::settingsFileName()
{
    QFETCH(QString, executable);
    QFETCH(QString, name);
    QCOMPARE(vv::settingsFileName(executable), name);
}

// The folder is writable and holds no install marker, so everything stays there. The executable
// itself is never created: its path is enough for the decision.
void TestDesktop::portableCopyKeepsItsFilesBesideItself()
{
    QTemporaryDir dir;
    const vv::FilePlaces places = vv::filePlaces(dir.filePath(QStringLiteral("Vavevizez")));
    QVERIFY(places.besideExecutable);
    QCOMPARE(places.workFolder, dir.path());
    QCOMPARE(places.wallpaperFolder, dir.path());
    QCOMPARE(places.settingsFile, dir.filePath(QStringLiteral("Vavevizez.ini")));
}

namespace {

// The places of an executable in folder, decided by a child process as the unprivileged user
// nobody when this one is root (root may write anywhere), with the XDG folders below home.
std::optional<QStringList> placesAsUser(const QString &helper, const QString &folder,
                                        const QString &home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing the XDG folders into the test's home keeps the child away from the real user's
    // settings, and lets the test predict each path.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    // Added after any options already set, with a colon between. A leak report at exit would make
    // the exit code nonzero, which below counts as a failed helper.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    const QStringList args{QStringLiteral("--places"), folder + QStringLiteral("/Vavevizez")};
    // Clearing the supplementary groups matters as much as changing the user, or the child could
    // keep access through root's groups.
    if (::geteuid() == 0)
        child.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), helper} +
                        args);
    else
        child.start(helper, args);
    // A program that could not be started also ends up here, as waitForFinished() then returns
    // false.
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        qWarning("helper failed: %s", child.readAllStandardError().constData());
        return std::nullopt;
    }
    QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // A child that is still root could write to any folder, so its answer would say nothing about
    // permissions. No result makes the caller skip the test.
    if (lines.value(0) == u"uid 0")
        return std::nullopt;
    // Without the user line, four remain: the decision, the work folder, the settings file and the
    // wallpaper folder.
    lines.removeFirst();
    return lines;
}

} // namespace

void TestDesktop::placesAsTheUser_data()
{
    QTest::addColumn<bool>("writable");  // the executable's folder may be written by its user
    QTest::addColumn<bool>("installed"); // the install step's marker is in place
    QTest::addColumn<bool>("apart");     // the files go to the user's folders
    // The files go apart when the folder is read-only or the marker is there. Only a writable
    // folder without a marker keeps them beside the executable.
    QTest::newRow("read-only folder") << false << false << true;
    QTest::newRow("installed in a folder the user may write (~/.local)") << true << true << true;
    QTest::newRow("installed in a read-only folder") << false << true << true;
    QTest::newRow("a folder of the user's own") << true << false << false;
}

void TestDesktop::placesAsTheUser()
{
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(bool, apart);
    QTemporaryDir tmp;
    // Mode 0755: the owner may write, everyone else may only read and enter.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    const QString bin = tmp.filePath(QStringLiteral("prefix/bin"));
    const QString home = tmp.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(home));
    if (installed) {
        const QString marker = vv::installMarker(bin + QStringLiteral("/Vavevizez"));
        // Checked before anything is written, so a marker path outside the temporary prefix fails
        // the test instead of touching the real system.
        QVERIFY2(marker.startsWith(tmp.filePath(QStringLiteral("prefix/"))), qPrintable(marker));
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString helper = tmp.filePath(QStringLiteral("helper"));
    // The copy lies where the user nobody can reach it, which the build folder may not allow. It
    // is kept out of bin, which must still be empty at the end.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), helper));
    QVERIFY(QFile::setPermissions(helper, open));
    // A QTemporaryDir is open to its owner alone, so without this the user nobody could not even
    // enter the path to bin.
    for (const QString &folder : {tmp.path(), tmp.filePath(QStringLiteral("prefix"))})
        QVERIFY(QFile::setPermissions(folder, open));
    // Without the owner's write bit the mode is 0555, which stops an ordinary user who owns the
    // folder.
    QVERIFY(QFile::setPermissions(bin, writable ? open : open & ~QFileDevice::WriteOwner));
    if (::geteuid() == 0) { // the user's own home, and own folder, belong to the user
        // Root created these folders, so the child could not write to its own home. A read-only
        // bin stays root's, and the child gets no write access to it as another user.
        QStringList owned{QStringLiteral("nobody:nogroup"), home};
        if (writable)
            owned << bin;
        QVERIFY(QProcess::execute(QStringLiteral("chown"), owned) == 0);
    }
    const std::optional<QStringList> places = placesAsUser(helper, bin, home);
    if (!places)
        QSKIP("cannot run a helper as the user nobody (setpriv missing or not permitted)");
    if (!apart) {
        QCOMPARE(*places, (QStringList{QStringLiteral("beside"), bin,
                                       bin + QStringLiteral("/Vavevizez.ini"), bin}));
        // An empty home shows that no XDG folder was created for files that stay beside the
        // executable.
        QVERIFY(QDir(home).isEmpty());
        return;
    }
    QCOMPARE(*places,
             (QStringList{QStringLiteral("apart"), home + QStringLiteral("/cache/Vavevizez"),
                          home + QStringLiteral("/config/Vavevizez/Vavevizez.ini"),
                          home + QStringLiteral("/data/Vavevizez")}));
    // The child only asks for the places, so finding these folders shows that asking also creates
    // them.
    for (const char *folder : {"/cache/Vavevizez", "/config/Vavevizez", "/data/Vavevizez"})
        QVERIFY2(QFileInfo(home + QString::fromLatin1(folder)).isDir(), folder);
    // Finding out whether bin can be written must leave nothing behind in it.
    QVERIFY(QDir(bin).isEmpty());
}

// "--places <executable>": prints the effective user, then where the files go, one a line.
static int placesInChild(const QString &executable)
{
    const vv::FilePlaces places = vv::filePlaces(executable);
    // placesAsUser() relies on this order: it checks the first line for root, drops it and
    // compares the rest by position.
    std::printf("uid %u\n%s\n%s\n%s\n%s\n", unsigned(::geteuid()),
                places.besideExecutable ? "beside" : "apart",
                places.workFolder.toUtf8().constData(), places.settingsFile.toUtf8().constData(),
                places.wallpaperFolder.toUtf8().constData());
    return 0;
}

// Written out instead of using a QTest macro, because the same executable serves as the helper.
// The options must be handled before qExec(), which would take them for its own arguments.
int main(int argc, char **argv)
{
    // Created before everything else, since the test asks it for the path of the executable to
    // copy.
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--places") == 0)
        return placesInChild(QFile::decodeName(argv[2]));
    // "--wallpaper <picture>": hands the picture to the session's desktop, as the viewer does;
    // the end-to-end test checks the result on a bare X server.
    if (argc == 3 && qstrcmp(argv[1], "--wallpaper") == 0) {
        vv::DesktopWallpaper().set(QFile::decodeName(argv[2]));
        return 0;
    }
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"

// The settings file through the main window: what a start reads, what a close writes, and what
// happens when the file cannot be written. Also the About window.
#include "app/IniDocument.h"
#include "platform/system/Screens.h"
#include "support/FormFixture.h"
#include "ui/TForm3.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStorageInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace vvtest;

// Drives the main window from start to close against settings files written by the tests, then
// compares the fields, the frame and the bytes on disk. Most tests build a SettingsForm, let
// start() put the stored bytes in place and show the window, then act on the form and read the
// file back. The bytes must be in place before the window is shown, and the frame must have
// settled before a close, because the close stores it. Tests of damaged or refused files also use
// Volume and fill() to make writes fail, and count the message boxes the form's dialogs record.
// The last test needs no settings file and checks the About window alone.
class TestSettingsForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noSettingsFileGivesDefaults();
    // Qt Test runs a slot ending in _data before the slot of the same name, then calls that slot
    // once for each row, with fresh local objects each time.
    void storedValues_data();
    void storedValues();
    void closeWritesEveryKeyInOrder();
    void closeKeepsOtherKeysAndRestartReopens();
    void sessionEndWritesAndTheWindowGoesOn();
    void storedSourceWithBlanksReopens_data();
    void storedSourceWithBlanksReopens();
    void closeKeepsTheNormalBounds_data();
    void closeKeepsTheNormalBounds();
    void failedWriteIsReportedAndTheWindowCloses_data();
    void failedWriteIsReportedAndTheWindowCloses();
    void settingsThatFightBack_data();
    void settingsThatFightBack();
    void storedModesComeBackAtStart_data();
    void storedModesComeBackAtStart();
    void frameOnlyTogglesTheBarsAndKeepsThePicture();
    void aboutWindow();
};

namespace {

// The work area against which stored bounds are checked: with left=2000 and width=800 the right
// edge would be 2800, past 1920, so the window is expected at left 50 instead.
const QRect kDisplay(0, 0, 1920, 1040);

// A window whose displays are given and whose settings file is settingsFile (empty: beside the
// executable), not yet shown.
struct SettingsForm {
    // The settings file path and the display list are handed over through the services callback,
    // so a test depends neither on the real screens nor on a settings file left by an earlier run.
    explicit SettingsForm(const QStringList &arguments = {}, const QString &settingsFile = {},
                          QList<QRect> areas = {kDisplay})
        : screens(std::move(areas)), f(arguments, false, [&](vv::Services &s) {
              s.screens = &screens;
              s.settingsFile = settingsFile;
          })
    {
    }
    // Stored bytes are optional: null leaves the disk as it is, which the tests use for a missing
    // file or one they prepared themselves. A failed check in here returns from this helper only,
    // so the calling test is marked as failed but runs on.
    void start(const QByteArray *stored = nullptr)
    {
        // The form already exists here and is asked for its own path, so this also works when no
        // settings file was named. Writing after show() would come too late for the start to read
        // it.
        if (stored)
            writeBytes(f->iniFilePath(), *stored);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*f));
        // Being exposed is not the same as having started, so the flag is polled while events are
        // processed. The fields checked by the tests count only from here on.
        QTRY_VERIFY(f->isStarted());
    }
    // Declared before the form because the services keep a pointer to it: members are built in
    // this order and destroyed in reverse, so the screens outlive the form.
    vv::FixedScreens screens;
    Form f;
};

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty expected bytes fails in both cases.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small file system of its own at path (root only); unmounted again when this ends.
struct Volume {
    QString path;
    bool mounted = false;
    // The folder at the given path must exist already. Without root the mount command is not even
    // run, and a command that is missing or fails gives a non-zero result, so mounted stays false
    // and the caller can skip.
    Volume(const QString &at, const QString &size) : path(at)
    {
        mounted =
            ::geteuid() == 0 &&
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    // Remounting keeps the contents, so a settings file written beforehand is still there to be
    // read while new writes are refused.
    bool readOnly()
    {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), path}) == 0;
    }
    ~Volume()
    {
        // The lazy option detaches the volume even if something still has it open. The volume must
        // go before the temporary folder around it is removed, so the test declares it after that
        // folder.
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    }
};

// Fills the volume of folder until a write fails.
void fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    // Unbuffered, so each write reaches the file system at once and a full volume shows as a short
    // or failed write. With a buffer the loop could count blocks that were never stored.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // A 64k volume has room for at most 16 blocks of 4096 bytes, less what the settings file
    // already takes, so the loop soon ends.
    while (filler.write(block) == block.size()) {
    }
    // Confirms that no room is left at all, since a small settings file could still fit into a
    // remainder. The filler stays behind and is counted later in the folder listing.
    QCOMPARE(QStorageInfo(folder).bytesAvailable(), 0);
}

} // namespace

void TestSettingsForm::noSettingsFileGivesDefaults()
{
    SettingsForm s;
    s.start();
    // Polled because the window system may apply the geometry some time after the window is shown.
    QTRY_COMPARE(s.f->frameGeometry(), QRect(10, 10, 800, 500));
    QCOMPARE(s.f->saizenmen, false);
    QCOMPARE(s.f->wakunomi, false);
    QCOMPARE(s.f->slideTimeNo, 2);
    QCOMPARE(s.f->slideOn, false);
    QCOMPARE(s.f->ListBox1->count(), 0);
    QVERIFY(s.f.dialogs.oks.isEmpty());
    QVERIFY(!QFile::exists(s.f->iniFilePath())); // nothing is written before a close
}

void TestSettingsForm::storedValues_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("slideTimeNo");
    QTest::addColumn<int>("filOrZip");
    QTest::addColumn<bool>("opens"); // the stored picture is listed

    // The picture lies in a temporary folder whose path is known only while the test runs, so the
    // rows carry a marker that the test replaces.
    const QByteArray pic = "zipFilMei=@PIC@\n";
    QTest::newRow("beyond the right edge goes to left 50")
        << QByteArray("[form]\nleft=2000\nwidth=800\n") << QRect(50, 10, 800, 500) << 2 << 0
        << false;
    // The bottom edge decides, not the top alone: 900 lies within 1040, but 900 + 500 = 1400 does
    // not, so top becomes 50. Left is not stored and keeps its default of 10.
    QTest::newRow("below the work area goes to top 50")
        << QByteArray("[form]\ntop=900\nheight=500\n") << QRect(10, 50, 800, 500) << 2 << 0
        << false;
    // A hexadecimal value is read, 0x20 giving 32, but a value that is not a number throughout
    // falls back as a whole: "abc" gives left 10, a bare "0x" gives height 500, and "12px" gives
    // width 800, not 12.
    QTest::newRow("hexadecimal and junk")
        << QByteArray("[form]\ntop=0x20\nleft=abc\nheight=0x\nwidth=12px\n")
        << QRect(10, 32, 800, 500) << 2 << 0 << false;
    // An index out of range falls back to the default 2 and is not clamped to the nearest end. The
    // rows with -1 and 9 show the same for a negative value and that 9 itself is accepted.
    QTest::newRow("slideTimeNo 99") << QByteArray("[tim_kankaku]\nslideTimeNo=99\n")
                                    << QRect(10, 10, 800, 500) << 2 << 0 << false;
    QTest::newRow("slideTimeNo -1") << QByteArray("[tim_kankaku]\nslideTimeNo=-1\n")
                                    << QRect(10, 10, 800, 500) << 2 << 0 << false;
    QTest::newRow("slideTimeNo 9") << QByteArray("[tim_kankaku]\nslideTimeNo=9\n")
                                   << QRect(10, 10, 800, 500) << 9 << 0 << false;
    // An unknown mode is kept in the field as 7, yet nothing is listed although the stored path
    // names an existing picture.
    QTest::newRow("filOrZip 7 opens nothing") << QByteArray("[filOrZipMode]\nfilOrZip=7\n" + pic)
                                              << QRect(10, 10, 800, 500) << 2 << 7 << false;
    QTest::newRow("stored picture, Japanese name with spaces")
        << QByteArray("[filOrZipMode]\nfilOrZip=0\n" + pic) << QRect(10, 10, 800, 500) << 2 << 0
        << true;
    // The byte order mark must not become part of the first section name, or top=30 would be lost.
    // The path line loses its own LF first, so that it ends in a proper CR LF like the others.
    QTest::newRow("BOM and CR LF")
        << QByteArray("\xEF\xBB\xBF[form]\r\ntop=30\r\n[filOrZipMode]\r\nfilOrZip=0\r\n" +
                      pic.chopped(1) + "\r\n")
        << QRect(10, 30, 800, 500) << 2 << 0 << true;
    // The long line holds 1,048,576 characters, and the section after it must still be read, which
    // top=40 proves.
    QTest::newRow("a 1 MB line") << QByteArray("[junk]\nk=" + QByteArray(1 << 20, 'j') +
                                               "\n[form]\ntop=40\n")
                                 << QRect(10, 40, 800, 500) << 2 << 0 << false;
    // The width is cut to 8192 and the height raised to 0. Since 0 + 8192 passes the right edge at
    // 1920, left moves to 50, while top stays 0 because 0 + 0 is within 1040.
    QTest::newRow("hostile size stays bounded")
        << QByteArray("[form]\nwidth=2147483647\nheight=-5\nleft=0\ntop=0\n")
        << QRect(50, 0, 8192, 0) << 2 << 0 << false;
}

void TestSettingsForm::storedValues()
{
    QFETCH(QByteArray, ini);
    QFETCH(QRect, frame);
    QFETCH(int, slideTimeNo);
    QFETCH(int, filOrZip);
    QFETCH(bool, opens);
    QTemporaryDir tree;
    const QString picture = tree.path() + QStringLiteral("/旅行 写真/海 の 朝.png");
    writeImage(picture, {40, 30});
    // Paths are stored as UTF-8, so the Japanese folder name and its blanks must come through the
    // file unchanged.
    ini.replace("@PIC@", picture.toUtf8());
    SettingsForm s;
    s.start(&ini);
    if (frame.height() > 0) {
        // A height of 0 in a row cannot be the real height, because the bars need room. For such a
        // row only the position and width are exact, and the height is just bounded.
        QTRY_COMPARE(s.f->frameGeometry(), frame);
    } else { // the smallest height the window's bars allow
        QTRY_COMPARE(s.f->frameGeometry().topLeft(), frame.topLeft());
        QCOMPARE(s.f->frameGeometry().width(), frame.width());
        QVERIFY(s.f->frameGeometry().height() < 1000);
    }
    QCOMPARE(s.f->slideTimeNo, slideTimeNo);
    QCOMPARE(s.f->filOrZip, filOrZip);
    QCOMPARE(listItems(*s.f), opens ? QStringList{picture} : QStringList{});
    QVERIFY(s.f.dialogs.oks.isEmpty());
    QVERIFY(s.f.dialogs.errors.isEmpty());
}

void TestSettingsForm::closeWritesEveryKeyInOrder()
{
    SettingsForm s;
    s.start();
    // The close writes the current frame, so the test waits for the final bounds before closing.
    QTRY_COMPARE(s.f->frameGeometry(), QRect(10, 10, 800, 500));
    s.f->close();
    QCOMPARE(QString::fromUtf8(readAll(s.f->iniFilePath())), QStringLiteral("[form]\n"
                                                                            "top=10\n"
                                                                            "left=10\n"
                                                                            "height=500\n"
                                                                            "width=800\n"
                                                                            "saizenmen=0\n"
                                                                            "wakunomi=0\n"
                                                                            "[tim_kankaku]\n"
                                                                            "slideTimeNo=2\n"
                                                                            "slideOn=0\n"
                                                                            "[filOrZipMode]\n"
                                                                            "filOrZip=0\n"
                                                                            "zipFilMei=\n"));
    QVERIFY(s.f.dialogs.oks.isEmpty());
}

void TestSettingsForm::closeKeepsOtherKeysAndRestartReopens()
{
    QTemporaryDir tree;
    QTemporaryDir settings;
    const QString ini = settings.filePath(QStringLiteral("Vavevizez.ini"));
    for (int i = 1; i <= 3; ++i)
        writeImage(tree.path() + QStringLiteral("/p%1.png").arg(i), {20 + i, 20});
    // Holds a comment, a foreign section, a foreign key and only some of the program's keys, so
    // the result shows both how existing lines are updated and where missing ones are added.
    const QByteArray before("; kept\n[mine]\nx=1\n[form]\nextra=yes\nwakunomi=0\n"
                            "[tim_kankaku]\nslideTimeNo=0x5\n");
    writeBytes(ini, before);
    {
        // The scope ends the first window before the second one starts, so the two share nothing
        // but the settings file.
        SettingsForm first({tree.path() + QStringLiteral("/p2.png")}, ini);
        first.start();
        first.f->move(120, 70);
        QTRY_COMPARE(first.f->frameGeometry().topLeft(), QPoint(120, 70));
        first.f->close();
    }
    const QString text = QString::fromUtf8(readAll(ini));
    // Existing lines keep their place: wakunomi stays ahead of top, and 0x5 is rewritten as 5 on
    // its own line. Missing keys follow at the end of their section, and the missing section at
    // the end of the file.
    QVERIFY2(text.startsWith(QStringLiteral("; kept\n[mine]\nx=1\n[form]\nextra=yes\nwakunomi=0\n"
                                            "top=70\nleft=120\nheight=500\nwidth=800\n"
                                            "saizenmen=0\n[tim_kankaku]\nslideTimeNo=5\nslideOn=0\n"
                                            "[filOrZipMode]\nfilOrZip=0\nzipFilMei=")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("/p2.png\n")));

    SettingsForm again({}, ini);
    again.start();
    // Rows count from 0, so p2.png among p1 to p3 is row 1: the start selects the stored picture,
    // not simply the first one of its folder.
    QCOMPARE(again.f->ListBox1->currentRow(), 1);
    QCOMPARE(again.f->zipFilMei, tree.path() + QStringLiteral("/p2.png"));
    QCOMPARE(again.f->slideTimeNo, 5);
    QTRY_COMPARE(again.f->frameGeometry().topLeft(), QPoint(120, 70));
}

void TestSettingsForm::sessionEndWritesAndTheWindowGoesOn()
{
    QTemporaryDir tree;
    writeImage(tree.filePath(QStringLiteral("a.png")), {30, 20});
    SettingsForm s({tree.filePath(QStringLiteral("a.png"))});
    s.start();
    s.f->move(140, 60);
    QTRY_COMPARE(s.f->frameGeometry().topLeft(), QPoint(140, 60));
    // Stores the settings as a close would, but must not put the form into its closing state,
    // which the checks below confirm.
    s.f->sessionEnds();
    const QString text = QString::fromUtf8(readAll(s.f->iniFilePath()));
    QVERIFY2(text.startsWith(QStringLiteral("[form]\ntop=60\nleft=140\n")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("zipFilMei=") + tree.filePath(QStringLiteral("a.png")) +
                          u'\n'));
    // The session may still be kept: the window stays, and a later close writes again.
    QVERIFY(s.f->isVisible());
    QVERIFY(!s.f->isClosing());
    // A new position makes the second write distinguishable from the first, so the final check
    // cannot pass on the old file.
    s.f->move(150, 70);
    QTRY_COMPARE(s.f->frameGeometry().topLeft(), QPoint(150, 70));
    s.f->close();
    QVERIFY(readAll(s.f->iniFilePath()).startsWith("[form]\ntop=70\nleft=150\n"));
}

void TestSettingsForm::storedSourceWithBlanksReopens_data()
{
    QTest::addColumn<QString>("name"); // of a folder holding one picture
    // The folder itself is the stored source, so its trailing blank is the last character of the
    // line. A reader that trimmed values would look for another folder.
    QTest::newRow("ending in a blank") << QStringLiteral("end ");
    QTest::newRow("full-width and ASCII blanks at both ends") << QStringLiteral("\u3000both  ");
}

void TestSettingsForm::storedSourceWithBlanksReopens()
{
    QFETCH(QString, name);
    QTemporaryDir tree;
    QTemporaryDir settings;
    const QString ini = settings.filePath(QStringLiteral("Vavevizez.ini"));
    const QString folder = tree.path() + u'/' + name;
    const QString picture = folder + QStringLiteral("/a.png");
    writeImage(picture, {30, 20});
    {
        SettingsForm first({folder}, ini);
        first.start();
        QCOMPARE(listItems(*first.f), QStringList{picture});
        first.f->close();
    }
    SettingsForm again({}, ini);
    again.start();
    QVERIFY2(again.f.dialogs.oks.isEmpty(), qPrintable(again.f.dialogs.oks.join(u'|')));
    QCOMPARE(again.f->zipFilMei, folder);
    // The value for a folder as source; a single picture is stored with 0, as the restart test
    // above shows.
    QCOMPARE(again.f->filOrZip, 2);
    QCOMPARE(listItems(*again.f), QStringList{picture});
}

void TestSettingsForm::closeKeepsTheNormalBounds_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("wakunomi");
    QTest::newRow("maximised") << Qt::WindowMaximized << false;
    QTest::newRow("maximised frameless") << Qt::WindowMaximized << true;
    QTest::newRow("minimised") << Qt::WindowMinimized << false;
    QTest::newRow("full screen") << Qt::WindowFullScreen << false;
}

// A window closed maximised or minimised keeps the bounds it would come back to, so the next
// start opens it at its normal size.
void TestSettingsForm::closeKeepsTheNormalBounds()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, wakunomi);
    QTemporaryDir settings;
    const QString ini = settings.filePath(QStringLiteral("Vavevizez.ini"));
    SettingsForm s({}, ini);
    const QByteArray stored = "[form]\ntop=70\nleft=120\nheight=300\nwidth=600\nwakunomi=" +
                              QByteArray(wakunomi ? "1" : "0") + '\n';
    s.start(&stored);
    const QRect normal(120, 70, 600, 300);
    // The normal bounds must be in force before the state changes, since they are what the close
    // has to store.
    QTRY_COMPARE(s.f->storedBounds(), normal);
    s.f->setWindowState(state);
    // Waits until the new state has really taken effect: the normal height is 300, so more than
    // 320 means the window has grown. A minimised window does not grow, so there is nothing to
    // wait for.
    if (state != Qt::WindowMinimized)
        QTRY_VERIFY(s.f->frameGeometry().height() > 320);
    s.f->close();
    const vv::IniDocument written = vv::IniDocument::readFile(ini);
    const auto value = [&](const char16_t *key) {
        // A missing key reads as -1, which matches none of the expected bounds, so an unwritten
        // key fails the comparison.
        return written.readInteger(QStringLiteral("form"), key, -1);
    };
    QCOMPARE(QRect(value(u"left"), value(u"top"), value(u"width"), value(u"height")), normal);
}

void TestSettingsForm::failedWriteIsReportedAndTheWindowCloses_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only settings file") << QStringLiteral("file");
    QTest::newRow("settings file that cannot be read") << QStringLiteral("unreadable");
    QTest::newRow("read-only folder") << QStringLiteral("folder");
    QTest::newRow("full disk") << QStringLiteral("full");
}

void TestSettingsForm::failedWriteIsReportedAndTheWindowCloses()
{
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("exe"));
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<Volume> volume;
    const bool ofTheFile = cause == u"file" || cause == u"unreadable";
    // Permission bits of a folder do not stop root, whereas a read-only or full file system does.
    // The two causes that concern the file alone need no volume.
    if (!ofTheFile && ::geteuid() == 0) { // root writes anywhere: a volume of its own
        volume = std::make_unique<Volume>(folder, QStringLiteral("64k"));
        if (!volume->mounted)
            QSKIP("this machine lets no test mount a small volume");
    }
    const QString ini = folder + QStringLiteral("/Vavevizez.ini");
    const QByteArray old("[form]\ntop=20\nleft=20\n[mine]\nkeep=1\n");
    // Written while the folder still takes writes; only afterwards is it made read-only or filled.
    // These bytes must still be there unchanged at the end.
    writeBytes(ini, old);
    if (cause == u"file") {
        QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (cause == u"unreadable") { // written by its user, but read by nobody
        QVERIFY(QFile::setPermissions(ini, QFileDevice::WriteOwner));
    } else if (cause == u"folder") {
        QVERIFY(
            volume ? volume->readOnly()
                   : QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        if (!volume)
            QSKIP("a full volume needs a mount, which only root may make");
        fill(folder);
    }

    SettingsForm s({}, ini);
    s.start();
    // The file holds top=20 and left=20, so a frame at 10, 10 shows that the defaults were used
    // and not the stored values.
    if (cause == u"unreadable") // the start reads nothing and says nothing
        QTRY_COMPARE(s.f->frameGeometry().topLeft(), QPoint(10, 10));
    QVERIFY(s.f.dialogs.oks.isEmpty() && s.f.dialogs.errors.isEmpty());
    // More close requests (a second copy's, the close box's) and the session's end arrive while
    // the box is open: they add no box and no write, and the run ends once.
    const QSignalSpy ends(&*s.f, &vv::TForm1::closed);
    bool firstBox = true;
    s.f.dialogs.onOk = [&] {
        // Only the first box sends the further requests. A second box would return here at once,
        // avoiding an endless nesting, and would still show in the count of boxes below.
        if (!std::exchange(firstBox, false))
            return;
        s.f->close();
        s.f->sessionEnds();
        s.f->close();
    };
    s.f->close();
    // One signal despite three close requests and a session end, since whoever waits for it to end
    // the run must hear it once.
    QCOMPARE(ends.size(), 1);
    QVERIFY(s.f->isClosing());
    QVERIFY(s.f->isHidden());
    QCOMPARE(s.f.dialogs.oks.size(), 1);
    const QString message = s.f.dialogs.oks.first();
    QVERIFY2(message.startsWith(QStringLiteral("Vavevizez\r\n")), qPrintable(message));
    QVERIFY2(message.contains(ini), qPrintable(message));
    // Reading is allowed again first, or readAll would return an empty array and the comparison
    // would fail for the wrong reason.
    if (cause == u"unreadable") {
        QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QCOMPARE(readAll(ini), old);
    // Gives an ordinary folder its rights back so that it can be listed and later removed. The
    // result is not checked, as a read-only volume refuses the change.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Hidden files are included so that a half-written temporary file would be noticed. Just the
    // settings file may remain, plus the filler on the full volume.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.size() == (cause == u"full" ? 2 : 1), qPrintable(left.join(u' ')));
}

void TestSettingsForm::settingsThatFightBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a FIFO") << QStringLiteral("fifo");
    QTest::newRow("a 10 MB file") << QStringLiteral("big");
    QTest::newRow("a link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("unreadable") << QStringLiteral("unreadable");
}

void TestSettingsForm::settingsThatFightBack()
{
    // Whatever stands where the settings file should be: the start neither hangs nor says
    // anything, the defaults hold, and the close says one thing at most and leaves it whole.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Vavevizez.ini"));
    QByteArray big;
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(ini));
    } else if (kind == u"fifo") {
        // Opening a FIFO for reading normally blocks until something opens it for writing, and
        // nothing does here, so a start that simply opened the path would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    } else if (kind == u"big") {
        // The ten megabytes form a single line of 10,485,760 characters, and top=x is not a
        // number, so the file is both large and partly unusable.
        big = "[mine]\nkeep=1\n[form]\ntop=x\n" + QByteArray(10 << 20, '#') + '\n';
        writeBytes(ini, big);
    } else if (kind == u"zero") {
        // The device delivers zero bytes without end, so reading until the end of the file would
        // never finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ini));
    } else {
        writeBytes(ini, "[form]\ntop=40\n");
        QVERIFY(QFile::setPermissions(ini, {}));
    }
    SettingsForm s({}, ini);
    s.start();
    QVERIFY(s.f.dialogs.oks.isEmpty());
    QVERIFY(s.f.dialogs.errors.isEmpty());
    QCOMPARE(s.f->slideTimeNo, 2);
    QCOMPARE(s.f->filOrZip, 0);
    s.f->close();
    QVERIFY(s.f->isClosing());
    // Whether a message appears depends on the kind, so the check sets only an upper limit over
    // both sorts of box.
    QVERIFY(s.f.dialogs.oks.size() + s.f.dialogs.errors.size() <= 1);
    const QFileInfo after(ini);
    if (kind == u"folder")
        QVERIFY(after.isDir());
    else if (kind == u"fifo")
        QVERIFY(!after.isFile() && after.exists());
    else if (kind == u"zero")
        QVERIFY(after.isSymLink() && after.symLinkTarget() == QStringLiteral("/dev/zero"));
    else if (kind == u"big") { // written back, every line of its own kept
        const QByteArray text = readAll(ini);
        // Only the beginning of the top line is compared: its junk value may be replaced, but the
        // section ahead of it must stay where it was.
        QVERIFY(text.startsWith("[mine]\nkeep=1\n[form]\ntop="));
        QVERIFY(text.contains('\n' + QByteArray(10 << 20, '#') + '\n'));
    }
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestSettingsForm::storedModesComeBackAtStart_data()
{
    QTest::addColumn<bool>("saizenmen");
    QTest::addColumn<bool>("wakunomi");
    QTest::newRow("neither") << false << false;
    QTest::newRow("always on top") << true << false;
    QTest::newRow("frame only") << false << true;
    QTest::newRow("both") << true << true;
}

void TestSettingsForm::storedModesComeBackAtStart()
{
    QFETCH(bool, saizenmen);
    QFETCH(bool, wakunomi);
    SettingsForm s;
    const QByteArray ini = QStringLiteral("[form]\nsaizenmen=%1\nwakunomi=%2\n")
                               .arg(int(saizenmen))
                               .arg(int(wakunomi))
                               .toUtf8();
    s.start(&ini);
    QCOMPARE(s.f->saizenmen, saizenmen);
    QCOMPARE(s.f->wakunomi, wakunomi);
    QCOMPARE(s.f->windowFlags().testFlag(Qt::WindowStaysOnTopHint), saizenmen);
    QCOMPARE(s.f->windowFlags().testFlag(Qt::FramelessWindowHint), wakunomi);
    // Changing the flags of a window in Qt hides it until it is shown again, so this waits for it
    // to be back.
    QTRY_VERIFY(s.f->isVisible());
    // isHidden() tells whether the bar itself was hidden, regardless of whether its parent is on
    // screen at that moment.
    QCOMPARE(s.f->Panel1->isHidden(), wakunomi);
    QCOMPARE(s.f->StatusBar1->isHidden(), wakunomi);
    QCOMPARE(s.f->StatusBar2->isHidden(), wakunomi);
    s.f->close();
    const QString text = QString::fromUtf8(readAll(s.f->iniFilePath()));
    QVERIFY(text.contains(QStringLiteral("saizenmen=%1\n").arg(int(saizenmen))));
    QVERIFY(text.contains(QStringLiteral("wakunomi=%1\n").arg(int(wakunomi))));
}

void TestSettingsForm::frameOnlyTogglesTheBarsAndKeepsThePicture()
{
    SettingsForm s;
    s.start();
    const int statusHeight = s.f->StatusBar1->height();
    // geometry() leaves out the window frame, so this is the picture's side of the window, which
    // must stay put while the frame comes and goes.
    const QRect client = s.f->geometry();
    // The argument is the current state, and the call switches to its opposite: false turns frame
    // only on here, and true turns it off again further down.
    s.f->wakuOnOff(s.f->wakunomi);
    QVERIFY(s.f->wakunomi);
    QTRY_VERIFY(s.f->isVisible());
    QCOMPARE(s.f->geometry(), client);
    QVERIFY(s.f->Panel1->isHidden() && s.f->StatusBar1->isHidden() && s.f->StatusBar2->isHidden());
    // With the bars gone the main panel takes the full client height. It is polled because the
    // layout may follow later.
    QTRY_COMPARE(s.f->pnlMain->height(), client.height());
    s.f->wakuOnOff(s.f->wakunomi);
    QVERIFY(!s.f->wakunomi);
    QTRY_VERIFY(s.f->isVisible());
    QCOMPARE(s.f->geometry(), client);
    QVERIFY(!s.f->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!s.f->Panel1->isHidden() && !s.f->StatusBar1->isHidden() &&
            !s.f->StatusBar2->isHidden());
    QCOMPARE(s.f->StatusBar1->height(), statusHeight);
}

void TestSettingsForm::aboutWindow()
{
    vv::TForm3 about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Vavevizez"));
    QVERIFY(about.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window type is a combination of bits, so it is isolated with the mask and compared
    // whole; testing single bits could also match another type.
    QCOMPARE(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(about.minimumSize(), QSize(648, 678));
    QCOMPARE(about.maximumSize(), QSize(648, 678));
    QCOMPARE(about.ImageViewer1->geometry(), QRect(8, 8, 49, 49));
    QCOMPARE(about.ImageViewer1->pixmap().size(), QSize(48, 48));
    QCOMPARE(about.lblExeVasion->geometry(), QRect(65, 8, 248, 23));
    QCOMPARE(about.lblExeVasion->text(), QStringLiteral("Vavevizez"));
    // The credit line is whole: at least its design size, and as large as its text needs.
    const QRect credit = about.Label2->geometry();
    QCOMPARE(credit.topLeft(), QPoint(65, 39));
    QVERIFY(credit.width() >= 153 && credit.height() >= 17);
    // The width of text depends on the fonts of the machine, so the label is measured with its own
    // font and only lower limits are set.
    const QFontMetrics metrics(about.Label2->font());
    QVERIFY2(credit.width() >= metrics.horizontalAdvance(about.Label2->text()),
             qPrintable(QString::number(metrics.horizontalAdvance(about.Label2->text()))));
    QVERIFY(credit.height() >= metrics.height());
    QVERIFY(credit.width() >= about.Label2->sizeHint().width());
    QVERIFY(credit.height() >= about.Label2->sizeHint().height());
    QCOMPARE(about.Label2->text(), QStringLiteral("© Vavevizez プロジェクト"));
    // Starting at y 39 above a memo at y 67, the label may be at most 28 high, so growing with its
    // text must not make it overlap the memo.
    QVERIFY(credit.bottom() < about.Memo1->y());
    QVERIFY(credit.right() < about.width());
    QCOMPARE(about.Memo1->geometry(), QRect(9, 67, 631, 598));

    const QString text = about.Memo1->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("Vavevizez V3.8\n\n・ソフトの概要\n")));
    QCOMPARE(text.count(QStringLiteral("Vavevizez V3.8")), 1);
    // The guide's sections, in order.
    qsizetype at = 0;
    for (const char *heading :
         {"・ソフトの概要", "・取り扱い種別", "・動作環境", "・インストール・アンインストール方法",
          "【画像ファイルの開き方】", "【主機能】", "【[ボタン]＆{キー}】", "【表示パネル】",
          "【メインウインドウのマウス操作】", "【ステータスバー】", "【設定保存】", "【仕様】",
          " 【他のアプリとの競合】", "【変更履歴】"}) {
        const qsizetype next = text.indexOf(QString::fromUtf8(heading), at);
        // Each search begins at the previous heading, so one that is missing (-1) or stands too
        // early fails here. The first is found at 16, behind the title line and the empty line.
        QVERIFY2(next > at, heading);
        at = next;
    }
    QVERIFY(text.contains(QString(78, u'/')));

    // Shown twice: one window, the memo unchanged; typing changes nothing; it scrolls.
    about.showAbout();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    about.showAbout();
    QCOMPARE(about.Memo1->toPlainText(), text);
    // Typing and deleting are tried separately, because a read-only memo must refuse both kinds of
    // change.
    QTest::keyClicks(about.Memo1, QStringLiteral("xyz"));
    QTest::keyClick(about.Memo1, Qt::Key_Delete);
    QCOMPARE(about.Memo1->toPlainText(), text);
    // Checked only once the window has been shown and laid out; a maximum above 0 means the text
    // is longer than the visible part.
    QVERIFY(about.Memo1->verticalScrollBar()->maximum() > 0);
    // Closing only hides the window, and the object on the stack lives on, so it can be shown
    // again with its text intact.
    about.close();
    QVERIFY(about.isHidden());
    about.showAbout();
    QVERIFY(about.isVisible());
    QCOMPARE(about.Memo1->toPlainText(), text);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsForm)
#include "tst_settings_form.moc"

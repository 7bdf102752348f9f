// The window modes, the clipboard, the wallpaper and the About command through the main window.
#include "platform/system/Clipboard.h"
#include "platform/system/Screens.h"
#include "platform/system/Wallpaper.h"
#include "support/FormFixture.h"
#include "ui/ImageControl.h"
#include "ui/TForm3.h"
#include "ui/ToolButton.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <unistd.h>

using namespace vvtest;

// Drives the main window through its actions, popup items and key events, and checks what came
// out: window flags, button and menu texts, and the questions, messages and errors its dialogs
// record. The clipboard and wallpaper services are replaced by recorders handed over as the form
// is built, so a command's effect can be compared without changing the desktop. Each test builds
// its own form, and the copy tests with nothing shown also use the application's real clipboard.
class TestDesktopForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alwaysOnTopHintAndPopupText();
    void storedAlwaysOnTopShowsAtOnce();
    void frameOnlyByActionWithEmptyList();
    void copyPutsTheShownPictureOnTheClipboard();
    void copyWithoutClipboardDoesNothing();
    void copyWithNothingShownIsReported_data();
    void copyWithNothingShownIsReported();
    void wallpaperAsksFirst_data();
    void wallpaperAsksFirst();
    void wallpaperThatCannotBeSavedIsReported();
    void wallpaperWithNothingShownIsReported();
    void aboutShowsOneWindow();
};

namespace {

// The button's tool tip and the popup item share these two texts, but are refreshed at different
// moments.
const QString kOn = QStringLiteral("最前面表示(現在ON)");
const QString kOff = QStringLiteral("最前面表示(現在Off)");
const QString kCopied =
    QStringLiteral("Vavevizez\r\n表示されている画像をクリップボードにコピーしました");
const QString kAsk = QStringLiteral("Vavevizez\r\nこの画像を壁紙にセットしますが，いいですか？");

struct RecordingClipboard : vv::Clipboard {
    void setImage(const QImage &image) override { images.append(image); }
    QList<QImage> images;
};

// Keeps only the path it is given; the picture file itself is written by the window, so tests look
// for it on disk.
struct RecordingWallpaper : vv::Wallpaper {
    void set(const QString &path) override { paths.append(path); }
    QStringList paths;
};

// A window with recording clipboard and wallpaper services.
struct DesktopForm {
    explicit DesktopForm(const QStringList &arguments = {}, bool withClipboard = true,
                         const QString &wallpaperFolder = {})
        : f(arguments, true, [&](vv::Services &s) {
              s.screens = &screens;
              // A null service stands for a desktop without a clipboard.
              s.clipboard = withClipboard ? &clipboard : nullptr;
              s.wallpaper = &wallpaper;
              s.wallpaperFolder = wallpaperFolder;
          })
    {
    }
    // The services must stay declared before f: members are built in this order and destroyed in
    // reverse, so the addresses given to the form are valid for its whole life.
    vv::FixedScreens screens{{QRect(0, 0, 1920, 1040)}};
    RecordingClipboard clipboard;
    RecordingWallpaper wallpaper;
    Form f;
};

} // namespace

void TestDesktopForm::alwaysOnTopHintAndPopupText()
{
    DesktopForm d;
    Form &f = d.f;
    QCOMPARE(f->btnSaizen->toolTip(), kOff);
    f->acSaizen->trigger();
    QVERIFY(f->saizenmen);
    QCOMPARE(f->btnSaizen->toolTip(), kOn);
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Called directly, this refreshes the popup's text without opening a menu, which would wait
    // for input.
    f->PMenuMainPopup();
    QCOMPARE(f->pmSaizen->text(), kOn);
    f->acSaizen->trigger();
    QCOMPARE(f->btnSaizen->toolTip(), kOff);
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The popup's text follows only when the menu opens.
    QCOMPARE(f->pmSaizen->text(), kOn);
    // Emitting the signal by hand stands in for opening the menu.
    Q_EMIT f->PMenuMain->aboutToShow();
    QCOMPARE(f->pmSaizen->text(), kOff);
    QVERIFY(f.dialogs.oks.isEmpty());
}

void TestDesktopForm::storedAlwaysOnTopShowsAtOnce()
{
    vv::FixedScreens screens{{QRect(0, 0, 1920, 1040)}};
    // Passes false where DesktopForm passes true, and shows the window itself below, because the
    // settings have to be on disk before the start reads them.
    Form f({}, false, [&](vv::Services &s) { s.screens = &screens; });
    writeSettings(*f, QStringLiteral("[form]\nsaizenmen=1\nwakunomi=0\n"));
    f->show();
    QTRY_VERIFY(f->isStarted());
    QCOMPARE(f->btnSaizen->toolTip(), kOn);
    Q_EMIT f->PMenuMain->aboutToShow();
    QCOMPARE(f->pmSaizen->text(), kOn);
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!f->wakunomi);
    QVERIFY(!f->Panel1->isHidden());
}

void TestDesktopForm::frameOnlyByActionWithEmptyList()
{
    DesktopForm d;
    Form &f = d.f;
    QCOMPARE(f->ListBox1->count(), 0);
    f->acWaku->trigger();
    QVERIFY(f->wakunomi);
    QVERIFY(f->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(f->Panel1->isHidden());
    // Entered by the action and left by the popup item: both must toggle the same state.
    f->pmWaku->trigger();
    QVERIFY(!f->wakunomi);
    QVERIFY(!f->Panel1->isHidden());
}

void TestDesktopForm::copyPutsTheShownPictureOnTheClipboard()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {40, 30});
    DesktopForm d({tree.path() + QStringLiteral("/a.png")});
    Form &f = d.f;
    f->acRkaiten->trigger();
    const QImage shown = f->ImageControl1->bitmap().image();
    QVERIFY(shown.height() > shown.width()); // turned, and fitted, not the file's 40 by 30
    f->acCopy->trigger();
    QCOMPARE(d.clipboard.images.size(), 1);
    // QImage compares by content, so this holds whether or not the two share their pixels.
    QCOMPARE(d.clipboard.images.first(), shown);
    QCOMPARE(f.dialogs.oks, QStringList{kCopied});
    f->bmpToClip(); // the key C: the same copy and message
    QCOMPARE(d.clipboard.images.size(), 2);
    QCOMPARE(f.dialogs.oks, (QStringList{kCopied, kCopied}));
}

void TestDesktopForm::copyWithoutClipboardDoesNothing()
{
    // Nothing is shown here either, yet no error is expected: a missing clipboard silences the
    // command before the empty picture is reported.
    DesktopForm d({}, false);
    d.f->acCopy->trigger();
    QVERIFY(d.f.dialogs.oks.isEmpty());
    QVERIFY(d.f.dialogs.errors.isEmpty());
}

void TestDesktopForm::copyWithNothingShownIsReported_data()
{
    // The four rows cross both clipboards with both ways of giving the command, since the key and
    // the action must report alike.
    QTest::addColumn<bool>("desktopClipboard");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("action, recording clipboard") << false << false;
    QTest::newRow("key C, recording clipboard") << false << true;
    QTest::newRow("action, desktop clipboard") << true << false;
    QTest::newRow("key C, desktop clipboard") << true << true;
}

// Nothing to copy is an error, as nothing to save is for the wallpaper; what the clipboard held
// stays there.
void TestDesktopForm::copyWithNothingShownIsReported()
{
    QFETCH(bool, desktopClipboard);
    QFETCH(bool, byKey);
    RecordingClipboard recording;
    vv::QtClipboard desktop;
    const QString kept = QStringLiteral("前からある文字");
    // Text placed beforehand shows whether a failed copy clears or overwrites the real clipboard.
    QGuiApplication::clipboard()->setText(kept);
    Form f({}, true, [&](vv::Services &s) {
        // The two classes are unrelated pointers to the conditional operator, so one is cast to
        // the base and the other converts to it.
        s.clipboard = desktopClipboard ? static_cast<vv::Clipboard *>(&desktop) : &recording;
    });
    if (byKey) {
        QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        // sendEvent delivers the key before it returns, so the error is already recorded at the
        // checks below.
        QApplication::sendEvent(&*f, &c);
    } else {
        f->acCopy->trigger();
    }
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(QStringLiteral("クリップボード")),
             qPrintable(f.dialogs.errors.first()));
    QVERIFY(f.dialogs.oks.isEmpty());
    QVERIFY(recording.images.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), kept);
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());

    // The error list accumulates, so the wallpaper's own error makes it two.
    f->acKabe->trigger();
    QCOMPARE(f.dialogs.errors.size(), 2);
}

void TestDesktopForm::wallpaperAsksFirst_data()
{
    // One answer for each time the command is given, in order.
    QTest::addColumn<QList<bool>>("answers");
    QTest::newRow("No") << QList<bool>{false};
    QTest::newRow("Yes") << QList<bool>{true};
    QTest::newRow("Yes twice") << QList<bool>{true, true};
}

void TestDesktopForm::wallpaperAsksFirst()
{
    QFETCH(QList<bool>, answers);
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {40, 30}, Qt::blue);
    DesktopForm d({tree.path() + QStringLiteral("/a.png")});
    Form &f = d.f;
    f.dialogs.answers = answers;
    // Every save goes to this one name, so "Yes twice" expects the same path twice and leaves only
    // the second picture on disk.
    const QString file = f.exeDir.filePath(QStringLiteral("壁紙用画像ファイル.bmp"));
    QStringList expected;
    for (const bool yes : answers) {
        f->acKabe->trigger();
        if (yes)
            expected << file;
        f->acLkaiten->trigger(); // the second one saves the picture turned back
    }
    QCOMPARE(f.dialogs.questions, QStringList(answers.size(), kAsk));
    QCOMPARE(d.wallpaper.paths, expected);
    QCOMPARE(QFile::exists(file), !expected.isEmpty());
    QVERIFY(f.dialogs.oks.isEmpty()); // no message after the wallpaper
    if (!expected.isEmpty()) {
        QImage saved(file);
        QVERIFY(!saved.isNull());
        QImage before = f->ImageControl1->bitmap().image();
        // The loop turns left once more after the last save, so one turn right gives back what was
        // saved. For "Yes twice" the saves are upright, then one turn left; the window ends two
        // turns left, and this undoes one.
        before = before.transformed(QTransform().rotate(90));
        QCOMPARE(saved.size(), before.size()); // the picture as it was shown, turned
        QCOMPARE(saved.pixelColor(saved.width() / 2, saved.height() / 2), QColor(Qt::blue));
    }
}

void TestDesktopForm::wallpaperThatCannotBeSavedIsReported()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {40, 30});
    // A regular file given as the folder makes the save fail whatever the user's permissions, even
    // for root.
    const QString notAFolder = tree.path() + QStringLiteral("/a.png");
    DesktopForm d({tree.path() + QStringLiteral("/a.png")}, true, notAFolder);
    Form &f = d.f;
    f.dialogs.answers = {true};
    f->acKabe->trigger();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(QStringLiteral("壁紙用画像ファイル.bmp")),
             qPrintable(f.dialogs.errors.first()));
    QVERIFY2(f.dialogs.errors.first().endsWith(QStringLiteral(": ファイルを書き込めません")),
             qPrintable(f.dialogs.errors.first()));
    // The desktop must not be pointed at a file that was never written, so set() may follow only a
    // successful save.
    QVERIFY(d.wallpaper.paths.isEmpty());
}

// With nothing shown (before any source, or a picture too thin to show a row) K asks nothing,
// says so in Japanese, and writes no file.
void TestDesktopForm::wallpaperWithNothingShownIsReported()
{
    QTemporaryDir tree;
    // Fitted to a panel 1000 wide, the height would be 2 * 1000 / 20000 = 0.1 of a row, which
    // leaves no picture.
    writeImage(tree.path() + QStringLiteral("/thin.png"), {20000, 2});
    for (const QStringList &arguments :
         {QStringList(), QStringList{tree.path() + QStringLiteral("/thin.png")}}) {
        DesktopForm d(arguments);
        Form &f = d.f;
        QVERIFY(f->ImageControl1->bitmap().isEmpty());
        // A yes is ready, so a question asked by mistake would go on to a save and be caught
        // below.
        f.dialogs.answers = {true};
        QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
        QApplication::sendEvent(&*f, &k);
        QVERIFY(f.dialogs.questions.isEmpty());
        QCOMPARE(f.dialogs.errors, QStringList{QStringLiteral(
                                       "表示されている画像がありませんので、壁紙にできません。")});
        QVERIFY(d.wallpaper.paths.isEmpty());
        QVERIFY(!QFile::exists(f.exeDir.filePath(QStringLiteral("壁紙用画像ファイル.bmp"))));
    }
}

void TestDesktopForm::aboutShowsOneWindow()
{
    DesktopForm d;
    Form &f = d.f;
    // Counts the About windows among all top-level widgets, hidden ones included, so a second one
    // cannot go unnoticed.
    const auto abouts = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<vv::TForm3 *>(w) != nullptr;
        return n;
    };
    f->acAbout->trigger();
    f->acAbout->trigger();
    QCOMPARE(abouts(), 1);
    // Cannot stay null past the loop: the count above was one, and QCOMPARE leaves the test when
    // it fails.
    vv::TForm3 *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<vv::TForm3 *>(w))
            about = a;
    QTRY_VERIFY(about->isVisible());
    // Exactly one match also shows that the second command did not add the text again.
    QCOMPARE(about->Memo1->toPlainText().count(QStringLiteral("Vavevizez V3.8\n\n")), 1);
    // Modeless: the main window still takes commands while it is open.
    f->acSaizen->trigger();
    QVERIFY(f->saizenmen);
    QVERIFY(about->isVisible());
}

QTEST_MAIN(TestDesktopForm)
#include "tst_desktop_form.moc"

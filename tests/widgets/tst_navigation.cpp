// The main window's controls and input offscreen: the toolbar, the popup menu and the icons, the
// key map, every way of stepping through the list, the right-button gesture, the seek bar, the
// empty and emptied list, the open dialogs and drops on the picture.
#include "support/FormFixture.h"
#include "support/ZipFixture.h"

#include "platform/system/WindowMove.h"
#include "ui/DropTarget.h"
#include "ui/ElidingLabel.h"
#include "ui/IconList.h"
#include "ui/ImageControl.h"
#include "ui/ToolButton.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace vvtest;

namespace {

// A folder of n pictures named p1.png .. pN.png, p<i> being i pixels wide, so the size label
// tells which one is shown.
QString writeRow(const QTemporaryDir &dir, int n, const QString &sub = QStringLiteral("row"))
{
    // Tests with more than one row pass their own subfolder, such as "first" and "second", so that
    // two sources can stand side by side in one temporary folder.
    const QString root = dir.path() + u'/' + sub;
    // File numbers start at 1 while list rows start at 0, so row r shows p(r+1).png and the size
    // label reads "(r+1)x4": row 2 gives "3x4". The tests here ask for five pictures at most, so
    // the one-digit names keep the same order whether sorted as text or as numbers.
    for (int i = 1; i <= n; ++i)
        writeImage(root + QStringLiteral("/p%1.png").arg(i), {i, 4});
    return root;
}

// Sends one mouse event directly to w and returns after its handlers have run, so a caller can
// check the result on the next line. "button" is the one that changed, and NoButton for a move;
// "buttons" is the set still down after the event, as Qt reports it. The global position is mapped
// from the local one, so handlers that use either see the same point.
void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A whole click with "held" standing for buttons already down. press(w, Left, Right) sends a press
// with Left|Right down and a release with only Right down. The buttons under test that look at the
// whole set, not just the changed button, depend on this.
void press(QWidget *w, Qt::MouseButton button, Qt::MouseButtons held = {})
{
    mouse(w, QEvent::MouseButtonPress, QPointF(5, 5), button, held | button);
    mouse(w, QEvent::MouseButtonRelease, QPointF(5, 5), button, held);
}

// "delta" is a vertical angle in Qt's units, where 120 is one notch of an ordinary wheel, and
// smaller values such as 15 imitate a touchpad. Negative turns towards the user, which the tests
// expect to step forwards. The pixel delta stays null, so a handler has only the angle to go by.
void wheel(QWidget *w, int delta)
{
    const QPointF at(5, 5);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// A right-button gesture on the picture: press at x 100, move through the given x positions,
// release.
void dragRight(vv::TForm1 &f, const QList<qreal> &xs)
{
    // The drop target covers the whole picture control (timersAndThumbnailRow checks this), so it
    // is the widget that receives the mouse on the picture.
    QWidget *w = f.DropTarget1;
    mouse(w, QEvent::MouseButtonPress, QPointF(100, 50), Qt::RightButton, Qt::RightButton);
    for (qreal x : xs)
        mouse(w, QEvent::MouseMove, QPointF(x, 50), Qt::NoButton, Qt::RightButton);
    // The release comes at the last position moved to, so the travel is last minus 100: {115, 130,
    // 102} ends with a travel of 2. With no moves the release is at the press itself, a plain
    // click.
    const qreal last = xs.isEmpty() ? 100 : xs.last();
    mouse(w, QEvent::MouseButtonRelease, QPointF(last, 50), Qt::RightButton, Qt::NoButton);
}

// Where keys go first: the focused control, else the window.
QWidget *keyTarget(vv::TForm1 &f)
{
    // The focus may be null or belong to a window other than the form, such as a popup; in both
    // cases the key goes to the form. If the form itself has the focus, isAncestorOf is false for
    // it, and the same fallback returns it.
    QWidget *focus = QApplication::focusWidget();
    return focus && f.isAncestorOf(focus) ? focus : &f;
}

// Plays a drag from outside onto the picture. The null default of "text" means the data has no
// text at all, which an empty but non-null string would not mean. The mime data lives on this
// function's stack, so whatever a queued open needs must be taken from it while the drop event is
// being handled.
void drop(vv::TForm1 &f, const QList<QUrl> &urls, const QString &text = QString())
{
    QMimeData data;
    // With no URLs the data carries no URL format at all, as when plain words are dragged from an
    // editor.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isNull())
        data.setText(text);
    // As on screen: the drag enters the picture, then drops there.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.DropTarget1, &enter);
    // A failed check in this helper marks the test as failed but returns only from the helper; the
    // calling test runs on with its next line.
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.DropTarget1, &event);
    QVERIFY(event.isAccepted());
    // Move was offered too, and a source that is told "move" may delete its own file after the
    // drop; the answer has to be copy.
    QCOMPARE(event.dropAction(), Qt::CopyAction);
}

QUrl fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// The objectName of every action of the window whose trigger the spy saw.
class ActionLog {
public:
    // The connections belong to the actions and the lambda writes into this log, so the log must
    // still exist whenever one of these actions fires. The tests create it after the form and
    // after the set-up steps, which keeps the set-up out of the names.
    explicit ActionLog(vv::TForm1 &f)
    {
        // Only the actions in this list are seen. Menu items with an action object of their own,
        // such as pmSaisyo, leave no name, and a new action has to be added here before an "empty
        // log" check can say anything about it.
        for (QAction *a : {f.acOpenFile, f.acOpenFolda, f.acMae, f.acTugi, f.acLkaiten, f.acRkaiten,
                           f.acSlide, f.acSaizen, f.acWaku, f.acKabe, f.acCopy, f.acLiView,
                           f.acThumb, f.acAbout, f.acClose})
            QObject::connect(a, &QAction::triggered, a, [this, a] { names << a->objectName(); });
    }
    // Names stand in firing order with repeats kept, so comparing the whole list also catches an
    // action that runs twice for one input.
    QStringList names;
};

// Stands in for the platform's window move: it notes which window was asked for and moves nothing.
// The pointers are not owned and are only compared.
struct RecordingWindowMove : vv::WindowMove {
    void start(QWidget &window) override { windows.append(&window); }
    QList<QWidget *> windows;
};

} // namespace

// The class has no fields; each test builds its own form and, where it needs files, its own
// temporary folder, so none depends on what an earlier one left in the class.
class TestNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a test with its rows by name: toolbarButtons() runs once for each row of
    // toolbarButtons_data(). Rename one and the other must follow, for QFETCH needs the columns
    // that the _data slot declares.
    void toolbarButtons_data();
    void toolbarButtons();
    void hintsShowExceptTheFrameButtons();
    void actionsAndTheirTexts();
    void popupMenuItems();
    void dividerDoesNothing();
    void iconPictures();
    void timersAndThumbnailRow();
    void labelsNeverCutText();
    void keyMap_data();
    void keyMap();
    void focusedListKeepsItsKeys();
    void focusedListKeepsItsKeysAtItsEnds_data();
    void focusedListKeepsItsKeysAtItsEnds();
    void moves_data();
    void moves();
    void oneEntryListStepsNowhere();
    void rightDrag_data();
    void rightDrag();
    void leftDragMovesTheWindow_data();
    void leftDragMovesTheWindow();
    void middleClickTogglesFrameOnly();
    void seekBarGuardAndFailures();
    void emptyListIgnoresMoves();
    void emptiedListStaysAsItIs();
    void openButtonAndDialogs_data();
    void openButtonAndDialogs();
    void cancelledDialogsChangeNothing();
    void comicBookOpensAsZip_data();
    void comicBookOpensAsZip();
    void dialogFileWithoutExtensionListsItsFolder();
    void dragOverOffersCopy();
    void dropOpensTheFirstNameOnly();
    void dropOfNameWithoutExtensionThenAValidOne();
    void dropOfAFolder_data();
    void dropOfAFolder();
    void dropWithoutFileNameDoesNothing();
    void garbledFolderName_data();
    void garbledFolderName();
    void dropOfAnArchiveInCapitals();
    void toolButtonTurnsItsContent();
    void closeButton();
};

// One row for each button: its object name, the letter on it, the hint and the focus policy.
// btnClose has a null hint, which compares equal to an empty tool tip.
void TestNavigation::toolbarButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("focus");

    const int none = Qt::NoFocus;
    const struct {
        const char *name;
        const char *letter;
        QString hint;
        int focus;
    } rows[] = {
        {"btnFileOpen", "F", QStringLiteral("ファイルを開く(右クリック:フォルダを開く)"), none},
        {"btnMae", "<", QStringLiteral("前の画像表示(右クリック:最初の画像表示"), none},
        {"btnTugi", ">", QStringLiteral("次の画像表示(右クリック:最後の画像表示"), none},
        {"btnLkaiten", "L", QStringLiteral("画像左90度回転"), none},
        {"btnRkaiten", "R", QStringLiteral("画像右90度回転"), none},
        {"btnSlide", "S", QStringLiteral("スライドOn/Off"), none},
        // The design hint is replaced at start-up by the current interval (3 seconds).
        {"btnTime", "T", QStringLiteral("3秒"), none},
        // The always-on-top button's hint shows its state from the start.
        {"btnSaizen", "Z", QStringLiteral("最前面表示(現在Off)"), none},
        {"btnWaku", "W", QStringLiteral("フォーム枠のみ表示On/Off"), none},
        {"btnKabe", "K", QStringLiteral("画像を壁紙にする"), none},
        {"btnCopy", "C", QStringLiteral("画像をクリップボードにコピー"), none},
        {"btnList", "V", QStringLiteral("画像リスト表示On/Off"), none},
        {"btnThumb", "M", QStringLiteral("サムネイル表示On/Off"), Qt::ClickFocus},
        {"btnAbout", "A", QStringLiteral("About表示"), none},
        {"btnClose", "E", QString(), Qt::StrongFocus},
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.letter)
                              << r.hint << r.focus;
}

void TestNavigation::toolbarButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QFETCH(QString, hint);
    QFETCH(int, focus);
    Form f;
    // The row is taken from the panel's children, and its index is the button's place: the seventh
    // button, index 6, must stand at x 150.
    const QList<vv::ToolButton *> row = f->pnlMenu->findChildren<vv::ToolButton *>();
    QCOMPARE(row.size(), 15);
    auto *button = f->pnlMenu->findChild<vv::ToolButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), letter);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(int(button->focusPolicy()), focus);
    QCOMPARE(button->size(), QSize(25, 25));
    // The button has a picture as well as its letter; the text is what the letter column checks.
    QVERIFY(!button->icon().isNull());
    // Left to right in the order above, each 25 pixels on.
    QCOMPARE(button->x(), 25 * int(row.indexOf(button)));
    // Fifteen buttons of 25 pixels take 375, and the panel is 2 pixels wider than that.
    QCOMPARE(f->pnlMenu->width(), 377);
}

void TestNavigation::hintsShowExceptTheFrameButtons()
{
    Form f;
    // The button does have a hint text, as toolbarButtons checks; this flag is what must hold it
    // back when the pointer rests there.
    QVERIFY(!f->btnWaku->ShowHint());
    // Sends the tool tip event itself instead of waiting for the hover delay, then reads the text
    // Qt is now showing. An empty result means that the widget brought up no hint.
    const auto hover = [](QWidget *w) {
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &event);
        return QToolTip::text();
    };
    // The frame button first: a hint shown before would linger while it fades.
    QCOMPARE(hover(f->btnWaku), QString());
    QCOMPARE(hover(f->btnKabe), QStringLiteral("画像を壁紙にする"));
    // Its design hint is replaced at start by the always-on-top state.
    QCOMPARE(hover(f->btnSaizen), QStringLiteral("最前面表示(現在Off)"));
    // Tool tips are shared by the whole application, so the last one is taken down before another
    // test looks.
    QToolTip::hideText();
}

void TestNavigation::actionsAndTheirTexts()
{
    Form f;
    const QList<std::pair<QAction *, QString>> texts = {
        {f->acOpenFile, QStringLiteral("ファイルを開く")},
        {f->acOpenFolda, QStringLiteral("フォルダを開く")},
        {f->acMae, QStringLiteral("前の画像表示")},
        {f->acTugi, QStringLiteral("次の画像")},
        {f->acLkaiten, QStringLiteral("画像左90度回転")},
        {f->acRkaiten, QStringLiteral("画像右90度回転")},
        {f->acSlide, QStringLiteral("スライドOn/Off")},
        {f->acSaizen, QStringLiteral("フォーム最前面")},
        {f->acWaku, QStringLiteral("フォーム枠のみ表示")},
        {f->acKabe, QStringLiteral("画像を壁紙にする")},
        {f->acCopy, QStringLiteral("画像をクリップボードにコピー")},
        {f->acLiView, QStringLiteral("画像リストの表示")},
        {f->acThumb, QStringLiteral("サムネイル表示")},
        {f->acAbout, QStringLiteral("acAbout")},
        {f->acClose, QStringLiteral("閉じる")},
    };
    // The letter keys reach the actions through the window's own key handling (see keyMap). A
    // shortcut on an action could take the letter before a focused list gets it for its search.
    for (const auto &[action, text] : texts) {
        QCOMPARE(action->text(), text);
        QVERIFY(action->shortcut().isEmpty());
    }
    // A button bound to an action keeps its own letter and hint, and runs the action on click.
    QCOMPARE(f->btnSaizen->text(), QStringLiteral("Z"));
    ActionLog log(*f);
    // btnSaizen and btnList are clicked once each, and the log must hold exactly their two actions
    // in that order.
    QTest::mouseClick(f->btnSaizen, Qt::LeftButton);
    QTest::mouseClick(f->btnList, Qt::LeftButton);
    QCOMPARE(log.names, QStringList({QStringLiteral("acSaizen"), QStringLiteral("acLiView")}));
}

void TestNavigation::popupMenuItems()
{
    Form f;
    const QString divider = QStringLiteral("------------------------------");
    QCOMPARE(divider.size(), 30);
    // The items in menu order, each with its text and its index in ImageList1, or -1 for no icon.
    // The dividers are ordinary items with a text of dashes, so they can be triggered like the
    // rest; dividerDoesNothing covers that.
    const QList<std::tuple<QAction *, QString, int>> items = {
        {f->pmOpenFile, QStringLiteral("ファイルを開く"), 14},
        {f->pmOpenFolda, QStringLiteral("フォルダを開く"), 15},
        {f->MenuItem1, divider, -1},
        {f->pmSaisyo, QStringLiteral("一番最初の画像"), 16},
        {f->pmMae, QStringLiteral("前の画像"), 1},
        {f->pmTugi, QStringLiteral("次の画像"), 2},
        {f->pmSaigo, QStringLiteral("一番最後の画像"), 17},
        {f->MenuItem2, divider, -1},
        {f->pmLkaiten, QStringLiteral("画像左回転"), 3},
        {f->pmRkaiten, QStringLiteral("画像右回転"), 4},
        {f->pmSuraid, QStringLiteral("スライドOn/Off"), 5},
        {f->pmTime, QStringLiteral("スライド間隔時間設定"), 6},
        {f->pmSaizen, QStringLiteral("フォーム最前面表示On/Off"), 7},
        {f->pmWaku, QStringLiteral("枠のみ表示On/Off"), 8},
        {f->MenuItem3, divider, -1},
        {f->pmKabegami, QStringLiteral("画像を壁紙にする"), 9},
        {f->pmCopy, QStringLiteral("画像をクリップボードにコピー"), 10},
        {f->pmLiView, QStringLiteral("画像リスト表示On/Off"), 11},
        {f->pmThumView, QStringLiteral("サムネイル表示On/Off"), 12},
        {f->MenuItem4, divider, -1},
        {f->pmAbout, QStringLiteral("About表示"), 13},
        {f->pmClose, QStringLiteral("閉じる"), 18},
    };
    const QList<QAction *> shown = f->PMenuMain->actions();
    QCOMPARE(shown.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &[item, text, icon] = items[i];
        QCOMPARE(shown[i], item);
        QCOMPARE(item->text(), text);
        // Both directions are checked: an item with an index must have an icon, and a divider must
        // have none.
        QCOMPARE(item->icon().isNull(), icon < 0);
        // QIcon has no equality operator. Equal cache keys show that the item uses the very icon
        // of the list, not merely one that looks like it.
        if (icon >= 0)
            QCOMPARE(item->icon().cacheKey(), f->ImageList1[icon].cacheKey());
    }
    QCOMPARE(f->PMenuTime->actions().size(), 10); // the intervals, filled at start-up

    // Items bound to actions run them.
    ActionLog log(*f);
    f->pmMae->trigger();
    // Closing comes last because it hides the window. The fixture still owns the form afterwards,
    // and the log can be read.
    f->pmClose->trigger();
    QCOMPARE(log.names, QStringList({QStringLiteral("acMae"), QStringLiteral("acClose")}));
}

void TestNavigation::dividerDoesNothing()
{
    QTemporaryDir dir;
    Form f({writeRow(dir, 3)});
    // From the middle of three a step either way would change the row, so a divider that moved the
    // selection could not go unnoticed.
    f->ListBox1->setCurrentRow(1);
    ActionLog log(*f);
    for (QAction *divider : {f->MenuItem1, f->MenuItem2, f->MenuItem3, f->MenuItem4})
        divider->trigger();
    QVERIFY(log.names.isEmpty());
    QCOMPARE(f->ListBox1->currentRow(), 1);
    QVERIFY(f->isVisible());
}

void TestNavigation::iconPictures()
{
    // Each picture is 32 by 16: the coloured glyph in the left half and its grey twin 16 pixels to
    // the right. The loop walks the left half and looks up the matching pixel at x + 16.
    const QList<QImage> pictures = vv::iconPictures();
    QCOMPARE(pictures.size(), vv::kIconCount);
    for (const QImage &picture : pictures) {
        QCOMPARE(picture.size(), QSize(32, 16));
        int drawn = 0, coloured = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor glyph = picture.pixelColor(x, y);
                const QColor grey = picture.pixelColor(x + 16, y);
                // The comparison adds 1 or 0, so this counts the left half's pixels that are not
                // fully transparent.
                drawn += glyph.alpha() > 0;
                // The right half is the same shape, in grey.
                QCOMPARE(grey.alpha() > 0, glyph.alpha() > 0);
                QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue());
                // A pixel counts as coloured when it is visible and its red, green and blue are
                // not all equal.
                coloured += glyph.alpha() > 0 &&
                            (glyph.red() != glyph.green() || glyph.green() != glyph.blue());
            }
        }
        // More than 20 of the 256 pixels must be drawn, which rules out a blank or nearly blank
        // picture. A single coloured pixel is enough to tell the left half from a second grey one.
        QVERIFY(drawn > 20);
        QVERIFY(coloured > 0);
    }
    // Each icon shows its whole picture, except the last, which shows the greyed half only.
    const QList<QIcon> icons = vv::iconList();
    QCOMPARE(icons.size(), vv::kIconCount);
    QCOMPARE(icons[0].availableSizes(), QList<QSize>({QSize(32, 16)}));
    // This icon holds the 16 by 16 cut from x 16 on, so its only size is half as wide as the
    // others'.
    QCOMPARE(icons[21].availableSizes(), QList<QSize>({QSize(16, 16)}));
    // QImage equality also compares the pixel format, and a picture that has been through a pixmap
    // may come back in another one. Both sides are brought to ARGB32 so that only the pixels
    // decide.
    QCOMPARE(icons[21].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
             pictures[21].copy(16, 0, 16, 16).convertToFormat(QImage::Format_ARGB32));
}

void TestNavigation::timersAndThumbnailRow()
{
    Form f;
    // Both run all the time; the step timer has the stored interval (3 s by default).
    QCOMPARE(f->Timer1->interval(), 3000);
    QCOMPARE(f->Timer2->interval(), 100);
    for (QTimer *timer : {f->Timer1, f->Timer2})
        QVERIFY(timer->isActive());
    QCOMPARE(f->pnlThumLeft->geometry(), QRect(0, 0, 25, 80));
    // The strip sits between two columns of 25 pixels: 0 to 25, 25 to 825 and 825 to 850. The
    // pagers in those columns go by 10, 20 and 30 pictures, as their hints say.
    QCOMPARE(f->pnlThumb->geometry(), QRect(25, 0, 800, 80));
    QCOMPARE(f->pnlThumRight->geometry(), QRect(825, 0, 25, 80));
    const QList<std::tuple<QToolButton *, QString, QString, int>> pagers = {
        {f->sbtnLeft, QStringLiteral("<1"), QStringLiteral("10個前の画像サムネイル表示"), 0},
        {f->sbtnLeft2, QStringLiteral("<2"), QStringLiteral("20個前の画像サムネイル表示"), 25},
        {f->sbtnLeft3, QStringLiteral("<3"), QStringLiteral("30個前の画像サムネイル表示"), 50},
        {f->sbtnRight, QStringLiteral("1>"), QStringLiteral("10個次の画像サムネイル表示"), 0},
        {f->sbtnRight2, QStringLiteral("2>"), QStringLiteral("20個次の画像サムネイル表示"), 25},
        {f->sbtnRight3, QStringLiteral("3>"), QStringLiteral("30個次の画像サムネイル表示"), 50},
    };
    // Three buttons of 25 stacked at 0, 25 and 50 take 75 of the column's 80 pixels.
    for (const auto &[button, text, hint, y] : pagers) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->geometry(), QRect(0, y, 25, 25));
    }
    // isHidden asks about the widget's own state, so the check does not pass merely because some
    // parent is not shown.
    QVERIFY(f->pnlThumMain->isHidden());
    QCOMPARE(f->TrackBar1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(f->TrackBar1->toolTip(), QStringLiteral("表示画像変更"));
    // The geometry is in the picture control's own coordinates and equals its whole rectangle, so
    // no edge of the picture is left without wheel, mouse or drop handling. The helpers above send
    // their events here for that reason.
    QCOMPARE(f->DropTarget1->geometry(), f->ImageControl1->rect());
}

void TestNavigation::labelsNeverCutText()
{
    Form f;
    // Compares the full text's advance with the width inside the label's frame and margins, so a
    // text that only fits under the frame does not pass.
    const auto fits = [](const QLabel *label) {
        return label->contentsRect().width() >=
               label->fontMetrics().horizontalAdvance(label->text());
    };
    // Counter and size grow to their whole text and keep their width otherwise.
    f->lblBanme->setText(QStringLiteral("10000/10000"));
    f->lblOkisa->setText(QStringLiteral("65535x65535"));
    // The layout gives out the new widths in a later turn of the event loop, so the check waits
    // for them.
    QTRY_VERIFY(fits(f->lblBanme) && fits(f->lblOkisa));
    // A wider counter has to push the size label along, not run under it.
    QVERIFY(f->lblOkisa->x() >= f->lblBanme->x() + f->lblBanme->width());
    f->lblBanme->setText(QStringLiteral("1/2"));
    // The growth is not kept: with a short text the counter goes back to 80.
    QTRY_COMPARE(f->lblBanme->width(), 80);
    QCOMPARE(f->lblOkisa->minimumWidth(), 70);

    // Name and path stay inside the window and show an ellipsis in the middle.
    const QString name = QString(400, u'n') + QStringLiteral(".png");
    f->lblFilmei->setText(name);
    const QString path = QStringLiteral("/start") + QString(400, u'p') + QStringLiteral("/end");
    f->lblFullPath->setText(path);
    for (QLabel *label : {f->lblFilmei, f->lblFullPath}) {
        auto *eliding = qobject_cast<vv::ElidingLabel *>(label);
        QVERIFY(eliding);
        // text() still returns the whole string; only shownText() has the cut. The three letters
        // at each end must survive, so the name keeps its ".png" ending visible as "png" and the
        // path its "end".
        const QString shown = eliding->shownText();
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(label->text().left(3)));
        QVERIFY(shown.endsWith(label->text().right(3)));
        // The label's right edge, mapped into the window, must not lie beyond the window's own
        // width; a long text may not widen the row.
        QVERIFY(label->mapTo(f.form.get(), QPoint(label->width(), 0)).x() <= f->width());
    }
    // Once the text fits again it is shown whole, with no ellipsis left over from before.
    f->lblFilmei->setText(QStringLiteral("a.png"));
    QCOMPARE(qobject_cast<vv::ElidingLabel *>(f->lblFilmei)->shownText(), QStringLiteral("a.png"));
}

// Each key in both cases where it has them, on a list of three at position 1 or on the empty
// list: the action it runs, where the selection ends, and whether the window is minimised or
// closed.
void TestNavigation::keyMap_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("closed");

    // An empty action means the key does nothing. That includes C and T, although the toolbar has
    // buttons with those letters. Only E closes the window.
    const struct {
        char letter;
        const char *action;
    } letters[] = {{'f', "acOpenFile"}, {'l', "acLkaiten"}, {'r', "acRkaiten"}, {'s', "acSlide"},
                   {'z', "acSaizen"},   {'w', "acWaku"},    {'k', "acKabe"},    {'v', "acLiView"},
                   {'m', "acThumb"},    {'a', "acAbout"},   {'e', "acClose"},   {'c', ""},
                   {'t', ""},           {'x', ""}};
    // Fourteen letters, in two cases, on a filled and an empty list make 56 rows.
    for (const auto &l : letters) {
        for (const bool upper : {false, true}) {
            for (const bool empty : {false, true}) {
                const QChar c =
                    upper ? QChar::fromLatin1(l.letter).toUpper() : QChar::fromLatin1(l.letter);
                // The key code is the same for both cases and only the text differs: 'f' is five
                // after 'a', so "f" and "F" both use Key_A + 5. A handler that looks at the text
                // alone has to accept both.
                const int key = Qt::Key_A + (QChar::fromLatin1(l.letter).unicode() - 'a');
                QTest::addRow("%c%s", c.toLatin1(), empty ? " empty" : "")
                    << key << QString(c) << empty << QString::fromLatin1(l.action)
                    << (empty ? -1 : 1) << false << (l.letter == 'e');
            }
        }
    }
    // The arrows run an action, while the page keys move without one. From the middle of three a
    // step and a jump to the end land on the same row, so moves_data, on a list of four, is where
    // PageDown is told from a step. Home does nothing here, unlike in a focused list.
    const struct {
        const char *name;
        int key;
        const char *action;
        int row; // on the list of three, from position 1
    } keys[] = {
        {"Left", Qt::Key_Left, "acMae", 0},    {"Up", Qt::Key_Up, "acMae", 0},
        {"Right", Qt::Key_Right, "acTugi", 2}, {"Down", Qt::Key_Down, "acTugi", 2},
        {"PageUp", Qt::Key_PageUp, "", 0},     {"PageDown", Qt::Key_PageDown, "", 2},
        {"Escape", Qt::Key_Escape, "", 1},     {"Home", Qt::Key_Home, "", 1},
    };
    // On the empty list the action still fires and is logged, but there is nothing to select and
    // the row stays -1.
    for (const auto &k : keys) {
        for (const bool empty : {false, true})
            QTest::addRow("%s%s", k.name, empty ? " empty" : "")
                << k.key << QString() << empty << QString::fromLatin1(k.action)
                << (empty ? -1 : k.row) << (k.key == Qt::Key_Escape) << false;
    }
}

void TestNavigation::keyMap()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, empty);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(bool, minimised);
    QFETCH(bool, closed);

    QTemporaryDir dir;
    Form f(empty ? QStringList() : QStringList{writeRow(dir, 3)});
    if (!empty)
        f->ListBox1->setCurrentRow(1);
    ActionLog log(*f);
    // The event is built by hand so that key and text are exactly those of the row, and it is sent
    // straight to the widget, so the action has to come from the window's own key handling.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(keyTarget(*f), &down);

    QCOMPARE(log.names, action.isEmpty() ? QStringList() : QStringList{action});
    QCOMPARE(f->ListBox1->currentRow(), row);
    QCOMPARE(f->isMinimized(), minimised);
    QCOMPARE(!f->isVisible(), closed);
    // No choice is queued in the fixture, so the one dialog that opens counts as cancelled and the
    // selection checked above is not disturbed.
    if (action == QStringLiteral("acOpenFile"))
        QCOMPARE(f.dialogs.fileDialogs, 1);
    // K with nothing shown says there is no picture to make the wallpaper.
    QCOMPARE(f.dialogs.errors.size(), empty && action == QStringLiteral("acKabe") ? 1 : 0);
}

void TestNavigation::focusedListKeepsItsKeys()
{
    QTemporaryDir dir;
    Form f({writeRow(dir, 5)});
    f->acLiViewExecute();
    QTRY_VERIFY(f->ListBox1->isVisible());
    // A real click on the viewport both selects the row and gives the list the focus, which the
    // keys below depend on. The item's rectangle is in viewport coordinates, so the click goes
    // there and not to the list's frame.
    QTest::mouseClick(f->ListBox1->viewport(), Qt::LeftButton, {},
                      f->ListBox1->visualItemRect(f->ListBox1->item(1)).center());
    QCOMPARE(f->ListBox1->currentRow(), 1);
    QVERIFY(f->ListBox1->hasFocus());
    ActionLog log(*f);
    // The list moves once by itself; the window's table does not move it again.
    QTest::keyClick(keyTarget(*f), Qt::Key_Down);
    // From row 1 the list's own move gives 2. If the window's table acted on the same key, the row
    // would be 3.
    QCOMPARE(f->ListBox1->currentRow(), 2);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("3/5"));
    QTest::keyClick(keyTarget(*f), Qt::Key_End);
    QCOMPARE(f->ListBox1->currentRow(), 4);
    // Typed letters search the list instead of running commands: E does not close.
    QTest::keyClick(keyTarget(*f), Qt::Key_E, Qt::NoModifier);
    // The names start with "p", so the letter finds nothing in the list. Outside the list the same
    // key would have run acClose.
    QVERIFY(f->isVisible());
    QVERIFY(log.names.isEmpty());
    // Keys the list leaves alone still reach the window.
    QTest::keyClick(keyTarget(*f), Qt::Key_Escape);
    QVERIFY(f->isMinimized());
}

// At its ends the list cannot move further and leaves the key unused; the window's table must
// not take it and step round.
void TestNavigation::focusedListKeepsItsKeysAtItsEnds_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    // Left and Right find no item beside the current one in a single column, anywhere.
    const struct {
        const char *name;
        int from;
        int key;
    } rows[] = {
        {"Down at the last", 4, Qt::Key_Down},         {"Right at the last", 4, Qt::Key_Right},
        {"PageDown at the last", 4, Qt::Key_PageDown}, {"End at the last", 4, Qt::Key_End},
        {"Left at the last", 4, Qt::Key_Left},         {"Up at the first", 0, Qt::Key_Up},
        {"Left at the first", 0, Qt::Key_Left},        {"PageUp at the first", 0, Qt::Key_PageUp},
        {"Home at the first", 0, Qt::Key_Home},        {"Right at the first", 0, Qt::Key_Right},
        {"Right in the middle", 2, Qt::Key_Right},
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.from << r.key;
}

void TestNavigation::focusedListKeepsItsKeysAtItsEnds()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QTemporaryDir dir;
    Form f({writeRow(dir, 5)});
    f->acLiViewExecute();
    QTRY_VERIFY(f->ListBox1->isVisible());
    QTest::mouseClick(f->ListBox1->viewport(), Qt::LeftButton, {},
                      f->ListBox1->visualItemRect(f->ListBox1->item(from)).center());
    // Both conditions have to hold before the key is sent: the right starting row, and the list as
    // the key's target. Otherwise the window would get the key directly and the test would prove
    // nothing.
    QCOMPARE(f->ListBox1->currentRow(), from);
    QVERIFY(f->ListBox1->hasFocus());
    ActionLog log(*f);
    // Counting the changes also catches a selection that left the row and came back. If the window
    // took Down at row 4, it would wrap to row 0.
    QSignalSpy changes(f->ListBox1, &QListWidget::currentRowChanged);
    QTest::keyClick(keyTarget(*f), Qt::Key(key));
    QCOMPARE(f->ListBox1->currentRow(), from);
    QCOMPARE(changes.count(), 0);
    QVERIFY(log.names.isEmpty());
    QCOMPARE(f->lblBanme->text(), QStringLiteral("%1/5").arg(from + 1));
}

// Every way of moving, on a list of four from a given position. Moves that wrap go round;
// the seek bar, the page keys and first/last do not.
void TestNavigation::moves_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // "how" must match a branch in moves() word for word. With four rows the starts are picked so
    // that a step and a jump differ: btnTugi with both buttons down goes from 1 to 3, where a step
    // would give 2, so the right button decides whichever was pressed last. A wheel turn of 480 is
    // still one step.
    const struct {
        const char *how;
        int from, to;
    } rows[] = {
        {"btnTugi left", 1, 2},
        {"btnTugi left", 3, 0},
        {"btnMae left", 1, 0},
        {"btnMae left", 0, 3},
        {"btnTugi right", 1, 3},
        {"btnMae right", 2, 0},
        {"btnTugi left+right", 1, 3},
        {"btnMae left+right", 2, 0},
        {"btnTugi middle", 1, 1},
        {"btnMae middle", 1, 1},
        {"acTugi", 3, 0},
        {"acMae", 0, 3},
        {"pmTugi", 3, 0},
        {"pmMae", 0, 3},
        {"pmSaisyo", 2, 0},
        {"pmSaigo", 1, 3},
        {"key Right", 3, 0},
        {"key Left", 0, 3},
        {"key Down", 1, 2},
        {"key Up", 1, 0},
        {"key PageUp", 2, 0},
        {"key PageUp", 0, 0},
        {"key PageDown", 1, 3},
        {"key PageDown", 3, 3},
        {"picture wheel down", 3, 0},
        {"picture wheel up", 0, 3},
        {"picture wheel big", 1, 2},
        {"picture touchpad 8x15", 1, 2},
        {"picture touchpad 7x15", 1, 1},
        {"picture touchpad back and forth", 1, 1},
        {"list wheel down", 3, 0},
        {"list wheel up", 0, 3},
        {"list touchpad 8x15", 1, 2},
        {"seek wheel down", 1, 2},
        {"seek wheel up", 1, 0},
        {"seek wheel down", 3, 3},
        {"seek wheel up", 0, 0},
        {"seek touchpad 8x15", 1, 2},
        {"seek value", 0, 2},
        {"right drag right", 3, 0},
        {"right drag left", 0, 3},
    };
    // The start position is part of the row's name because several ways appear twice with
    // different starts.
    for (const auto &r : rows)
        QTest::addRow("%s from %d", r.how, r.from) << QString::fromLatin1(r.how) << r.from << r.to;
}

void TestNavigation::moves()
{
    QFETCH(QString, how);
    QFETCH(int, from);
    QFETCH(int, to);

    QTemporaryDir dir;
    Form f({writeRow(dir, 4)});
    f->ListBox1->setCurrentRow(from);
    // The selection must already have moved the bar; a bar left behind could make a later match a
    // coincidence.
    QCOMPARE(f->TrackBar1->value(), from);

    // Used for small wheel turns, which add up to a step at 120. Eight of 15 make 120 and move
    // once; seven make 105 and do not move.
    const auto repeat = [](int n, auto &&step) {
        for (int i = 0; i < n; ++i)
            step();
    };
    // The target is looked up at the time of the call, so the key goes to whatever has the focus
    // then.
    const auto key = [&](Qt::Key k) { QTest::keyClick(keyTarget(*f), k); };
    if (how == QStringLiteral("btnTugi left"))
        press(f->btnTugi, Qt::LeftButton);
    else if (how == QStringLiteral("btnMae left"))
        press(f->btnMae, Qt::LeftButton);
    else if (how == QStringLiteral("btnTugi right"))
        press(f->btnTugi, Qt::RightButton);
    else if (how == QStringLiteral("btnMae right"))
        press(f->btnMae, Qt::RightButton);
    else if (how == QStringLiteral("btnTugi left+right"))
        press(f->btnTugi, Qt::LeftButton, Qt::RightButton);
    else if (how == QStringLiteral("btnMae left+right"))
        press(f->btnMae, Qt::RightButton, Qt::LeftButton);
    else if (how == QStringLiteral("btnTugi middle"))
        press(f->btnTugi, Qt::MiddleButton);
    else if (how == QStringLiteral("btnMae middle"))
        press(f->btnMae, Qt::MiddleButton);
    else if (how == QStringLiteral("acTugi"))
        f->acTugi->trigger();
    else if (how == QStringLiteral("acMae"))
        f->acMae->trigger();
    else if (how == QStringLiteral("pmTugi"))
        f->pmTugi->trigger();
    else if (how == QStringLiteral("pmMae"))
        f->pmMae->trigger();
    else if (how == QStringLiteral("pmSaisyo"))
        f->pmSaisyo->trigger();
    else if (how == QStringLiteral("pmSaigo"))
        f->pmSaigo->trigger();
    else if (how == QStringLiteral("key Right"))
        key(Qt::Key_Right);
    else if (how == QStringLiteral("key Left"))
        key(Qt::Key_Left);
    else if (how == QStringLiteral("key Down"))
        key(Qt::Key_Down);
    else if (how == QStringLiteral("key Up"))
        key(Qt::Key_Up);
    else if (how == QStringLiteral("key PageUp"))
        key(Qt::Key_PageUp);
    else if (how == QStringLiteral("key PageDown"))
        key(Qt::Key_PageDown);
    else if (how == QStringLiteral("picture wheel down"))
        wheel(f->DropTarget1, -120);
    else if (how == QStringLiteral("picture wheel up"))
        wheel(f->DropTarget1, 120);
    else if (how == QStringLiteral("picture wheel big"))
        wheel(f->DropTarget1, -480);
    else if (how == QStringLiteral("picture touchpad 8x15"))
        repeat(8, [&] { wheel(f->DropTarget1, -15); });
    else if (how == QStringLiteral("picture touchpad 7x15"))
        repeat(7, [&] { wheel(f->DropTarget1, -15); });
    else if (how == QStringLiteral("picture touchpad back and forth"))
        repeat(6, [&] {
            // The two halves cancel out, so the signed sum returns to 0 after each pair and never
            // reaches 120. Twelve turns of 60 counted without their sign would have made six
            // steps.
            wheel(f->DropTarget1, -60);
            wheel(f->DropTarget1, 60);
        });
    else if (how == QStringLiteral("list wheel down"))
        wheel(f->ListBox1->viewport(), -120);
    else if (how == QStringLiteral("list wheel up"))
        wheel(f->ListBox1->viewport(), 120);
    else if (how == QStringLiteral("list touchpad 8x15"))
        repeat(8, [&] { wheel(f->ListBox1->viewport(), -15); });
    else if (how == QStringLiteral("seek wheel down"))
        wheel(f->TrackBar1, -120);
    else if (how == QStringLiteral("seek wheel up"))
        wheel(f->TrackBar1, 120);
    else if (how == QStringLiteral("seek touchpad 8x15"))
        repeat(8, [&] { wheel(f->TrackBar1, -15); });
    else if (how == QStringLiteral("seek value"))
        f->TrackBar1->setValue(to);
    else if (how == QStringLiteral("right drag right"))
        dragRight(*f, {110});
    else if (how == QStringLiteral("right drag left"))
        dragRight(*f, {90});
    else
        QFAIL("unknown move");

    // The four displays must agree after each way of moving: for row 2 the bar is at 2, the
    // counter reads "3/4" and the size "3x4", which shows that the picture itself changed and not
    // only the selection.
    QCOMPARE(f->ListBox1->currentRow(), to);
    QCOMPARE(f->TrackBar1->value(), to);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("%1/4").arg(to + 1));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("%1x4").arg(to + 1));
    // Several of these ways use the right button, and none of them may end in the popup menu.
    QVERIFY(!f->PMenuMain->isVisible());
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::oneEntryListStepsNowhere()
{
    QTemporaryDir dir;
    Form f({writeRow(dir, 1)});
    // The spy is made after the form has opened its source, so the first selection is not counted.
    // Wrapping on one entry leads back to row 0, and that must not count as a change.
    QSignalSpy changes(f->ListBox1, &QListWidget::currentRowChanged);
    f->acTugi->trigger();
    f->acMae->trigger();
    wheel(f->DropTarget1, -120);
    dragRight(*f, {120});
    press(f->btnTugi, Qt::RightButton);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f->ListBox1->currentRow(), 0);
}

// The right-button gesture: only the final horizontal travel counts, and more than 4 pixels
// is a step.
void TestNavigation::rightDrag_data()
{
    QTest::addColumn<QList<qreal>>("xs");
    QTest::addColumn<int>("row"); // -1: the menu opens and the selection stays

    QTest::newRow("click") << QList<qreal>{} << -1;
    QTest::newRow("4 right") << QList<qreal>{104} << -1;
    QTest::newRow("4 left") << QList<qreal>{96} << -1;
    // The limit is strict and fractions count: 4 pixels open the menu, 4.5 make a step. A travel
    // cut down to whole pixels would lose the difference.
    QTest::newRow("4.5 right") << QList<qreal>{104.5} << 2;
    QTest::newRow("4.5 left") << QList<qreal>{95.5} << 0;
    // The pointer was 30 pixels away in between, but it is released 2 from the press, so this
    // counts as a click.
    QTest::newRow("30 right, back to 2") << QList<qreal>{115, 130, 102} << -1;
    // The furthest point is 30 to the left, yet the release is 5 to the right of the press: the
    // step goes forwards, to row 2.
    QTest::newRow("30 left, back to 5 right") << QList<qreal>{70, 105} << 2;
}

void TestNavigation::rightDrag()
{
    QFETCH(QList<qreal>, xs);
    QFETCH(int, row);
    QTemporaryDir dir;
    Form f({writeRow(dir, 3)});
    f->ListBox1->setCurrentRow(1);
    dragRight(*f, xs);
    // The gesture has to be over after the release whether it ended in a step or in the menu.
    QCOMPARE(f->rDragMode, 0);
    QCOMPARE(f->ListBox1->currentRow(), row < 0 ? 1 : row);
    // Step and menu exclude each other: the menu opens exactly when the travel was too short.
    QCOMPARE(f->PMenuMain->isVisible(), row < 0);
    if (row >= 0)
        QCOMPARE(f->rDragDX, 0.0F);
    // A short drag has left the menu open; it is closed before the second gesture begins. Where it
    // never opened, this does nothing.
    f->PMenuMain->close();

    // Left and middle presses leave the gesture alone; any release ends it.
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(50, 5), Qt::RightButton,
          Qt::RightButton);
    // 222 is the value of the mode while a right-button gesture is under way, and 0 its value at
    // rest.
    QCOMPARE(f->rDragMode, 222);
    QCOMPARE(f->rDragX0, 50.0F);
    mouse(f->DropTarget1, QEvent::MouseMove, QPointF(70, 5), Qt::NoButton, Qt::RightButton);
    // The travel is the present x minus the press: 70 - 50 = 20.
    QCOMPARE(f->rDragDX, 20.0F);
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(70, 5), Qt::MiddleButton,
          Qt::RightButton | Qt::MiddleButton);
    QCOMPARE(f->rDragMode, 222);
    // The row differs from case to case by now, so the second gesture is measured from wherever
    // the first one ended.
    const int before = f->ListBox1->currentRow();
    mouse(f->DropTarget1, QEvent::MouseButtonRelease, QPointF(70, 5), Qt::MiddleButton,
          Qt::RightButton);
    QCOMPARE(f->rDragMode, 0);
    // The middle button's release ended the gesture with a travel of 20, so it steps forwards and
    // wraps: from row 2 of three, (2 + 1) % 3 is 0.
    QCOMPARE(f->ListBox1->currentRow(), (before + 1) % 3);
}

// A left press is a window move only once the pointer travels the drag distance with the
// button held; a click, even a quick one with the release at once, leaves the window alone.
void TestNavigation::leftDragMovesTheWindow_data()
{
    // Taken from the application at run time, so the rows stay right for whatever distance is set.
    // With a distance of 10, "far" is 10 and must start a move, and "near" is 9 and must not.
    const qreal far = QApplication::startDragDistance();
    const qreal near = far - 1;
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QPointF>>("moves"); // from the press at (100, 50), the button held
    QTest::addColumn<bool>("released");        // the release comes before the moves
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("starts");

    QTest::newRow("click") << Qt::LeftButton << QList<QPointF>{} << false << false << 0;
    QTest::newRow("within the drag distance")
        << Qt::LeftButton << QList<QPointF>{{100 + near, 50}, {100, 50 - near}} << false << false
        << 0;
    QTest::newRow("across") << Qt::LeftButton << QList<QPointF>{{100 + far, 50}} << false << false
                            << 1;
    // The first move is 1 pixel and too short, the second reaches the distance and starts the
    // move, and the third must not start another one: one press gives one start.
    QTest::newRow("down, then on")
        << Qt::LeftButton << QList<QPointF>{{100, 51}, {100, 50 + far}, {200, 200}} << false
        << false << 1;
    QTest::newRow("after the release")
        << Qt::LeftButton << QList<QPointF>{{200, 200}} << true << false << 0;
    QTest::newRow("right drag") << Qt::RightButton << QList<QPointF>{{100, 50 + far}} << false
                                << false << 0;
    // With no picture there is nothing to hold on to: the same drag that starts a move in "across"
    // starts none here.
    QTest::newRow("empty list") << Qt::LeftButton << QList<QPointF>{{100 + far, 50}} << false
                                << true << 0;
}

void TestNavigation::leftDragMovesTheWindow()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QPointF>, moves);
    QFETCH(bool, released);
    QFETCH(bool, empty);
    QFETCH(int, starts);
    QTemporaryDir dir;
    // Declared before the form, which is given its address, so that it is destroyed after the
    // form.
    RecordingWindowMove mover;
    Form f(empty ? QStringList() : QStringList{writeRow(dir, 3)}, true,
           [&](vv::Services &s) { s.windowMove = &mover; });
    QWidget *w = f->DropTarget1;
    const QPointF from(100, 50);
    // The press alone must not start anything; only the moves below may.
    mouse(w, QEvent::MouseButtonPress, from, button, button);
    if (released)
        mouse(w, QEvent::MouseButtonRelease, from, button, Qt::NoButton);
    // After an early release the moves carry no button, as a real pointer passing over the picture
    // would.
    for (const QPointF &to : moves)
        mouse(w, QEvent::MouseMove, to, Qt::NoButton, released ? Qt::NoButton : button);
    if (!released)
        mouse(w, QEvent::MouseButtonRelease, moves.isEmpty() ? from : moves.last(), button,
              Qt::NoButton);
    QCOMPARE(mover.windows.size(), starts);
    // The window handed over must be the form, not the drop target that received the events.
    if (starts > 0)
        QCOMPARE(mover.windows.first(), &*f);
    // The right drag in the table goes straight down. Its horizontal travel is 0, so it opens the
    // menu, which is closed before the plain click.
    f->PMenuMain->close();
    // A later plain click does not start one either.
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    // A distant move with no button down. It would start a window move if the press point were
    // still remembered after the release.
    mouse(w, QEvent::MouseMove, QPointF(300, 300), Qt::NoButton, Qt::NoButton);
    QCOMPARE(mover.windows.size(), starts);
}

void TestNavigation::middleClickTogglesFrameOnly()
{
    QTemporaryDir dir;
    Form f({writeRow(dir, 2)});
    const bool before = f->wakunomi;
    // The press alone switches the mode; no release is sent before the check.
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(5, 5), Qt::MiddleButton,
          Qt::MiddleButton);
    QCOMPARE(f->wakunomi, !before);
    // With the left button held too, the press is a window drag and the mode stays.
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(5, 5), Qt::MiddleButton,
          Qt::MiddleButton | Qt::LeftButton);
    QCOMPARE(f->wakunomi, !before);
    QCOMPARE(f->rDragMode, 0);
}

void TestNavigation::seekBarGuardAndFailures()
{
    QTemporaryDir dir;
    const QString root = writeRow(dir, 3);
    // The file is listed for its name, although its content cannot be decoded. That gives the list
    // a fourth entry that fails only when it is shown.
    writeBytes(root + QStringLiteral("/p4.png"), "not a picture");
    Form f({root});
    QCOMPARE(f->ListBox1->count(), 4);

    // While the list writes the bar, the bar's own change is ignored.
    f->TrackBar1->Tag = 1;
    f->TrackBar1->setValue(2);
    // The bar now stands at 2 and the list still at 0. This gap is what the click below has to
    // close.
    QCOMPARE(f->ListBox1->currentRow(), 0);
    // A click re-applies the bar's position.
    f->TrackBar1Click();
    // The click also clears the guard. Left at 1, it would make the next change of the bar, a few
    // lines down, go unheard.
    QCOMPARE(f->TrackBar1->Tag, 0);
    QCOMPARE(f->ListBox1->currentRow(), 2);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("3/4"));

    // Moving the bar onto an entry that cannot be shown brings up no error.
    f->TrackBar1->setValue(3);
    // The broken entry is still selected and counted; only the message is held back while the bar
    // moves.
    QCOMPARE(f->ListBox1->currentRow(), 3);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("4/4"));
    QVERIFY(f.dialogs.errors.isEmpty());
    // Any other way of moving there reports it.
    f->ListBox1->setCurrentRow(0);
    // From row 0 the step back wraps to row 3, the broken entry, and this time the error names the
    // file.
    f->acMae->trigger();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY(f.dialogs.errors.first().contains(QStringLiteral("p4.png")));
}

void TestNavigation::emptyListIgnoresMoves()
{
    Form f;
    ActionLog log(*f);
    press(f->btnTugi, Qt::LeftButton);
    press(f->btnMae, Qt::RightButton);
    f->acTugi->trigger();
    f->acMae->trigger();
    wheel(f->DropTarget1, -120);
    wheel(f->TrackBar1, -120);
    // The handlers are called directly as well, since on an empty list the bar may have no change
    // of its own to report.
    f->TrackBar1Click();
    f->TrackBar1Change();
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(50, 5), Qt::RightButton,
          Qt::RightButton);
    // The press does not begin a gesture, which is why the mode has to be set by hand for the
    // release below.
    QCOMPARE(f->rDragMode, 0);
    // A release on the empty list leaves the gesture's state as it is.
    f->rDragMode = 222;
    mouse(f->DropTarget1, QEvent::MouseButtonRelease, QPointF(90, 5), Qt::RightButton, {});
    QCOMPARE(f->rDragMode, 222);
    QVERIFY(!f->PMenuMain->isVisible());
    mouse(f->DropTarget1, QEvent::MouseButtonPress, QPointF(50, 5), Qt::MiddleButton,
          Qt::MiddleButton);
    QCOMPARE(f->wakunomi, false);

    QCOMPARE(f->ListBox1->currentRow(), -1);
    QCOMPARE(f->TrackBar1->value(), 0);
    // The counter still has the text it started with, as nothing has been opened. A list that an
    // open has emptied shows an empty counter instead; see emptiedListStaysAsItIs.
    QCOMPARE(f->lblBanme->text(), QStringLiteral("枚目"));
    // Only the two direct triggers are logged. The presses on btnTugi and btnMae leave no name, so
    // those buttons do not go through the actions.
    QCOMPARE(log.names, QStringList({QStringLiteral("acTugi"), QStringLiteral("acMae")}));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::emptiedListStaysAsItIs()
{
    // The list panel is shown over a list that a new open then empties: the list wheel and
    // the first and last items select nothing and show nothing.
    QTemporaryDir dir;
    Form f({writeRow(dir, 3)});
    f->acLiViewExecute();
    QTRY_VERIFY(f->ListBox1->isVisible());
    QDir().mkpath(dir.path() + QStringLiteral("/nothing"));
    // The fixture hands this out as the answer to the next folder dialog, which a right press on
    // the open button brings up.
    f.dialogs.folderChoices << dir.path() + QStringLiteral("/nothing");
    press(f->btnFileOpen, Qt::RightButton);
    QCOMPARE(f->ListBox1->count(), 0);
    // What the control shows once the list is empty; the later comparisons are made against it.
    const QImage black = f->ImageControl1->bitmap().image();
    wheel(f->ListBox1->viewport(), -120);
    wheel(f->ListBox1->viewport(), 120);
    f->pmSaisyo->trigger();
    f->pmSaigo->trigger();
    QCOMPARE(f->ListBox1->currentRow(), -1);
    QCOMPARE(f->ImageControl1->bitmap().image(), black);
    QCOMPARE(f->lblBanme->text(), QString());
    QCOMPARE(f->lblFilmei->text(), QString());
    // A resize does not bring the earlier source's picture back.
    f->resize(900, 600);
    QTRY_COMPARE(f->pnlMain->width(), 900);
    // Image equality includes the size, so this also fails if the window fits some picture anew to
    // the wider panel.
    QCOMPARE(f->ImageControl1->bitmap().image(), black);
}

void TestNavigation::openButtonAndDialogs_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("fileDialogs");
    QTest::addColumn<int>("folderDialogs");
    QTest::newRow("left") << int(Qt::LeftButton) << 0 << 1 << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0 << 0 << 1;
    // Here the button that was pressed decides, unlike on btnMae and btnTugi, where a right button
    // being down turns the step into a jump.
    QTest::newRow("left with right held") << int(Qt::LeftButton) << int(Qt::RightButton) << 1 << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 0 << 0;
}

void TestNavigation::openButtonAndDialogs()
{
    QFETCH(int, button);
    QFETCH(int, held);
    QFETCH(int, fileDialogs);
    QFETCH(int, folderDialogs);
    QTemporaryDir dir;
    const QString first = writeRow(dir, 2, QStringLiteral("first"));
    const QString second = writeRow(dir, 3, QStringLiteral("second"));
    Form f({first});
    // Both answers are queued, so whichever dialog opens gets one, and opening the wrong dialog
    // shows up in the counts and the source below.
    f.dialogs.fileChoices << second + QStringLiteral("/p2.png");
    f.dialogs.folderChoices << second;

    press(f->btnFileOpen, Qt::MouseButton(button), Qt::MouseButtons(held));
    QCOMPARE(f.dialogs.fileDialogs, fileDialogs);
    QCOMPARE(f.dialogs.folderDialogs, folderDialogs);
    if (fileDialogs) {
        // A chosen file becomes the source with mode 0: its whole folder is listed and the file
        // itself, p2.png, is selected at row 1. A chosen folder has mode 2 and starts at row 0.
        QCOMPARE(f->zipFilMei, second + QStringLiteral("/p2.png"));
        QCOMPARE(f->filOrZip, 0);
        QCOMPARE(f->ListBox1->currentRow(), 1);
    } else if (folderDialogs) {
        QCOMPARE(f->zipFilMei, second);
        QCOMPARE(f->filOrZip, 2);
        QCOMPARE(f->ListBox1->currentRow(), 0);
    } else {
        QCOMPARE(f->zipFilMei, first);
    }
    // The first folder holds two pictures and the second three, so the count alone tells which
    // source is open.
    QCOMPARE(f->ListBox1->count(), fileDialogs || folderDialogs ? 3 : 2);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::comicBookOpensAsZip_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    // Four ways with three spellings of the ending make twelve rows.
    for (const char *way : {"argument", "dialog", "drop", "stored source"})
        for (const char *name : {"vol1.cbz", "VOL2.CBZ", "vol3.Cbz"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1 %2").arg(QString::fromLatin1(way), QString::fromLatin1(name))))
                << QString::fromLatin1(way) << QString::fromLatin1(name);
}

// A comic book archive is a ZIP archive under another name: every way of opening it lists its
// pictures one entry at a time, as an archive, and stores it as one.
void TestNavigation::comicBookOpensAsZip()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString book = dir.path() + u'/' + name;
    // Of the four entries only two are expected in the list. info.txt is no picture, and 002.PNG
    // is left out for its capitals, though the archive's own ending is accepted in any case.
    // 003.jpg holds PNG data: the listing goes by the name.
    writeZip(book, {{"001.png", pngBytes({30, 20})},
                    {"002.PNG", pngBytes({5, 5})},
                    {"pages/003.jpg", pngBytes({40, 10})},
                    {"info.txt", "text"}});
    // For a stored source the form is built without being shown, so that the settings can be
    // written before the start reads them.
    const bool stored = way == u"stored source";
    Form f(way == u"argument" ? QStringList{book} : QStringList{}, !stored);
    if (stored) {
        writeSettings(*f, QStringLiteral("[filOrZipMode]\nfilOrZip=1\nzipFilMei=%1\n").arg(book));
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Reading the settings and opening the source belong to the start, so the checks wait
        // until it is over.
        QTRY_VERIFY(f->isStarted());
    } else if (way == u"dialog") {
        f.dialogs.fileChoices = {book};
        f->acOpenFile->trigger();
    } else if (way == u"drop") {
        drop(*f, {fileUrl(book)});
    }
    QTRY_COMPARE(f->zipFilMei, book); // a drop opens once the drag has ended
    QCOMPARE(f->filOrZip, 1);
    QCOMPARE(listItems(*f),
             QStringList({QStringLiteral("001.png"), QStringLiteral("pages/003.jpg")}));
    // The first entry is 30 by 20, so the picture was really read out of the archive and not
    // merely listed.
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("30x20"));
    QCOMPARE(f->lblFullPath->text(), book);
    QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
    // The close comes before the file is read, so that what is checked is what the next start
    // would find.
    f->close();
    QFile ini(f->iniFilePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(ini.readAll());
    QVERIFY2(settings.contains(QStringLiteral("filOrZip=1")), qPrintable(settings));
    QVERIFY2(settings.contains(QStringLiteral("zipFilMei=") + book), qPrintable(settings));
}

void TestNavigation::cancelledDialogsChangeNothing()
{
    QTemporaryDir dir;
    const QString root = writeRow(dir, 3);
    Form f({root});
    f->ListBox1->setCurrentRow(2);
    // A QImage keeps its own content when the control later gets another bitmap, so it can serve
    // as the picture from before.
    const QImage shown = f->ImageControl1->bitmap().image();
    // The fixture has no choices queued, so each of these dialogs ends as cancelled.
    f->acOpenFile->trigger();
    f->acOpenFolda->trigger();
    f->pmOpenFile->trigger();
    // The action and the menu item each open a file dialog, which makes two, against one for the
    // folder.
    QCOMPARE(f.dialogs.fileDialogs, 2);
    QCOMPARE(f.dialogs.folderDialogs, 1);
    QCOMPARE(f->zipFilMei, root);
    QCOMPARE(f->ListBox1->count(), 3);
    QCOMPARE(f->ListBox1->currentRow(), 2);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("3/3"));
    QCOMPARE(f->ImageControl1->bitmap().image(), shown);
}

void TestNavigation::dialogFileWithoutExtensionListsItsFolder()
{
    QTemporaryDir dir;
    const QString root = writeRow(dir, 2);
    writeBytes(root + QStringLiteral("/README"), "text");
    Form f;
    f.dialogs.fileChoices << root + QStringLiteral("/README");
    f->acOpenFile->trigger();
    // The file has no ending, yet its folder is opened as for a picture. README is not among the
    // two entries, so the selection falls on the first, and no error appears. A drop of such a
    // name is treated differently; see dropOfNameWithoutExtensionThenAValidOne.
    QCOMPARE(f->filOrZip, 0);
    QCOMPARE(f->ListBox1->count(), 2);
    QCOMPARE(f->ListBox1->currentRow(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::dragOverOffersCopy()
{
    Form f;
    // Plain text has no file to open, yet the drag is accepted on entering. What the data holds is
    // judged only at the drop, as dropWithoutFileNameDoesNothing shows.
    QMimeData text;
    text.setText(QStringLiteral("some words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::LinkAction | Qt::CopyAction, &text,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f->DropTarget1, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
}

void TestNavigation::dropOpensTheFirstNameOnly()
{
    QTemporaryDir dir;
    const QString a = writeRow(dir, 3, QStringLiteral("a"));
    const QString b = writeRow(dir, 2, QStringLiteral("b"));
    Form f;
    // Three names from two folders. A count of 3 with row 2 selected can only come from the first;
    // the second and third would both list the two pictures of "b".
    drop(*f, {fileUrl(a + QStringLiteral("/p3.png")), fileUrl(b + QStringLiteral("/p1.png")),
              fileUrl(b)});
    QTRY_COMPARE(f->ListBox1->count(), 3);
    QCOMPARE(f->zipFilMei, a + QStringLiteral("/p3.png"));
    QCOMPARE(f->ListBox1->currentRow(), 2);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("3/3"));
    // The bulk update has ended: the list relays out and tells of changes again.
    QVERIFY(f->ListBox1->updatesEnabled());
    QVERIFY(!f->ListBox1->signalsBlocked());
}

void TestNavigation::dropOfNameWithoutExtensionThenAValidOne()
{
    QTemporaryDir dir;
    const QString root = writeRow(dir, 3);
    writeBytes(dir.path() + QStringLiteral("/README"), "text");
    Form f({root});
    drop(*f, {fileUrl(dir.path() + QStringLiteral("/README"))});
    // The open is queued by the drop, so the error is waited for.
    QTRY_COMPARE(f.dialogs.errors.size(), 1);
    QVERIFY(f.dialogs.errors.first().contains(dir.path() + QStringLiteral("/README")));
    QCOMPARE(f->ListBox1->count(), 0);
    // The name that failed has replaced the earlier source, whose entries are gone from the list.
    QCOMPARE(f->zipFilMei, dir.path() + QStringLiteral("/README"));
    QVERIFY(f->ListBox1->updatesEnabled());
    // The failed open has to leave the list usable too. With signals still blocked, the next drop
    // would fill it without the window following the selection.
    QVERIFY(!f->ListBox1->signalsBlocked());

    drop(*f, {fileUrl(root + QStringLiteral("/p2.png"))});
    QTRY_COMPARE(f->ListBox1->count(), 3);
    QCOMPARE(f->ListBox1->currentRow(), 1);
    f->acTugi->trigger();
    QCOMPARE(f->ListBox1->currentRow(), 2);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("3/3"));
    // Still the one error from the first drop; the second open added none.
    QCOMPARE(f.dialogs.errors.size(), 1);
}

void TestNavigation::dropOfAFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("filOrZip");
    // A folder's tree from its first position; a dotted folder name is taken for a file, so
    // its parent's tree is listed.
    QTest::newRow("plain") << QStringLiteral("top/pics") << 2 << 2;
    // "top" holds both folders with two pictures each, so listing the parent gives 4 where the
    // plain folder gives 2, and the mode is that of a file.
    QTest::newRow("dotted") << QStringLiteral("top/2024.05") << 4 << 0;
}

void TestNavigation::dropOfAFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, count);
    QFETCH(int, filOrZip);
    QTemporaryDir dir;
    writeRow(dir, 2, QStringLiteral("top/pics"));
    writeRow(dir, 2, QStringLiteral("top/2024.05"));
    Form f;
    drop(*f, {fileUrl(dir.path() + u'/' + folder)});
    QTRY_COMPARE(f->ListBox1->count(), count);
    QCOMPARE(f->filOrZip, filOrZip);
    QCOMPARE(f->ListBox1->currentRow(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
}

// A folder whose name is not UTF-8 reaches the window garbled, by every way in: the open says
// why it cannot be opened, and no garbled path is kept for the next start.
void TestNavigation::garbledFolderName_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("picture"); // a picture in the folder rather than the folder
    // Three ways in, each with the folder and with a picture in it, make six rows.
    for (const char *way : {"argument", "dialog", "drop"}) {
        QTest::addRow("%s, the folder", way) << QString::fromLatin1(way) << false;
        QTest::addRow("%s, a picture in it", way) << QString::fromLatin1(way) << true;
    }
}

void TestNavigation::garbledFolderName()
{
    QFETCH(QString, way);
    QFETCH(bool, picture);
    QTemporaryDir dir;
    // The bytes FF and FE occur nowhere in valid UTF-8, so no decoding can turn this name into
    // proper text.
    const QByteArray folderBytes = QFile::encodeName(dir.path()) + "/bad\xff\xfe";
    // Made by the system call because a QString cannot carry these bytes to a Qt function.
    QCOMPARE(::mkdir(folderBytes.constData(), 0755), 0);
    writeImage(dir.path() + QStringLiteral("/p1.png"), {4, 4});
    // The guard below uses both byte names by reference, so they are declared first. It runs when
    // the test ends, after the form is gone and before the temporary folder is removed, and takes
    // the picture away first because rmdir needs an empty folder.
    const QByteArray pictureBytes = folderBytes + "/p1.png";
    // The temporary folder cannot remove a name it cannot decode: take it away by its bytes.
    const auto removeGarbled = qScopeGuard([&] {
        ::unlink(pictureBytes.constData());
        ::rmdir(folderBytes.constData());
    });
    // The picture is written under a readable name and then moved by its bytes into the folder,
    // since writeImage takes a QString.
    QCOMPARE(std::rename(QFile::encodeName(dir.path() + QStringLiteral("/p1.png")).constData(),
                         pictureBytes.constData()),
             0);
    const QByteArray rawBytes = picture ? pictureBytes : folderBytes;
    const QString garbled = QFile::decodeName(rawBytes);
    // Without a replacement character the name would have been decoded after all and the rest
    // would test nothing.
    QVERIFY(garbled.contains(QChar::ReplacementCharacter));

    const QString before = writeRow(dir, 2);
    // Held by pointer because the two branches start the form with different arguments and the
    // checks after them need it alive.
    std::unique_ptr<Form> f;
    if (way == QStringLiteral("argument")) {
        f = std::make_unique<Form>(QStringList{garbled});
    } else {
        f = std::make_unique<Form>(QStringList{before});
        // A good source is open first, so the empty list at the end shows that the failed open has
        // let go of it.
        QCOMPARE((*f)->ListBox1->count(), 2);
        if (way == QStringLiteral("dialog")) {
            if (picture) {
                f->dialogs.fileChoices << garbled;
                (*f)->acOpenFile->trigger();
            } else {
                f->dialogs.folderChoices << garbled;
                (*f)->acOpenFolda->trigger();
            }
        } else {
            // As a drop gives it: the name's bytes, percent-encoded.
            const QByteArray url = QByteArray("file://") + rawBytes.toPercentEncoding("/");
            // Slashes are left as they are and the two bytes become %FF%FE. A URL made from the
            // garbled text would carry replacement characters instead of the real bytes.
            drop(**f, {QUrl::fromEncoded(url)});
        }
    }
    // With a drop the error comes in a later turn of the event loop; for the other two ways the
    // wait ends at once if it is already there.
    QTRY_COMPARE(f->dialogs.errors.size(), 1);
    const QString error = f->dialogs.errors.first();
    QVERIFY2(
        error.contains(QStringLiteral("フォルダ名に UTF-8 として読めない文字が含まれています")),
        qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("/bad")), qPrintable(error));
    // These are the values the window would store on closing, so the garbled name must not be
    // among them.
    QVERIFY((*f)->zipFilMei.isEmpty());
    QCOMPARE((*f)->filOrZip, 0);
    QCOMPARE((*f)->ListBox1->count(), 0);
}

void TestNavigation::dropWithoutFileNameDoesNothing()
{
    QTemporaryDir dir;
    const QString root = writeRow(dir, 2);
    Form f({root});
    f->ListBox1->setCurrentRow(1);
    // The text looks like a path, but it is not offered as a URL and must not be opened.
    drop(*f, {}, QStringLiteral("/etc/passwd"));
    // This one is a URL and ends like a picture, but it names no local file.
    drop(*f, {QUrl(QStringLiteral("https://example.org/a.png"))});
    QCoreApplication::processEvents(); // the drop's work is queued; give it its turn
    QCOMPARE(f->zipFilMei, root);
    QCOMPARE(f->ListBox1->count(), 2);
    QCOMPARE(f->ListBox1->currentRow(), 1);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::dropOfAnArchiveInCapitals()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/photo.ZIP");
    writeZip(zip, {{"a.png", pngBytes({3, 4})}, {"b.png", pngBytes({5, 4})}});
    Form f;
    drop(*f, {fileUrl(zip)});
    QTRY_COMPARE(f->ListBox1->count(), 2);
    // The ending in capitals must still select archive mode, 1, and not list the folder around the
    // file.
    QCOMPARE(f->filOrZip, 1);
    QCOMPARE(f->zipFilMei, zip);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("3x4"));
    // The widths 3 and 5 tell the two entries apart, so the label shows that the step read the
    // second one from the archive.
    f->acTugi->trigger();
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("5x4"));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestNavigation::toolButtonTurnsItsContent()
{
    Form f;
    vv::ToolButton *button = f->btnSlide;
    // The button's own drawing serves as the reference, so the test needs no stored picture and
    // does not depend on the font.
    const QImage straight = button->grab().toImage();
    button->setRotationAngle(90);
    QCOMPARE(button->RotationAngle(), 90.0F);
    QVERIFY(button->grab().toImage() != straight);
    // A full turn must give exactly the upright drawing, pixel for pixel, without traces of a
    // rotated painting.
    button->setRotationAngle(360);
    QCOMPARE(button->grab().toImage(), straight);
}

void TestNavigation::closeButton()
{
    Form f;
    // Right and middle clicks come first, while the window is still open to show that they had no
    // effect.
    press(f->btnClose, Qt::RightButton);
    press(f->btnClose, Qt::MiddleButton);
    QVERIFY(f->isVisible());
    press(f->btnClose, Qt::LeftButton);
    QVERIFY(!f->isVisible());
}

// Creates the QApplication that widgets need before any form exists, then runs the private slots
// in the order they are declared.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"

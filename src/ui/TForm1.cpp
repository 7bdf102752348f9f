#include "ui/TForm1.h"

#include "base/WorkControl.h"
#include "catalogue/ArchiveCheck.h"
#include "catalogue/KeptArchive.h"
#include "platform/system/ErrorReport.h"
#include "thumbs/ThumDrawer.h"
#include "ui/DropTarget.h"
#include "ui/ElidingLabel.h"
#include "ui/IconList.h"
#include "ui/ImageControl.h"
#include "ui/StyleBook.h"
#include "ui/ToolButton.h"
#include "viewer/PictureAhead.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace vv {

namespace {

constexpr int kClientWidth = 1064;
constexpr int kClientHeight = 683;
constexpr int kBarHeight = 25;
constexpr int kStatusBar1DesignHeight = 105;
constexpr int kStatusBar2Height = 22;
constexpr int kStartWaitTries = 100;
constexpr int kStartWaitStepMs = 10;
// How long a look-ahead waits for the picture's paint before it starts without it.
constexpr int kAheadFallbackMs = 100;
constexpr int kToolbarWidth = 377;
constexpr int kThumbRowHeight = 80;
constexpr int kPagerWidth = 25;
constexpr int kThumbStripWidth = 800;
constexpr int kTimerMs = 100;

// The divider rows of the main popup menu: 30 hyphen-minus characters.
const QString kDivider = QString(30, u'-');

// A slot that runs one of the window's handlers under the shared error report.
auto guardedSlot(TForm1 *form, void (TForm1::*handler)())
{
    return [form, handler] { guarded([&] { (form->*handler)(); }); };
}

// A click on the seek bar's groove moves the thumb there, as users of a seek bar expect.
class SeekStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QFrame *makeBar(QWidget *parent, const char *name, int height)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFixedHeight(height);
    return bar;
}

// A label of the top or bottom bar. One with a width keeps at least that width and grows to
// show its whole text (a counter such as 10000/10000 never loses a digit); one without fills
// what is left and shortens a long text visibly with an ellipsis.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &designText, int width = 0)
{
    QLabel *label =
        width > 0 ? new QLabel(designText, parent) : new ElidingLabel(designText, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 0, 4, 0);
    if (width > 0) {
        label->setMinimumWidth(width);
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    } else {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return label;
}

} // namespace

void Panel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

TForm1::TForm1(const Services &servicesIn, QWidget *parent)
    : QWidget(parent), keptArchive(std::make_unique<KeptArchive>()), services(servicesIn)
{
    setWindowTitle(QStringLiteral("Vavevizez")); // the design caption, until FormCreate
    ImageList1 = iconList();
    setStyleSheet(styleBook());
    buildControls();
    buildActions();
    buildToolbar();
    buildMenus();
    buildTimers();
    FormCreate();
}

TForm1::~TForm1()
{
    thumDrawer.reset(); // its draws end while the slots still exist
    FormDestroy();
}

void TForm1::buildControls()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: the toolbar buttons on the left, then counter, size and file name.
    Panel1 = makeBar(this, "Panel1", kBarHeight);
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    pnlMenu = new QWidget(Panel1);
    pnlMenu->setObjectName(QStringLiteral("pnlMenu"));
    pnlMenu->setFixedWidth(kToolbarWidth);
    new QHBoxLayout(pnlMenu);
    pnlMenu->layout()->setContentsMargins(0, 0, 0, 0);
    pnlMenu->layout()->setSpacing(0);
    Panel4 = new QWidget(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *labels = new QHBoxLayout(Panel4);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(0);
    lblBanme = makeLabel(Panel4, "lblBanme", QStringLiteral("枚目"), 80);
    lblOkisa = makeLabel(Panel4, "lblOkisa", QStringLiteral("サイズ"), 70);
    lblFilmei = makeLabel(Panel4, "lblFilmei", QStringLiteral("ファイル名"));
    labels->addWidget(lblBanme);
    labels->addWidget(lblOkisa);
    labels->addWidget(lblFilmei, 1);
    top->addWidget(pnlMenu);
    top->addWidget(Panel4, 1);
    column->addWidget(Panel1);

    // The picture panel: the picture control is placed by the layout, not by Qt.
    pnlMain = new Panel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setMinimumSize(1, 1);
    ImageControl1 = new ImageControl(pnlMain);
    ImageControl1->setObjectName(QStringLiteral("ImageControl1"));
    DropTarget1 = new DropTarget(this, ImageControl1);
    DropTarget1->setObjectName(QStringLiteral("DropTarget1"));
    DropTarget1->setToolTip(QStringLiteral("一度マウスクリックすると、マウスロールが効きます"));
    ListBox1 = new QListWidget(pnlMain);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 8, 400, 400);
    ListBox1->setUniformItemSizes(true);
    // It takes the focus when clicked (then it keeps the arrow, page and letter keys), but is
    // no tab stop and draws no focus frame.
    ListBox1->setFocusPolicy(Qt::ClickFocus);
    ListBox1->setAttribute(Qt::WA_MacShowFocusRect, false);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->hide();
    ListBox1->raise();
    column->addWidget(pnlMain, 1);
    connect(pnlMain, &Panel::resized, this, &TForm1::pnlMainResize);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            guarded([this] { ListBox1Change(); });
    });

    // Bottom bars: thumbnails and the seek bar, then the full path.
    StatusBar1 = makeBar(this, "StatusBar1", kStatusBar1DesignHeight);
    auto *status = new QVBoxLayout(StatusBar1);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    pnlThumMain = new Panel(StatusBar1);
    pnlThumMain->setObjectName(QStringLiteral("pnlThumMain"));
    pnlThumMain->setFixedHeight(kThumbRowHeight);
    buildThumbRow();
    pnlSeek = new QWidget(StatusBar1);
    pnlSeek->setObjectName(QStringLiteral("pnlSeek"));
    pnlSeek->setFixedHeight(kBarHeight);
    auto *seek = new QHBoxLayout(pnlSeek);
    seek->setContentsMargins(4, 0, 4, 0);
    TrackBar1 = new TrackBar(Qt::Horizontal, pnlSeek);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    TrackBar1->setRange(0, 0);
    TrackBar1->setSingleStep(1);
    TrackBar1->setToolTip(QStringLiteral("表示画像変更"));
    auto *seekStyle = new SeekStyle;
    seekStyle->setParent(TrackBar1);
    TrackBar1->setStyle(seekStyle);
    TrackBar1->installEventFilter(this);
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    seek->addWidget(TrackBar1);
    status->addWidget(pnlThumMain);
    status->addStretch(1);
    status->addWidget(pnlSeek);
    column->addWidget(StatusBar1);

    StatusBar2 = makeBar(this, "StatusBar2", kStatusBar2Height);
    auto *pathBar = new QHBoxLayout(StatusBar2);
    pathBar->setContentsMargins(0, 0, 0, 0);
    lblFullPath = makeLabel(StatusBar2, "lblFullPath", QStringLiteral("フルパス名"));
    pathBar->addWidget(lblFullPath);
    // The size grip sits in the window's corner, where it also serves the frame-only mode.
    pathBar->addWidget(new QSizeGrip(StatusBar2), 0, Qt::AlignBottom | Qt::AlignRight);
    column->addWidget(StatusBar2);

    resize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::buildThumbRow()
{
    // Three children placed by hand: the pager buttons on either side of the ten slots.
    const auto pager = [this](QWidget *panel, int index, const char *name, const QString &text,
                              const QString &hint, void (TForm1::*handler)()) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(hint);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(0, index * kPagerWidth, kPagerWidth, kPagerWidth);
        connect(button, &QToolButton::clicked, this, guardedSlot(this, handler));
        return button;
    };
    const auto panel = [this](const char *name, int x, int width) {
        auto *widget = new QWidget(pnlThumMain);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(x, 0, width, kThumbRowHeight);
        return widget;
    };
    pnlThumLeft = panel("pnlThumLeft", 0, kPagerWidth);
    pnlThumb = panel("pnlThumb", kPagerWidth, kThumbStripWidth);
    pnlThumRight = panel("pnlThumRight", kPagerWidth + kThumbStripWidth, kPagerWidth);
    // The forward pagers stand right of the ten slots; in a window too narrow for the whole
    // strip they keep to its right edge, over the slots cut off there, so that paging forward
    // stays in reach at any width.
    pnlThumRight->raise();
    if (auto *row = qobject_cast<Panel *>(pnlThumMain))
        connect(row, &Panel::resized, this, [this] {
            const int x = qBound(kPagerWidth, pnlThumMain->width() - kPagerWidth,
                                 kPagerWidth + kThumbStripWidth);
            pnlThumRight->move(x, 0);
        });
    sbtnLeft = pager(pnlThumLeft, 0, "sbtnLeft", QStringLiteral("<1"),
                     QStringLiteral("10個前の画像サムネイル表示"), &TForm1::sbtnLeftClick);
    sbtnLeft2 = pager(pnlThumLeft, 1, "sbtnLeft2", QStringLiteral("<2"),
                      QStringLiteral("20個前の画像サムネイル表示"), &TForm1::sbtnLeft2Click);
    sbtnLeft3 = pager(pnlThumLeft, 2, "sbtnLeft3", QStringLiteral("<3"),
                      QStringLiteral("30個前の画像サムネイル表示"), &TForm1::sbtnLeft3Click);
    sbtnRight = pager(pnlThumRight, 0, "sbtnRight", QStringLiteral("1>"),
                      QStringLiteral("10個次の画像サムネイル表示"), &TForm1::sbtnRightClick);
    sbtnRight2 = pager(pnlThumRight, 1, "sbtnRight2", QStringLiteral("2>"),
                       QStringLiteral("20個次の画像サムネイル表示"), &TForm1::sbtnRight2Click);
    sbtnRight3 = pager(pnlThumRight, 2, "sbtnRight3", QStringLiteral("3>"),
                       QStringLiteral("30個次の画像サムネイル表示"), &TForm1::sbtnRight3Click);
}

void TForm1::buildActions()
{
    const auto add = [this](const char *name, const QString &text, void (TForm1::*handler)()) {
        auto *action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, guardedSlot(this, handler));
        addAction(action);
        return action;
    };
    acOpenFile = add("acOpenFile", QStringLiteral("ファイルを開く"), &TForm1::acOpenFileExecute);
    acOpenFolda = add("acOpenFolda", QStringLiteral("フォルダを開く"), &TForm1::acOpenFoldaExecute);
    acMae = add("acMae", QStringLiteral("前の画像表示"), &TForm1::acMaeExecute);
    acTugi = add("acTugi", QStringLiteral("次の画像"), &TForm1::acTugiExecute);
    acLkaiten = add("acLkaiten", QStringLiteral("画像左90度回転"), &TForm1::acLkaitenExecute);
    acRkaiten = add("acRkaiten", QStringLiteral("画像右90度回転"), &TForm1::acRkaitenExecute);
    acSlide = add("acSlide", QStringLiteral("スライドOn/Off"), &TForm1::acSlideExecute);
    acSaizen = add("acSaizen", QStringLiteral("フォーム最前面"), &TForm1::acSaizenExecute);
    acWaku = add("acWaku", QStringLiteral("フォーム枠のみ表示"), &TForm1::acWakuExecute);
    acKabe = add("acKabe", QStringLiteral("画像を壁紙にする"), &TForm1::acKabeExecute);
    acCopy = add("acCopy", QStringLiteral("画像をクリップボードにコピー"), &TForm1::acCopyExecute);
    acLiView = add("acLiView", QStringLiteral("画像リストの表示"), &TForm1::acLiViewExecute);
    acThumb = add("acThumb", QStringLiteral("サムネイル表示"), &TForm1::acThumbExecute);
    acAbout = add("acAbout", QStringLiteral("acAbout"), &TForm1::acAboutExecute);
    acClose = add("acClose", QStringLiteral("閉じる"), &TForm1::acCloseExecute);
}

void TForm1::buildToolbar()
{
    auto *row = static_cast<QHBoxLayout *>(pnlMenu->layout());
    const auto add = [this, row](const char *name, const QString &letter, int icon,
                                 const QString &hint) {
        auto *button = new ToolButton(pnlMenu);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(letter);
        button->setIcon(ImageList1.value(icon));
        button->setToolTip(hint);
        button->setFixedSize(kBarHeight, kBarHeight);
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        return button;
    };
    // Bound to an action: the button keeps its own letter and hint and runs the action on click.
    const auto bind = [this](ToolButton *button, QAction *action) {
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    };
    // The others react on the press and tell the buttons apart.
    const auto onPress = [this](ToolButton *button, void (TForm1::*handler)(Qt::MouseButtons)) {
        connect(button, &ToolButton::mouseDown, this, [this, handler](Qt::MouseButtons buttons) {
            guarded([&] { (this->*handler)(buttons); });
        });
    };

    btnFileOpen = add("btnFileOpen", QStringLiteral("F"), 0,
                      QStringLiteral("ファイルを開く(右クリック:フォルダを開く)"));
    onPress(btnFileOpen, &TForm1::btnFileOpenMouseDown);
    btnMae = add("btnMae", QStringLiteral("<"), 1,
                 QStringLiteral("前の画像表示(右クリック:最初の画像表示"));
    onPress(btnMae, &TForm1::btnMaeMouseDown);
    btnTugi = add("btnTugi", QStringLiteral(">"), 2,
                  QStringLiteral("次の画像表示(右クリック:最後の画像表示"));
    onPress(btnTugi, &TForm1::btnTugiMouseDown);
    btnLkaiten = add("btnLkaiten", QStringLiteral("L"), 3, QStringLiteral("画像左90度回転"));
    bind(btnLkaiten, acLkaiten);
    btnRkaiten = add("btnRkaiten", QStringLiteral("R"), 4, QStringLiteral("画像右90度回転"));
    bind(btnRkaiten, acRkaiten);
    btnSlide = add("btnSlide", QStringLiteral("S"), 5, QStringLiteral("スライドOn/Off"));
    bind(btnSlide, acSlide);
    btnTime = add("btnTime", QStringLiteral("T"), 6, QStringLiteral("スライド間隔時間設定"));
    onPress(btnTime, &TForm1::btnTimeMouseDown);
    btnSaizen =
        add("btnSaizen", QStringLiteral("Z"), 7, QStringLiteral("フォーム最前面表示On/Off"));
    bind(btnSaizen, acSaizen);
    btnWaku = add("btnWaku", QStringLiteral("W"), 8, QStringLiteral("フォーム枠のみ表示On/Off"));
    btnWaku->setShowHint(false);
    bind(btnWaku, acWaku);
    btnKabe = add("btnKabe", QStringLiteral("K"), 9, QStringLiteral("画像を壁紙にする"));
    bind(btnKabe, acKabe);
    btnCopy =
        add("btnCopy", QStringLiteral("C"), 10, QStringLiteral("画像をクリップボードにコピー"));
    bind(btnCopy, acCopy);
    btnList = add("btnList", QStringLiteral("V"), 11, QStringLiteral("画像リスト表示On/Off"));
    bind(btnList, acLiView);
    btnThumb = add("btnThumb", QStringLiteral("M"), 12, QStringLiteral("サムネイル表示On/Off"));
    btnThumb->setFocusPolicy(Qt::ClickFocus); // takes the focus, but is no tab stop
    bind(btnThumb, acThumb);
    btnAbout = add("btnAbout", QStringLiteral("A"), 13, QStringLiteral("About表示"));
    bind(btnAbout, acAbout);
    btnClose = add("btnClose", QStringLiteral("E"), 18, QString());
    btnClose->setFocusPolicy(Qt::StrongFocus);
    onPress(btnClose, &TForm1::btnCloseMouseDown);
    row->addStretch(1);
}

void TForm1::buildMenus()
{
    PMenuMain = new QMenu(this);
    PMenuMain->setObjectName(QStringLiteral("PMenuMain"));
    const auto item = [this](const char *name, const QString &text, int icon) {
        auto *action = PMenuMain->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        if (icon >= 0)
            action->setIcon(ImageList1.value(icon));
        return action;
    };
    // An item bound to an action shows the action's text unless it has its own.
    const auto forAction = [this, item](const char *name, QAction *command, int icon,
                                        const QString &ownText = QString()) {
        auto *action = item(name, ownText.isEmpty() ? command->text() : ownText, icon);
        connect(action, &QAction::triggered, command, &QAction::trigger);
        return action;
    };
    const auto forHandler = [this, item](const char *name, const QString &text, int icon,
                                         void (TForm1::*handler)()) {
        auto *action = item(name, text, icon);
        connect(action, &QAction::triggered, this, guardedSlot(this, handler));
        return action;
    };
    pmOpenFile = forAction("pmOpenFile", acOpenFile, 14);
    pmOpenFolda = forAction("pmOpenFolda", acOpenFolda, 15);
    MenuItem1 = item("MenuItem1", kDivider, -1);
    pmSaisyo = forHandler("pmSaisyo", QStringLiteral("一番最初の画像"), 16, &TForm1::pmSaisyoClick);
    pmMae = forAction("pmMae", acMae, 1, QStringLiteral("前の画像"));
    pmTugi = forAction("pmTugi", acTugi, 2);
    pmSaigo = forHandler("pmSaigo", QStringLiteral("一番最後の画像"), 17, &TForm1::pmSaigoClick);
    MenuItem2 = item("MenuItem2", kDivider, -1);
    pmLkaiten = forAction("pmLkaiten", acLkaiten, 3, QStringLiteral("画像左回転"));
    pmRkaiten = forAction("pmRkaiten", acRkaiten, 4, QStringLiteral("画像右回転"));
    pmSuraid = forAction("pmSuraid", acSlide, 5);
    pmTime = forHandler("pmTime", QStringLiteral("スライド間隔時間設定"), 6, &TForm1::pmTimeClick);
    pmSaizen = forAction("pmSaizen", acSaizen, 7, QStringLiteral("フォーム最前面表示On/Off"));
    pmWaku = forAction("pmWaku", acWaku, 8, QStringLiteral("枠のみ表示On/Off"));
    MenuItem3 = item("MenuItem3", kDivider, -1);
    pmKabegami = forAction("pmKabegami", acKabe, 9);
    pmCopy = forAction("pmCopy", acCopy, 10);
    pmLiView = forAction("pmLiView", acLiView, 11, QStringLiteral("画像リスト表示On/Off"));
    pmThumView = forAction("pmThumView", acThumb, 12, QStringLiteral("サムネイル表示On/Off"));
    MenuItem4 = item("MenuItem4", kDivider, -1);
    pmAbout = forAction("pmAbout", acAbout, 13, QStringLiteral("About表示"));
    pmClose = forAction("pmClose", acClose, 18);
    connect(PMenuMain, &QMenu::aboutToShow, this,
            [this] { guarded([this] { PMenuMainPopup(); }); });

    PMenuTime = new QMenu(this);
    PMenuTime->setObjectName(QStringLiteral("PMenuTime"));
}

void TForm1::buildTimers()
{
    const auto timer = [this](const char *name, void (TForm1::*handler)()) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(kTimerMs);
        connect(t, &QTimer::timeout, this, guardedSlot(this, handler));
        t->start();
        return t;
    };
    Timer1 = timer("Timer1", &TForm1::Timer1Timer);
    // A coarse timer may step a slide up to a twentieth of its interval early or late.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer2 = timer("Timer2", &TForm1::Timer2Timer);
    aheadFallback = new QTimer(this);
    aheadFallback->setSingleShot(true);
    aheadFallback->setInterval(kAheadFallbackMs);
    connect(aheadFallback, &QTimer::timeout, this, [this] { startPendingLookAhead(); });
    // Queued: the look-ahead starts once the frame with the picture has gone to the screen.
    connect(
        ImageControl1, &ImageControl::pictureDrawn, this, [this] { startPendingLookAhead(); },
        Qt::QueuedConnection);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    // The bars take the heights they have after the start before the window is first drawn, so
    // that it is drawn once with them rather than once more a moment later.
    pnlThumMain->hide();
    StatusBar1->setFixedHeight(kBarHeight); // the seek bar alone
    if (QWindow *window = windowHandle()) {
        // On a screen with another pixel ratio the picture is drawn again for it.
        connect(window, &QWindow::screenChanged, this, [this] { pnlMainResize(); });
        // The start follows the first expose at once; the regular look below is the fallback.
        window->installEventFilter(this);
    }
    startWhenOnScreen(kStartWaitTries);
}

void TForm1::changeEvent(QEvent *event)
{
    // Shown normal, the window's own bounds are the ones to keep again.
    if (event->type() == QEvent::WindowStateChange &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        boundsReadWhileMaximised.reset();
    QWidget::changeEvent(event);
}

void TForm1::startWhenOnScreen(int triesLeft)
{
    // The start-up sequence runs in a window that is on screen and painted, so a slow first
    // open (a large picture, a long archive) happens under the title that warns of it.
    if (closing || startBegun) // closed before it came on screen, or begun already
        return;
    const QWindow *window = windowHandle();
    if (window && !window->isExposed() && triesLeft > 0) {
        QTimer::singleShot(kStartWaitStepMs, this,
                           [this, triesLeft] { startWhenOnScreen(triesLeft - 1); });
        return;
    }
    // Exposed means painted: the window drew itself when the expose arrived.
    startBegun = true;
    guarded([this] { FormShow(); });
    started = true;
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Only keys that the focused control left unconsumed arrive here.
    guarded([&] { FormKeyDown(event); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so that it runs once the window has handled the expose, which paints it. An
    // expose that leaves the window hidden changes nothing: the regular look goes on.
    if (event->type() == QEvent::Expose && !startBegun && watched == windowHandle()) {
        QTimer::singleShot(0, this, [this] {
            if (windowHandle() && windowHandle()->isExposed())
                startWhenOnScreen(0);
        });
    }
    // The list panel and the seek bar step once per wheel notch and do not scroll themselves.
    if (event->type() == QEvent::Wheel &&
        (watched == ListBox1->viewport() || watched == TrackBar1)) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (watched == TrackBar1) {
            if (const int step = trackWheel.add(delta))
                guarded([&] { TrackBar1MouseWheel(step); });
        } else if (const int step = listWheel.add(delta)) {
            guarded([&] { ListBox1MouseWheel(step); });
        }
        return true;
    }
    if (watched == TrackBar1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        guarded([this] { TrackBar1Click(); });
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (closing) {
        event->accept();
        return;
    }
    // A close that arrives while one is being answered (its "cannot save" box open, say) is
    // the same request again: the first one writes the settings and ends the run.
    if (closeAnswering) {
        event->ignore();
        return;
    }
    const QScopedValueRollback answering(closeAnswering, true);
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    closing = true;
    if (openWork) // a walk or an archive check still running stops now
        openWork->cancel();
    stopArchiveCheck();
    event->accept();
    // A message box open over the window goes with it, so nothing keeps the program alive.
    dismissBoxes();
    Q_EMIT closed();
}

void TForm1::closeWithoutWaiting()
{
    // The close under way has written the settings (or failed to, and says so in its box): the
    // box goes, and that close goes on and ends the run.
    if (closeAnswering) {
        dismissBoxes();
        return;
    }
    close();
}

void TForm1::dismissBoxes()
{
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

} // namespace vv

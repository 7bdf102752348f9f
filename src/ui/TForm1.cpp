#include "ui/TForm1.h"

#include "platform/ErrorReport.h"
#include "ui/ImageControl.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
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

QFrame *makeBar(QWidget *parent, const char *name, int height)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFixedHeight(height);
    return bar;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &designText)
{
    auto *label = new QLabel(designText, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

} // namespace

void Panel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

TForm1::TForm1(const Services &servicesIn, QWidget *parent) : QWidget(parent), services(servicesIn)
{
    setWindowTitle(QStringLiteral("Vavevizez")); // the design caption, until FormCreate
    buildControls();
    buildActions();
    FormCreate();
}

TForm1::~TForm1()
{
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
    pnlMenu->setFixedWidth(377);
    new QHBoxLayout(pnlMenu);
    pnlMenu->layout()->setContentsMargins(0, 0, 0, 0);
    pnlMenu->layout()->setSpacing(0);
    Panel4 = new QWidget(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *labels = new QHBoxLayout(Panel4);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(0);
    lblBanme = makeLabel(Panel4, "lblBanme", QStringLiteral("枚目"));
    lblBanme->setFixedWidth(80);
    lblOkisa = makeLabel(Panel4, "lblOkisa", QStringLiteral("サイズ"));
    lblOkisa->setFixedWidth(70);
    lblFilmei = makeLabel(Panel4, "lblFilmei", QStringLiteral("ファイル名"));
    lblFilmei->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    DropTarget1 = new QWidget(ImageControl1);
    DropTarget1->setObjectName(QStringLiteral("DropTarget1"));
    DropTarget1->setCursor(Qt::ArrowCursor);
    DropTarget1->setToolTip(QStringLiteral("一度マウスクリックすると、マウスロールが効きます"));
    DropTarget1->setAcceptDrops(true);
    ListBox1 = new QListWidget(pnlMain);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 8, 400, 400);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    pnlThumMain = new QWidget(StatusBar1);
    pnlThumMain->setObjectName(QStringLiteral("pnlThumMain"));
    pnlThumMain->setFixedHeight(80);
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
    seek->addWidget(TrackBar1);
    status->addWidget(pnlThumMain);
    status->addStretch(1);
    status->addWidget(pnlSeek);
    column->addWidget(StatusBar1);

    StatusBar2 = makeBar(this, "StatusBar2", kStatusBar2Height);
    auto *pathBar = new QHBoxLayout(StatusBar2);
    pathBar->setContentsMargins(0, 0, 0, 0);
    lblFullPath = makeLabel(StatusBar2, "lblFullPath", QStringLiteral("フルパス名"));
    lblFullPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathBar->addWidget(lblFullPath);
    column->addWidget(StatusBar2);

    resize(kClientWidth, kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::buildActions()
{
    const auto add = [this](const char *name, const QString &text, void (TForm1::*handler)()) {
        auto *action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
        addAction(action);
        return action;
    };
    acLkaiten = add("acLkaiten", QStringLiteral("画像左90度回転"), &TForm1::acLkaitenExecute);
    acRkaiten = add("acRkaiten", QStringLiteral("画像右90度回転"), &TForm1::acRkaitenExecute);
    acLiView = add("acLiView", QStringLiteral("画像リストの表示"), &TForm1::acLiViewExecute);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    startWhenOnScreen(kStartWaitTries);
}

void TForm1::startWhenOnScreen(int triesLeft)
{
    // The start-up sequence runs in a window that is on screen and painted, so a slow first
    // open (a large picture, a long archive) happens under the title that warns of it.
    if (closing) // closed before it came on screen: nothing starts
        return;
    const QWindow *window = windowHandle();
    if (window && !window->isExposed() && triesLeft > 0) {
        QTimer::singleShot(kStartWaitStepMs, this,
                           [this, triesLeft] { startWhenOnScreen(triesLeft - 1); });
        return;
    }
    repaint();
    guarded([this] { FormShow(); });
    started = true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (closing) {
        event->accept();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    closing = true;
    event->accept();
    // A message box open over the window goes with it, so nothing keeps the program alive.
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
    Q_EMIT closed();
}

} // namespace vv

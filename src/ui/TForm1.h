#pragma once

#include "platform/picture/Bitmap.h"

#include "viewer/FitGeometry.h"
#include "viewer/WheelStep.h"

#include <QIcon>
#include <QList>
#include <QPointF>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QMimeData;
class QTimer;
class QToolButton;

namespace vv {

class Clipboard;
class StartPicture;
class Cursor;
class Dialogs;
class DropTarget;
class ImageControl;
class Screens;
class PictureAhead;
struct PictureKey;
struct ScratchPlace;
enum class CopyUse;
struct ShownPicture;
class TForm3;
class ThumDrawer;
class ThumbImage;
class ToolButton;
class Wallpaper;
class WindowMove;
class WorkControl;
class ArchiveCheck;
class ArchiveReader;
class KeptArchive;

// What the main window needs of the platform, handed over at construction so that tests can
// pass their own.
struct Services {
    Dialogs *dialogs = nullptr;     // message boxes, file dialogs; null: none
    Cursor *cursor = nullptr;       // busy cursor; null: the cursor never changes
    Screens *screens = nullptr;     // displays' work areas; null: the window is not fitted to any
    Clipboard *clipboard = nullptr; // null: no clipboard service, nothing is copied
    Wallpaper *wallpaper = nullptr; // null: the wallpaper file is saved, the desktop not told
    QString exeFolder;              // holds the scratch folder; empty: the executable's folder
    QString settingsFile;           // empty: the executable's name with ".ini", in exeFolder
    QString wallpaperFolder;        // holds the wallpaper file; empty: exeFolder
    QStringList arguments;          // the command line without the program name
    StartPicture *startPicture = nullptr; // the argument's picture, decoded ahead; null: none
    // The window move a left drag on the picture starts; null: the window manager's own.
    WindowMove *windowMove = nullptr;
    // The thumbnail cache shared with the desktop (see sharedThumbnailFolder); empty: the strip
    // neither looks previews up there nor keeps them.
    QString thumbnailFolder;
};

// A panel that tells when its size changes.
class Panel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
Q_SIGNALS:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// The seek bar; Tag is 1 while the list's selection change writes its range and value.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;
    int Tag = 0;
};

// The list cap of a folder tree.
inline constexpr int kListCap = 10000;

// The main window, and the one place where the viewer's shared state lives. Its member
// functions are defined beside the subsystem each belongs to.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const Services &services, QWidget *parent = nullptr);
    ~TForm1() override;
    // True once the start-up sequence has run, shortly after the window is first shown.
    [[nodiscard]] bool isStarted() const { return started; }
    // True once a close of the window has been accepted.
    [[nodiscard]] bool isClosing() const { return closing; }
    // A close that nobody may be there to answer (a signal, the session ending): closes the
    // window as its close box does, and when a close is being answered already, with its box
    // open, that box goes and that close ends the run.
    void closeWithoutWaiting();
    // True while a decode runs on another thread: the decode-ahead workers' or the strip's.
    [[nodiscard]] bool isDecoding();

    // ---- lifecycle (app/TForm1_lifecycle.cpp) ----
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormDestroy();
    // The desktop session ends: the settings are written now, as a close may never come.
    void sessionEnds();
    void openStartupSource();
    void reportMissingSource(const QString &prefix);

    // ---- settings (app/TForm1_settings.cpp) ----
    void iniYomu();
    void iniKaku();
    // The settings file this window reads and writes.
    [[nodiscard]] QString iniFilePath() const;
    // The outer bounds the settings file keeps: those of the normal window, and in frame-only
    // mode those of the frameless one.
    [[nodiscard]] QRect storedBounds() const;
    QMargins framedMargins; // the normal window's frame, as it was when the settings were read
    // The stored bounds, when they were read while the window manager kept the window maximised
    // or full screen: the UI library cannot take them as the normal bounds then. They are what
    // the window comes back to until it is shown normal again.
    std::optional<QRect> boundsReadWhileMaximised;

    // ---- image list (catalogue/TForm1_list.cpp) ----
    void listset(const QString &filmei);
    void Foldalistset(const QString &folmei);
    void fillFromFolderTree(const QString &root);
    void FZ7OpenFile(const QString &fz7filmei);
    void FZ7OpenFolda(const QString &fz7Folda);
    void allReset();
    void forgetGarbledSource(const QString &path);
    void lbxChangeDraw(int iban);
    void ListBox1Change();
    // The position label and the seek bar follow the list's selection and length.
    void positionLabelsSet();
    void FZgazoHyoj(int fOrZ);
    // Runs a long part of an open (a folder walk, an archive check) off the UI thread while
    // the window keeps answering; a close or a newer open stops it (Cancelled). The path label
    // follows what the work reports.
    void runOpenWork(const std::function<void(WorkControl &)> &work);

    // ---- Archive source: ZIP, RAR, 7z, tar (catalogue/TForm1_zip.cpp) ----
    void filMeiFromZip(const QString &filmei);
    void ZIPfilHyouji(const QString &ofilmei);
    [[nodiscard]] QString scratchFolder() const;
    // The folder of the scratch tree where copies of use go (see copyFolder).
    [[nodiscard]] ScratchPlace scratchPlace(CopyUse use) const;
    // True while the entries after the first picture of the opened archive are still being
    // checked (the window goes on meanwhile).
    [[nodiscard]] bool archiveCheckRunning() const;
    // A newer source or a close makes the check of the previous archive void.
    void stopArchiveCheck();
    // Decodes an archive entry for key through the kept reader; an entry far from where the
    // reader stands is read with the window answering, the busy cursor shown and the path label
    // following the entries passed.
    [[nodiscard]] ShownPicture archivePicture(const PictureKey &key, const QString &label);
    // Decodes the shown picture (a file, or an archive entry) once more for key, as a far read:
    // with the window answering and the busy cursor shown, stopped by a newer picture or a
    // close (Cancelled). The path label is what it was afterwards.
    [[nodiscard]] ShownPicture shownPictureAgain(const PictureKey &key, const QString &label);
    // The far read itself: decodes key on a worker thread (an entry through reader) while the
    // window answers; the path label follows the entries passed.
    [[nodiscard]] ShownPicture farPicture(const PictureKey &key, const QString &label,
                                          const std::shared_ptr<ArchiveReader> &reader);
    // The check has gone through the archive: a damaged entry ends the list there.
    void archiveCheckEnded();

    // ---- display (viewer/TForm1_display.cpp) ----
    void gazoHyojFAIL();
    void pnlMainResize();
    void acRkaitenExecute();
    void acLkaitenExecute();
    void acLiViewExecute();
    // The picture panel in device pixels: what the shown picture is fitted to.
    [[nodiscard]] DisplayTarget displayTarget() const;
    // What pictures are decoded for: the largest panel the window can have on the displays (a
    // display's whole size at the highest pixel ratio), and at least the panel it has now. A
    // picture decoded for it is fitted to any panel size without its file.
    [[nodiscard]] DisplayTarget coverTarget() const;
    // The picture of the list's selected entry (a file, or an entry of the archive when archive
    // is not empty): from the decode-ahead cache when it holds it, else decoded now. Throws as
    // decoding does; a picture decoded here is kept for stepping back.
    [[nodiscard]] ShownPicture pictureToShow(const QString &archive, const QString &name,
                                             const QString &label);
    // Asks the worker for the neighbours of the selected entry: next in the direction of travel,
    // then the one on the other side, then the second in the direction of travel.
    void lookAhead();
    // Asks for the neighbours once the picture just shown has been drawn, so that the workers
    // never compete with drawing it; without a paint soon (a hidden window) a timer asks all
    // the same.
    void lookAheadWhenDrawn();
    void startPendingLookAhead();
    // True when no look-ahead waits to be asked for and the workers have nothing left to do.
    [[nodiscard]] bool isAheadIdle();
    // The decode-ahead worker and its cache (made on first use).
    PictureAhead &pictureAhead();

    // ---- navigation and input (viewer/TForm1_nav.cpp) ----
    void listMaeTugi(int maetugi);
    void acMaeExecute();
    void acTugiExecute();
    void btnMaeMouseDown(Qt::MouseButtons buttons);
    void btnTugiMouseDown(Qt::MouseButtons buttons);
    void pmSaisyoClick();
    void pmSaigoClick();
    void FormKeyDown(QKeyEvent *event);
    void mykeyDown(int key, QChar keyChar, Qt::KeyboardModifiers shift);
    void DropTarget1MouseDown(Qt::MouseButtons buttons, QPointF pos);
    void DropTarget1MouseMove(Qt::MouseButtons buttons, QPointF pos);
    void DropTarget1MouseUp(Qt::MouseButton button, QPointF pos);
    void DropTarget1MouseWheel(int delta);
    void ListBox1MouseWheel(int delta);
    void TrackBar1Change();
    void TrackBar1Click();
    void TrackBar1MouseWheel(int delta);
    void btnCloseMouseDown(Qt::MouseButtons buttons);
    void acCloseExecute();

    // ---- opening by dialog and drop (catalogue/TForm1_open.cpp) ----
    void acOpenFileExecute();
    void acOpenFoldaExecute();
    void btnFileOpenMouseDown(Qt::MouseButtons buttons);
    // The drag operation offered for a drag over the picture.
    Qt::DropAction DropTarget1DragOver(const QMimeData *data);
    void DropTarget1DragDrop(const QMimeData *data);

    // ---- slideshow (viewer/TForm1_slide.cpp) ----
    void slideOnOff(bool &s);
    void acSlideExecute();
    void Timer1Timer();
    void Timer2Timer();
    void slideIntervalSet();
    void NewTimeItemCreate();
    void NewTimeItemClick(QAction *item);
    void pmTimeClick();
    void btnTimeMouseDown(Qt::MouseButtons buttons);
    void popupIntervalMenuAtButton();

    // ---- thumbnails (thumbs/TForm1_thumbs.cpp) ----
    void thumHajimeSet();
    void CreateImageControl();
    void acThumbExecute();
    void ThumMae(int kazu);
    void ThumTugi(int kazu);
    void ThumDraw(int ist);
    void sbtnLeftClick();
    void sbtnLeft2Click();
    void sbtnLeft3Click();
    void sbtnRightClick();
    void sbtnRight2Click();
    void sbtnRight3Click();
    void MyImageClick(QObject *sender);

    // ---- window modes (desktop/TForm1_modes.cpp) ----
    void wakuOnOff(bool &s);
    void saizenOnOff(bool &s);
    // Sets or clears a window flag without moving the picture area or changing its size, keeping
    // the window's maximised or normal state; on the same native window where the platform allows.
    void setWindowFlagKeepingPlace(Qt::WindowType flag, bool on);
    void acSaizenExecute();
    void acWakuExecute();
    void PMenuMainPopup();

    // ---- clipboard and wallpaper (desktop/TForm1_desktop.cpp) ----
    void bmpToClip();
    void acCopyExecute();
    void acKabeExecute();
    // The wallpaper file "壁紙用画像ファイル.bmp", beside the executable.
    [[nodiscard]] QString wallpaperFilePath() const;

    // ---- About window (ui/TForm1_about.cpp) ----
    void acAboutExecute();
    void setAboutWindow(TForm3 *about);

    // ---- controls ----
    QFrame *Panel1 = nullptr;
    QWidget *pnlMenu = nullptr;
    ToolButton *btnFileOpen = nullptr;
    ToolButton *btnMae = nullptr;
    ToolButton *btnTugi = nullptr;
    ToolButton *btnLkaiten = nullptr;
    ToolButton *btnRkaiten = nullptr;
    ToolButton *btnSlide = nullptr;
    ToolButton *btnTime = nullptr;
    ToolButton *btnSaizen = nullptr;
    ToolButton *btnWaku = nullptr;
    ToolButton *btnKabe = nullptr;
    ToolButton *btnCopy = nullptr;
    ToolButton *btnList = nullptr;
    ToolButton *btnThumb = nullptr;
    ToolButton *btnAbout = nullptr;
    ToolButton *btnClose = nullptr;
    QWidget *Panel4 = nullptr;
    QLabel *lblBanme = nullptr;
    QLabel *lblOkisa = nullptr;
    QLabel *lblFilmei = nullptr;
    Panel *pnlMain = nullptr;
    ImageControl *ImageControl1 = nullptr;
    DropTarget *DropTarget1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QFrame *StatusBar1 = nullptr;
    QWidget *pnlThumMain = nullptr;
    QWidget *pnlThumLeft = nullptr;
    QToolButton *sbtnLeft = nullptr;
    QToolButton *sbtnLeft2 = nullptr;
    QToolButton *sbtnLeft3 = nullptr;
    QWidget *pnlThumb = nullptr; // receives the thumbnail slots at run time
    QWidget *pnlThumRight = nullptr;
    QToolButton *sbtnRight = nullptr;
    QToolButton *sbtnRight2 = nullptr;
    QToolButton *sbtnRight3 = nullptr;
    QWidget *pnlSeek = nullptr;
    TrackBar *TrackBar1 = nullptr;
    QFrame *StatusBar2 = nullptr;
    QLabel *lblFullPath = nullptr;

    // ---- actions ----
    QAction *acOpenFile = nullptr;
    QAction *acOpenFolda = nullptr;
    QAction *acMae = nullptr;
    QAction *acTugi = nullptr;
    QAction *acLkaiten = nullptr;
    QAction *acRkaiten = nullptr;
    QAction *acSlide = nullptr;
    QAction *acSaizen = nullptr;
    QAction *acWaku = nullptr;
    QAction *acKabe = nullptr;
    QAction *acCopy = nullptr;
    QAction *acLiView = nullptr;
    QAction *acThumb = nullptr;
    QAction *acAbout = nullptr;
    QAction *acClose = nullptr;

    // ---- menus, timers, icons ----
    QMenu *PMenuMain = nullptr;
    QAction *pmOpenFile = nullptr;
    QAction *pmOpenFolda = nullptr;
    QAction *MenuItem1 = nullptr;
    QAction *pmSaisyo = nullptr;
    QAction *pmMae = nullptr;
    QAction *pmTugi = nullptr;
    QAction *pmSaigo = nullptr;
    QAction *MenuItem2 = nullptr;
    QAction *pmLkaiten = nullptr;
    QAction *pmRkaiten = nullptr;
    QAction *pmSuraid = nullptr;
    QAction *pmTime = nullptr;
    QAction *pmSaizen = nullptr;
    QAction *pmWaku = nullptr;
    QAction *MenuItem3 = nullptr;
    QAction *pmKabegami = nullptr;
    QAction *pmCopy = nullptr;
    QAction *pmLiView = nullptr;
    QAction *pmThumView = nullptr;
    QAction *MenuItem4 = nullptr;
    QAction *pmAbout = nullptr;
    QAction *pmClose = nullptr;
    QMenu *PMenuTime = nullptr; // filled by NewTimeItemCreate
    QTimer *Timer1 = nullptr;   // slide step
    QTimer *Timer2 = nullptr;   // slide-button spin
    QList<QIcon> ImageList1;    // the 22 icons, by index

    // ---- shared state ----
    QString exeFolda;
    int filOrZip = 0;
    QString zipFilMei;

    // ---- Archive source ----
    std::unique_ptr<KeptArchive> keptArchive;   // the listed archive, open while unchanged
    std::unique_ptr<ArchiveCheck> archiveCheck; // the check of the entries after the first picture
    QList<qsizetype> archiveListedEntries;      // the archive's entry number of each list item
    QString archiveShowFailure;                 // the last error of showing an entry, already said
    QString archiveKind;                        // the listed archive's format, as messages name it
    bool archiveInOrder = false;                // the listed archive is best read in entry order
    std::shared_ptr<WorkControl> farRead;       // the far read of an entry that runs now, if any
    int farReads = 0; // far reads under way (a newer one nests in an older)

    // ---- image list ----
    QString gazoMask;
    QString kensakuFolda;
    int openIban = 0;
    std::shared_ptr<WorkControl> openWork; // the open whose long part runs now, if any

    // ---- display ----
    std::unique_ptr<Bitmap> gazoBmp;
    std::unique_ptr<Bitmap> hyojiBmp;
    // Where the picture in gazoBmp came from, for decoding it again at a larger scale when the
    // panel grows past every display's size: a file, or an archive and its entry.
    QString gazoFile;
    QString gazoEntry;
    QString gazoLabel;
    bool readingAgain = false; // the shown picture is being decoded again at a larger scale
    DisplayTarget fittedFor;   // the panel the picture on screen was last fitted to
    Bitmap gazoFitted;         // gazoBmp already fitted to a panel on another thread, if it was
    std::unique_ptr<PictureAhead> ahead;
    int aheadRow = -1;               // the row shown last
    int aheadDirection = 1;          // the direction of travel: 1 forward, -1 back
    bool aheadPending = false;       // a look-ahead waits for the picture to be drawn
    QTimer *aheadFallback = nullptr; // asks for it when no paint comes

    // ---- navigation ----
    int rDragMode = 0;
    float rDragX0 = 0;
    float rDragDX = 0;
    bool lDragPending = false; // a left press on the picture may yet become a window move
    QPointF lDragFrom;         // where that press was, in the picture area

    // ---- slideshow ----
    bool slideOn = false;
    int slideTimeNo = 2;

    // ---- thumbnails ----
    int thumHajime = 0;
    bool thumOn = false;
    bool thumDirty = true;
    std::array<ThumbImage *, 10> thumGazo{};
    std::unique_ptr<ThumDrawer> thumDrawer; // made by the first draw

    // ---- About window ----
    TForm3 *aboutWindow = nullptr;

    // ---- window modes ----
    bool saizenmen = false;
    bool wakunomi = false;

Q_SIGNALS:
    // The window has accepted a close: the program's run ends with it.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildToolbar();
    void buildThumbRow();
    void buildActions();
    void buildMenus();
    void buildTimers();

    // Wheel travel over the list panel and the seek bar, gathered into whole notches.
    WheelStep listWheel;
    WheelStep trackWheel;

    Services services;
    void startWhenOnScreen(int triesLeft);
    void dismissBoxes(); // rejects every dialog open over the window

    bool shownOnce = false;
    bool startBegun = false; // the start-up sequence has been entered
    bool started = false;
    bool startupShowFailed = false;
    bool settingsRead = false; // what a close writes back was read first
    bool closing = false;
    bool closeAnswering = false; // a close request is being answered (its box may be open)
};

} // namespace vv

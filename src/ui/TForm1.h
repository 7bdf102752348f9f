#pragma once

#include "platform/Bitmap.h"

#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QListWidget;

namespace vv {

class Clipboard;
class Cursor;
class Dialogs;
class ImageControl;
class Screens;
class Wallpaper;

// What the main window needs of the platform, handed over at construction so that tests can
// pass their own.
struct Services {
    Dialogs *dialogs = nullptr;     // message boxes; null: no dialog service
    Cursor *cursor = nullptr;       // busy cursor; null: the cursor never changes
    Screens *screens = nullptr;     // displays' work areas; null: the window is not fitted to any
    Clipboard *clipboard = nullptr; // null: no clipboard service, nothing is copied
    Wallpaper *wallpaper = nullptr; // null: the wallpaper file is saved, the desktop not told
    QString exeFolder;              // holds the scratch folder; empty: the executable's folder
    QString settingsFile;           // empty: the executable's name with ".ini", in exeFolder
    QString wallpaperFolder;        // holds the wallpaper file; empty: exeFolder
    QStringList arguments;          // the command line without the program name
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

    // ---- lifecycle (app/TForm1_lifecycle.cpp) ----
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormDestroy();
    void openStartupSource();
    void reportMissingSource(const QString &prefix);

    // ---- settings (app/TForm1_settings.cpp) ----
    void iniYomu();
    void iniKaku();
    // The settings file this window reads and writes.
    [[nodiscard]] QString iniFilePath() const;

    // ---- image list (catalogue/TForm1_list.cpp) ----
    void listset(const QString &filmei);
    void Foldalistset(const QString &folmei);
    void fillFromFolderTree(const QString &root);
    void FZ7OpenFile(const QString &fz7filmei);
    void FZ7OpenFolda(const QString &fz7Folda);
    void allReset();
    void lbxChangeDraw(int iban);
    void ListBox1Change();
    void FZgazoHyoj(int fOrZ);

    // ---- ZIP source (catalogue/TForm1_zip.cpp) ----
    void filMeiFromZip(const QString &filmei);
    void ZIPfilHyouji(const QString &ofilmei);
    [[nodiscard]] QString scratchFolder() const;

    // ---- display (viewer/TForm1_display.cpp) ----
    void gazoHyojFAIL();
    void pnlMainResize();
    void acRkaitenExecute();
    void acLkaitenExecute();
    void acLiViewExecute();

    // ---- slideshow (viewer/TForm1_slide.cpp) ----
    void slideIntervalSet();
    void NewTimeItemCreate();

    // ---- thumbnails (thumbs/TForm1_thumbs.cpp) ----
    void thumHajimeSet();
    void CreateImageControl();

    // ---- window modes (desktop/TForm1_modes.cpp) ----
    void wakuOnOff(bool &s);
    void saizenOnOff(bool &s);
    // Sets or clears a window flag without moving the picture area or changing its size.
    void setWindowFlagKeepingPlace(Qt::WindowType flag, bool on);

    // ---- controls ----
    QFrame *Panel1 = nullptr;
    QWidget *pnlMenu = nullptr;
    QWidget *Panel4 = nullptr;
    QLabel *lblBanme = nullptr;
    QLabel *lblOkisa = nullptr;
    QLabel *lblFilmei = nullptr;
    Panel *pnlMain = nullptr;
    ImageControl *ImageControl1 = nullptr;
    QWidget *DropTarget1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QFrame *StatusBar1 = nullptr;
    QWidget *pnlThumMain = nullptr;
    QWidget *pnlSeek = nullptr;
    TrackBar *TrackBar1 = nullptr;
    QFrame *StatusBar2 = nullptr;
    QLabel *lblFullPath = nullptr;

    // ---- actions ----
    QAction *acLkaiten = nullptr;
    QAction *acRkaiten = nullptr;
    QAction *acLiView = nullptr;

    // ---- shared state ----
    QString exeFolda;
    int filOrZip = 0;
    QString zipFilMei;

    // ---- image list ----
    QString gazoMask;
    QString kensakuFolda;
    int openIban = 0;

    // ---- display ----
    std::unique_ptr<Bitmap> gazoBmp;
    std::unique_ptr<Bitmap> hyojiBmp;

    // ---- navigation ----
    int rDragMode = 0;

    // ---- slideshow ----
    bool slideOn = false;
    int slideTimeNo = 2;

    // ---- thumbnails ----
    int thumHajime = 0;
    bool thumDirty = true;

    // ---- window modes ----
    bool saizenmen = false;
    bool wakunomi = false;

Q_SIGNALS:
    // The window has accepted a close: the program's run ends with it.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildActions();

    Services services;
    void startWhenOnScreen(int triesLeft);

    bool shownOnce = false;
    bool started = false;
    bool startupShowFailed = false;
    bool settingsRead = false; // what a close writes back was read first
    bool closing = false;
};

} // namespace vv

// The shown picture handed to the desktop: the clipboard and the wallpaper.
#include "ui/TForm1.h"

#include "base/Error.h"
#include "platform/files/Paths.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Wallpaper.h"
#include "ui/ImageControl.h"
#include "ui/MessageBoxes.h"

namespace vv {

namespace {

const QString kWallpaperFile = QStringLiteral("壁紙用画像ファイル.bmp");
const QString kNothingToCopy =
    QStringLiteral("表示されている画像がありませんので、クリップボードにコピーできません。");
const QString kNothingForWallpaper =
    QStringLiteral("表示されている画像がありませんので、壁紙にできません。");

} // namespace

void TForm1::bmpToClip()
{
    if (!services.clipboard)
        return;
    // An empty picture would empty the clipboard and be reported as copied.
    if (ImageControl1->bitmap().isEmpty())
        throw Error(kNothingToCopy);
    services.clipboard->setImage(ImageControl1->bitmap().image());
    myMesejBoxOk(services.dialogs,
                 QStringLiteral("表示されている画像をクリップボードにコピーしました"));
}

void TForm1::acCopyExecute()
{
    bmpToClip();
}

void TForm1::acKabeExecute()
{
    // With nothing shown there is no picture to ask about, and none to save.
    if (ImageControl1->bitmap().isEmpty())
        throw Error(kNothingForWallpaper);
    if (!myMesejBoxYesNo(services.dialogs,
                         QStringLiteral("この画像を壁紙にセットしますが，いいですか？")))
        return;
    const QString path = wallpaperFilePath();
    ImageControl1->bitmap().save(path); // an error ends the command before the desktop is told
    if (services.wallpaper)
        services.wallpaper->set(path);
}

QString TForm1::wallpaperFilePath() const
{
    return joinPath(services.wallpaperFolder.isEmpty() ? exeFolda : services.wallpaperFolder,
                    kWallpaperFile);
}

} // namespace vv

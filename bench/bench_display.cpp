// What a user waits for with big inputs: decoding a 24 MP JPEG and a 4K PNG, opening each into
// the main window and fitting it again, and listing a tree of 12000 files. Inputs are made at run
// time in a temporary folder; the program prints figures only.
#include "catalogue/FolderScan.h"
#include "catalogue/ImageMasks.h"
#include "platform/confine/DecoderPool.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/picture/Bitmap.h"
#include "platform/system/Dialogs.h"
#include "platform/system/ErrorReport.h"
#include "ui/TForm1.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

constexpr int kTreeFiles = 12000;
constexpr int kFilesPerFolder = 100;
constexpr int kScanLimit = 10000;

using vvbench::Figures;
using vvbench::kRuns;
using vvbench::timeRuns;

void report(const QString &label, const Figures &figures)
{
    vvbench::printFigures(label, figures, 48);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString megabytes(const QString &path)
{
    return QString::number(double(QFileInfo(path).size()) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

QString savePicture(const QString &path, QSize size, int noise, const char *format, int quality)
{
    if (!vvbench::makePicture(size, noise, quint32(size.width())).save(path, format, quality))
        throw std::runtime_error("cannot encode " + path.toStdString());
    return path;
}

// An extension in lower case, upper case or with its first letter capitalised.
QString withCase(const QString &ext, int variant)
{
    if (variant == 1)
        return ext.toUpper();
    if (variant == 2)
        return ext.left(2).toUpper() + ext.mid(2);
    return ext;
}

// kTreeFiles small files in folders up to three levels deep under root, kFilesPerFolder to a
// folder. One in seven is not a picture; the rest carry the nine extensions in varying case.
// All hold the same tiny PNG, so whichever entry the window shows first decodes. Returns the
// number of pictures.
int makeTree(const QString &root)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage tiny(8, 8, QImage::Format_RGB32);
        tiny.fill(Qt::darkCyan);
        tiny.save(&buffer, "PNG");
    }
    const QStringList others = {QStringLiteral(".txt"), QStringLiteral(".xmp"),
                                QStringLiteral(".db"), QStringLiteral(".json")};
    const QStringList &ext = vv::gazoExtTable();
    int pictures = 0;
    QString folder;
    for (int i = 0; i < kTreeFiles; ++i) {
        if (i % kFilesPerFolder == 0) {
            const int group = i / kFilesPerFolder;
            const int inner = group % 6;
            folder = root + QStringLiteral("/Album%1").arg(group / 6);
            if (inner > 0)
                folder += QStringLiteral("/part%1").arg(inner);
            if (inner > 3)
                folder += QStringLiteral("/extra");
            QDir().mkpath(folder);
        }
        QString suffix;
        if (i % 7 == 6) {
            suffix = others[(i / 7) % others.size()];
        } else {
            suffix = withCase(ext[i % ext.size()], (i / ext.size()) % 3);
            ++pictures;
        }
        writeFile(folder + QStringLiteral("/IMG_%1").arg(i, 5, 10, QLatin1Char('0')) + suffix, png);
    }
    return pictures;
}

struct Picture {
    QString name;
    QString path;
};

void run(const QString &scratch, vv::Dialogs &dialogs)
{
    QElapsedTimer making;
    making.start();
    const QString pictureFolder = scratch + QStringLiteral("/pictures");
    const QString treeRoot = scratch + QStringLiteral("/tree");
    QDir().mkpath(pictureFolder);
    QDir().mkpath(treeRoot);
    const Picture pictures[] = {
        {QStringLiteral("24MP JPEG 6000x4000"),
         savePicture(pictureFolder + QStringLiteral("/photo.jpg"), {6000, 4000}, 16, "JPG", 90)},
        {QStringLiteral("4K PNG 3840x2160"),
         savePicture(pictureFolder + QStringLiteral("/screen.png"), {3840, 2160}, 3, "PNG", -1)},
    };
    const int treePictures = makeTree(treeRoot);

    std::printf("machine: %d CPUs, Qt %s (built with %s), %s, platform %s\n",
                QThread::idealThreadCount(), qVersion(), QT_VERSION_STR,
                qPrintable(QSysInfo::prettyProductName()),
                qPrintable(QGuiApplication::platformName()));
    std::printf("inputs:  JPEG %s, PNG %s, tree of %d files (%d pictures), made in %.1f s\n",
                qPrintable(megabytes(pictures[0].path)), qPrintable(megabytes(pictures[1].path)),
                kTreeFiles, treePictures, double(making.elapsed()) / 1000);

    vv::Services services;
    services.dialogs = &dialogs;
    services.exeFolder = scratch;
    vv::TForm1 form(services);
    vvbench::showStarted(form);
    std::printf("window:  %dx%d, picture panel %dx%d; %d timed runs after one warm-up\n\n",
                form.width(), form.height(), form.pnlMain->width(), form.pnlMain->height(), kRuns);

    // Showing ends when the window has painted: the picture control scales as it paints.
    const auto settle = [] { QCoreApplication::processEvents(); };
    for (const Picture &picture : pictures) {
        report(QStringLiteral("decode ") + picture.name,
               timeRuns([&] { (void)vv::Bitmap::fromFile(picture.path); }));
        // As the window decodes for a full-HD screen: a JPEG at the fewest eighths that cover it.
        const auto screen = [](QSize full) { return full.scaled(1920, 1080, Qt::KeepAspectRatio); };
        report(QStringLiteral("decode ") + picture.name + QStringLiteral(" for a 1920x1080 screen"),
               timeRuns([&] {
                   (void)vv::Bitmap::fromFileForDisplay(picture.path, picture.path, screen);
               }));
        report(QStringLiteral("open   ") + picture.name + QStringLiteral(" (FZ7OpenFile)"),
               timeRuns([&] {
                   form.zipFilMei = picture.path;
                   form.FZ7OpenFile(picture.path);
                   settle();
               }));
        report(QStringLiteral("refit  ") + picture.name + QStringLiteral(" (pnlMainResize)"),
               timeRuns([&] {
                   form.pnlMainResize();
                   settle();
               }));
    }
#ifdef VV_BENCH_DECODER
    // The same decodes and opens in the decoder process, as the program makes them.
    vv::startDecoderPool(QStringLiteral(VV_BENCH_DECODER), 3);
    for (const Picture &picture : pictures) {
        const vv::ScreenTarget screen{QSizeF(1920, 1080), 1.0, [](QSize full) {
                                          return full.scaled(1920, 1080, Qt::KeepAspectRatio);
                                      }};
        report(QStringLiteral("decode ") + picture.name +
                   QStringLiteral(" for 1920x1080, confined"),
               timeRuns([&] { (void)vv::decodeForScreen(picture.path, picture.path, screen); }));
        report(QStringLiteral("open   ") + picture.name +
                   QStringLiteral(" (FZ7OpenFile), confined"),
               timeRuns([&] {
                   form.zipFilMei = picture.path;
                   form.FZ7OpenFile(picture.path);
                   settle();
               }));
    }
    vv::stopDecoderPool();
#endif

    const QString mask = vv::buildGazoMask();
    qsizetype found = 0;
    const vvbench::Figures scan = timeRuns([&] { found = vv::MyGetFiles(treeRoot, mask).size(); });
    report(QStringLiteral("scan   %1 files, no limit").arg(kTreeFiles), scan);
    // The floor: find(1) over the same tree, its start included, as a shell user would time it.
    const vvbench::Figures find = timeRuns([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("find"),
                      {treeRoot, QStringLiteral("-type"), QStringLiteral("f")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            throw std::runtime_error("find failed");
    });
    report(QStringLiteral("find   %1 files (find -type f)").arg(kTreeFiles), find);
    std::printf("  scan / find: %.2f\n", scan.medianMs / find.medianMs);
    report(QStringLiteral("scan   %1 files, limit %2").arg(kTreeFiles).arg(kScanLimit),
           timeRuns([&] { (void)vv::MyGetFiles(treeRoot, mask, kScanLimit); }));
    report(QStringLiteral("open   folder of %1 files (FZ7OpenFolda)").arg(kTreeFiles),
           timeRuns([&] {
               form.FZ7OpenFolda(treeRoot);
               settle();
           }));
    std::printf("\nthe unlimited scan found %lld pictures; the window listed %d\n",
                qlonglong(found), form.ListBox1->count());
}

} // namespace

int main(int argc, char **argv)
{
    return vvbench::benchMain(argc, argv, "bench_display", run);
}

// What a user waits for with a big archive: opening a 2000-page deflated archive until its first
// page is on screen, the next page (while the rest of the archive is still being checked, and
// after), the whole archive checked, and the cost of one picture in a 20,000-entry archive; beside
// each, the same work done by the system's unzip where it has one. Inputs are made at run time in
// a temporary folder; the program prints figures only.
#include "platform/archive/ZipArchive.h"
#include "platform/picture/Bitmap.h"
#include "platform/system/Dialogs.h"
#include "platform/system/ErrorReport.h"
#include "ui/TForm1.h"

#include "BenchArchive.h"
#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

constexpr int kEntries = 2000;
constexpr int kMiddleRow = 1000; // row 1000 of the list is entry number 1001
// Scanned pages of about 377 KB each, the pages of a comic volume.
constexpr QSize kPictureSize(1280, 1800);
constexpr int kBasePictures = 4;
constexpr int kDistinctPages = 100; // encoded once each; the archive repeats them in turn
constexpr int kManyEntries = 20000;

using vvbench::Figures;
using vvbench::kRuns;
using vvbench::timeRuns;

QString entryName(int row)
{
    return QStringLiteral("vol01/page_%1.jpg").arg(row + 1, 4, 10, QLatin1Char('0'));
}

// Entry row: one of the base pictures under a few translucent boxes of its own and its number
// drawn large, encoded at a quality of its own, so no two entries are alike and their sizes
// spread the way a folder of photographs does.
QByteArray entryJpeg(const QList<QImage> &bases, int row)
{
    QRandomGenerator rng(quint32(row) * 2654435761u + 1);
    QImage image = bases[row % bases.size()].copy();
    {
        QPainter painter(&image);
        for (int i = 0; i < 6; ++i) {
            const QRect box(rng.bounded(image.width()), rng.bounded(image.height()),
                            rng.bounded(40, 240), rng.bounded(30, 180));
            painter.fillRect(box, QColor(rng.bounded(256), rng.bounded(256), rng.bounded(256),
                                         rng.bounded(40, 160)));
        }
        QFont font = painter.font();
        font.setPixelSize(image.height() / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(row + 1));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", rng.bounded(84, 93)))
        throw std::runtime_error("cannot encode entry " + entryName(row).toStdString());
    return bytes;
}

QList<QByteArray> makeEntries()
{
    QList<QImage> bases;
    for (int i = 0; i < kBasePictures; ++i)
        bases.append(vvbench::makePicture(kPictureSize, 5 + i, quint32(1000 + i)));
    QList<int> rows(kDistinctPages);
    std::iota(rows.begin(), rows.end(), 0);
    const QList<QByteArray> distinct = QtConcurrent::blockingMapped<QList<QByteArray>>(
        rows, [&bases](int row) { return entryJpeg(bases, row); });
    QList<QByteArray> pages;
    pages.reserve(kEntries);
    for (int row = 0; row < kEntries; ++row)
        pages.append(distinct[row % kDistinctPages]);
    return pages;
}

// Runs the system's unzip to the end with its output sent to the null device; throws unless it
// reports success.
void runUnzip(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("unzip " + arguments.join(u' ').toStdString() + " failed: " +
                                 process.readAllStandardError().trimmed().toStdString());
}

QString unzipVersion(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("-v")});
    process.waitForFinished(-1);
    return QString::fromLocal8Bit(process.readLine().trimmed());
}

QString cpuModel()
{
    // A file of /proc reports no size, so it is read whole rather than up to its end.
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QSysInfo::currentCpuArchitecture();
}

double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

// One row: our figures, and when the system's unzip ran, its figures and the ratio of medians.
void report(const QString &label, const Figures &ours, const QString &tool = {},
            const Figures *theirs = nullptr)
{
    std::printf("%-32s ours %7.1f ms (min %7.1f)", qPrintable(label), ours.medianMs, ours.minMs);
    if (theirs)
        std::printf("   %-8s %7.1f ms (min %7.1f)   ratio %5.2f", qPrintable(tool),
                    theirs->medianMs, theirs->minMs, ours.medianMs / theirs->medianMs);
    std::printf("\n");
    std::fflush(stdout);
}

// Opens path as the window's source, as every opener does; ends when the first page is painted.
void openSource(vv::TForm1 &form, const QString &path)
{
    form.zipFilMei = path;
    form.FZ7OpenFile(path);
    QCoreApplication::processEvents();
}

// Waits until the background check of the opened archive has gone through it.
void waitForCheck(const vv::TForm1 &form)
{
    if (!QTest::qWaitFor([&] { return !form.archiveCheckRunning(); }, 600000))
        throw std::runtime_error("the archive check did not end");
}

void requireShown(const vv::TForm1 &form, int row, QSize size)
{
    if (form.ListBox1->currentRow() != row || !form.gazoBmp || form.gazoBmp->fullSize() != size)
        throw std::runtime_error("the window did not show row " + std::to_string(row));
}

// The pages archive: first page, next page while the check runs and after it, the whole check.
void pagesArchive(vv::TForm1 &form, const QString &path, const QString &unzip)
{
    const Figures first = timeRuns([&] { openSource(form, path); });
    requireShown(form, 0, kPictureSize);
    if (form.ListBox1->count() != kEntries ||
        form.ListBox1->item(kMiddleRow)->text() != entryName(kMiddleRow))
        throw std::runtime_error("the window did not list every entry");

    // The user pages on at once: the check of the rest runs beside every step.
    openSource(form, path);
    int row = 0;
    const auto step = [&] {
        form.lbxChangeDraw(++row);
        QCoreApplication::processEvents();
    };
    const Figures nextWhileChecking = timeRuns(step);
    const bool stillChecking = form.archiveCheckRunning();
    requireShown(form, row, kPictureSize);

    QElapsedTimer checking;
    checking.start();
    waitForCheck(form);
    const Figures nextAfterCheck = timeRuns(step);
    requireShown(form, row, kPictureSize);

    const Figures whole = timeRuns([&] {
        openSource(form, path);
        waitForCheck(form);
    });
    if (form.ListBox1->count() != kEntries)
        throw std::runtime_error("the check ended the list early");

    if (unzip.isEmpty()) {
        report(QStringLiteral("first page (open to shown)"), first);
        report(QStringLiteral("next page, check running"), nextWhileChecking);
        report(QStringLiteral("next page, check done"), nextAfterCheck);
        report(QStringLiteral("open + whole archive checked"), whole);
    } else {
        const Figures piping = timeRuns([&] {
            runUnzip(unzip, {QStringLiteral("-p"), path, entryName(kMiddleRow)});
        });
        const Figures testing = timeRuns([&] {
            runUnzip(unzip, {QStringLiteral("-t"), QStringLiteral("-qq"), path});
        });
        report(QStringLiteral("first page (open to shown)"), first, QStringLiteral("unzip -p"),
               &piping);
        report(QStringLiteral("next page, check running"), nextWhileChecking,
               QStringLiteral("unzip -p"), &piping);
        report(QStringLiteral("next page, check done"), nextAfterCheck, QStringLiteral("unzip -p"),
               &piping);
        report(QStringLiteral("open + whole archive checked"), whole, QStringLiteral("unzip -t"),
               &testing);
    }
    std::printf("  (the check was %s when the timed steps ended)\n",
                stillChecking ? "still running" : "already done");
}

// An archive of 20,000 small pictures: one picture with the archive kept open, against the
// reading of its directory that each picture cost while nothing was kept.
void manyEntries(vv::TForm1 &form, const QString &scratch)
{
    QImage tiny(QSize(64, 48), QImage::Format_RGB32);
    tiny.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    const QList<QByteArray> entries(kManyEntries, png);
    const QString path = scratch + QStringLiteral("/many.zip");
    vvbench::writeArchive(path, entries, ZIP_CM_STORE, [](int row) {
        return QStringLiteral("p/%1.png").arg(row, 5, 10, QLatin1Char('0'));
    });
    openSource(form, path);
    waitForCheck(form);
    int row = kManyEntries / 2;
    const Figures kept = timeRuns([&] {
        form.lbxChangeDraw(++row);
        QCoreApplication::processEvents();
    });
    requireShown(form, row, tiny.size());
    const Figures directory = timeRuns([&] { vv::ZipArchive again(path); });
    std::printf("\n%d-entry archive:\n", kManyEntries);
    report(QStringLiteral("one picture, archive kept open"), kept);
    report(QStringLiteral("reading its directory again"), directory);
    std::printf("  (a picture cost both, %.1f ms, while the archive was opened for each)\n",
                kept.medianMs + directory.medianMs);
}

void run(const QString &scratch, vv::Dialogs &dialogs)
{
    // "many" runs the 20,000-entry part alone.
    const bool manyOnly = QCoreApplication::arguments().contains(QStringLiteral("many"));
    QElapsedTimer making;
    making.start();
    const QList<QByteArray> entries = manyOnly ? QList<QByteArray>{QByteArray("-")} : makeEntries();
    const double encodingSeconds = double(making.elapsed()) / 1000;
    const QString deflated = scratch + QStringLiteral("/pages_deflated.zip");
    if (!manyOnly)
        vvbench::writeArchive(deflated, entries, ZIP_CM_DEFLATE, entryName);
    const double makingSeconds = double(making.elapsed()) / 1000;

    const auto bySize = [](const QByteArray &a, const QByteArray &b) {
        return a.size() < b.size();
    };
    const auto [smallest, largest] = std::minmax_element(entries.begin(), entries.end(), bySize);
    const qint64 total =
        std::accumulate(entries.begin(), entries.end(), qint64(0),
                        [](qint64 sum, const QByteArray &e) { return sum + e.size(); });
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));

    std::printf("machine:  %s, %d CPUs, Qt %s (built with %s), libzip %s, %s, platform %s\n",
                qPrintable(cpuModel()), QThread::idealThreadCount(), qVersion(), QT_VERSION_STR,
                zip_libzip_version(), qPrintable(QSysInfo::prettyProductName()),
                qPrintable(QGuiApplication::platformName()));
    std::printf("unzip:    %s\n", unzip.isEmpty() ? "not found; its columns are skipped"
                                                  : qPrintable(unzipVersion(unzip)));
    std::printf("entries:  %d JPEG pages %dx%d (%d distinct, repeated), %.0f to %.0f KB (mean "
                "%.0f KB), %.1f MB in all\n",
                kEntries, kPictureSize.width(), kPictureSize.height(), kDistinctPages,
                double(smallest->size()) / 1e3, double(largest->size()) / 1e3,
                double(total) / kEntries / 1e3, megabytes(total));
    std::printf("archive:  deflated %.1f MB; made in %.1f s (encoding %.1f s)\n",
                megabytes(QFileInfo(deflated).size()), makingSeconds, encodingSeconds);

    vv::Services services;
    services.dialogs = &dialogs;
    services.exeFolder = scratch + QStringLiteral("/exe");
    QDir().mkpath(services.exeFolder);
    vv::TForm1 form(services);
    vvbench::showStarted(form);
    std::printf("window:   %dx%d, picture panel %dx%d; median and min of %d timed runs after one "
                "warm-up, ratio = ours / unzip (medians)\n\n",
                form.width(), form.height(), form.pnlMain->width(), form.pnlMain->height(), kRuns);

    if (!manyOnly)
        pagesArchive(form, deflated, unzip);
    manyEntries(form, scratch);
}

} // namespace

int main(int argc, char **argv)
{
    return vvbench::benchMain(argc, argv, "bench_zip", run);
}

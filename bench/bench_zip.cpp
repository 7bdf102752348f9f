// What a user waits for with a big archive: listing 2000 JPEG entries (every entry checked with
// its CRC) and showing one entry from the middle, once deflated and once stored, through the main
// window; beside each, the same work done by the system's unzip. Inputs are made at run time in a
// temporary folder; the program prints figures only.
#include "platform/Bitmap.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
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
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

constexpr int kEntries = 2000;
constexpr int kMiddleRow = 1000; // row 1000 of the list is entry number 1001
constexpr QSize kPictureSize(800, 600);
constexpr int kBasePictures = 6;

using vvbench::Figures;
using vvbench::kRuns;
using vvbench::timeRuns;

QString entryName(int row)
{
    return QStringLiteral("photos/%1.jpg").arg(row + 1, 4, 10, QLatin1Char('0'));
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
    if (!image.save(&buffer, "JPG", rng.bounded(70, 91)))
        throw std::runtime_error("cannot encode entry " + entryName(row).toStdString());
    return bytes;
}

QList<QByteArray> makeEntries()
{
    QList<QImage> bases;
    for (int i = 0; i < kBasePictures; ++i)
        bases.append(vvbench::makePicture(kPictureSize, 5 + i, quint32(1000 + i)));
    QList<int> rows(kEntries);
    std::iota(rows.begin(), rows.end(), 0);
    return QtConcurrent::blockingMapped<QList<QByteArray>>(
        rows, [&bases](int row) { return entryJpeg(bases, row); });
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

struct Archive {
    QString kind;
    QString path;
};

void run(const QString &scratch, vv::Dialogs &dialogs)
{
    QElapsedTimer making;
    making.start();
    const QList<QByteArray> entries = makeEntries();
    const double encodingSeconds = double(making.elapsed()) / 1000;
    const Archive archives[] = {
        {QStringLiteral("deflated"), scratch + QStringLiteral("/deflated.zip")},
        {QStringLiteral("stored"), scratch + QStringLiteral("/stored.zip")},
    };
    vvbench::writeArchive(archives[0].path, entries, ZIP_CM_DEFLATE, entryName);
    vvbench::writeArchive(archives[1].path, entries, ZIP_CM_STORE, entryName);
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
    std::printf("unzip:    %s\n", unzip.isEmpty() ? "not found; its rows are skipped"
                                                  : qPrintable(unzipVersion(unzip)));
    std::printf("entries:  %d JPEG %dx%d, %.0f to %.0f KB (mean %.0f KB), %.1f MB in all\n",
                kEntries, kPictureSize.width(), kPictureSize.height(),
                double(smallest->size()) / 1e3, double(largest->size()) / 1e3,
                double(total) / kEntries / 1e3, megabytes(total));
    std::printf("archives: deflated %.1f MB, stored %.1f MB; made in %.1f s (encoding %.1f s)\n",
                megabytes(QFileInfo(archives[0].path).size()),
                megabytes(QFileInfo(archives[1].path).size()), makingSeconds, encodingSeconds);

    vv::Services services;
    services.dialogs = &dialogs;
    services.exeFolder = scratch + QStringLiteral("/exe");
    QDir().mkpath(services.exeFolder);
    vv::TForm1 form(services);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitFor([&] { return form.isStarted(); }))
        throw std::runtime_error("the main window was never exposed");
    std::printf("window:   %dx%d, picture panel %dx%d; median and min of %d timed runs after one "
                "warm-up, ratio = ours / unzip (medians)\n\n",
                form.width(), form.height(), form.pnlMain->width(), form.pnlMain->height(), kRuns);

    // Work ends when the window has painted what it changed.
    const auto settle = [] { QCoreApplication::processEvents(); };
    const QString middle = entryName(kMiddleRow);
    for (const Archive &archive : archives) {
        const Figures listing = timeRuns([&] {
            form.zipFilMei = archive.path;
            form.filOrZip = 1; // an archive is the source, as opening one sets it
            form.filMeiFromZip(archive.path);
            settle();
        });
        if (form.ListBox1->count() != kEntries || form.ListBox1->item(kMiddleRow)->text() != middle)
            throw std::runtime_error("the window did not list every entry of " +
                                     archive.path.toStdString());
        const Figures showing = timeRuns([&] {
            form.lbxChangeDraw(kMiddleRow);
            settle();
        });
        if (!form.gazoBmp || form.gazoBmp->size() != kPictureSize ||
            form.lblFilmei->text() != middle.section(u'/', -1))
            throw std::runtime_error("the window did not show " + middle.toStdString());

        const QString listLabel =
            QStringLiteral("list %1 %2 entries").arg(kEntries).arg(archive.kind);
        const QString showLabel = QStringLiteral("show %1 (%2)").arg(middle, archive.kind);
        if (unzip.isEmpty()) {
            report(listLabel, listing);
            report(showLabel, showing);
            continue;
        }
        const Figures testing = timeRuns([&] {
            runUnzip(unzip, {QStringLiteral("-t"), QStringLiteral("-qq"), archive.path});
        });
        const Figures piping = timeRuns([&] {
            runUnzip(unzip, {QStringLiteral("-p"), archive.path, middle});
        });
        report(listLabel, listing, QStringLiteral("unzip -t"), &testing);
        report(showLabel, showing, QStringLiteral("unzip -p"), &piping);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return vvbench::benchMain(argc, argv, "bench_zip", run);
}

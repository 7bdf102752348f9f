// The module of the HEIF, AVIF and JPEG XL decoders when a copy of it is missing, cut short or
// not a library at all: its load is refused, with a message naming the file or every place it
// was looked for, and nothing of it is mapped (a mapped copy cut short ends the process at the
// first touch of a page past its end); a whole copy loads. This program runs from a folder of
// its own, where it puts a copy of the module cut short before it decodes anything, as an
// interrupted copy of the program's folder leaves it: a HEIC is then refused with that message,
// other pictures decode, and a file that is no picture gets the usual message.

#include "base/Error.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/formats/FormatModule.h"
#include "support/Checks.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/RawFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

using vvtest::errorOf;
using vvtest::readAll;
using vvtest::writeAll;

const QString kName = QString::fromUtf8("HEIF・AVIF・JPEG XL・カメラRAW のデコーダーモジュール");

QString moduleFileName()
{
    return QFileInfo(QStringLiteral(VV_FORMATS_MODULE_PATH)).fileName();
}

QString damaged(const QString &path, const QString &detail)
{
    return kName + QString::fromUtf8("「%1」が壊れています (%2)").arg(path, detail);
}

} // namespace

class TestFormatModule : public QObject {
    Q_OBJECT

    QByteArray whole;
    QString besideMe;

private Q_SLOTS:
    void initTestCase()
    {
        whole = readAll(QStringLiteral(VV_FORMATS_MODULE_PATH));
        QVERIFY2(whole.size() > 32 * 1024, VV_FORMATS_MODULE_PATH);
        besideMe = QDir(QCoreApplication::applicationDirPath()).filePath(moduleFileName());
        QVERIFY(writeAll(besideMe, whole.left(30 * 1024)));
    }

    void cleanupTestCase() { QFile::remove(besideMe); }

    void cutShort_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("detail");
        const QString cut = QString::fromUtf8("ファイルが途中で切れています");
        QTest::newRow("empty") << qsizetype(0) << QString::fromUtf8("空のファイルです");
        QTest::newRow("its identification only") << qsizetype(16) << cut;
        QTest::newRow("4 KB") << qsizetype(4 * 1024) << cut;
        QTest::newRow("30 KB") << qsizetype(30 * 1024) << cut;
        QTest::newRow("half") << whole.size() / 2 << cut;
        QTest::newRow("one byte short") << whole.size() - 1 << cut;
    }

    void cutShort()
    {
        QFETCH(qsizetype, length);
        QFETCH(QString, detail);
        QTemporaryDir folder;
        const QString path = folder.filePath(moduleFileName());
        QVERIFY(writeAll(path, whole.left(length)));
        const vv::FormatModuleLoad load = vv::loadFormatModule({folder.path()});
        QVERIFY(!load.api);
        QCOMPARE(load.problem, damaged(path, detail));
    }

    void notALibrary()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(moduleFileName());
        QVERIFY(writeAll(path, QByteArray(64 * 1024, 'x')));
        const vv::FormatModuleLoad load = vv::loadFormatModule({folder.path()});
        QVERIFY(!load.api);
        QCOMPARE(load.problem,
                 damaged(path, QString::fromUtf8("共有ライブラリのファイルではありません")));
    }

    void missing()
    {
        QTemporaryDir first, second;
        const vv::FormatModuleLoad load = vv::loadFormatModule({first.path(), second.path()});
        QVERIFY(!load.api);
        QCOMPARE(load.problem,
                 kName +
                     QString::fromUtf8("がありません (探した場所: 「%1」、「%2」)")
                         .arg(first.filePath(moduleFileName()), second.filePath(moduleFileName())));
    }

#ifdef Q_OS_LINUX
    // A whole library of the system, without the module's entry: a module of another version,
    // passed over for a whole copy further on.
    void otherLibrary()
    {
        QString library;
        for (const QByteArray &line : readAll(QStringLiteral("/proc/self/maps")).split('\n'))
            if (line.contains("/libz.so")) {
                library = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
                break;
            }
        if (library.isEmpty())
            QSKIP("zlib is not loaded in this process");
        QTemporaryDir folder;
        const QString path = folder.filePath(moduleFileName());
        QVERIFY(writeAll(path, readAll(library)));
        const vv::FormatModuleLoad load = vv::loadFormatModule({folder.path()});
        QVERIFY(!load.api);
        QCOMPARE(load.problem,
                 kName +
                     QString::fromUtf8("「%1」はこのプログラムの版のものではありません").arg(path));

        QTemporaryDir sound;
        QVERIFY(writeAll(sound.filePath(moduleFileName()), whole));
        const vv::FormatModuleLoad next = vv::loadFormatModule({folder.path(), sound.path()});
        QVERIFY2(next.api, qPrintable(next.problem));
    }
#endif

    // A copy cut short is passed over for a whole one further on, and named when none follows.
    void firstWholeCopyLoads()
    {
        QTemporaryDir cut, sound, empty;
        QVERIFY(writeAll(cut.filePath(moduleFileName()), whole.left(4096)));
        QVERIFY(writeAll(sound.filePath(moduleFileName()), whole));
        const vv::FormatModuleLoad load = vv::loadFormatModule({cut.path(), sound.path()});
        QVERIFY2(load.api, qPrintable(load.problem));
        QVERIFY(load.problem.isEmpty());
        QBuffer jxl;
        jxl.setData(QByteArray("\xff\x0a\xfa\x00", 4));
        QVERIFY(jxl.open(QIODevice::ReadOnly));
        QCOMPARE(load.api->formatOf(&jxl), QByteArray("jxl"));
        // A camera RAW file is known by LibRaw, a plain TIFF is left to Qt's TIFF reader.
        vvtest::RawShape shape;
        shape.picture = QImage(shape.sensor, QImage::Format_RGB32);
        shape.picture.fill(Qt::green);
        QImage plain(8, 8, QImage::Format_RGB32);
        plain.fill(Qt::red);
        QByteArray tiff;
        QBuffer tiffWriter(&tiff);
        QVERIFY(tiffWriter.open(QIODevice::WriteOnly) && plain.save(&tiffWriter, "TIFF"));
        for (const auto &[bytes, format] : {std::pair{vvtest::dngFile(shape), QByteArray("raw")},
                                            std::pair{tiff, QByteArray()}}) {
            QBuffer file;
            file.setData(bytes);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(load.api->formatOf(&file), format);
            QCOMPARE(file.pos(), 0);
        }

        const vv::FormatModuleLoad none = vv::loadFormatModule({cut.path(), empty.path()});
        QVERIFY(!none.api);
        QCOMPARE(none.problem, damaged(cut.filePath(moduleFileName()),
                                       QString::fromUtf8("ファイルが途中で切れています")));
    }

    // The program's own module, the copy cut short beside it.
    void pictureThatNeedsIt()
    {
        QTemporaryDir folder;
        const QString heic = folder.filePath(QStringLiteral("a.heic"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString failure = vvtest::encodePicture(picture, heic);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(
            errorOf([&] { (void)vv::Bitmap::fromFile(heic); }),
            QString::fromUtf8("画像ファイル「%1」を読み込めません: %2")
                .arg(heic, damaged(besideMe, QString::fromUtf8("ファイルが途中で切れています"))));
        QCOMPARE(vv::formatModuleProblem(),
                 damaged(besideMe, QString::fromUtf8("ファイルが途中で切れています")));

        const QString png = folder.filePath(QStringLiteral("b.png"));
        QVERIFY(picture.save(png));
        QCOMPARE(vv::Bitmap::fromFile(png).image().pixel(10, 10), qRgb(255, 0, 0));

        const QString text = folder.filePath(QStringLiteral("c.heic"));
        QVERIFY(writeAll(text, QByteArray("no picture at all")));
        const QString error = errorOf([&] { (void)vv::Bitmap::fromFile(text); });
        QVERIFY2(
            error.startsWith(QString::fromUtf8("画像ファイル「%1」を読み込めません: ").arg(text)),
            qPrintable(error));
        QVERIFY2(!error.contains(kName), qPrintable(error));

        // An Olympus RAW file is not a TIFF by its head: nothing else would read it.
        const QString orf = folder.filePath(QStringLiteral("d.orf"));
        QVERIFY(writeAll(orf, QByteArray("IIRO\x08\0\0\0", 8) + QByteArray(64, '\0')));
        QCOMPARE(
            errorOf([&] { (void)vv::Bitmap::fromFile(orf); }),
            QString::fromUtf8("画像ファイル「%1」を読み込めません: %2")
                .arg(orf, damaged(besideMe, QString::fromUtf8("ファイルが途中で切れています"))));
    }
};

QTEST_MAIN(TestFormatModule)
#include "tst_formatmodule.moc"

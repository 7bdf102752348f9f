// The main window on a screen with two device pixels to a logical one: the display bitmap holds
// device pixels while placement stays in logical pixels.
#include "support/FormFixture.h"

#include "platform/picture/SharedThumbnails.h"
#include "thumbs/ThumDrawer.h"
#include "thumbs/ThumbImage.h"
#include "ui/ImageControl.h"
#include "viewer/FitGeometry.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QImageReader>
#include <QScopeGuard>

#include <tuple>

using namespace vvtest;

class TestHiDpi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayBitmapHoldsDevicePixels();
    void stripPreviewsHoldDevicePixels();
};

void TestHiDpi::displayBitmapHoldsDevicePixels()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/wide.png");
    writeImage(path, {3000, 1000});
    Form f({path});
    f->resize(1064, 683); // the design size; the stored one is 800 by 500
    QTRY_COMPARE(f->pnlMain->width(), 1064);
    const QSize panel = f->pnlMain->size();
    QCOMPARE(panel.width(), 1064);
    const QSize logical = vv::fitToPanel({3000, 1000}, QSizeF(panel));
    QCOMPARE(f->hyojiBmp->size(), logical * 2);
    QCOMPARE(f->ImageControl1->bitmap().size(), logical * 2);
    QCOMPARE(f->ImageControl1->geometry(), QRect(QPoint(), panel));
    // The picture is painted into the control's logical rectangle, with its margin.
    const QRectF painted = f->ImageControl1->pictureRect();
    QVERIFY(painted.width() <= panel.width() - 6 + 0.01);
    QVERIFY(painted.width() >= panel.width() - 6 - 0.01);

    // The list panel's placement is the same arithmetic as on any screen.
    f->acLiViewExecute();
    QTRY_VERIFY(f->ListBox1->isVisible());
    QCOMPARE(f->ListBox1->geometry(), QRect(8, 8, 532, panel.height() - 8));
    QCOMPARE(f->hyojiBmp->size(), logical * 2);
}

// The strip's slots are 160 device pixels wide here: a normal thumbnail of the shared cache
// (128) would show coarser than a decode, so a large one is taken, and a decode is kept as both.
void TestHiDpi::stripPreviewsHoldDevicePixels()
{
    if (vv::sharedThumbnailFolder().isEmpty())
        QSKIP("the desktop keeps no shared thumbnail cache here");
    QTemporaryDir dir;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
    const auto restore = qScopeGuard([&] {
        if (oldCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", oldCache);
    });
    const QString cache = dir.path() + QStringLiteral("/cache/thumbnails");
    const QString folder = dir.path() + QStringLiteral("/pics");
    const auto thumbOf = [&](const QString &name, const QString &size) {
        const QByteArray uri = "file://" + QFile::encodeName(folder) + '/' + name.toUtf8();
        return cache + u'/' + size + u'/' +
               QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
               QStringLiteral(".png");
    };
    for (const QString &name : {QStringLiteral("p1.png"), QStringLiteral("p2.png")})
        writeImage(folder + u'/' + name, {1600, 800}, Qt::red);
    // p1 has a thumbnail of each size, told apart by colour.
    const QString p1 = folder + QStringLiteral("/p1.png");
    for (const auto &[size, edge, colour] :
         {std::tuple{QStringLiteral("normal"), 128, QColor(Qt::blue)},
          std::tuple{QStringLiteral("large"), 256, QColor(Qt::green)}}) {
        QImage thumb(edge, edge / 2, QImage::Format_ARGB32);
        thumb.fill(colour);
        thumb.setText(QStringLiteral("Thumb::URI"),
                      QStringLiteral("file://") + folder + QStringLiteral("/p1.png"));
        thumb.setText(QStringLiteral("Thumb::MTime"),
                      QString::number(QFileInfo(p1).lastModified().toSecsSinceEpoch()));
        QVERIFY(QDir().mkpath(cache + u'/' + size));
        QVERIFY(thumb.save(thumbOf(QStringLiteral("p1.png"), size)));
    }

    Form f({folder}, true,
           [](vv::Services &services) { services.thumbnailFolder = vv::sharedThumbnailFolder(); });
    f->acThumbExecute();
    QTRY_VERIFY(f->thumGazo[1]->toolTip() == u"2" && !f->thumDrawer->isDrawing());
    const QImage first = f->thumGazo[0]->bitmap().image();
    QCOMPARE(first.size(), QSize(160, 80));
    QCOMPARE(first.pixelColor(80, 40), QColor(Qt::green));
    const QImage second = f->thumGazo[1]->bitmap().image();
    QCOMPARE(second.size(), QSize(160, 80));
    QCOMPARE(second.pixelColor(80, 40), QColor(Qt::red));
    QCOMPARE(QImageReader(thumbOf(QStringLiteral("p2.png"), QStringLiteral("normal"))).size(),
             QSize(128, 64));
    QCOMPARE(QImageReader(thumbOf(QStringLiteral("p2.png"), QStringLiteral("large"))).size(),
             QSize(256, 128));
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"

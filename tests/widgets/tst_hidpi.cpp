// The main window on a screen with two device pixels to a logical one: the display bitmap holds
// device pixels while placement stays in logical pixels.
#include "support/FormFixture.h"

#include "ui/ImageControl.h"
#include "viewer/FitGeometry.h"

#include <QApplication>

using namespace vvtest;

class TestHiDpi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayBitmapHoldsDevicePixels();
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

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"

// The window with its pictures decoded in the confined decoder process: a decoder that crashes
// on one picture costs only that picture, which the window reports by name; the next picture
// shows and the settings are written at close, with the source opened.
#include "platform/confine/DecoderPool.h"
#include "platform/confine/DecoderServe.h"
#include "support/FormFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class TestConfinedForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void crashCostsOnePicture();
};

void TestConfinedForm::initTestCase()
{
    vv::startDecoderPool(QStringLiteral(VV_DECODER_PROBES_PATH), 3);
    QVERIFY(vv::decoderPoolStarted());
}

void TestConfinedForm::cleanupTestCase()
{
    vv::stopDecoderPool();
}

void TestConfinedForm::crashCostsOnePicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString crashing = dir.filePath(u"2-"_s + QLatin1String(vv::kCrashMarker) + u".png"_s);
    const QList<std::pair<QString, QSize>> pictures = {{dir.filePath(u"1.png"_s), {11, 7}},
                                                       {crashing, {13, 9}},
                                                       {dir.filePath(u"3.png"_s), {17, 5}}};
    for (const auto &[path, size] : pictures) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path));
    }
    vvtest::Form f;
    f->zipFilMei = pictures[0].first;
    f->FZ7OpenFile(pictures[0].first);
    QTRY_COMPARE(f->lblOkisa->text(), u"11x7"_s);

    f->ListBox1->setCurrentRow(1);
    QTRY_COMPARE(f.dialogs.errors.size(), 1);
    QCOMPARE(f.dialogs.errors.first(),
             u"画像ファイル「"_s + crashing +
                 u"」を読み込めません: 画像の読み込み中にデコーダーが異常終了しました"_s);

    f->ListBox1->setCurrentRow(2);
    QTRY_COMPARE(f->lblOkisa->text(), u"17x5"_s);
    QCOMPARE(f.dialogs.errors.size(), 1);

    f->close();
    QFile settings(f->iniFilePath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(settings.readAll());
    QVERIFY2(written.contains(u"zipFilMei="_s + pictures[0].first), qPrintable(written));
}

QTEST_MAIN(TestConfinedForm)
#include "tst_confined_form.moc"

// The decoder process's replies are untrusted: every one that could make the viewer read past
// the memory file, or hold more than the allocation bound, is refused from its fields alone.
#include "platform/confine/DecodeProtocol.h"
#include "support/Seeds.h"

#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// A seed of the reply check's fuzz target: the memory file's size, then the reply.
void saveReplySeed(const QByteArray &reply, qint64 memoryFile)
{
    // The seed is the eight bytes of the size in the machine's own byte order, followed by the
    // reply unchanged. The constructor copies the bytes, so nothing points at the local argument
    // afterwards.
    QByteArray seed(reinterpret_cast<const char *>(&memoryFile), sizeof memoryFile);
    vvtest::saveSeed("decodereply", seed + reply);
}

// 64 MiB, the allocation bound handed to each check. The common picture below takes 20,000 bytes,
// so rows built on it are not refused for their size in memory.
constexpr qint64 kBound = 64LL * 1024 * 1024;

// A consistent picture answer, not yet scaled, since full equals size. Fields not set here keep
// their defaults, which taken() shows to be acceptable, so a row that spoils one field is refused
// for that field.
vv::DecodeAnswer picture(QSize size, QImage::Format format, qint64 stride)
{
    vv::DecodeAnswer answer;
    answer.outcome = vv::DecodeOutcome::Picture;
    answer.size = size;
    answer.format = format;
    answer.stride = stride;
    answer.full = size;
    return answer;
}

} // namespace

// Each refusal row spoils an otherwise sound reply in one way and must yield no answer. The
// remaining tests hold the other side: sound replies and requests come back with their fields
// intact, so a check that refused everything would fail too.
class TestDecodeReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void taken();
    void failureKeepsItsText();
    void requestRoundTrip_data();
    void requestRoundTrip();
    void hostileRequests();
};

// The memory file is only a number here: the check gets its size and never the file, so no shared
// memory has to be made.
void TestDecodeReply::refusals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("memoryFile");

    const QSize size(100, 50);
    // 100 pixels of 4 bytes make a row of 400, and 50 rows make 20,000 bytes, exactly what an
    // honest memory file must hold.
    const qint64 rowBytes = 400;
    const qint64 whole = rowBytes * 50;
    const auto reply = [](const vv::DecodeAnswer &answer) { return vv::encodeReply(answer); };

    QTest::newRow("empty") << QByteArray() << whole;
    // 20 bytes end just before the format field, which starts at byte 20.
    QTest::newRow("cut short") << reply(picture(size, QImage::Format_RGB32, rowBytes)).left(20)
                               << whole;
    QByteArray foreign = reply(picture(size, QImage::Format_RGB32, rowBytes));
    foreign[0] = 'X';
    QTest::newRow("foreign magic") << foreign << whole;
    QTest::newRow("text past its length")
        << reply(picture(size, QImage::Format_RGB32, rowBytes)) + "x"_ba << whole;
    // 19,999 bytes for a picture of 20,000: one missing byte is enough to refuse.
    QTest::newRow("memory file smaller than claimed")
        << reply(picture(size, QImage::Format_RGB32, rowBytes)) << whole - 1;
    QTest::newRow("no memory file")
        << reply(picture(size, QImage::Format_RGB32, rowBytes)) << qint64(0);
    // 396 is still a multiple of 4, so only the row length is wrong: it is one pixel short.
    QTest::newRow("stride below a row")
        << reply(picture(size, QImage::Format_RGB32, rowBytes - 4)) << whole;
    // 402 bytes cover a row, and 402 x 50 = 20,100 fits the 40,000 claimed, which leaves the
    // alignment as the reason.
    QTest::newRow("stride not aligned")
        << reply(picture(size, QImage::Format_RGB32, rowBytes + 2)) << whole * 2;
    // 40,000 x 50 = 2,000,000 bytes fit both the 4,000,000 claimed and the bound, so the stride
    // must also be judged against the row itself.
    QTest::newRow("stride far past a row")
        << reply(picture(size, QImage::Format_RGB32, rowBytes * 100)) << whole * 200;
    QTest::newRow("negative stride")
        << reply(picture(size, QImage::Format_RGB32, -rowBytes)) << whole;
    // The same stride is honest for 32-bit pixels but too short for 64-bit ones.
    QTest::newRow("stride of another format")
        << reply(picture(size, QImage::Format_RGBA64, rowBytes)) << whole * 2;
    // Stride and size are right for one byte a pixel; the format alone is refused. The mono row is
    // sound in the same way: 100 bits need 13 bytes, aligned to 16.
    QTest::newRow("indexed format") << reply(picture(size, QImage::Format_Indexed8, 100)) << whole;
    QTest::newRow("mono format") << reply(picture(size, QImage::Format_Mono, 16)) << whole;
    QByteArray unknownFormat = reply(picture(size, QImage::Format_RGB32, rowBytes));
    unknownFormat[20] = char(0xff); // the format field
    QTest::newRow("unknown format") << unknownFormat << whole;
    QTest::newRow("zero width") << reply(picture({0, 50}, QImage::Format_RGB32, 0)) << whole;
    // 400 x -50 is -20,000, which a plain comparison with the memory file's size would let
    // through.
    QTest::newRow("negative height")
        << reply(picture({100, -50}, QImage::Format_RGB32, rowBytes)) << whole;
    // One byte a pixel and a single row keep the picture small, and the file is large enough for
    // it, so the edge has to be checked on its own.
    QTest::newRow("edge past the largest")
        << reply(picture({vv::kMostReplyEdge + 1, 1}, QImage::Format_Grayscale8,
                         vv::kMostReplyEdge + 4))
        << qint64(vv::kMostReplyEdge) * 2;
    // 32768 x 32768 x 4 bytes: 4 GiB, past the bound, though the memory file claims as much.
    QTest::newRow("past the allocation bound")
        << reply(picture({32768, 32768}, QImage::Format_RGB32, 32768 * 4))
        << qint64(32768) * 32768 * 4;
    // A default QSize is -1 x -1, so the original picture's size is missing although the pixels
    // are described correctly.
    vv::DecodeAnswer noFull = picture(size, QImage::Format_RGB32, rowBytes);
    noFull.full = QSize();
    QTest::newRow("no full size") << reply(noFull) << whole;
    vv::DecodeAnswer unturned = picture(size, QImage::Format_RGB32, rowBytes);
    unturned.turned = false;
    QTest::newRow("orientation left to the viewer") << reply(unturned) << whole;
    QByteArray colours = reply(picture(size, QImage::Format_RGB32, rowBytes));
    colours[44] = 2; // the colour space field: 0 untagged, 1 sRGB
    QTest::newRow("unknown colour space") << colours << whole;
    // The text stays empty. A failure has to say why, since its text is what the caller gets in
    // place of a picture.
    vv::DecodeAnswer silent;
    silent.outcome = vv::DecodeOutcome::Failed;
    QTest::newRow("failure without a message") << reply(silent) << qint64(0);
    QByteArray unknownOutcome = reply(picture(size, QImage::Format_RGB32, rowBytes));
    unknownOutcome[8] = 7;
    QTest::newRow("unknown outcome") << unknownOutcome << whole;
    vv::DecodeAnswer badText;
    badText.outcome = vv::DecodeOutcome::Failed;
    badText.text = u"x"_s;
    // The one-letter text is the reply's last byte. Overwriting it keeps the length right, and
    // 0xff can occur nowhere in UTF-8.
    QByteArray notUtf8 = reply(badText);
    notUtf8[notUtf8.size() - 1] = char(0xff);
    QTest::newRow("text not UTF-8") << notUtf8 << qint64(0);
    QTest::newRow("past the message bound")
        << reply(picture(size, QImage::Format_RGB32, rowBytes)) +
               QByteArray(vv::kMostMessageBytes, 'x')
        << whole;
}

void TestDecodeReply::refusals()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, memoryFile);
    saveReplySeed(reply, memoryFile);
    const vv::CheckedReply checked = vv::checkReply(reply, memoryFile, kBound);
    // A refusal needs both: no answer to use, and a reason to report.
    QVERIFY(!checked.answer);
    QVERIFY(!checked.refusal.isEmpty());
}

void TestDecodeReply::taken()
{
    // 101 pixels of 3 bytes are 303, aligned up to 304. The memory file holds exactly 304 x 7 =
    // 2,128 bytes, so an exact fit is taken. The full size is four times the picture, so swapping
    // the two would show.
    vv::DecodeAnswer sent = picture({101, 7}, QImage::Format_RGB888, 304);
    sent.full = QSize(404, 28);
    saveReplySeed(vv::encodeReply(sent), 304 * 7);
    const vv::CheckedReply checked = vv::checkReply(vv::encodeReply(sent), 304 * 7, kBound);
    QVERIFY2(checked.answer, checked.refusal.constData());
    QCOMPARE(checked.answer->size, QSize(101, 7));
    QCOMPARE(checked.answer->format, QImage::Format_RGB888);
    QCOMPARE(checked.answer->stride, qint64(304));
    QCOMPARE(checked.answer->full, QSize(404, 28));
}

void TestDecodeReply::failureKeepsItsText()
{
    vv::DecodeAnswer sent;
    sent.outcome = vv::DecodeOutcome::Failed;
    sent.text = u"画像ファイル「/a/b.png」を読み込めません: 画像が壊れています"_s;
    // A failure has no pixels, so a memory file of size 0 is accepted here, while a picture with
    // none is refused.
    const vv::CheckedReply checked = vv::checkReply(vv::encodeReply(sent), 0, kBound);
    QVERIFY(checked.answer);
    QCOMPARE(checked.answer->outcome, vv::DecodeOutcome::Failed);
    QCOMPARE(checked.answer->text, sent.text);
}

void TestDecodeReply::requestRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("screen") << int(vv::DecodeKind::Screen);
    QTest::newRow("thumbnail") << int(vv::DecodeKind::Thumbnail);
    QTest::newRow("whole") << int(vv::DecodeKind::Whole);
}

void TestDecodeReply::requestRoundTrip()
{
    QFETCH(int, kind);
    vv::DecodeAsk ask;
    ask.kind = vv::DecodeKind(kind);
    // Every field is filled whatever the kind, and all must come back. The half pixel and the 1.25
    // would show a value cut to a whole number.
    ask.panel = QSizeF(1919.5, 1080);
    ask.ratio = 1.25;
    ask.box = QSize(80, 80);
    ask.path = u"/写真/猫.jpg"_s;
    ask.label = u"書庫「/a.zip」の「猫.jpg」"_s;
    const std::optional<vv::DecodeAsk> back = vv::parseRequest(vv::encodeRequest(ask));
    QVERIFY(back);
    QCOMPARE(int(back->kind), kind);
    QCOMPARE(back->panel, ask.panel);
    QCOMPARE(back->ratio, ask.ratio);
    QCOMPARE(back->box, ask.box);
    QCOMPARE(back->path, ask.path);
    QCOMPARE(back->label, ask.label);
}

void TestDecodeReply::hostileRequests()
{
    vv::DecodeAsk ask;
    ask.kind = vv::DecodeKind::Screen;
    ask.panel = QSizeF(100, 100);
    ask.path = u"/a.png"_s;
    // The unspoiled request must parse, or the refusals after it would prove nothing.
    const QByteArray good = vv::encodeRequest(ask);
    QVERIFY(vv::parseRequest(good));
    QVERIFY(!vv::parseRequest(good.left(good.size() - 1)));
    QVERIFY(!vv::parseRequest(good + "x"_ba));
    ask.ratio = 0;
    QVERIFY(!vv::parseRequest(vv::encodeRequest(ask)));
    // The ratio is made valid again so that the next refusal comes from the panel. NaN compares
    // false with everything, so a test such as width <= 0 alone would not catch it.
    ask.ratio = 1;
    ask.panel = QSizeF(qQNaN(), 1);
    QVERIFY(!vv::parseRequest(vv::encodeRequest(ask)));
    ask.kind = vv::DecodeKind::Thumbnail;
    ask.box = QSize(0, 80);
    QVERIFY(!vv::parseRequest(vv::encodeRequest(ask)));
    ask.kind = vv::DecodeKind::Whole;
    ask.path.clear();
    QVERIFY(!vv::parseRequest(vv::encodeRequest(ask)));
}

QTEST_GUILESS_MAIN(TestDecodeReply)
#include "tst_decodereply.moc"

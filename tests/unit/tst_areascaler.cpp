// AreaScaler: every target pixel is the average of the source area it covers, for whole and
// fractional ratios, one or four bytes a pixel, with the rows fed one at a time.

#include "platform/picture/AreaScaler.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

namespace {

// The exact area average of one byte of one target pixel, in double precision.
double areaAverage(const QImage &source, QSize target, int x, int y, int byte)
{
    // Source pixels per target pixel, usually not whole: 225 across to 162 gives about 1.389.
    const double sx = double(source.width()) / target.width();
    const double sy = double(source.height()) / target.height();
    const int bytes = source.depth() / 8;
    double sum = 0;
    // Visits the source rows that the target row touches. With sy = 1.389, target row 1 covers
    // 1.389 to 2.778, so rows 1 and 2. The check against the height keeps rounding in the last
    // target row from reading past the picture.
    for (int row = int(y * sy); row < source.height() && row < (y + 1) * sy; ++row) {
        // Clips the source row to the covered span: in that example row 1 counts for 0.611 and row
        // 2 for 0.778, together 1.389 again.
        const double top = std::max<double>(row, y * sy);
        const double bottom = std::min<double>(row + 1, (y + 1) * sy);
        for (int column = int(x * sx); column < source.width() && column < (x + 1) * sx; ++column) {
            const double left = std::max<double>(column, x * sx);
            const double right = std::min<double>(column + 1, (x + 1) * sx);
            sum += (bottom - top) * (right - left) *
                   source.constScanLine(row)[qsizetype(column) * bytes + byte];
        }
    }
    // The weights add up to sx * sy, the area of one target pixel in source pixels, so this
    // division turns the sum into an average.
    return sum / (sx * sy);
}

} // namespace

// Checks AreaScaler against the slow exact average above, then checks that surplus rows leave a
// finished picture unchanged.
class TstAreaScaler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void averagesEveryArea_data();
    void averagesEveryArea();
    void rowsPastTheEndAreIgnored();
};

void TstAreaScaler::averagesEveryArea_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("format");
    const int rgb = QImage::Format_RGB32, grey = QImage::Format_Grayscale8;
    QTest::newRow("same size") << QSize(9, 7) << QSize(9, 7) << rgb;
    QTest::newRow("halves") << QSize(16, 12) << QSize(8, 6) << rgb;
    QTest::newRow("fractional, like a photo to a screen")
        << QSize(225, 150) << QSize(162, 108) << rgb;
    QTest::newRow("prime sizes") << QSize(97, 61) << QSize(13, 7) << rgb;
    // All 527 source pixels go into a single target pixel, the longest accumulation across and
    // down at once for so small a picture.
    QTest::newRow("to one pixel") << QSize(31, 17) << QSize(1, 1) << rgb;
    // Only one direction shrinks here and in the next row; the other has a ratio of exactly 1.
    QTest::newRow("across only") << QSize(100, 3) << QSize(33, 3) << rgb;
    QTest::newRow("down only") << QSize(3, 100) << QSize(3, 7) << rgb;
    QTest::newRow("grey") << QSize(225, 150) << QSize(162, 108) << grey;
}

void TstAreaScaler::averagesEveryArea()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(int, format);
    QImage picture(source, QImage::Format(format));
    // The fixed seed gives the same picture on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < source.height(); ++y) {
        uchar *row = picture.scanLine(y);
        // Fills the pixel bytes only, not the padding that QImage may add to a line. For RGB32 the
        // unused fourth byte is random too, and it is compared like the others.
        for (qsizetype i = 0; i < qsizetype(source.width()) * (picture.depth() / 8); ++i)
            row[i] = uchar(random.bounded(256));
    }
    QImage out(target, QImage::Format(format));
    out.fill(0);
    vv::AreaScaler scaler(source, out);
    // There is no closing call: the last target row must be complete once the last source row has
    // been added.
    for (int y = 0; y < source.height(); ++y)
        scaler.addRow(picture.constScanLine(y));

    const int bytes = picture.depth() / 8;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            for (int byte = 0; byte < bytes; ++byte) {
                const double expected = areaAverage(picture, target, x, y, byte);
                const int got = out.constScanLine(y)[qsizetype(x) * bytes + byte];
                // Rounding to the nearest whole value is off by at most 0.5, and the extra 0.01
                // allows for small arithmetic errors. Cutting off the fraction could miss by
                // almost 1 and would fail.
                QVERIFY2(qAbs(got - expected) <= 0.51,
                         qPrintable(QStringLiteral("(%1,%2) byte %3: %4, expected %5")
                                        .arg(x)
                                        .arg(y)
                                        .arg(byte)
                                        .arg(got)
                                        .arg(expected)));
            }
}

// A decoder that hands over more rows than it announced cannot write past the picture.
void TstAreaScaler::rowsPastTheEndAreIgnored()
{
    QImage out(4, 2, QImage::Format_Grayscale8);
    out.fill(0);
    vv::AreaScaler scaler(QSize(8, 4), out);
    const std::vector<uchar> white(8, 255), black(8, 0);
    // Shrinking 8x4 to 4x2 takes two source rows for each target row, so these four complete the
    // picture.
    for (int y = 0; y < 4; ++y)
        scaler.addRow(white.data());
    for (int y = 0; y < 4; ++y)
        scaler.addRow(black.data());
    // A black row blended in or written over the result would pull some value below 255.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(int(out.constScanLine(y)[x]), 255);
}

QTEST_GUILESS_MAIN(TstAreaScaler)
#include "tst_areascaler.moc"

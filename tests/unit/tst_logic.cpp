// The pure rules: fitting and placement, masks and matching, path and name rules.
#include "base/MessageName.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/ImageMasks.h"
#include "platform/picture/SharedThumbKeys.h"
#include "support/Seeds.h"
#include "thumbs/ThumPaging.h"
#include "viewer/FitGeometry.h"
#include "viewer/SlideIntervals.h"
#include "viewer/WheelStep.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTest>

using namespace vv;

// Checks the program's stateless rules and one small accumulator against tables of worked
// examples. Qt Test runs each private slot in turn; where a slot has a partner of the same name
// ending in _data, that partner runs first and fills the rows, and the test body then runs once
// per row and reads them with QFETCH. The pairing is by name only, so the two must be renamed
// together. No fixture state is shared: each body builds what it needs, so the rows do not depend
// on one another.
class TestLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitToPanel_data();
    void fitToPanel();
    void leastDecoded_data();
    void leastDecoded();
    void placement_data();
    void placement();
    void fitCentredKeepsMarginAndCentre();
    void gazoMaskHoldsEachExtensionOnce();
    void wildcard_data();
    void wildcard();
    void foldAZ_data();
    void foldAZ();
    void pathRules_data();
    void pathRules();
    void archivePaths_data();
    void archivePaths();
    void startupArgument_data();
    void startupArgument();
    void entryNames_data();
    void entryNames();
    void capMessageText();
    void messageNames_data();
    void messageNames();
    void wheelSteps_data();
    void wheelSteps();
    void thumPaging_data();
    void thumPaging();
    void thumSlotPosition_data();
    void thumSlotPosition();
    void slideIntervals_data();
    void slideIntervals();
    void thumbUri_data();
    void thumbUri();
    void thumbKeys_data();
    void thumbKeys();
    void thumbSharpness_data();
    void thumbSharpness();
};

void TestLogic::fitToPanel_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("small square enlarged to height")
        << QSize(100, 100) << QSizeF(1064, 531) << QSize(531, 531);
    // 1064 * 2 / 20000 is about 0.106, which truncates to 0. The result is not raised to one
    // pixel, so callers must cope with a fitted height of zero.
    QTest::newRow("wide image below one pixel high")
        << QSize(20000, 2) << QSizeF(1064, 611) << QSize(1064, 0);
    // r == q takes the width branch: width = Pw, height = Pw * r.
    QTest::newRow("equal proportion") << QSize(532, 300) << QSizeF(1064, 600) << QSize(1064, 600);
    QTest::newRow("tall image takes height")
        << QSize(1000, 4000) << QSizeF(1064, 611) << QSize(152, 611);
    // 531 / (9/7) is 412.99999999999994 in double; stored as float it is 413.0.
    QTest::newRow("float storage decides truncation")
        << QSize(7, 9) << QSizeF(1064, 531) << QSize(413, 531);
    QTest::newRow("large photo reduced")
        << QSize(6000, 4000) << QSizeF(1064, 611) << QSize(916, 611);
    // Sizes of zero on either side would lead to a division by zero in the proportions; the
    // expected answer is an empty size.
    QTest::newRow("empty source") << QSize(0, 0) << QSizeF(1064, 611) << QSize(0, 0);
    QTest::newRow("empty panel") << QSize(100, 100) << QSizeF(0, 0) << QSize(0, 0);
}

void TestLogic::fitToPanel()
{
    QFETCH(QSize, source);
    QFETCH(QSizeF, panel);
    QFETCH(QSize, fitted);
    // The vv:: is needed: inside the class the plain name finds the test slot of the same name,
    // which takes no arguments.
    QCOMPARE(vv::fitToPanel(source, panel), fitted);
}

// The picture may be shown upright or turned by a quarter, so the larger of the two fitting scales
// decides. For 6000x4000 in a 1064x531 panel upright gives 531 / 4000 = 0.133 and turned 531 /
// 6000 = 0.089; the first wins and yields 796x531.
void TestLogic::leastDecoded_data()
{
    QTest::addColumn<QSize>("full");
    // Values streamed into a row must have exactly the column's type, hence 1.0 and not 1 below.
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("least");
    // Upright a landscape fills the width; turned it would fill the height at a smaller scale.
    QTest::newRow("landscape") << QSize(6000, 4000) << 1.0 << QSize(796, 531);
    // A portrait turned fills the width at a larger scale than upright: that one decides.
    QTest::newRow("portrait") << QSize(4000, 6000) << 1.0 << QSize(531, 796);
    // Truncation comes before the pixel ratio: 796.5 is cut to 796 and doubled to 1592, whereas
    // fitting into a doubled panel would give 1593.
    QTest::newRow("device pixels") << QSize(6000, 4000) << 2.0 << QSize(1592, 1062);
    // Never more than the picture has.
    QTest::newRow("small") << QSize(100, 50) << 1.0 << QSize(100, 50);
    QTest::newRow("empty") << QSize(0, 0) << 1.0 << QSize(0, 0);
}

void TestLogic::leastDecoded()
{
    QFETCH(QSize, full);
    QFETCH(qreal, ratio);
    QFETCH(QSize, least);
    // The panel is in logical pixels and the same for all rows; only the ratio varies.
    const vv::DisplayTarget target{QSizeF(1064, 531), ratio};
    QCOMPARE(target.leastDecoded(full), least);
}

// The list starts 8 pixels in from the left and top and runs to the bottom edge: 611 - 8 = 603
// high. Its width is half the panel's without taking off the margin, so it reaches 8 pixels into
// the picture's half, from 8 to 540 where the picture begins at 532.
void TestLogic::placement_data()
{
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<bool>("listVisible");
    QTest::addColumn<QRect>("list");
    QTest::addColumn<QRect>("picture");
    QTest::newRow("list shown") << QSizeF(1064, 611) << true << QRect(8, 8, 532, 603)
                                << QRect(532, 0, 532, 611);
    // Hiding the list changes only the picture's rectangle, which then takes the whole panel; the
    // list keeps its computed place.
    QTest::newRow("list hidden") << QSizeF(1064, 611) << false << QRect(8, 8, 532, 603)
                                 << QRect(0, 0, 1064, 611);
    // Half of 801 is cut to 400 and the picture gets the remaining 401, so no column of pixels is
    // left uncovered at the right.
    QTest::newRow("odd width") << QSizeF(801, 400) << true << QRect(8, 8, 400, 392)
                               << QRect(400, 0, 401, 400);
    QTest::newRow("odd width 1065")
        << QSizeF(1065, 611) << true << QRect(8, 8, 532, 603) << QRect(532, 0, 533, 611);
}

void TestLogic::placement()
{
    QFETCH(QSizeF, panel);
    QFETCH(bool, listVisible);
    QFETCH(QRect, list);
    QFETCH(QRect, picture);
    const PanelPlacement p = placeInPanel(panel, listVisible);
    QCOMPARE(p.list, list);
    QCOMPARE(p.picture, picture);
}

// The margin is taken off all four sides first, then the largest size of the same proportion is
// centred in what remains.
void TestLogic::fitCentredKeepsMarginAndCentre()
{
    // 406x306 less 3 on each side is 400x300. The scale is the smaller of 400 / 200 = 2 and 300 /
    // 100 = 3, giving 400x200; the 100 spare pixels of height are halved, so y is 3 + 50 = 53.
    QCOMPARE(fitCentred(QSizeF(200, 100), QRectF(0, 0, 406, 306), 3), QRectF(3, 53, 400, 200));
    // Here the height limits: 80 / 40 = 2 gives 20x80, and x is 3 + (100 - 20) / 2 = 43.
    QCOMPARE(fitCentred(QSizeF(10, 40), QRectF(0, 0, 106, 86), 3), QRectF(43, 3, 20, 80));
    // A source without a size has no proportion to keep and must give an empty rectangle.
    QVERIFY(fitCentred(QSizeF(0, 0), QRectF(0, 0, 100, 100), 3).isEmpty());
}

void TestLogic::gazoMaskHoldsEachExtensionOnce()
{
    // The whole string is compared, so the order of the extensions and the lack of a closing
    // semicolon are fixed too. A new format has to be added here and to the count below.
    QCOMPARE(buildGazoMask(),
             QStringLiteral("*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.webp;*.ico;*.tif;"
                            "*.tiff;*.heic;*.heif;*.avif;*.avifs;*.jxl;*.dng;*.cr2;*.cr3;"
                            "*.nef;*.nrw;*.arw;*.srf;*.sr2;*.orf;*.rw2;*.raf;"
                            "*.pef;*.srw;*.rwl;*.3fr;*.erf;*.kdc;*.mrw;*.x3f;"
                            "*.iiq"));
    // Splitting must give one mask for each extension and no empty one; the count has to follow
    // the list above.
    QCOMPARE(splitMasks(buildGazoMask()).size(), 34);
}

// A mask has to cover the whole name, so "a.heics" and "a.jpg.txt" fail although a listed
// extension occurs in them. In "x.jpg.jpg" the star must reach past the first ".jpg" to let the
// end match.
void TestLogic::wildcard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    // The name serves both as the row's label and as its data; it is decoded as UTF-8 because some
    // rows hold characters outside ASCII.
    const auto row = [](const char *name, bool listed) {
        QTest::newRow(name) << QString::fromUtf8(name) << listed;
    };
    row("Photo.JPG", true);
    row("photo.jpg", true);
    row("PHOTO.JpEg", true);
    row("a.tif", true);
    row("a.tiff", true);
    row(".hidden.png", true);
    row("写真.webp", true);
    row("x.jpg.jpg", true);
    row("IMG_0001.HEIC", true);
    row("a.heif", true);
    row("a.AvIf", true);
    row("anim.AVIFS", true);
    row("a.jxl", true);
    row("a.heics", false);
    row("a.jxl.txt", false);
    row("IMG_0001.CR2", true);
    row("DSC_0001.NEF", true);
    row("a.dng", true);
    row("a.3FR", true);
    row("a.iiq", true);
    row("a.cr", false);
    row("a.dng.xmp", false);
    row("a.jpe", false);
    row("a.jpg.txt", false);
    row("jpg", false);
    row("a.jpgx", false);
    row("a.ＪＰＧ", false); // full-width letters are not folded
}

void TestLogic::wildcard()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    // Each mask is paired with the row's name and handed to saveSeed. The zero byte marks where
    // the mask ends and the name begins; it is a char, since adding the string literal "\0" would
    // append nothing.
    for (const QString &mask : splitMasks(buildGazoMask()))
        vvtest::saveSeed("wildcard", mask.toUtf8() + '\0' + name.toUtf8());
    QCOMPARE(matchesAnyMask(splitMasks(buildGazoMask()), name), listed);
}

// Only the letters A to Z are folded. Other letters keep their case, so É and é stay different
// names, as they are on a case-sensitive file system.
void TestLogic::foldAZ_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("ascii case") << QStringLiteral("/P/A.JPG") << QStringLiteral("/p/a.jpg") << true;
    QTest::newRow("accented case differs")
        << QStringLiteral("/p/É.jpg") << QStringLiteral("/p/é.jpg") << false;
    QTest::newRow("length differs") << QStringLiteral("a.jpg") << QStringLiteral("a.jpgx") << false;
}

void TestLogic::foldAZ()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(equalsFoldAZ(a, b), equal);
    // A mask without wildcards matches just the names equal to it, so both functions must agree on
    // every row.
    QCOMPARE(wildcardMatch(a, b), equal);
}

// These rules look only at the text of the path. A dot in the last segment makes it count as a
// file, so "/d/photos.2024" does, while "/d.x/pics" does not because its dot is in the parent. Zip
// detection takes .zip and .cbz at the very end, in any case.
void TestLogic::pathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("zip");
    QTest::newRow("image") << QStringLiteral("/home/u/pics/b.jpg") << QStringLiteral("/home/u/pics")
                           << QStringLiteral("b.jpg") << true << false;
    QTest::newRow("archive upper") << QStringLiteral("/d/ARCHIVE.ZIP") << QStringLiteral("/d")
                                   << QStringLiteral("ARCHIVE.ZIP") << true << true;
    QTest::newRow("archive mixed") << QStringLiteral("/d/a.Zip") << QStringLiteral("/d")
                                   << QStringLiteral("a.Zip") << true << true;
    QTest::newRow("zip then jpg") << QStringLiteral("/d/a.zip.jpg") << QStringLiteral("/d")
                                  << QStringLiteral("a.zip.jpg") << true << false;
    QTest::newRow("comic book") << QStringLiteral("/d/vol1.cbz") << QStringLiteral("/d")
                                << QStringLiteral("vol1.cbz") << true << true;
    QTest::newRow("comic book upper") << QStringLiteral("/d/VOL1.CBZ") << QStringLiteral("/d")
                                      << QStringLiteral("VOL1.CBZ") << true << true;
    QTest::newRow("cbz then jpg") << QStringLiteral("/d/a.cbz.jpg") << QStringLiteral("/d")
                                  << QStringLiteral("a.cbz.jpg") << true << false;
    QTest::newRow("dotted folder") << QStringLiteral("/d/photos.2024") << QStringLiteral("/d")
                                   << QStringLiteral("photos.2024") << true << false;
    QTest::newRow("dot in parent only") << QStringLiteral("/d.x/pics") << QStringLiteral("/d.x")
                                        << QStringLiteral("pics") << false << false;
    // The folder of an entry directly under the root is "/" itself, not an empty string.
    QTest::newRow("at root") << QStringLiteral("/a.png") << QStringLiteral("/")
                             << QStringLiteral("a.png") << true << false;
}

void TestLogic::pathRules()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, segment);
    QFETCH(bool, file);
    QFETCH(bool, zip);
    QCOMPARE(folderPart(path), folder);
    QCOMPARE(lastSegment(path), segment);
    QCOMPARE(looksLikeFile(path), file);
    QCOMPARE(isZipPath(path), zip);
}

// The end of the last segment decides. A compressed file counts only when a tar is inside by name:
// "a.tar.gz" passes and "a.gz" does not.
void TestLogic::archivePaths_data()
{
    // ZIP archives and the books read in order; A-Z fold, the rest of the name does not count.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("archive");
    // Compressed tars by their two-part or short names.
    for (const char *name :
         {"a.zip",     "a.rar",    "A.CBR",     "b.7z",         "b.Cb7",    "c.tar",
          "c.CBT",     "d.TaR",    "x.jpg.cbr", "a.tar.gz",     "A.TAR.GZ", "a.tgz",
          "a.tar.bz2", "a.tbz2",   "a.tbz",     "a.tar.xz",     "a.txz",    "a.tar.lzma",
          "a.tar.zst", "a.tzst",   "a.tar.lz4", "x.png.tar.gz", "a.tar.lz", "a.tar.lzo",
          "a.tar.Z",   "a.tar.lrz"})
        QTest::newRow(name) << QString::fromLatin1("/d/") + QString::fromLatin1(name) << true;
    // Near misses: a known extension followed by something else, a name without a dot, a Cyrillic
    // letter in place of the Latin a, and ".tar.gz", which has nothing in front of its suffix. The
    // names are decoded as UTF-8 here because of the Cyrillic letter.
    for (const char *name :
         {"a.cbr.jpg", "a.7z.001", "a.rar5", "rar", "a.r\u0430r", "a.gz", "notes.txt.gz",
          "a.tar.gz.part", "a.tar.lz.part", ".tar.gz", "a.tar.gzip"})
        QTest::newRow(name) << QString::fromLatin1("/d/") + QString::fromUtf8(name) << false;
    QTest::newRow("dotted folder") << QStringLiteral("/d.cbr/pics") << false;
    QTest::newRow("folder named like a compressed tar")
        << QStringLiteral("/d.tar.gz/pics") << false;
}

void TestLogic::archivePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, archive);
    QCOMPARE(isArchivePath(path), archive);
}

// An argument names a file when its last segment holds a dot. A closing separator leaves that
// segment empty, so "my.photos/" is a folder while "photos.2024" is taken for a file.
void TestLogic::startupArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("file");
    QTest::newRow("image") << QStringLiteral("pics/a.jpg") << true;
    QTest::newRow("dotted folder") << QStringLiteral("photos.2024") << true;
    QTest::newRow("dotted folder with separator") << QStringLiteral("my.photos/") << false;
    QTest::newRow("folder") << QStringLiteral("/home/u/pics") << false;
    QTest::newRow("root") << QStringLiteral("/") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLogic::startupArgument()
{
    QFETCH(QString, argument);
    QFETCH(bool, file);
    QCOMPARE(argumentNamesFile(argument), file);
}

// Unlike the masks for files on disk, the check on archive entries is case-sensitive: "pic.jpg" is
// listed, "PIC2.JPG" is not. The shown name is worked out for unlisted entries as well.
void TestLogic::entryNames_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("plain") << QStringLiteral("pic.jpg") << true << QStringLiteral("pic.jpg");
    QTest::newRow("upper case not listed")
        << QStringLiteral("PIC2.JPG") << false << QStringLiteral("PIC2.JPG");
    QTest::newRow("mixed case not listed")
        << QStringLiteral("pic.Jpg") << false << QStringLiteral("pic.Jpg");
    QTest::newRow("in folder") << QStringLiteral("sub/x.png") << true << QStringLiteral("x.png");
    // With nothing after the last separator the shown name is empty.
    QTest::newRow("folder entry") << QStringLiteral("sub/") << false << QString();
    QTest::newRow("dot in folder only")
        << QStringLiteral("a.jpg/readme") << false << QStringLiteral("readme");
    // The backslash separates folders in entry names too, so the last part is "b" and the .png
    // belongs to the folder.
    QTest::newRow("backslash folder") << QStringLiteral("a.png\\b") << false << QStringLiteral("b");
    QTest::newRow("text") << QStringLiteral("readme.txt") << false << QStringLiteral("readme.txt");
    QTest::newRow("heic") << QStringLiteral("p/IMG_1.heic") << true << QStringLiteral("IMG_1.heic");
    QTest::newRow("heif") << QStringLiteral("a.heif") << true << QStringLiteral("a.heif");
    QTest::newRow("avif") << QStringLiteral("a.avif") << true << QStringLiteral("a.avif");
    QTest::newRow("avifs") << QStringLiteral("p/anim.avifs") << true
                           << QStringLiteral("anim.avifs");
    QTest::newRow("jxl") << QStringLiteral("a.jxl") << true << QStringLiteral("a.jxl");
    QTest::newRow("dng") << QStringLiteral("raw/a.dng") << true << QStringLiteral("a.dng");
    QTest::newRow("cr3") << QStringLiteral("IMG_2.cr3") << true << QStringLiteral("IMG_2.cr3");
    QTest::newRow("x3f") << QStringLiteral("a.x3f") << true << QStringLiteral("a.x3f");
    QTest::newRow("upper case nef not listed")
        << QStringLiteral("DSC_1.NEF") << false << QStringLiteral("DSC_1.NEF");
    QTest::newRow("upper case heic not listed")
        << QStringLiteral("IMG_1.HEIC") << false << QStringLiteral("IMG_1.HEIC");
    QTest::newRow("mixed case jxl not listed")
        << QStringLiteral("a.Jxl") << false << QStringLiteral("a.Jxl");
}

void TestLogic::entryNames()
{
    QFETCH(QString, entry);
    QFETCH(bool, listed);
    QFETCH(QString, shownName);
    QCOMPARE(isListedEntryName(entry), listed);
    QCOMPARE(afterLastSeparatorOrColon(entry), shownName);
}

void TestLogic::capMessageText()
{
    // The number is written without digit grouping, and the line break is the pair CR LF; both are
    // part of the exact text.
    QCOMPARE(capMessage(10000),
             QStringLiteral("検索ファイル数が10000以上になりましたので\r\n検索を打ち切りました"));
}

// A name that is too long loses its middle. One unit of the limit goes to the ellipsis, and about
// a third of the rest is kept from the start and two thirds from the end: with a limit of 20, 19
// units remain, split into 7 and 12.
void TestLogic::messageNames_data()
{
    QTest::addColumn<QString>("text");
    // Lengths are in UTF-16 units. The rows write qsizetype(10) because a plain 10 is an int and
    // would not fit the column's type.
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("quoted");

    const QString digits = QStringLiteral("0123456789");
    QTest::newRow("short path as it is")
        << QStringLiteral("/home/a/b.png") << qsizetype(20) << QStringLiteral("/home/a/b.png");
    QTest::newRow("exactly the length") << digits << qsizetype(10) << digits;
    QTest::newRow("empty") << QString() << qsizetype(10) << QString();
    // 9 kept: 3 from the start, 6 from the end, where the file's own name is.
    QTest::newRow("one over") << digits + u'A' << qsizetype(10) << QStringLiteral("012…56789A");
    QTest::newRow("long path keeps the name")
        << QStringLiteral("/media/disk/") + QString(200, u'x') + QStringLiteral("/写真.jpg")
        << qsizetype(20) << QStringLiteral("/media/…xxxxx/写真.jpg");
    // Characters of two UTF-16 units and letters with combining marks are never cut.
    QTest::newRow("emoji at the start cut")
        << QStringLiteral("ab😀😀😀😀😀😀cdefghijkl") << qsizetype(10) << QStringLiteral("ab…ghijkl");
    // Six units from the end would begin with the second half of an emoji, so the tail shrinks to
    // five: two emoji of two units each and the z.
    QTest::newRow("emoji at the end cut")
        << QStringLiteral("abcdefghijklmn😀😀😀z") << qsizetype(10) << QStringLiteral("abc…😀😀z");
    // The sixth unit from the end is the combining mark. Keeping its letter would take seven
    // units, so both are dropped and "fghij" remains.
    QTest::newRow("combining mark kept with its letter")
        << QStringLiteral("abcdefghijklmne\u0301fghij") << qsizetype(10)
        << QStringLiteral("abc…fghij");
    // Two emoji held together by a zero-width joiner count as one character of five units. With
    // "xyz" that makes eight, more than the six allowed, so the whole group goes.
    QTest::newRow("joined emoji kept whole") << QStringLiteral("abcdefghijklmnopq👩\u200D👩xyz")
                                             << qsizetype(10) << QStringLiteral("abc…xyz");
}

void TestLogic::messageNames()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, length);
    QFETCH(QString, quoted);
    QCOMPARE(messageName(text, length), quoted);
    // An upper bound and not an equality: moving a cut off the middle of a character leaves the
    // result shorter than the limit, as in "ab…ghijkl" with 9 of 10 units.
    QVERIFY(messageName(text, length).size() <= length);
}

// Deltas add up until the sum reaches 120 either way; that event returns the whole sum and the
// count starts again from zero. Events before it return 0.
void TestLogic::wheelSteps_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("steps"); // what each event gives

    QTest::newRow("mouse notches") << QList<int>{120, -120, -120} << QList<int>{120, -120, -120};
    QTest::newRow("one big event is one step") << QList<int>{-480} << QList<int>{-480};
    QTest::newRow("touchpad adds up")
        << QList<int>{-40, -40, -40, -40} << QList<int>{0, 0, -120, 0};
    // The third 50 makes 150, which is returned whole. The 30 above 120 is not carried over, or
    // the fifth event would reach 130 and give a second step.
    QTest::newRow("overshoot is dropped")
        << QList<int>{50, 50, 50, 50, 50} << QList<int>{0, 0, 150, 0, 0};
    // A change of sign discards what was gathered: -100 replaces the 100, and -30 brings it to
    // -130. Plain addition would have stood at -30.
    QTest::newRow("turning back starts afresh")
        << QList<int>{100, -100, -30} << QList<int>{0, 0, -130};
    // A zero delta neither counts nor clears the sum, so the two 60s still meet at 120.
    QTest::newRow("zero does nothing") << QList<int>{0, 60, 0, 60} << QList<int>{0, 0, 0, 120};
}

void TestLogic::wheelSteps()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, steps);
    // One object for the whole row, as the sum has to survive from one event to the next.
    WheelStep wheel;
    QList<int> got;
    for (const int delta : deltas)
        got << wheel.add(delta);
    QCOMPARE(got, steps);
}

// hajime is the index of the first entry shown. Going forward stops at count - 1, so 20 + 10 in a
// list of 25 gives 24; going back stops at 0.
void TestLogic::thumPaging_data()
{
    QTest::addColumn<int>("hajime");
    QTest::addColumn<int>("zobun"); // positive: forward, negative: back
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::newRow("forward 10 of 25") << 0 << 10 << 25 << 10;
    QTest::newRow("forward to exactly the last") << 14 << 10 << 25 << 24;
    QTest::newRow("forward clamps to the last") << 20 << 10 << 25 << 24;
    QTest::newRow("forward from the last stays") << 24 << 30 << 25 << 24;
    QTest::newRow("forward in a one-entry list") << 0 << 10 << 1 << 0;
    // count - 1 is -1 here, so the result also needs a lower bound of 0.
    QTest::newRow("forward in an empty list") << 0 << 10 << 0 << 0;
    QTest::newRow("forward near the top of int") << 2147483600 << 30 << 2147483647 << 2147483630;
    QTest::newRow("back 10 from 24") << 24 << -10 << 25 << 14;
    QTest::newRow("back 30 from 12 clamps to 0") << 12 << -30 << 25 << 0;
    QTest::newRow("back 20 to exactly 0") << 20 << -20 << 25 << 0;
    // The start is moved by the step and not snapped to a multiple of it: 17 - 10 is 7.
    QTest::newRow("back keeps a start off the tens") << 17 << -10 << 25 << 7;
}

void TestLogic::thumPaging()
{
    QFETCH(int, hajime);
    QFETCH(int, zobun);
    QFETCH(int, count);
    QFETCH(int, start);
    // thumPageBack takes the distance as a positive number, hence the changed sign.
    QCOMPARE(zobun >= 0 ? thumPageForward(hajime, zobun, count) : thumPageBack(hajime, -zobun),
             start);
}

// The position is hajime + slot as long as that is below count, and -1 for a slot with no entry
// behind it.
void TestLogic::thumSlotPosition_data()
{
    QTest::addColumn<int>("hajime");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("position");
    QTest::newRow("slot 3 of the page at 20") << 20 << 3 << 25 << 23;
    QTest::newRow("last entry") << 24 << 0 << 25 << 24;
    QTest::newRow("beyond the end") << 24 << 1 << 25 << -1;
    QTest::newRow("empty list") << 0 << 0 << 0 << -1;
    QTest::newRow("slot 7 of the page at 30") << 30 << 7 << 40 << 37;
    // The sum would overflow an int, so the bound has to be checked without forming it in that
    // type.
    QTest::newRow("near the top of int") << 2147483647 << 9 << 2147483647 << -1;
}

void TestLogic::thumSlotPosition()
{
    QFETCH(int, hajime);
    QFETCH(int, slot);
    QFETCH(int, count);
    QFETCH(int, position);
    QCOMPARE(vv::thumSlotPosition(hajime, slot, count), position);
}

// The number is an index into this table, so the order of the entries matters as much as their
// values: moving one would give a saved number another interval.
void TestLogic::slideIntervals_data()
{
    QTest::addColumn<int>("no");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("valid");
    const struct {
        int ms;
        const char16_t *caption;
    } table[] = {{1000, u"1秒"},   {2000, u"2秒"},   {3000, u"3秒"},  {5000, u"5秒"},
                 {10000, u"10秒"}, {30000, u"30秒"}, {60000, u"1分"}, {120000, u"2分"},
                 {180000, u"3分"}, {300000, u"5分"}};
    // The bound is written out and must equal the number of table entries.
    for (int i = 0; i < 10; ++i)
        QTest::addRow("index %d", i)
            << i << table[i].ms << QString::fromUtf16(table[i].caption) << i;
    // Out of range (a hand-edited settings file): the default, 3 seconds.
    for (const int bad : {-1, 10, 42, INT_MIN, INT_MAX})
        QTest::addRow("out of range %d", bad) << bad << 3000 << QStringLiteral("3秒") << 2;
}

void TestLogic::slideIntervals()
{
    QFETCH(int, no);
    QFETCH(int, ms);
    QFETCH(QString, caption);
    QFETCH(int, valid);
    QCOMPARE(kankakuMs(no), ms);
    QCOMPARE(kankakuMei(no), caption);
    QCOMPARE(validSlideTimeNo(no), valid);
}

// The path is taken as raw bytes, not as text, since file names on Unix need not be valid UTF-8.
// Each byte outside the kept set becomes a percent sign and two upper-case hex digits; the slashes
// stay.
void TestLogic::thumbUri_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::newRow("plain") << QByteArray("/home/jens/photos/me.png")
                           << QByteArray("file:///home/jens/photos/me.png");
    QTest::newRow("marks kept") << QByteArray("/a/!$&'()*+,-.:=@_~.jpg")
                                << QByteArray("file:///a/!$&'()*+,-.:=@_~.jpg");
    QTest::newRow("marks escaped")
        << QByteArray("/a b/\"#%;<>?[\\]^`{|}.jpg")
        << QByteArray("file:///a%20b/%22%23%25%3B%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D.jpg");
    // One character becomes three escapes because each UTF-8 byte is escaped on its own: 夏 is E5
    // A4 8F.
    QTest::newRow("UTF-8 name") << QByteArray("/写真/夏.png")
                                << QByteArray("file:///%E5%86%99%E7%9C%9F/%E5%A4%8F.png");
    // A hex escape in a C++ literal takes in all hex digits that follow, so a letter from a to f
    // or a digit right after one of these would change the bytes.
    QTest::newRow("bytes that are not UTF-8, controls")
        << QByteArray("/x\xff\x80\t\x7f.png") << QByteArray("file:///x%FF%80%09%7F.png");
}

void TestLogic::thumbUri()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(vv::fileUri(path), uri);
}

// A thumbnail belongs to a file when its URI and MTime are present and equal to the file's. The
// size is optional, but a size that is present must agree: leaving it out passes, 4095 against
// 4096 does not.
void TestLogic::thumbKeys_data()
{
    QTest::addColumn<QStringList>("keys"); // key, value, key, value ...
    QTest::addColumn<bool>("match");
    const QString uri = QStringLiteral("file:///p/%E5%A4%8F.png");
    const QString uriKey = QStringLiteral("Thumb::URI");
    const QString mtime = QStringLiteral("Thumb::MTime");
    const QString size = QStringLiteral("Thumb::Size");
    QTest::newRow("URI and MTime")
        << QStringList{uriKey, uri, mtime, QStringLiteral("1700000000")} << true;
    QTest::newRow("and the size") << QStringList{uriKey, uri,
                                                 mtime,  QStringLiteral("1700000000"),
                                                 size,   QStringLiteral("4096")}
                                  << true;
    QTest::newRow("another size") << QStringList{uriKey, uri,
                                                 mtime,  QStringLiteral("1700000000"),
                                                 size,   QStringLiteral("4095")}
                                  << false;
    QTest::newRow("older MTime") << QStringList{uriKey, uri, mtime, QStringLiteral("1699999999")}
                                 << false;
    QTest::newRow("no MTime") << QStringList{uriKey, uri} << false;
    QTest::newRow("MTime not a number")
        << QStringList{uriKey, uri, mtime, QStringLiteral("1700000000x")} << false;
    QTest::newRow("no URI") << QStringList{mtime, QStringLiteral("1700000000")} << false;
    QTest::newRow("URI of another file")
        << QStringList{uriKey, QStringLiteral("file:///p/other.png"), mtime,
                       QStringLiteral("1700000000")}
        << false;
    // The URI is compared as written: the same path escaped otherwise is another name.
    QTest::newRow("URI escaped otherwise")
        << QStringList{uriKey, QStringLiteral("file:///p/夏.png"), mtime,
                       QStringLiteral("1700000000")}
        << false;
}

void TestLogic::thumbKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, match);
    // The URI, time and size have to agree with the rows in thumbKeys_data, where the matching
    // values are written out again.
    const vv::ThumbOriginal original{QByteArray("file:///p/%E5%A4%8F.png"), 1700000000, 4096};
    QImage thumbnail(4, 4, QImage::Format_ARGB32);
    // The keys lie in the list as pairs; testing i + 1 keeps a list of odd length from being read
    // past its end.
    for (qsizetype i = 0; i + 1 < keys.size(); i += 2)
        thumbnail.setText(keys[i], keys[i + 1]);
    QCOMPARE(vv::thumbKeysMatch(thumbnail, original), match);

    // Keys written for a file match that file and name its picture's size.
    QImage written(4, 4, QImage::Format_ARGB32);
    // The round trip uses the keys just as thumbKeys returns them, so the writing and the checking
    // side cannot drift apart unnoticed.
    for (const auto &[key, text] : vv::thumbKeys(original, QSize(6000, 4000)))
        written.setText(key, text);
    QVERIFY(vv::thumbKeysMatch(written, original));
    QCOMPARE(vv::thumbPictureSize(written), QSize(6000, 4000));
    QCOMPARE(vv::thumbFileName(original.uri),
             QString::fromLatin1(
                 QCryptographicHash::hash(original.uri, QCryptographicHash::Md5).toHex()) +
                 QStringLiteral(".png"));
    // A fixed name for a known URI, so that the check does not rest on hashing done in the test
    // itself.
    QCOMPARE(vv::thumbFileName("file:///home/jens/photos/me.png"),
             QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

// A thumbnail must be large enough for the slot yet no larger than its folder allows: 300x200 is
// refused in the normal folder. One smaller than the slot passes only if the picture itself is
// known to be that small.
void TestLogic::thumbSharpness_data()
{
    QTest::addColumn<QSize>("thumb");
    QTest::addColumn<bool>("large"); // found in the large folder, else the normal one
    QTest::addColumn<int>("edge");
    // A default QSize is -1x-1 and so invalid, which sets "unknown" apart from a real but empty
    // size.
    QTest::addColumn<QSize>("picture"); // invalid: the keys do not say
    QTest::addColumn<bool>("sharp");
    QTest::newRow("normal for an 80-pixel slot")
        << QSize(128, 85) << false << 80 << QSize() << true;
    QTest::newRow("large for an 80-pixel slot") << QSize(256, 171) << true << 80 << QSize() << true;
    QTest::newRow("normal too coarse for 160")
        << QSize(128, 85) << false << 160 << QSize() << false;
    QTest::newRow("large for 160") << QSize(256, 171) << true << 160 << QSize() << true;
    QTest::newRow("too large for its folder") << QSize(300, 200) << false << 80 << QSize() << false;
    QTest::newRow("small, picture unknown") << QSize(60, 40) << false << 80 << QSize() << false;
    QTest::newRow("small as its picture") << QSize(60, 40) << false << 80 << QSize(60, 40) << true;
    QTest::newRow("small, picture larger")
        << QSize(60, 40) << false << 80 << QSize(6000, 4000) << false;
    QTest::newRow("empty") << QSize(0, 0) << false << 80 << QSize() << false;
}

void TestLogic::thumbSharpness()
{
    QFETCH(QSize, thumb);
    QFETCH(bool, large);
    QFETCH(int, edge);
    QFETCH(QSize, picture);
    QFETCH(bool, sharp);
    QCOMPARE(vv::thumbSharpEnough(thumb, large ? vv::ThumbSize::Large : vv::ThumbSize::Normal, edge,
                                  picture),
             sharp);
    // The sizes worth looking up for a slot: a normal thumbnail up to 128 pixels, then only a
    // large one, then none.
    QCOMPARE(vv::thumbSizesFor(80),
             (QList<vv::ThumbSize>{vv::ThumbSize::Normal, vv::ThumbSize::Large}));
    // At 160 a normal thumbnail of at most 128 pixels would have to be enlarged, so it is not
    // looked up.
    QCOMPARE(vv::thumbSizesFor(160), QList<vv::ThumbSize>{vv::ThumbSize::Large});
    QVERIFY(vv::thumbSizesFor(320).isEmpty());
}

// Runs the tests without creating an application object, so nothing tested here may rely on an
// event loop or a window system. The moc file is included after it because a Q_OBJECT class
// declared in a .cpp needs its generated code in the same unit.
QTEST_APPLESS_MAIN(TestLogic)
#include "tst_logic.moc"

/*
 * Checks the way of an archive entry's name from raw bytes to a path on disk. The bytes are
 * decoded to text, the text is judged for parts that lead outside the target folder or that
 * Windows forbids, and an accepted name is joined to a scratch folder. Later tests combine these
 * steps for several users of the scratch area and require that the copies of two of them cannot
 * collide. The checks work on strings alone and create no files.
 */
#include "platform/archive/EntryName.h"
#include "platform/archive/ScratchLayout.h"
#include "support/Seeds.h"

#include <QDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The slots ending in "_data" supply rows to the slot of the same name; copyFolders has no rows
// and runs once.
class TestEntryName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodeEntryName_data();
    void decodeEntryName();
    void isUnsafeEntryName_data();
    void isUnsafeEntryName();
    void windowsForbiddenNames_data();
    void windowsForbiddenNames();
    void scratchPathOf_data();
    void scratchPathOf();
    void copiesOfTwoUsesNeverMeet_data();
    void copiesOfTwoUsesNeverMeet();
    void copyFolders();
};

void TestEntryName::decodeEntryName_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("expected");

    // The same bytes are tried with and without the flag: UTF-8 has to be recognised from the
    // bytes when the archive does not declare it.
    const QByteArray utf8Name = u"写真/猫.jpg"_s.toUtf8();
    QTest::newRow("ascii") << "photos/a.jpg"_ba << false << u"photos/a.jpg"_s;
    QTest::newRow("utf-8 known") << utf8Name << true << u"写真/猫.jpg"_s;
    QTest::newRow("utf-8 unflagged") << utf8Name << false << u"写真/猫.jpg"_s;
    // 表 and ソ end in 0x5C: it is a trail byte, not a "\" that would split the name.
    QTest::newRow("cp932 trail 0x5c") << "\x95\x5c\x8e\xa6.jpg"_ba << false << u"表示.jpg"_s;
    // Both 0x5C bytes belong to characters, and the real "/" is the one separator. Splitting
    // before decoding would cut the name in the wrong places.
    QTest::newRow("cp932 folder") << "\x83\x5c\x83\x74\x83\x67/\x94\x5c.png"_ba << false
                                  << u"ソフト/能.png"_s;
    QTest::newRow("cp932 half-width kana") << "\xb1\xb2.gif"_ba << false << u"ｱｲ.gif"_s;
    QTest::newRow("cp932 nec special") << "\x87\x40.bmp"_ba << false << u"①.bmp"_s;
    // 0x82 followed by "." is no CP932 character; 0x95 at the end has lost its trail byte.
    QTest::newRow("cp437 bad trail") << "caf\x82.jpg"_ba << false << u"café.jpg"_s;
    QTest::newRow("cp437 cut lead") << "abc\x95"_ba << false << u"abcò"_s;
    // The last three bytes would also be valid half-width kana, so the expected result shows that
    // a name is read in one code page from start to end.
    QTest::newRow("cp437 box drawing") << "\x80\xc9\xcd\xbb"_ba << false << u"Ç╔═╗"_s;
}

void TestEntryName::decodeEntryName()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, utf8);
    QFETCH(QString, expected);
    // The seed is one flag byte, 1 or 0, followed by the raw name. The _ba literal carries its
    // length, so the zero byte is kept and not taken for an end.
    vvtest::saveSeed("entryname", (utf8 ? "\x01"_ba : "\x00"_ba) + raw);
    QCOMPARE(vv::decodeEntryName(raw, utf8), expected);
}

void TestEntryName::isUnsafeEntryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");

    QTest::newRow("plain") << u"a.jpg"_s << false;
    QTest::newRow("folder") << u"sub/a.jpg"_s << false;
    QTest::newRow("backslash folder") << u"sub\\a.jpg"_s << false;
    // Two dots count when they are a whole part, not inside or at the start of a longer one.
    QTest::newRow("dots inside") << u"a..b.jpg"_s << false;
    QTest::newRow("dots leading part") << u"..a/x.jpg"_s << false;
    QTest::newRow("three dots") << u".../x.jpg"_s << false;
    QTest::newRow("dot part") << u"./x.jpg"_s << false;
    QTest::newRow("colon later") << u"ab:c.jpg"_s << false;
    // A drive is one letter followed by a colon, so neither "1:" nor "ab:" is taken for one.
    QTest::newRow("digit colon") << u"1:x.jpg"_s << false;
    QTest::newRow("cp932 decoded") << u"表示/ソフト.jpg"_s << false;
    QTest::newRow("parent") << u"../a.jpg"_s << true;
    QTest::newRow("parent inside") << u"a/../../b"_s << true;
    QTest::newRow("parent backslash") << u"..\\a.jpg"_s << true;
    QTest::newRow("parent mixed") << u"a\\..//b.jpg"_s << true;
    // Refused although it would resolve to the target folder itself: the presence of a ".." part
    // decides, not where the path ends up.
    QTest::newRow("parent last") << u"a/.."_s << true;
    QTest::newRow("parent alone") << u".."_s << true;
    QTest::newRow("absolute") << u"/abs.jpg"_s << true;
    QTest::newRow("absolute backslash") << u"\\abs"_s << true;
    QTest::newRow("unc") << u"\\\\server\\share\\a.jpg"_s << true;
    // Has no separator, yet on Windows it names a file on drive C and would leave the target
    // folder.
    QTest::newRow("drive relative") << u"C:x.jpg"_s << true;
    QTest::newRow("drive lower") << u"c:/x"_s << true;
}

void TestEntryName::isUnsafeEntryName()
{
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(vv::isUnsafeEntryName(name), unsafe);
}

void TestEntryName::windowsForbiddenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("plain") << u"a.jpg"_s << false;
    QTest::newRow("folder") << u"sub/a.jpg"_s << false;
    // A device name has to fill the whole stem: CONSOLE merely begins with CON, and COM10 has two
    // digits where the devices have one.
    QTest::newRow("device-like longer") << u"CONSOLE.jpg"_s << false;
    QTest::newRow("COM10") << u"COM10.png"_s << false;
    QTest::newRow("japanese") << u"表示/ソフト.jpg"_s << false;
    QTest::newRow("leading dot") << u".hidden.png"_s << false;
    // Here a colon is forbidden wherever it stands, because on NTFS it names a stream of the file;
    // isUnsafeEntryName lets "ab:c.jpg" pass.
    QTest::newRow("stream") << u"a.jpg:Zone.Identifier"_s << true;
    QTest::newRow("CON") << u"CON"_s << true;
    QTest::newRow("con with extension") << u"con.png"_s << true;
    // The stem ends at the first dot, so this is NUL and not "NUL.tar".
    QTest::newRow("nul with two extensions") << u"NUL.tar.gz"_s << true;
    QTest::newRow("aux before blank and dot") << u"aux .png"_s << true;
    QTest::newRow("COM1") << u"sub/COM1.jpg"_s << true;
    QTest::newRow("LPT9") << u"LPT9"_s << true;
    // Windows counts the superscript digits 1 to 3 as device numbers too.
    QTest::newRow("COM superscript") << u"COM\u00B9.jpg"_s << true;
    QTest::newRow("device as folder") << u"prn/a.jpg"_s << true;
    // Windows drops dots and blanks at the end of a part, so the file would be stored under
    // another name than the entry's.
    QTest::newRow("trailing dot") << u"a.jpg."_s << true;
    QTest::newRow("trailing blank") << u"a.jpg "_s << true;
    QTest::newRow("folder with trailing dot") << u"dir./a.jpg"_s << true;
    QTest::newRow("question mark") << u"why?.png"_s << true;
    QTest::newRow("asterisk") << u"a*.png"_s << true;
    QTest::newRow("quote") << u"say\"hi\".png"_s << true;
    QTest::newRow("angle") << u"<a>.png"_s << true;
    QTest::newRow("pipe") << u"a|b.png"_s << true;
    QTest::newRow("control character") << u"a\u0001.png"_s << true;
}

void TestEntryName::windowsForbiddenNames()
{
    QFETCH(QString, name);
    QFETCH(bool, forbidden);
    QCOMPARE(vv::hasWindowsForbiddenPart(name), forbidden);
}

void TestEntryName::scratchPathOf_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("file") << u"/s/temp"_s << u"a.jpg"_s << u"/s/temp/a.jpg"_s;
    // A separator at the end of the folder is not doubled, so callers may pass either form.
    QTest::newRow("folder ends in separator") << u"/s/temp/"_s << u"a.jpg"_s << u"/s/temp/a.jpg"_s;
    QTest::newRow("folder parts") << u"/s/temp"_s << u"x/y/a.jpg"_s << u"/s/temp/x/y/a.jpg"_s;
    QTest::newRow("backslash parts") << u"/s/temp"_s << u"x\\y\\a.jpg"_s << u"/s/temp/x/y/a.jpg"_s;
    QTest::newRow("doubled separator") << u"/s/temp"_s << u"x//a.jpg"_s << u"/s/temp/x/a.jpg"_s;
    // The separator at the end is kept, which still marks the entry as a folder.
    QTest::newRow("folder entry") << u"/s/temp"_s << u"x/"_s << u"/s/temp/x/"_s;
    QTest::newRow("decoded cp932") << u"/s/temp"_s << u"表示/ソ.jpg"_s << u"/s/temp/表示/ソ.jpg"_s;
}

void TestEntryName::scratchPathOf()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(vv::scratchPathOf(folder, name), expected);
}

namespace {

// One side of a pair of copies: who extracts (lane for a decode-ahead worker) and which entry.
struct Copier {
    vv::CopyUse use;
    // Tells the decode-ahead workers apart; the other uses leave it at 0.
    int lane;
};

// Two copies meet when they are one path, or when one lies inside the other (a copy where the
// other needs a folder): either side then deletes or blocks the other's.
bool meet(const QString &a, const QString &b)
{
    // Cleaning resolves "." and ".." first. The added "/" makes the prefix test stop at whole
    // parts: "/t/ab" does not lie inside "/t/a", while equal paths still match.
    const QString x = QDir::cleanPath(a) + u'/';
    const QString y = QDir::cleanPath(b) + u'/';
    return x.startsWith(y) || y.startsWith(x);
}

const Copier kWindow{vv::CopyUse::Window, 0};
const Copier kCheck{vv::CopyUse::Check, 0};
const Copier kStrip{vv::CopyUse::Strip, 0};
const Copier kAhead0{vv::CopyUse::Ahead, 0};
const Copier kAhead1{vv::CopyUse::Ahead, 1};

} // namespace

// Lets QTest store a Copier in a column and QFETCH read it back; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Copier)

void TestEntryName::copiesOfTwoUsesNeverMeet_data()
{
    QTest::addColumn<Copier>("first");
    QTest::addColumn<QString>("firstEntry");
    QTest::addColumn<Copier>("second");
    QTest::addColumn<QString>("secondEntry");

    // The window's copy goes to temp/view/thumbs/X and the strip's to temp/thumbs/X. Were the
    // window to extract straight into temp, both would be the same file.
    QTest::newRow("window thumbs/X, strip X") << kWindow << u"thumbs/X"_s << kStrip << u"X"_s;
    QTest::newRow("window thumbs\\X, strip X") << kWindow << u"thumbs\\X"_s << kStrip << u"X"_s;
    QTest::newRow("window ./thumbs/X, strip X") << kWindow << u"./thumbs/X"_s << kStrip << u"X"_s;
    QTest::newRow("window ahead/0/X, worker 0 X") << kWindow << u"ahead/0/X"_s << kAhead0 << u"X"_s;
    QTest::newRow("window ahead/1/X, worker 1 X") << kWindow << u"ahead/1/X"_s << kAhead1 << u"X"_s;
    // A plain file named like another user's folder would block that folder from being created.
    QTest::newRow("window file thumbs, strip X") << kWindow << u"thumbs"_s << kStrip << u"X"_s;
    QTest::newRow("window file ahead, worker 0 X") << kWindow << u"ahead"_s << kAhead0 << u"X"_s;
    QTest::newRow("window X, strip view/X") << kWindow << u"X"_s << kStrip << u"view/X"_s;
    QTest::newRow("window X, worker 0 view/X") << kWindow << u"X"_s << kAhead0 << u"view/X"_s;
    QTest::newRow("window check/sub/, check sub/")
        << kWindow << u"check/sub/"_s << kCheck << u"sub/"_s;
    QTest::newRow("window X, check X/") << kWindow << u"X"_s << kCheck << u"X/"_s;
    QTest::newRow("strip ahead/0/X, worker 0 X") << kStrip << u"ahead/0/X"_s << kAhead0 << u"X"_s;
    QTest::newRow("strip X, window X") << kStrip << u"X"_s << kWindow << u"X"_s;
    QTest::newRow("worker 0 X, worker 1 X") << kAhead0 << u"X"_s << kAhead1 << u"X"_s;
    // From worker 0's folder this name resolves to ahead/1/X, exactly the copy of worker 1, so it
    // has to be refused.
    QTest::newRow("worker 0 ../1/X, worker 1 X") << kAhead0 << u"../1/X"_s << kAhead1 << u"X"_s;
    QTest::newRow("worker 0 X, strip ../ahead/0/X")
        << kAhead0 << u"X"_s << kStrip << u"../ahead/0/X"_s;
    QTest::newRow("window temp/thumbs/X, strip X")
        << kWindow << u"temp/thumbs/X"_s << kStrip << u"X"_s;
}

void TestEntryName::copiesOfTwoUsesNeverMeet()
{
    QFETCH(Copier, first);
    QFETCH(QString, firstEntry);
    QFETCH(Copier, second);
    QFETCH(QString, secondEntry);
    // A made-up path that need not exist.
    const QString base = u"/home/u/viewer"_s;
    const QString scratch = base + u"/temp/"_s;
    const auto copyOf = [&](Copier who, const QString &entry) -> std::optional<QString> {
        // Names leading outside are refused before anything is written.
        if (vv::isUnsafeEntryName(entry))
            return std::nullopt;
        return vv::copyPathOf(vv::copyFolder(base, who.use, who.lane), entry);
    };
    const std::optional<QString> a = copyOf(first, firstEntry);
    const std::optional<QString> b = copyOf(second, secondEntry);
    // Whatever is not refused must lie below temp, even after cleaning.
    for (const std::optional<QString> &copy : {a, b})
        if (copy)
            QVERIFY2(QDir::cleanPath(*copy).startsWith(scratch), qPrintable(*copy));
    // If either name was refused, no copy is made for it and there is nothing to compare.
    if (a && b)
        QVERIFY2(!meet(*a, *b), qPrintable(*a + u" / "_s + *b));
}

void TestEntryName::copyFolders()
{
    const QString base = u"/home/u/viewer"_s;
    const vv::ScratchPlace window = vv::copyFolder(base, vv::CopyUse::Window);
    QCOMPARE(window.base, base);
    // The parts are kept apart from the base; path() joins the two.
    QCOMPARE(window.parts, (QStringList{u"temp"_s, u"view"_s}));
    QCOMPARE(window.path(), u"/home/u/viewer/temp/view"_s);
    QCOMPARE(vv::copyFolder(base, vv::CopyUse::Strip).path(), u"/home/u/viewer/temp/thumbs"_s);
    QCOMPARE(vv::copyFolder(base, vv::CopyUse::Check).path(), u"/home/u/viewer/temp/check"_s);
    QCOMPARE(vv::copyFolder(base, vv::CopyUse::Ahead, 1).parts,
             (QStringList{u"temp"_s, u"ahead"_s, u"1"_s}));
    QCOMPARE(vv::copyPathOf(window, u"sub/x.png"_s), u"/home/u/viewer/temp/view/sub/x.png"_s);

    // Every use against every other, over names made of the folders' own names: none meet.
    const QList<Copier> copiers{kWindow, kCheck, kStrip, kAhead0, kAhead1};
    // Two names plus four forms of each of the eight prefixes make 34 entries. With ten pairs of
    // copiers that gives 10 x 34 x 34 = 11560 comparisons.
    QStringList entries{u"X"_s, u"X/"_s};
    for (const QString &prefix : {u"temp"_s, u"view"_s, u"check"_s, u"thumbs"_s, u"ahead"_s,
                                  u"ahead/0"_s, u"ahead/1"_s, u"."_s})
        entries << prefix << prefix + u'/' << prefix + u"/X"_s << prefix + u"\\X"_s;
    // Starting j after i is enough, because meet gives the same answer with its arguments swapped.
    for (qsizetype i = 0; i < copiers.size(); ++i)
        for (qsizetype j = i + 1; j < copiers.size(); ++j)
            for (const QString &a : entries)
                for (const QString &b : entries) {
                    const QString pa =
                        vv::copyPathOf(vv::copyFolder(base, copiers[i].use, copiers[i].lane), a);
                    const QString pb =
                        vv::copyPathOf(vv::copyFolder(base, copiers[j].use, copiers[j].lane), b);
                    QVERIFY2(!meet(pa, pb), qPrintable(pa + u" / "_s + pb));
                }
}

// No application object is created, as these string checks need none.
QTEST_APPLESS_MAIN(TestEntryName)
#include "tst_entryname.moc"

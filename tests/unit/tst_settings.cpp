// The settings file's document and the window's fitting to the displays.
#include "app/IniDocument.h"
#include "app/WindowFit.h"
#include "support/Checks.h"
#include "support/Seeds.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using vv::IniDocument;

namespace {
// The text, also kept as a seed for the settings fuzz target.
QByteArray seeded(const QByteArray &text)
{
    // Gives the text back unchanged, so a test can wrap its input in this call right where the
    // document is read.
    vvtest::saveSeed("ini", text);
    return text;
}
} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table of the slot with the same name before it, which then runs once for each row, so the
// two names must stay paired. No slot leaves anything for the next: each document is built afresh,
// and the file tests make a temporary folder of their own.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void writeFromNothingHasTheFixedOrder();
    void write_data();
    void write();
    void fileRoundTripAndAtomicReplace();
    void encodingKept_data();
    void encodingKept();
    void missingOrOddFileReadsEmpty();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void fitToDisplays_data();
    void fitToDisplays();
    void saneWindowBounds_data();
    void saneWindowBounds();
};

namespace {

// Returns void because QVERIFY leaves a failing function with a plain return. The file is closed
// when the function ends, so its bytes are on disk before the caller reads the path.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The keys of the settings file in the order the window writes them, with the values of a
// window that was never changed.
void writeAllKeys(IniDocument &ini, const QString &zipFilMei)
{
    const QString form = QStringLiteral("form");
    const QString interval = QStringLiteral("tim_kankaku");
    const QString source = QStringLiteral("filOrZipMode");
    ini.writeInteger(form, QStringLiteral("top"), 10);
    ini.writeInteger(form, QStringLiteral("left"), 10);
    ini.writeInteger(form, QStringLiteral("height"), 500);
    ini.writeInteger(form, QStringLiteral("width"), 800);
    ini.writeBool(form, QStringLiteral("saizenmen"), true);
    ini.writeInteger(interval, QStringLiteral("slideTimeNo"), 2);
    ini.writeBool(interval, QStringLiteral("slideOn"), false);
    // Goes back to the first section after another one has been started. The key has to join the
    // lines already under [form] and not open a second [form], since a reader takes the first of
    // two sections with the same name.
    ini.writeBool(form, QStringLiteral("wakunomi"), false);
    ini.writeInteger(source, QStringLiteral("filOrZip"), 1);
    ini.writeString(source, QStringLiteral("zipFilMei"), zipFilMei);
}

} // namespace

void TestSettings::readInteger_data()
{
    QTest::addColumn<QByteArray>("text");
    // No row has 77 in its text, so a result of 77 can come from nothing but the fallback.
    QTest::addColumn<int>("expected"); // the fallback is 77

    // 1 << 20 is 1,048,576 bytes without a line end, enough to show up a reader with a fixed line
    // buffer.
    const QByteArray huge(1 << 20, 'x');
    QTest::newRow("decimal") << QByteArray("[form]\ntop=123\n") << 123;
    QTest::newRow("negative") << QByteArray("[form]\ntop=-300\n") << -300;
    QTest::newRow("plus sign") << QByteArray("[form]\ntop=+7\n") << 7;
    // The prefix 0x switches to base 16: 0x20 is 2 * 16 + 0 = 32, and 0X1f in the next row is 1 *
    // 16 + 15 = 31.
    QTest::newRow("hexadecimal") << QByteArray("[form]\ntop=0x20\n") << 32;
    QTest::newRow("hexadecimal upper X") << QByteArray("[form]\ntop=0X1f\n") << 31;
    // Eight hexadecimal digits are taken as the bit pattern of a signed 32-bit number: with every
    // bit set that is -1, not an overflow.
    QTest::newRow("32 bits of hexadecimal") << QByteArray("[form]\ntop=0xFFFFFFFF\n") << -1;
    QTest::newRow("0x alone") << QByteArray("[form]\ntop=0x\n") << 77;
    QTest::newRow("bad hexadecimal") << QByteArray("[form]\ntop=0xZZ\n") << 77;
    // A sign is accepted before decimal digits, but not between the prefix and the hexadecimal
    // digits.
    QTest::newRow("signed hexadecimal") << QByteArray("[form]\ntop=0x-5\n") << 77;
    // 0x100000000 is 2^32, one more than 32 bits can hold. It gives the fallback and not the 0
    // that cutting off the high bits would leave.
    QTest::newRow("nine hex digits") << QByteArray("[form]\ntop=0x100000000\n") << 77;
    QTest::newRow("non-numeric") << QByteArray("[form]\ntop=abc\n") << 77;
    // The whole value has to be a number. Leading digits are not picked out, so 12px does not
    // become 12.
    QTest::newRow("trailing text") << QByteArray("[form]\ntop=12px\n") << 77;
    // A decimal value beyond 2147483647 gives the fallback too; it is neither wrapped nor held to
    // the largest integer.
    QTest::newRow("beyond 32 bits") << QByteArray("[form]\ntop=99999999999\n") << 77;
    QTest::newRow("empty value") << QByteArray("[form]\ntop=\n") << 77;
    // For numbers, blanks are dropped in the section name, around the key and around the value.
    // Strings differ: readString keeps the blanks of the value.
    QTest::newRow("blanks around") << QByteArray("[ form ]\n  top  =  12  \n") << 12;
    QTest::newRow("names fold A-Z") << QByteArray("[FORM]\nTop=5\n") << 5;
    QTest::newRow("missing key") << QByteArray("[form]\nleft=5\n") << 77;
    QTest::newRow("missing section") << QByteArray("[other]\ntop=5\n") << 77;
    // A key above the first header belongs to no section, so the [form] that follows does not
    // adopt it.
    QTest::newRow("key before every section") << QByteArray("top=5\n[form]\n") << 77;
    QTest::newRow("commented out") << QByteArray("[form]\n;top=5\n") << 77;
    // The search stops at the first section of that name; a later twin does not override it.
    QTest::newRow("first of twin sections") << QByteArray("[form]\ntop=1\n[form]\ntop=2\n") << 1;
    // The BOM stands directly before the bracket, so it has to be skipped or the first header
    // would not be recognised.
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[form]\ntop=9\n") << 9;
    QTest::newRow("CR LF") << QByteArray("[form]\r\ntop=8\r\nleft=1\r\n") << 8;
    QTest::newRow("no final line end") << QByteArray("[form]\ntop=6") << 6;
    // The long line must neither end the reading nor be split in pieces, or the section after it
    // would be lost.
    QTest::newRow("after a 1 MB line")
        << QByteArray("[junk]\nk=" + huge + "\n[form]\ntop=4\n") << 4;
    QTest::newRow("1 MB value") << QByteArray("[form]\ntop=" + huge + "\n") << 77;
    QTest::newRow("empty file") << QByteArray() << 77;
}

void TestSettings::readInteger()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(IniDocument::fromText(seeded(text)).readInteger(u"form", u"top", 77), expected);
}

// The value is read as an integer first: zero is false and any other number true. Text that is no
// number gives the fallback whatever it says, so the word true with a fallback of false stays
// false.
void TestSettings::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("any other number") << QByteArray("-2") << false << true;
    QTest::newRow("hexadecimal zero") << QByteArray("0x0") << true << false;
    QTest::newRow("word") << QByteArray("true") << false << false;
    QTest::newRow("word, other fallback") << QByteArray("no") << true << true;
}

void TestSettings::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, fallback);
    QFETCH(bool, expected);
    const IniDocument ini = IniDocument::fromText(seeded("[form]\nsaizenmen=" + value + "\n"));
    QCOMPARE(ini.readBool(u"form", u"saizenmen", fallback), expected);
}

// Unlike a number, a string is taken byte for byte from behind the first equals sign up to the
// line end, because a path may itself hold blanks, tabs and equals signs.
void TestSettings::readString_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path with spaces")
        << QByteArray("[filOrZipMode]\nzipFilMei=/home/u/My Pictures/a b.jpg\n")
        << QStringLiteral("/home/u/My Pictures/a b.jpg");
    QTest::newRow("Japanese path")
        << QByteArray("[filOrZipMode]\nzipFilMei=/写真/旅行 2024/海.zip\r\n")
        << QStringLiteral("/写真/旅行 2024/海.zip");
    QTest::newRow("rest of line after the first =")
        << QByteArray("[filOrZipMode]\nzipFilMei=/a=b/c==d\n") << QStringLiteral("/a=b/c==d");
    QTest::newRow("blanks at both ends are part of the path")
        << QByteArray("[filOrZipMode]\nzipFilMei= /home/u/end \n")
        << QStringLiteral(" /home/u/end ");
    // Just the CR LF is taken off as the line end. Trimming white space in general would eat the
    // tab and the blank that belong to the path.
    QTest::newRow("a tab and blanks at the end, CR LF")
        << QByteArray("[filOrZipMode]\r\nzipFilMei=/home/u/end\t \r\n")
        << QStringLiteral("/home/u/end\t ");
    QTest::newRow("blanks around the key name only")
        << QByteArray("[ filOrZipMode ]\n  zipFilMei  =/a\n") << QStringLiteral("/a");
    // The section is there but the key is not, so the fallback is returned.
    QTest::newRow("missing") << QByteArray("[filOrZipMode]\n") << QStringLiteral("none");
}

void TestSettings::readString()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(IniDocument::fromText(seeded(text))
                 .readString(u"filOrZipMode", u"zipFilMei", QStringLiteral("none")),
             expected);
}

void TestSettings::writeFromNothingHasTheFixedOrder()
{
    // A document made from nothing has no file to take its form from: it is written as UTF-8
    // without a BOM, with LF line ends.
    IniDocument ini;
    writeAllKeys(ini, QStringLiteral("/写真/a b.zip"));
    // Sections stand in the order they were first written to, and keys in the order written within
    // their section. That is why wakunomi follows saizenmen although two tim_kankaku keys were
    // written between them. Booleans come out as 1 and 0.
    QCOMPARE(QString::fromUtf8(ini.toText()), QStringLiteral("[form]\n"
                                                             "top=10\n"
                                                             "left=10\n"
                                                             "height=500\n"
                                                             "width=800\n"
                                                             "saizenmen=1\n"
                                                             "wakunomi=0\n"
                                                             "[tim_kankaku]\n"
                                                             "slideTimeNo=2\n"
                                                             "slideOn=0\n"
                                                             "[filOrZipMode]\n"
                                                             "filOrZip=1\n"
                                                             "zipFilMei=/写真/a b.zip\n"));
}

void TestSettings::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    // The key is found without regard to case, but its line is rewritten with the name the caller
    // gave, so TOP=1 becomes top=5. The header [Form] and the comment line are not touched.
    QTest::newRow("replaced in place, case of the name as written")
        << QByteArray("; mine\n[Form]\nTOP=1\nother=x\n") << QStringLiteral("top")
        << QStringLiteral("5") << QByteArray("; mine\n[Form]\ntop=5\nother=x\n");
    // The new key goes in directly below other=x, so the blank line goes on separating [form] from
    // [tail].
    QTest::newRow("appended after the section's last line, before its blank lines")
        << QByteArray("[form]\nother=x\n\n[tail]\nz=9\n") << QStringLiteral("top")
        << QStringLiteral("5") << QByteArray("[form]\nother=x\ntop=5\n\n[tail]\nz=9\n");
    QTest::newRow("new section at the end")
        << QByteArray("[tail]\nz=9\n") << QStringLiteral("top") << QStringLiteral("5")
        << QByteArray("[tail]\nz=9\n[form]\ntop=5\n");
    // The rewritten line has to end in CR LF like its neighbours, or the file would end up with
    // mixed line ends.
    QTest::newRow("CR LF and BOM kept")
        << QByteArray("\xEF\xBB\xBF[form]\r\ntop=1\r\n[x]\r\ny=2\r\n") << QStringLiteral("top")
        << QStringLiteral("3") << QByteArray("\xEF\xBB\xBF[form]\r\ntop=3\r\n[x]\r\ny=2\r\n");
    // The bytes FF and FE cannot occur in UTF-8. Passing the whole file through a QString would
    // turn them into replacement characters, so lines that are not written must keep their
    // original bytes.
    QTest::newRow("other bytes kept exactly, invalid UTF-8 too")
        << QByteArray("[x]\nk=\xff\xfe raw\n[form]\ntop=1\n") << QStringLiteral("top")
        << QStringLiteral("2") << QByteArray("[x]\nk=\xff\xfe raw\n[form]\ntop=2\n");
    QTest::newRow("blanks at both ends written as they are")
        << QByteArray("[form]\ntop=1\n") << QStringLiteral("top") << QStringLiteral(" end ")
        << QByteArray("[form]\ntop= end \n");
    // Written as it is, this value would add a section [evil] with a key of its own to the file.
    // The entire value is dropped, not just what follows the first line break.
    QTest::newRow("a value spanning lines is written empty")
        << QByteArray("[form]\ntop=1\n") << QStringLiteral("top")
        << QStringLiteral("a\n[evil]\nx=1") << QByteArray("[form]\ntop=\n");
}

void TestSettings::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    IniDocument ini = IniDocument::fromText(seeded(before));
    ini.writeString(QStringLiteral("form"), key, value);
    QCOMPARE(ini.toText(), after);
}

void TestSettings::fileRoundTripAndAtomicReplace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vavevizez.ini"));
    // A section the window knows nothing of; it must come through the rewrite untouched.
    put(path, QByteArray("[mine]\nkeep=yes\n"));
    IniDocument ini = IniDocument::readFile(path);
    writeAllKeys(ini, QStringLiteral(" /写真/a b.zip "));
    // The folder listing that follows includes hidden files, so a temporary file left behind under
    // a dotted name would be noticed as well.
    ini.writeFile(path);
    // Nothing but the file itself is left in its folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Vavevizez.ini")});
    // Read again from disk, so the checks below test what was really written and not the document
    // still in memory. The blanks around the path must survive both ways.
    const IniDocument again = IniDocument::readFile(path);
    QCOMPARE(again.readString(u"mine", u"keep", {}), QStringLiteral("yes"));
    QCOMPARE(again.readString(u"filOrZipMode", u"zipFilMei", {}),
             QStringLiteral(" /写真/a b.zip "));
    QCOMPARE(again.readInteger(u"form", u"height", 0), 500);
}

void TestSettings::encodingKept_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<int>("encoding"); // a QStringConverter::Encoding
    QTest::newRow("UTF-16LE with BOM, as Windows editors save it")
        << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16BE with BOM") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
    // This row and the next differ in nothing but the BOM: it must be kept where there was one and
    // not added where there was none.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    QTest::newRow("UTF-8") << QByteArray() << int(QStringConverter::Utf8);
}

// A file is read in the encoding it has and written back in it, BOM and line ends included.
void TestSettings::encodingKept()
{
    QFETCH(QByteArray, bom);
    QFETCH(int, encoding);
    // QStringEncoder writes no BOM unless asked to, so the row's own bytes are put in front. Each
    // call makes a new encoder, so the input and the expected text are encoded independently of
    // each other.
    const auto encoded = [&](const QString &text) {
        QStringEncoder encode{QStringConverter::Encoding(encoding)};
        return bom + QByteArray(encode(text));
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vavevizez.ini"));
    put(path, seeded(encoded(QStringLiteral("; 私の設定\r\n[mine]\r\nname=写真 ü €\r\n"
                                            "[form]\r\ntop=0x20\r\n"))));
    IniDocument ini = IniDocument::readFile(path);
    QCOMPARE(ini.readString(u"mine", u"name", {}), QStringLiteral("写真 ü €"));
    // 0x20 is 32. The write below replaces it by a plain decimal 7, while the comment line and the
    // [mine] section stay as they were.
    QCOMPARE(ini.readInteger(u"form", u"top", 0), 32);
    ini.writeInteger(QStringLiteral("form"), QStringLiteral("top"), 7);
    // The section is new, so its lines have to take on the file's encoding and CR LF ends. The
    // character 𠮷 lies outside the 16-bit range: it is a surrogate pair in UTF-16 and four bytes
    // in UTF-8.
    ini.writeString(QStringLiteral("filOrZipMode"), QStringLiteral("zipFilMei"),
                    QStringLiteral("/旅行/𠮷.zip"));
    ini.writeFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares the complete file byte for byte, which covers the BOM, the byte order and each line
    // end at once.
    QCOMPARE(file.readAll(), encoded(QStringLiteral("; 私の設定\r\n[mine]\r\nname=写真 ü €\r\n"
                                                    "[form]\r\ntop=7\r\n[filOrZipMode]\r\n"
                                                    "zipFilMei=/旅行/𠮷.zip\r\n")));
}

void TestSettings::missingOrOddFileReadsEmpty()
{
    QTemporaryDir dir;
    QCOMPARE(IniDocument::readFile(dir.filePath(QStringLiteral("none.ini"))).toText(),
             QByteArray());
    // Opening a path that exists does not mean there is text to read: a folder has to give an
    // empty document just as a missing file does.
    QCOMPARE(IniDocument::readFile(dir.path()).toText(), QByteArray()); // a folder
    // Opening a named pipe for reading normally waits until something opens it for writing.
    // Nothing does so here, so a reader that simply opened the path would hang the test.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(IniDocument::readFile(fifo).toText(), QByteArray()); // never blocks
}

void TestSettings::failedWriteKeepsTheOldFile_data()
{
    // The word chooses which obstacle the test below sets up; it has to match the strings compared
    // there.
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << QStringLiteral("file");
    QTest::newRow("a folder in the file's place") << QStringLiteral("folder");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("a file that cannot be read") << QStringLiteral("unreadable");
    QTest::newRow("UTF-16 with a lone surrogate") << QStringLiteral("surrogate");
    QTest::newRow("UTF-16 with an odd byte at the end") << QStringLiteral("odd");
}

void TestSettings::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Vavevizez.ini"));
    QByteArray old("[form]\ntop=1\n");
    // The length is given because the bytes contain zeros, where a plain C string would end. After
    // the BOM come six UTF-16LE units for [x], a line end and k=. Here the value is the single
    // unit D800, half a surrogate pair, making 18 bytes; in the odd case it is one byte, half a
    // unit, making 15.
    if (kind == u"surrogate")
        old = QByteArray("\xFF\xFE[\0x\0]\0\n\0k\0=\0\x00\xD8\n\0", 18);
    else if (kind == u"odd")
        old = QByteArray("\xFF\xFE[\0x\0]\0\n\0k\0=\0\x41", 15);
    // True when a file with the old bytes stands at the path and has to be unchanged afterwards.
    // In the other two cases there is a folder or nothing at all.
    const bool kept = kind != u"folder" && kind != u"missing";
    if (kept)
        put(path, old);
    // Replacing a file by renaming needs write permission for its folder, not for the file, so the
    // file's own read-only state has to be respected for this write to fail.
    if (kind == u"file") {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (kind == u"unreadable") {
        // Writable but not readable. The document could not take in the old lines, so a write that
        // went through would wipe them out.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"missing") {
        // The folder gone is never made, and writeFile is expected to fail and not to create it.
        path = dir.filePath(QStringLiteral("gone/Vavevizez.ini"));
    }
    // Reading stands outside errorOf: whatever the obstacle, it must not throw here. The failure
    // is reported when the file is written.
    IniDocument ini = IniDocument::readFile(path);
    if (kind == u"odd" || kind == u"surrogate") // read all the same
        QCOMPARE(ini.readString(u"x", u"k", {}).size(), 1);
    ini.writeInteger(QStringLiteral("form"), QStringLiteral("top"), 2);
    // The message has to name the path and then, after a line break, give a cause. An empty
    // message fails the first check.
    const QString message = vvtest::errorOf([&] { ini.writeFile(path); });
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(u'\n') && !message.endsWith(u'\n'), qPrintable(message)); // a cause
    if (kept) {
        // The permissions taken away above are given back first, or the unreadable file could not
        // be opened for the comparison.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // The flag counts as a number: one file when the old one was kept, otherwise none. The folder
    // in the file's place is not listed as a file, and a leftover temporary file would raise the
    // count in any case.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kept);
}

// Each direction is judged by itself: a window out of place sideways gets left 50, one out of
// place in height gets top 50, and the other coordinate and the size stay. The order of the areas
// matters, as the rows with two displays show.
void TestSettings::fitToDisplays_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("fitted");
    // Right edge at 1920 and height 1040 are the limits for most rows. The first one ends at 2000
    // + 800 = 2800, past 1920, so its left becomes 50.
    const QRect hd(0, 0, 1920, 1040);
    QTest::newRow("beyond the right edge")
        << QRect(2000, 10, 800, 500) << QList<QRect>{hd} << QRect(50, 10, 800, 500);
    QTest::newRow("below the work area's height")
        << QRect(10, 900, 800, 500) << QList<QRect>{hd} << QRect(10, 50, 800, 500);
    // 1120 + 800 = 1920 and 540 + 500 = 1040: reaching a limit exactly is allowed. In the next row
    // 1121 + 800 = 1921 is one too many.
    QTest::newRow("exactly at both edges stays")
        << QRect(1120, 540, 800, 500) << QList<QRect>{hd} << QRect(1120, 540, 800, 500);
    QTest::newRow("one past the right edge moves")
        << QRect(1121, 10, 800, 500) << QList<QRect>{hd} << QRect(50, 10, 800, 500);
    // The window ends at 500 + 560 = 1060. That is above the area's bottom edge at 40 + 1040 =
    // 1080, yet more than its height of 1040, and the height is what is compared.
    QTest::newRow("task bar on top: the height counts, not the bottom edge")
        << QRect(10, 500, 800, 560) << QList<QRect>{QRect(0, 40, 1920, 1040)}
        << QRect(10, 50, 800, 560);
    QTest::newRow("partly off to the left, title strip within reach, stays")
        << QRect(-300, 10, 800, 500) << QList<QRect>{hd} << QRect(-300, 10, 800, 500);
    QTest::newRow("off the left edge: display taken away on that side")
        << QRect(-1500, 10, 800, 500) << QList<QRect>{hd} << QRect(50, 10, 800, 500);
    QTest::newRow("off the top edge")
        << QRect(10, -900, 800, 500) << QList<QRect>{hd} << QRect(10, 50, 800, 500);
    QTest::newRow("off the top-left corner")
        << QRect(-1500, -900, 800, 500) << QList<QRect>{hd} << QRect(50, 50, 800, 500);
    // -700 + 800 leaves 100 of the width on the display, which is just enough. One further left,
    // in the next row, leaves 99 and the window is moved.
    QTest::newRow("a grip of 100 left on the display stays")
        << QRect(-700, 10, 800, 500) << QList<QRect>{hd} << QRect(-700, 10, 800, 500);
    QTest::newRow("less than a grip left on the display moves")
        << QRect(-701, 10, 800, 500) << QList<QRect>{hd} << QRect(50, 10, 800, 500);
    // The window is narrower than the grip of 100, so its full 60 is needed instead; at -1 only 59
    // are visible.
    QTest::newRow("a narrow window needs its whole width on the display")
        << QRect(-1, 10, 60, 40) << QList<QRect>{hd} << QRect(50, 10, 60, 40);
    QTest::newRow("title strip one unit above the work area moves")
        << QRect(10, -1, 800, 500) << QList<QRect>{hd} << QRect(10, 50, 800, 500);
    // Top 20 is not negative but lies above the work area, which starts at 40, so the title strip
    // could not be reached there.
    QTest::newRow("title strip under a task bar at the top moves")
        << QRect(10, 20, 800, 500) << QList<QRect>{QRect(0, 40, 1920, 1040)}
        << QRect(10, 50, 800, 500);
    QTest::newRow("off the left of one display, on another listed to the left")
        << QRect(-1500, 10, 800, 500) << QList<QRect>{hd, QRect(-1920, 0, 1920, 1040)}
        << QRect(-1500, 10, 800, 500);
    QTest::newRow("above one display, on another listed above")
        << QRect(10, -900, 800, 500) << QList<QRect>{hd, QRect(0, -1080, 1920, 1040)}
        << QRect(10, -900, 800, 500);
    // The width fits, as 2800 is within the second area's right edge at 1920 + 1280 = 3200. But at
    // height 10 the title strip is on neither display, because the second starts at 500.
    QTest::newRow("beside a lower display and above it, back on the first")
        << QRect(2000, 10, 800, 500) << QList<QRect>{hd, QRect(1920, 500, 1280, 540)}
        << QRect(50, 10, 800, 500);
    QTest::newRow("larger than the work area keeps its size")
        << QRect(0, 0, 3000, 2000) << QList<QRect>{hd} << QRect(50, 50, 3000, 2000);
    // With two areas the right limit comes from the second in the list, here -1280 + 1280 = 0. The
    // window ends at 900 and is moved although it lies wholly on the first display.
    QTest::newRow("second display listed to the left gives the right limit")
        << QRect(100, 10, 800, 500) << QList<QRect>{hd, QRect(-1280, 0, 1280, 1024)}
        << QRect(50, 10, 800, 500);
    QTest::newRow("second display to the right")
        << QRect(2000, 10, 800, 500) << QList<QRect>{hd, QRect(1920, 0, 1280, 1024)}
        << QRect(2000, 10, 800, 500);
    QTest::newRow("smallest work-area height of all")
        << QRect(10, 600, 800, 500) << QList<QRect>{hd, QRect(1920, 0, 1280, 1000)}
        << QRect(10, 50, 800, 500);
    QTest::newRow("no displays: nothing moves")
        << QRect(5000, 5000, 800, 500) << QList<QRect>{} << QRect(5000, 5000, 800, 500);
}

void TestSettings::fitToDisplays()
{
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, fitted);
    QCOMPARE(vv::fitToDisplays(window, areas), fitted);
}

// The inputs are 64-bit so that any number read from a settings file fits before it is limited.
void TestSettings::saneWindowBounds_data()
{
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<QRect>("bounds");
    QTest::newRow("ordinary") << qint64(10) << qint64(-300) << qint64(800) << qint64(500)
                              << QRect(10, -300, 800, 500);
    // The width is held to at most 8192 and the height to at least 1, so the result is never an
    // empty rectangle.
    QTest::newRow("hostile sizes")
        << qint64(0) << qint64(0) << qint64(2147483647) << qint64(-5) << QRect(0, 0, 8192, 1);
    // Both ends of the 32-bit range are brought to -32767 and 32767. Such a place may still be off
    // every display; that is for fitToDisplays to judge.
    QTest::newRow("hostile places") << qint64(-2147483648LL) << qint64(2147483647) << qint64(800)
                                    << qint64(500) << QRect(-32767, 32767, 800, 500);
}

void TestSettings::saneWindowBounds()
{
    QFETCH(qint64, left);
    QFETCH(qint64, top);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QRect, bounds);
    QCOMPARE(vv::saneWindowBounds(left, top, width, height), bounds);
}

// Starts a QCoreApplication and no GUI, so the test runs without a display: the work areas are
// plain rectangles from the table.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

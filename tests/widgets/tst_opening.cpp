// What an opened file shows as: the largest picture of an icon, a compressed tar as a book, and
// a file that is neither a picture nor an archive as nothing, or as the pictures beside it.
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/ToolArchives.h"
#include "support/ZipFixture.h"

#include "ui/ImageControl.h"

#include <QLabel>
#include <QListWidget>
#include <QtEndian>

using namespace vvtest;
using namespace Qt::StringLiterals;

namespace {

struct IconPicture {
    int edge;     // width and height, below 256
    int bitCount; // the depth the icon's directory gives
    QColor colour;
};

// An icon file whose pictures are stored as PNG data, in the order given.
QByteArray iconBytes(const QList<IconPicture> &pictures)
{
    QByteArray directory;
    QByteArray data;
    const auto put16 = [](QByteArray &to, int value) {
        char bytes[2];
        qToLittleEndian<quint16>(quint16(value), bytes);
        to.append(bytes, 2);
    };
    const auto put32 = [](QByteArray &to, qint64 value) {
        char bytes[4];
        qToLittleEndian<quint32>(quint32(value), bytes);
        to.append(bytes, 4);
    };
    put16(directory, 0);
    put16(directory, 1);
    put16(directory, int(pictures.size()));
    const qint64 firstData = 6 + 16 * pictures.size();
    for (const IconPicture &p : pictures) {
        const QByteArray png = pngBytes({p.edge, p.edge}, p.colour);
        directory.append(char(p.edge));
        directory.append(char(p.edge));
        directory.append(char(0)); // colours of a palette: none
        directory.append(char(0));
        put16(directory, 1); // planes
        put16(directory, p.bitCount);
        put32(directory, png.size());
        put32(directory, firstData + data.size());
        data += png;
    }
    return directory + data;
}

QColor centreOf(const vv::TForm1 &form)
{
    const QImage shown = form.ImageControl1->bitmap().image();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

} // namespace

class TestOpening : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconShowsItsLargestPicture_data();
    void iconShowsItsLargestPicture();
    void compressedTarOpensAsBook_data();
    void compressedTarOpensAsBook();
    void fileThatIsNoPictureOpensNothing_data();
    void fileThatIsNoPictureOpensNothing();
};

void TestOpening::iconShowsItsLargestPicture_data()
{
    QTest::addColumn<QList<IconPicture>>("pictures");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("smallest first")
        << QList<IconPicture>{{16, 32, Qt::red}, {32, 32, Qt::green}, {64, 32, Qt::blue}} << 64
        << QColor(Qt::blue);
    QTest::newRow("largest in the middle")
        << QList<IconPicture>{{16, 32, Qt::red}, {48, 32, Qt::blue}, {32, 32, Qt::green}} << 48
        << QColor(Qt::blue);
    QTest::newRow("of two largest, the deepest") << QList<IconPicture>{{16, 32, Qt::red},
                                                                       {64, 8, Qt::green},
                                                                       {64, 32, Qt::blue},
                                                                       {64, 24, Qt::yellow}}
                                                 << 64 << QColor(Qt::blue);
    QTest::newRow("one picture") << QList<IconPicture>{{24, 32, Qt::blue}} << 24
                                 << QColor(Qt::blue);
}

void TestOpening::iconShowsItsLargestPicture()
{
    QFETCH(QList<IconPicture>, pictures);
    QFETCH(int, edge);
    QFETCH(QColor, colour);
    QTemporaryDir tree;
    const QString icon = tree.filePath(u"app.ico"_s);
    QVERIFY(writeAll(icon, iconBytes(pictures)));
    Form f({icon});
    QCOMPARE(f->lblFilmei->text(), u"app.ico"_s);
    QCOMPARE(f->lblOkisa->text(), u"%1x%1"_s.arg(edge));
    QCOMPARE(centreOf(*f), colour);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestOpening::compressedTarOpensAsBook_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"book.tar.gz", "book.tgz", "book.tar.xz", "book.txz", "book.tar.bz2",
                             "book.tbz2", "book.tar.zst", "BOOK.TAR.GZ"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Alone in its folder, so that opened as anything but a book it would show nothing.
void TestOpening::compressedTarOpensAsBook()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString src = dir.filePath(u"src"_s);
    QVERIFY(QDir().mkpath(src + u"/sub"_s));
    QVERIFY(writeAll(src + u"/pic.png"_s, pngBytes({30, 20}, Qt::blue)));
    QVERIFY(writeAll(src + u"/sub/x.png"_s, pngBytes({40, 10})));
    QVERIFY(QDir().mkpath(dir.filePath(u"books"_s)));
    const QString book = dir.filePath(u"books/"_s + name);
    // bsdtar compresses as the name's ending says; an upper-case name is written as its
    // lower-case twin and renamed.
    const QString written = dir.filePath(u"books/"_s + name.toLower());
    QVERIFY(runTool(u"bsdtar"_s, {u"-acf"_s, written, u"pic.png"_s, u"sub/x.png"_s}, src));
    if (written != book)
        QVERIFY(QFile::rename(written, book));
    Form f({book});
    QCOMPARE(f->filOrZip, 1);
    QCOMPARE(listItems(*f), (QStringList{u"pic.png"_s, u"sub/x.png"_s}));
    QCOMPARE(f->lblBanme->text(), u"1/2"_s);
    QCOMPARE(f->lblFilmei->text(), u"pic.png"_s);
    QCOMPARE(f->lblOkisa->text(), u"30x20"_s);
    QCOMPARE(centreOf(*f), QColor(Qt::blue));
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->lblOkisa->text(), u"40x10"_s);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestOpening::fileThatIsNoPictureOpensNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << u"notes.txt"_s << QByteArray("hello");
    QTest::newRow("a gzip that is no tar")
        << u"notes.txt.gz"_s << QByteArray("\x1f\x8b\x08\x00\x00\x00", 6);
    QTest::newRow("no extension") << u"README"_s << QByteArray("hello");
}

// Alone in a folder tree without pictures: the previous source is given up as for any open,
// the list stays empty and the picture blacked out, with no message; beside pictures, the first
// of them shows.
void TestOpening::fileThatIsNoPictureOpensNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir pictures;
    writeImage(pictures.filePath(u"a.png"_s), {10, 10});
    Form f({pictures.filePath(u"a.png"_s)});
    QCOMPARE(f->ListBox1->count(), 1);

    QTemporaryDir alone;
    const QString file = alone.filePath(name);
    QVERIFY(writeAll(file, bytes));
    f->zipFilMei = file;
    vv::guarded([&] { f->FZ7OpenFile(file); });
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f->ListBox1->count(), 0);
    QCOMPARE(f->filOrZip, 0);
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(0, 0), QColor(Qt::black));

    // Beside a picture, the picture shows.
    writeImage(alone.filePath(u"b.png"_s), {12, 10});
    f.dialogs.errors.clear();
    f->FZ7OpenFile(file);
    QCOMPARE(listItems(*f), QStringList{alone.filePath(u"b.png"_s)});
    QCOMPARE(f->lblOkisa->text(), u"12x10"_s);
    QVERIFY(f.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"

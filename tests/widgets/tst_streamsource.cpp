// RAR, 7z and tar archives as the source of the list, as ZIP archives are: listing, showing one
// entry at a time, the extension that lies, left-out entries, damage, and the far read of a
// solid archive that keeps the window answering.
#include "platform/system/Screens.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/ToolArchives.h"
#include "support/ZipFixture.h"
#include "viewer/PictureAhead.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTimer>

using namespace vvtest;
using namespace Qt::StringLiterals;

namespace {

// Paths come back relative to dir, with dot files and system files included. Folders are never
// listed, so a tree of empty folders gives an empty list, as does a missing dir.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare whole lists.
    out.sort();
    return out;
}

// Copies may still be in use while pictures are decoded ahead or the archive is checked, so both
// must end before the files are counted. After 60 s the result is one line of text instead of file
// names, which makes a comparison with an empty list fail and show the reason.
QStringList settledFilesBelow(vvtest::Form &f, const QString &dir)
{
    if (!QTest::qWaitFor([&] { return f->isAheadIdle() && !f->archiveCheckRunning(); }, 60000))
        return {u"(decoding ahead never ended)"_s};
    return filesBelow(dir);
}

// A book of the entries, of the kind named as ToolArchives.h names them, or "zip" (libzip).
void writeBook(const QString &kind, const QString &archive, const QList<ToolEntry> &entries)
{
    if (kind == u"zip"_s) {
        QList<ZipEntry> zip;
        for (const ToolEntry &e : entries)
            zip.append({e.name.toUtf8(), e.data});
        writeZip(archive, zip);
    } else {
        writeToolArchive(kind, archive, entries);
    }
}

} // namespace

class TestStreamSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensEveryKindAsZipDoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("RAR 5 .cbr") << u"rar5"_s << u"book.cbr"_s;
        QTest::newRow("RAR 5 .RAR") << u"rar5"_s << u"book.RAR"_s;
        QTest::newRow("7z .cb7") << u"7z"_s << u"book.cb7"_s;
        QTest::newRow("solid 7z .7Z") << u"7z-solid"_s << u"book.7Z"_s;
        QTest::newRow("tar .cbt") << u"tar"_s << u"book.cbt"_s;
        QTest::newRow("tar.gz .Tar") << u"tar.gz"_s << u"book.Tar"_s;
        QTest::newRow("tar.xz .cbt") << u"tar.xz"_s << u"book.cbt"_s;
        // The bytes decide, not the name.
        QTest::newRow("ZIP named .cbr") << u"zip"_s << u"book.cbr"_s;
        QTest::newRow("RAR named .zip") << u"rar5"_s << u"book.zip"_s;
        QTest::newRow("7z named .cbt") << u"7z"_s << u"book.cbt"_s;
    }
    void opensEveryKindAsZipDoes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString archive = dir.filePath(name);
        const QList<ToolEntry> entries{{u"pic.png"_s, pngBytes({30, 20})},
                                       {u"PIC2.PNG"_s, pngBytes({5, 5})},
                                       {u"readme.txt"_s, "hello"},
                                       {u"sub/x.png"_s, pngBytes({40, 10})}};
        writeBook(kind, archive, entries);
        Form f({archive});
        QCOMPARE(f->filOrZip, 1);
        QCOMPARE(f->zipFilMei, archive);
        QCOMPARE(listItems(*f), (QStringList{u"pic.png"_s, u"sub/x.png"_s}));
        QCOMPARE(f->lblBanme->text(), u"1/2"_s);
        QCOMPARE(f->lblFilmei->text(), u"pic.png"_s);
        QCOMPARE(f->lblOkisa->text(), u"30x20"_s);
        QCOMPARE(f->lblFullPath->text(), archive);
        f->ListBox1->setCurrentRow(1);
        QCOMPARE(f->lblFilmei->text(), u"x.png"_s);
        QCOMPARE(f->lblOkisa->text(), u"40x10"_s);
        QCOMPARE(f->lblBanme->text(), u"2/2"_s);
        f->ListBox1->setCurrentRow(0);
        QCOMPARE(f->lblOkisa->text(), u"30x20"_s);
        QVERIFY(f.dialogs.errors.isEmpty());
        QVERIFY(f.dialogs.oks.isEmpty());
        // Nothing stays in the scratch folder but folders.
        QCOMPARE(settledFilesBelow(f, f.exeDir.path() + u"/temp"_s), QStringList());
    }

    // Entries that cannot be shown are left out, and said once with their reasons.
    void leftOutEntriesAreSaidOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("names leaving the scratch folder")
            << u"rar5"_s << QStringList{u"a.png"_s, u"b.png"_s}
            << QStringList{u"../evil.png"_s, u"/abs.png"_s, u"外"_s};
        // A RAR 5 file copy comes out of libarchive empty, and no picture is empty.
        QTest::newRow("file copy and empty entry")
            << u"rar5-copy"_s << QStringList{u"a.png"_s, u"b.png"_s}
            << QStringList{u"copy.png"_s, u"empty.png"_s, u"0 バイト"_s};
        QTest::newRow("password-protected entries")
            << u"7z-password"_s << QStringList{}
            << QStringList{u"a.png"_s, u"b.png"_s, u"パスワード"_s};
    }
    void leftOutEntriesAreSaidOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QString archive;
        if (kind == u"rar5"_s) {
            archive = dir.filePath(u"evil.cbr"_s);
            writeRar5(archive, {{"a.png", pngBytes({2, 2})},
                                {"../evil.png", pngBytes({2, 2})},
                                {"/abs.png", pngBytes({2, 2})},
                                {"b.png", pngBytes({3, 3})}});
        } else if (kind == u"rar5-copy"_s) {
            archive = dir.filePath(u"copies.cbr"_s);
            Rar5Entry copy{"copy.png", pngBytes({2, 2})};
            copy.copyOf = "a.png";
            writeRar5(archive, {{"a.png", pngBytes({2, 2})},
                                copy,
                                {"empty.png", {}},
                                {"b.png", pngBytes({3, 3})}});
        } else {
            archive = dir.filePath(u"locked.cb7"_s);
            writeToolArchive(u"7z"_s, archive,
                             {{u"a.png"_s, pngBytes({2, 2})}, {u"b.png"_s, pngBytes({3, 3})}},
                             {u"-psecret"_s});
        }
        Form f({archive});
        QCOMPARE(listItems(*f), listed);
        QVERIFY(f.dialogs.errors.isEmpty());
        QCOMPARE(f.dialogs.oks.size(), 1);
        QVERIFY2(f.dialogs.oks.first().contains(archive), qPrintable(f.dialogs.oks.first()));
        for (const QString &text : said)
            QVERIFY2(f.dialogs.oks.first().contains(text), qPrintable(f.dialogs.oks.first()));
        QCOMPARE(settledFilesBelow(f, f.exeDir.path()), QStringList());
        QCOMPARE(filesBelow(dir.path()), QStringList{QFileInfo(archive).fileName()});
    }

    // An entry named as a picture whose first bytes are of no picture is refused as decoding
    // it would refuse it, and nothing of it is written into the scratch folder (a few MB of
    // zeros here; a 4 GB one costs no more).
    void entryThatIsNoPictureIsNotWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("7z") << u"7z"_s;
        QTest::newRow("tar.xz") << u"tar.xz"_s;
        QTest::newRow("RAR 5") << u"rar5"_s;
        QTest::newRow("ZIP") << u"zip"_s;
    }
    void entryThatIsNoPictureIsNotWritten()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"zeros.cbz"_s);
        const QList<ToolEntry> entries{{u"first.png"_s, pngBytes({6, 4})},
                                       {u"page.jpg"_s, QByteArray(8 << 20, '\0')}};
        writeBook(kind, archive, entries);
        Form f({archive});
        QCOMPARE(listItems(*f), (QStringList{u"first.png"_s, u"page.jpg"_s}));
        f->ListBox1->setCurrentRow(1);
        QCOMPARE(f.dialogs.errors.size(), 1);
        const QString error = f.dialogs.errors.first();
        QByteArray zeros(64, '\0');
        QBuffer head(&zeros);
        QImageReader reader(&head);
        QVERIFY(reader.format().isEmpty());
        QVERIFY2(error.contains(archive) && error.contains(u"page.jpg"_s) &&
                     error.endsWith(reader.errorString()),
                 qPrintable(error));
        QCOMPARE(f->lblOkisa->text(), u"6x4"_s);
        QCOMPARE(settledFilesBelow(f, f.exeDir.path() + u"/temp"_s), QStringList());
    }

    void passwordProtectedArchiveIsSaid()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"locked.7z"_s);
        // With -mhe=on the headers are encrypted as well, so not even names can be read. That
        // makes it an error about the archive, where readable names give a message about left-out
        // entries.
        writeToolArchive(u"7z"_s, archive, {{u"a.png"_s, pngBytes({2, 2})}},
                         {u"-psecret"_s, u"-mhe=on"_s});
        Form f({archive});
        QCOMPARE(f->ListBox1->count(), 0);
        QCOMPARE(f->filOrZip, 1);
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors.first().contains(archive) &&
                     f.dialogs.errors.first().contains(u"パスワード"_s),
                 qPrintable(f.dialogs.errors.first()));
    }

    // A tar in a compression not read here opens as a book, and says which compression it is.
    void unreadCompressionIsSaid()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"book.tar.lz"_s);
        writeBytes(archive, QByteArray("LZIP\x01\x0c") + QByteArray(600, 'z'));
        Form f({archive});
        QCOMPARE(f->filOrZip, 1);
        QCOMPARE(f->ListBox1->count(), 0);
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors.first().contains(archive) &&
                     f.dialogs.errors.first().endsWith(u"lzip 圧縮には対応していません"_s),
                 qPrintable(f.dialogs.errors.first()));
    }

    // Damage ends the listing as in a ZIP archive: what came before it stays listed, the damage
    // is said, and then the first page is shown as for a sound book.
    void damageEndsTheListing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("reason");
        QTest::newRow("RAR 5 header")
            << u"rar5"_s << QStringList{u"a.png"_s, u"b.png"_s} << u"b.png"_s
            << u"データが壊れています (CRC が一致しません)"_s;
        // Cut inside the third page's data: the pages before it are listed, and the damage
        // names the page cut.
        QTest::newRow("tar cut short") << u"tar"_s << QStringList{u"p1.png"_s, u"p2.png"_s}
                                       << u"p3.png"_s << u"ファイルが途中で切れています"_s;
    }
    void damageEndsTheListing()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, listed);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString broken;
        if (kind == u"rar5"_s) {
            broken = dir.filePath(u"broken.cbr"_s);
            Rar5Entry cut{"c.png", pngBytes({4, 4})};
            cut.badHeaderCrc = true;
            writeRar5(broken, {{"a.png", pngBytes({2, 2})}, {"b.png", pngBytes({3, 3})}, cut});
        } else {
            broken = dir.filePath(u"broken.cbt"_s);
            writeToolArchive(u"tar"_s, broken,
                             {{u"p1.png"_s, pngBytes({2, 2})},
                              {u"p2.png"_s, pngBytes({3, 3})},
                              {u"p3.png"_s, pngBytes({4, 4}) + QByteArray(20000, 'x')},
                              {u"p4.png"_s, pngBytes({5, 5})}});
            // p1 and p2 take a header and a 512-byte block each; p3 is cut 4 KB into its data.
            QFile file(broken);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(4 * 512 + 512 + 4096));
        }
        Form f({broken});
        QCOMPARE(listItems(*f), listed);
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY2(f.dialogs.errors.first().contains(broken) &&
                     f.dialogs.errors.first().contains(named) &&
                     f.dialogs.errors.first().endsWith(reason),
                 qPrintable(f.dialogs.errors.first()));
        QVERIFY(f->ListBox1->updatesEnabled());
        QCOMPARE(f->ListBox1->currentRow(), 0);
        QCOMPARE(f->lblBanme->text(), u"1/%1"_s.arg(listed.size()));
        QCOMPARE(f->lblFilmei->text(), listed.first());
        QCOMPARE(f->lblOkisa->text(), u"2x2"_s);
    }

    // A jump far ahead in a solid archive decodes every entry before it: the window answers
    // meanwhile with the busy cursor, the path label names the entries passed (a new reader
    // passes their headers first and decodes them in one go after), and a close stops it.
    void farJumpInSolidArchiveAnswers_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("read to the end") << false;
        QTest::newRow("closed on the way") << true;
    }
    void farJumpInSolidArchiveAnswers()
    {
        QFETCH(bool, close);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"solid.cb7"_s);
        QList<ToolEntry> entries;
        // Noise written with LZMA: every entry passed costs real decoding. (LZMA2, 7z's usual
        // method, keeps what does not compress as it is, and passing over that costs nothing.)
        for (int i = 0; i < 20; ++i) {
            QByteArray noise(1 << 19, '\0');
            QRandomGenerator rng(quint32(i + 1));
            rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries.append({u"%1.png"_s.arg(i, 2, 10, QChar(u'0')), pngBytes({i + 1, 3})});
            entries.append({u"%1.bin"_s.arg(i, 2, 10, QChar(u'0')), noise});
        }
        writeToolArchive(u"7z-solid"_s, archive, entries, {u"-mx=1"_s, u"-m0=LZMA"_s});
        Form f({archive});
        QCOMPARE(f->ListBox1->count(), 20);
        QTRY_VERIFY(!f->archiveCheckRunning());
        QVERIFY(QTest::qWaitFor([&] { return f->isAheadIdle(); }, 60000));
        const int busyBefore = f.cursor.busy;
        QStringList labels;
        QTimer watch;
        bool closed = false;
        connect(&watch, &QTimer::timeout, f.form.get(), [&] {
            if (f->farReads > 0 && !labels.contains(f->lblFullPath->text()))
                labels << f->lblFullPath->text();
            if (close && !closed && f->farReads > 0 && labels.size() >= 2) {
                closed = true;
                f->close();
            }
        });
        watch.start(10);
        AnswerGaps gaps;
        QElapsedTimer took;
        took.start();
        vv::guarded([&] { f->lbxChangeDraw(19); }); // a close stops it: no error, nothing said
        watch.stop();
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
        QVERIFY(f.cursor.busy > busyBefore);
        QCOMPARE(f.cursor.restores - f.cursor.busy, 0);
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(u'\n')));
        QVERIFY2(labels.at(1).startsWith(archive + u'/'), qPrintable(labels.at(1)));
        if (close) {
            QVERIFY(f->isClosing());
        } else {
            QCOMPARE(f->lblOkisa->text(), u"20x3"_s);
            QCOMPARE(f->lblFullPath->text(), archive);
            QCOMPARE(f->lblBanme->text(), u"20/20"_s);
        }
        qInfo("far read: %lld ms, window unanswered at most %lld ms, %lld labels", took.elapsed(),
              gaps.longestMs(), qint64(labels.size()));
    }

    // A page of a solid book is extracted once while it is shown, whether it was decoded ahead
    // or by the window: a larger window and frame-only mode fit it again from what was decoded,
    // without reading the book again. (What the process has read tells.)
    void resizeReadsTheBookNoMore_data()
    {
        QTest::addColumn<bool>("jump");
        QTest::newRow("stepped to, decoded ahead") << false;
        QTest::newRow("jumped to, decoded by the window") << true;
    }
    void resizeReadsTheBookNoMore()
    {
#ifdef __linux__
        QFETCH(bool, jump);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"solid.cb7"_s);
        QList<ToolEntry> entries;
        for (int i = 0; i < 6; ++i) {
            QByteArray noise(1 << 20, '\0');
            QRandomGenerator rng(quint32(i + 3));
            rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries.append({u"%1.png"_s.arg(i), pngBytes({3000, 2000}, QColor(40 * i, 90, 200))});
            entries.append({u"%1.bin"_s.arg(i), noise});
        }
        writeToolArchive(u"7z-solid"_s, archive, entries, {u"-mx=1"_s, u"-m0=LZMA"_s});
        vv::FixedScreens screens{{ QRect(0, 0, 1920, 1080) }};
        Form f({archive}, true, [&](vv::Services &s) { s.screens = &screens; });
        f->resize(600, 400);
        QTRY_COMPARE(f->size(), QSize(600, 400));
        QTRY_VERIFY(!f->archiveCheckRunning());
        const auto idle = [&] { return QTest::qWaitFor([&] { return f->isAheadIdle(); }, 60000); };
        if (jump) {
            QVERIFY(idle());
            f->pictureAhead().clear();
            vv::guarded([&] { f->lbxChangeDraw(3); });
        } else {
            for (int step = 0; step < 3; ++step) {
                QVERIFY(idle());
                f->acTugi->trigger();
            }
        }
        QCOMPARE(f->lblBanme->text(), u"4/6"_s);
        QVERIFY(idle());
        const QSize full(3000, 2000);
        const auto fittedNow = [&] { return f->displayTarget().fittedSize(full); };
        const qint64 readBefore = vvtest::bytesReadByThisProcess();
        f->resize(1700, 1000);
        QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
        f->acWaku->trigger();
        QTRY_VERIFY(f->Panel1->isHidden());
        QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
        f->acWaku->trigger();
        QTRY_VERIFY(!f->Panel1->isHidden());
        QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
        const qint64 read = vvtest::bytesReadByThisProcess() - readBefore;
        QVERIFY2(read < (512 << 10), qPrintable(u"%1 bytes read"_s.arg(read)));
        QCOMPARE(f->lblOkisa->text(), u"3000x2000"_s);
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
#else
        QSKIP("what the process has read is looked up here only on Linux");
#endif
    }

    // A newer picture wins over a far read still under way.
    void newerPictureWinsOverAFarRead()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"solid.cb7"_s);
        QList<ToolEntry> entries;
        for (int i = 0; i < 20; ++i) {
            QByteArray noise(1 << 19, '\0');
            QRandomGenerator rng(quint32(i + 7));
            rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries.append({u"%1.png"_s.arg(i, 2, 10, QChar(u'0')), pngBytes({i + 1, 4})});
            entries.append({u"%1.bin"_s.arg(i, 2, 10, QChar(u'0')), noise});
        }
        writeToolArchive(u"7z-solid"_s, archive, entries, {u"-mx=1"_s, u"-m0=LZMA"_s});
        Form f({archive});
        QTRY_VERIFY(!f->archiveCheckRunning());
        QVERIFY(QTest::qWaitFor([&] { return f->isAheadIdle(); }, 60000));
        bool stepped = false;
        // This fires inside the outer lbxChangeDraw(19), so the second call is nested in the
        // first. stepped records that the far read was really under way; otherwise the test would
        // prove nothing.
        QTimer::singleShot(30, f.form.get(), [&] {
            stepped = f->farReads > 0;
            vv::guarded([&] { f->lbxChangeDraw(0); }); // the first picture: decoded already
        });
        vv::guarded([&] { f->lbxChangeDraw(19); });
        QVERIFY(stepped);
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
        // The outer call returns last but must not draw over the newer choice: row 0 stays, with
        // its 1x4 picture.
        QCOMPARE(f->ListBox1->currentRow(), 0);
        QCOMPARE(f->lblOkisa->text(), u"1x4"_s);
        QCOMPARE(f.cursor.restores, f.cursor.busy);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here for the slots to
// be found.
QTEST_MAIN(TestStreamSource)
#include "tst_streamsource.moc"

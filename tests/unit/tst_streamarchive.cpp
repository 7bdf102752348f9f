// RAR, 7z and tar archives through the archive reader interface: listing, names, one entry at a
// time, stepping and jumping, refusals, passwords, damage and the choice of reader by content.
#include "base/DecodeLimit.h"
#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/EntryCopy.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/archive/ScratchLayout.h"
#include "support/Checks.h"
#include "support/Files.h"
#include "support/Seeds.h"
#include "support/ToolArchives.h"
#include "support/ZipFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using vvtest::errorOf;
using vvtest::ToolEntry;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray bytesOf(char fill, int size)
{
    QByteArray out(size, fill);
    for (int i = 0; i < size; i += 97)
        out[i] = char(i * 31 + fill); // not one run: the compressors must really work
    return out;
}

QStringList namesOf(const vv::ArchiveReader &reader)
{
    QStringList names;
    for (qsizetype i = 0; i < reader.count(); ++i)
        names << reader.name(i);
    return names;
}

// A ustar header block for name (raw bytes), declaring size bytes of a regular file.
QByteArray ustarHeader(const QByteArray &name, qint64 size, char type = '0')
{
    QByteArray h(512, '\0');
    h.replace(0, qMin<qsizetype>(name.size(), 100), name.left(100));
    const auto octal = [&h](int at, int width, qint64 value) {
        const QByteArray digits =
            QByteArray::number(value, 8).rightJustified(width - 1, '0') + '\0';
        h.replace(at, width, digits);
    };
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 0);
    h[156] = type;
    h.replace(257, 6, QByteArray("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, QByteArray(8, ' '));
    int sum = 0;
    for (const char c : h)
        sum += quint8(c);
    h.replace(148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return h;
}

QByteArray ustarEntry(const QByteArray &name, const QByteArray &data)
{
    QByteArray out = ustarHeader(name, data.size()) + data;
    out += QByteArray((512 - data.size() % 512) % 512, '\0');
    return out;
}

} // namespace

class TestStreamArchive : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    int serial = 0;
    QString fresh(const QString &suffix) { return dir.filePath(u"a%1"_s.arg(++serial) + suffix); }
    vv::ScratchPlace scratch() const { return {dir.path(), {u"scratch"_s}}; }
    QString extension(const QString &kind)
    {
        if (kind.startsWith(u"tar"_s))
            return u".cbt"_s;
        return kind.startsWith(u"7z"_s) ? u".cb7"_s : u".cbr"_s;
    }
    // The archive's bytes also seed the fuzz target.
    QString written(const QString &kind, const QList<ToolEntry> &entries,
                    const QStringList &extra = {})
    {
        const QString path = fresh(extension(kind));
        vvtest::writeToolArchive(kind, path, entries, extra);
        vvtest::saveSeed("archivelisting", readAll(path));
        return path;
    }

private Q_SLOTS:
    void listsAndExtractsInArchiveOrder_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : vvtest::archiveKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void listsAndExtractsInArchiveOrder()
    {
        QFETCH(QString, kind);
        // In name order, as 7z stores them whatever order it is given.
        const QList<ToolEntry> entries{{u"PIC2.JPG"_s, bytesOf('b', 10)},
                                       {u"pic.jpg"_s, bytesOf('a', 3000)},
                                       {u"readme.txt"_s, "hello"},
                                       {u"sub/x.png"_s, bytesOf('c', 70000)}};
        const QString path = written(kind, entries);
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        const QString expectedKind =
            kind.startsWith(u"tar"_s) ? u"tar"_s : (kind.startsWith(u"7z"_s) ? u"7z"_s : u"RAR"_s);
        QCOMPARE(reader->kind(), expectedKind);
        QStringList names = namesOf(*reader);
        names.removeAll(u"sub/"_s); // the tools may or may not store the folder itself
        QCOMPARE(names,
                 (QStringList{u"PIC2.JPG"_s, u"pic.jpg"_s, u"readme.txt"_s, u"sub/x.png"_s}));
        QVERIFY(!reader->listingDamage());
        // Every entry comes out whole, in order, backwards and by a second reader.
        for (const int i : {0, 1, 2, 3, 2, 0}) {
            const QString copy = reader->extract(entries[i].name, scratch());
            QCOMPARE(copy, scratch().path() + u'/' + entries[i].name);
            QCOMPARE(readAll(copy), entries[i].data);
            QVERIFY(QFile::remove(copy));
        }
        const std::unique_ptr<vv::ArchiveReader> other = reader->another();
        QCOMPARE(readAll(other->extract(u"SUB/X.PNG"_s, scratch())), entries[3].data);
        for (qsizetype i = 0; i < reader->count(); ++i) {
            QVERIFY(reader->refusal(i).isEmpty());
            reader->verify(i, scratch());
        }
        QVERIFY(!QFile::exists(scratch().path() + u"/readme.txt"_s)); // a check writes no data
    }

    // A forward reader stays open after the entry it read: the next entry is near, a jump ahead
    // or back is far (in a solid archive, decoding every entry before it).
    void steppingOnIsNearJumpsAreFar()
    {
        QList<ToolEntry> entries;
        for (int i = 0; i < 8; ++i)
            entries.append({u"p%1.png"_s.arg(i), bytesOf(char('a' + i), 5000)});
        const QString path = written(u"7z-solid"_s, entries);
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QVERIFY(reader->readsInOrder());
        QVERIFY(!reader->isFarFrom(0));
        QVERIFY(reader->isFarFrom(5));
        QCOMPARE(readAll(reader->extract(u"p2.png"_s, scratch())), entries[2].data);
        QVERIFY(!reader->isFarFrom(3));
        QVERIFY(reader->isFarFrom(6));
        QCOMPARE(readAll(reader->extract(u"p3.png"_s, scratch())), entries[3].data);
        // Back means from the start again: one entry passed is near, two are far.
        QVERIFY(!reader->isFarFrom(1));
        QVERIFY(reader->isFarFrom(2));
        QCOMPARE(readAll(reader->extract(u"p7.png"_s, scratch())), entries[7].data);
        QCOMPARE(readAll(reader->extract(u"p1.png"_s, scratch())), entries[1].data);
        // A far read reports the entries it passes and stops when asked to.
        vv::WorkControl control;
        reader->setControl(&control);
        control.cancel();
        bool cancelled = false;
        try {
            (void)reader->extract(u"p6.png"_s, scratch());
        } catch (const vv::Cancelled &) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        reader->setControl(nullptr);
        QCOMPARE(readAll(reader->extract(u"p6.png"_s, scratch())), entries[6].data);
        // A reader that went hands its place on to the next one.
        const std::unique_ptr<vv::ArchiveReader> first = reader->another();
        QCOMPARE(readAll(first->extract(u"p0.png"_s, scratch())), entries[0].data);
        QVERIFY(!first->isFarFrom(1));
    }

    // A new reader of a solid archive decodes every entry before the one asked for inside one
    // library call. A cancel made during that call stops it at the file's next block instead of
    // at the entry; the next read starts afresh. (What the process has read of the file tells
    // where it stopped.)
    void cancelStopsAFarReadInsideTheLibrary()
    {
#ifdef __linux__
        QList<ToolEntry> entries;
        // LZMA noise in one solid block: passing an entry means decoding all of it. (Sizes off
        // whole 64 KiB blocks keep libarchive's own fault with those out of play.)
        for (int i = 0; i < 32; ++i) {
            QByteArray noise((1 << 20) + 8, '\0');
            QRandomGenerator rng(quint32(i + 1));
            rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries.append({u"%1.bin"_s.arg(i, 2, 10, QChar(u'0')), noise});
        }
        entries.append({u"last.bin"_s, bytesOf('z', 1000)});
        const QString path = fresh(u".cb7"_s);
        vvtest::writeToolArchive(u"7z-solid"_s, path, entries,
                                 {u"-mx=1"_s, u"-m0=LZMA"_s, u"-ms=100f4g"_s});
        const qint64 fileSize = QFileInfo(path).size();
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        static vv::WorkControl control;
        reader->setControl(&control);
        std::atomic_bool cancelled{false};
        const qint64 readBefore = vvtest::bytesReadByThisProcess();
        // The headers are all passed first; the decoding follows in one call. The cancel comes
        // at the first step after the last header was passed, from inside that call.
        vv::WorkControl::setStepHook([](const vv::WorkControl &at) {
            if (&at == &control && at.lastReport().endsWith(u"/31.bin"_s))
                control.cancel();
        });
        const auto unhook = qScopeGuard([] { vv::WorkControl::setStepHook(nullptr); });
        std::thread read([&] {
            try {
                (void)reader->extract(u"last.bin"_s, scratch());
            } catch (const vv::Cancelled &) {
                cancelled = true;
            }
        });
        read.join();
        QVERIFY(cancelled);
        QVERIFY2(
            vvtest::bytesReadByThisProcess() - readBefore < fileSize / 2,
            qPrintable(u"%1 of %2 bytes read"_s.arg(vvtest::bytesReadByThisProcess() - readBefore)
                           .arg(fileSize)));
        reader->setControl(nullptr);
        QCOMPARE(readAll(reader->extract(u"last.bin"_s, scratch())), entries.last().data);
#else
        QSKIP("what the process has read is looked up here only on Linux");
#endif
    }

    // In a 7z archive whose entries are each compressed on their own, an entry comes in the
    // time of that one entry, also after another entry was read: a jump never goes through the
    // entries between. (What the process has read of the file tells.)
    void sevenZipJumpReadsOnlyItsEntry()
    {
#ifdef __linux__
        QList<ToolEntry> entries;
        for (int i = 0; i < 40; ++i) {
            QByteArray noise((256 << 10) + 8, '\0');
            QRandomGenerator rng(quint32(i + 1));
            rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries.append({u"p%1.png"_s.arg(i, 2, 10, QChar(u'0')), noise});
        }
        const QString path = fresh(u".cb7"_s);
        vvtest::writeToolArchive(u"7z"_s, path, entries, {u"-mx=1"_s});
        const qint64 fileSize = QFileInfo(path).size();
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(readAll(reader->extract(u"p00.png"_s, scratch())), entries[0].data);
        QCOMPARE(readAll(reader->extract(u"p01.png"_s, scratch())), entries[1].data);
        for (const int page : {39, 20}) {
            const qint64 readBefore = vvtest::bytesReadByThisProcess();
            const QString copy = reader->extract(entries[page].name, scratch());
            const qint64 read = vvtest::bytesReadByThisProcess() - readBefore;
            QVERIFY2(
                read < fileSize / 8,
                qPrintable(u"page %1: %2 of %3 bytes read"_s.arg(page).arg(read).arg(fileSize)));
            QCOMPARE(readAll(copy), entries[page].data);
        }
        // Stepping on from there still goes on with the same reader.
        QCOMPARE(readAll(reader->extract(u"p21.png"_s, scratch())), entries[21].data);
#else
        QSKIP("what the process has read is looked up here only on Linux");
#endif
    }

    // A new reader passes the entries before the one asked for without decoding them, and
    // libarchive decodes them later in one go. Entries before it whose sizes add up to whole
    // 64 KiB blocks are passed all the same and the entry comes out whole.
    void entriesAfterWholeBlocksComeOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("sizesBefore");
        QTest::newRow("solid, one block") << u"7z-solid"_s << QList<int>{65536};
        QTest::newRow("solid, two blocks") << u"7z-solid"_s << QList<int>{131072};
        QTest::newRow("solid, two entries, one block") << u"7z-solid"_s << QList<int>{40000, 25536};
        QTest::newRow("solid, one byte over") << u"7z-solid"_s << QList<int>{65537};
        QTest::newRow("each on its own, one block") << u"7z"_s << QList<int>{65536};
        QTest::newRow("tar, one block") << u"tar"_s << QList<int>{65536};
    }
    void entriesAfterWholeBlocksComeOut()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, sizesBefore);
        QList<ToolEntry> entries;
        for (int i = 0; i < sizesBefore.size(); ++i)
            entries.append({u"a%1.bin"_s.arg(i), bytesOf(char('a' + i), sizesBefore[i])});
        entries.append({u"b.png"_s, bytesOf('x', 300)});
        entries.append({u"c.png"_s, bytesOf('y', 70000)});
        const QString path = written(kind, entries);
        const qsizetype target = sizesBefore.size();
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(readAll(reader->extract(u"b.png"_s, scratch())), entries[target].data);
        QCOMPARE(readAll(reader->extract(u"c.png"_s, scratch())), entries[target + 1].data);
        QCOMPARE(readAll(reader->extract(u"a0.bin"_s, scratch())), entries[0].data);
    }

    void namesAreDecoded_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : vvtest::archiveKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void namesAreDecoded()
    {
        QFETCH(QString, kind);
        const QString name = u"日本語/ページ 1.png"_s;
        const QString path = written(kind, {{name, "x"}});
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QVERIFY(namesOf(*reader).contains(name));
        QCOMPARE(readAll(reader->extract(name, scratch())), QByteArray("x"));
    }

    // tar keeps bytes: a name that is not UTF-8 is read as CP932, as ZIP names are.
    void tarNamesFollowTheZipRules()
    {
        const QByteArray cp932("\x83\x79\x81\x5b\x83\x57.png", 10); // ページ.png
        const QString path = fresh(u".tar"_s);
        writeAll(path,
                 ustarEntry(cp932, "p") + ustarEntry("plain.png", "q") + QByteArray(1024, '\0'));
        vvtest::saveSeed("archivelisting", readAll(path));
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(namesOf(*reader), (QStringList{u"ページ.png"_s, u"plain.png"_s}));
        QCOMPARE(readAll(reader->extract(u"ページ.png"_s, scratch())), QByteArray("p"));
    }

    // Entries that can never be shown are refused by their header, the rest stays readable.
    void refusalsByHeader()
    {
        const QString rar = fresh(u".cbr"_s);
        vvtest::writeRar5(rar, {{"../evil.png", "e"},
                                {"/abs.png", "a"},
                                {"ok.png", "o"},
                                {"big.png", QByteArray(3 << 20, 'b')}});
        vvtest::saveSeed("archivelisting", readAll(rar));
        vv::setDecodeLimitMegabytes(2); // a picture beyond that is refused
        const auto restore =
            qScopeGuard([] { vv::setDecodeLimitMegabytes(vv::decodeLimitMegabytesForMachine()); });
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(rar);
        QCOMPARE(reader->count(), 4);
        QVERIFY(reader->refusal(0).contains(u"外"_s));
        QVERIFY(reader->refusal(1).contains(u"外"_s));
        QVERIFY(reader->refusal(2).isEmpty());
        QVERIFY(reader->refusal(3).contains(u"上限"_s));
        QVERIFY(errorOf([&] {
                    (void)reader->extract(u"../evil.png"_s, scratch());
                }).contains(u"../evil.png"_s));
        QVERIFY(!QFile::exists(dir.filePath(u"evil.png"_s)));
        QCOMPARE(readAll(reader->extract(u"ok.png"_s, scratch())), QByteArray("o"));

        // An entry whose header declares no size is refused with the archive named (extracting
        // one would be cut off at the limit).
        const QString unknown = fresh(u".rar"_s);
        vvtest::Rar5Entry streamed{"stream.png", QByteArray(3 << 20, 's')};
        streamed.unknownSize = true;
        vvtest::writeRar5(unknown, {streamed});
        const QString error = errorOf([&] {
            const std::unique_ptr<vv::ArchiveReader> cut = vv::openArchive(unknown);
            QVERIFY(!cut->refusal(0).isEmpty() ||
                    !errorOf([&] { (void)cut->extract(u"stream.png"_s, scratch()); }).isEmpty());
            throw vv::Error(unknown);
        });
        QVERIFY2(error.contains(QFileInfo(unknown).fileName()), qPrintable(error));
        QVERIFY(!QFile::exists(scratch().path() + u"/stream.png"_s));
    }

    void onlyACopyNeedsRoom_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : vvtest::archiveKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void onlyACopyNeedsRoom()
    {
        // More than the scratch folder's volume has room for: a copy is refused before a byte
        // is written, and a check, which writes nothing, goes through.
        QFETCH(QString, kind);
        const QString path = written(kind, {{u"x.png"_s, bytesOf('x', 200000)}});
        const vvtest::SmallVolume small(scratch().path(), u"64k"_s);
        if (!small.mounted)
            QSKIP("a small volume needs a mount, which only root may make");
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        const QString error = errorOf([&] { (void)reader->extract(u"x.png"_s, scratch()); });
        QVERIFY2(error.contains(u"x.png"_s) && error.contains(u"空き容量が足りません"_s),
                 qPrintable(error));
        QCOMPARE(errorOf([&] { reader->verify(0, scratch()); }), QString());
        QCOMPARE(QDir(scratch().path()).entryList(QDir::Files), QStringList());
    }

    void linksAreRefused()
    {
        const QString src = dir.filePath(u"links"_s);
        QVERIFY(QDir().mkpath(src));
        writeAll(src + u"/target.png"_s, "t");
        QVERIFY(QFile::link(u"target.png"_s, src + u"/soft.png"_s));
        QVERIFY(QFile::link(u"/etc/passwd"_s, src + u"/abs.png"_s));
        QVERIFY(::link(QFile::encodeName(src + u"/target.png"_s).constData(),
                       QFile::encodeName(src + u"/hard.png"_s).constData()) == 0);
        const QString path = fresh(u".cbt"_s);
        QVERIFY(vvtest::runTool(
            u"bsdtar"_s,
            {u"-cf"_s, path, u"target.png"_s, u"soft.png"_s, u"abs.png"_s, u"hard.png"_s}, src));
        vvtest::saveSeed("archivelisting", readAll(path));
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(namesOf(*reader),
                 (QStringList{u"target.png"_s, u"soft.png"_s, u"abs.png"_s, u"hard.png"_s}));
        QVERIFY(reader->refusal(0).isEmpty());
        for (int i = 1; i < 4; ++i)
            QVERIFY2(reader->refusal(i).contains(u"リンク"_s), qPrintable(reader->refusal(i)));
        QVERIFY(!errorOf([&] { (void)reader->extract(u"soft.png"_s, scratch()); }).isEmpty());
        QVERIFY(!QFileInfo(scratch().path() + u"/soft.png"_s).isSymLink());
    }

    void passwords()
    {
        const QList<ToolEntry> entries{{u"a.png"_s, "a"}, {u"b.png"_s, "b"}};
        // Encrypted entries under readable names are listed and refused one by one.
        const QString entriesOnly = written(u"7z"_s, entries, {u"-psecret"_s});
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(entriesOnly);
        QCOMPARE(reader->count(), 2);
        QVERIFY2(reader->refusal(0).contains(u"パスワード"_s), qPrintable(reader->refusal(0)));
        // Encrypted names: the archive itself is password-protected.
        const QString whole = written(u"7z"_s, entries, {u"-psecret"_s, u"-mhe=on"_s});
        const QString error = errorOf([&] { (void)vv::openArchive(whole); });
        QVERIFY2(error.contains(u"パスワード"_s), qPrintable(error));
        QVERIFY(error.contains(QFileInfo(whole).fileName()));
    }

    // Damage ends the listing after the last entry read; damaged data fails its entry alone.
    void damage()
    {
        const QString rar = fresh(u".cbr"_s);
        vvtest::Rar5Entry broken{"c.png", "c"};
        broken.badHeaderCrc = true;
        vvtest::writeRar5(rar, {{"a.png", "a"}, {"b.png", "b"}, broken, {"d.png", "d"}});
        vvtest::saveSeed("archivelisting", readAll(rar));
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(rar);
        QCOMPARE(namesOf(*reader), (QStringList{u"a.png"_s, u"b.png"_s}));
        QVERIFY(reader->listingDamage());
        const QString listing = errorOf([&] { std::rethrow_exception(reader->listingDamage()); });
        QVERIFY2(listing.contains(QFileInfo(rar).fileName()) && listing.contains(u"b.png"_s),
                 qPrintable(listing));

        // Data that its decoder finds damaged (bzip2 checks each block) fails its entry alone.
        // Each entry of a non-solid 7z archive is a stream of its own; the first one starts
        // right after the 32-byte signature header.
        const QString crc =
            written(u"7z"_s, {{u"a_bad.png"_s, bytesOf('z', 200000)}, {u"b_ok.png"_s, "ok"}},
                    {u"-m0=BZip2"_s});
        QByteArray packed = readAll(crc);
        packed[32 + 200] = char(packed[32 + 200] ^ 0x5a);
        writeAll(crc, packed);
        const std::unique_ptr<vv::ArchiveReader> crcReader = vv::openArchive(crc);
        QCOMPARE(crcReader->count(), 2);
        const QString error = errorOf([&] { crcReader->verify(0, scratch()); });
        QVERIFY2(error.contains(u"a_bad.png"_s), qPrintable(u"[%1]"_s.arg(error)));
        QVERIFY(!errorOf([&] { (void)crcReader->extract(u"a_bad.png"_s, scratch()); }).isEmpty());
        QVERIFY(!QFile::exists(scratch().path() + u"/a_bad.png"_s));
        QCOMPARE(readAll(crcReader->extract(u"b_ok.png"_s, scratch())), QByteArray("ok"));

        // A tar cut short: what came before the cut stays listed.
        QList<ToolEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries.append({u"t%1.png"_s.arg(i), bytesOf(char('k' + i), 2000)});
        const QString tar = written(u"tar"_s, entries);
        QByteArray bytes = readAll(tar);
        bytes.truncate(512 * 11);
        writeAll(tar, bytes);
        const std::unique_ptr<vv::ArchiveReader> cut = vv::openArchive(tar);
        QVERIFY(cut->count() >= 2 && cut->count() < 4);
        QVERIFY(cut->listingDamage() || !errorOf([&] {
                                             for (qsizetype i = 0; i < cut->count(); ++i)
                                                 cut->verify(i, scratch());
                                         }).isEmpty());
    }

    // A 135-byte 7z whose header claims counts that make the library ask for 6.9 GB at once,
    // zeroed and never touched: the file is refused as damaged, and the process's peak stays
    // small (the fuzzer found it, at its single-allocation limit).
    void hugeCountsInA7zHeader()
    {
        const QString path = fresh(u".cb7"_s);
        writeAll(path,
                 QByteArray::fromBase64(
                     "N3q8ryccAAQ4hx76BQAAAAAAAABiAAAAAAAAAKeTg7IBAAB4AAEEBgABCQUABwsBAAEhIQEA"
                     "DAEACAoBgxbcjAAABeQIf7d63muyitLQneHPit+LvcFNgGpipiZvGmRojIwcb0kcKzl7k2e2"
                     "grJXaf4blny+a0F6N0Oc3QEVBgEAIICkgQAA"));
        const qint64 peakBefore = vvtest::peakResidentKb();
        const QString error = errorOf([&] { (void)vv::openArchive(path); });
        QVERIFY2(error.contains(QFileInfo(path).fileName()) &&
                     error.contains(u"データが壊れています"_s),
                 qPrintable(error));
        // The sanitizers' allocators fill what they hand out; the system's gives untouched pages.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        if (peakBefore >= 0)
            QVERIFY(vvtest::peakResidentKb() - peakBefore < 256 * 1024);
#endif
    }

    // The bytes choose the reader, not the name.
    void sniffedByContent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ZIP named .cbr") << u"zip"_s << u".cbr"_s << u"ZIP"_s;
        QTest::newRow("ZIP named .7z") << u"zip"_s << u".7z"_s << u"ZIP"_s;
        QTest::newRow("RAR named .cbz") << u"rar5"_s << u".cbz"_s << u"RAR"_s;
        QTest::newRow("RAR named .zip") << u"rar5"_s << u".zip"_s << u"RAR"_s;
        QTest::newRow("7z named .cbr") << u"7z"_s << u".cbr"_s << u"7z"_s;
        QTest::newRow("tar.gz named .cbt") << u"tar.gz"_s << u".cbt"_s << u"tar"_s;
        QTest::newRow("tar named .CB7") << u"tar"_s << u".CB7"_s << u"tar"_s;
    }
    void sniffedByContent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        const QString path = fresh(suffix);
        if (kind == u"zip"_s)
            vvtest::writeZip(path, {{"z.png", "zz"}});
        else
            vvtest::writeToolArchive(kind, path, {{u"z.png"_s, "zz"}});
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(reader->kind(), expected);
        QCOMPARE(namesOf(*reader), QStringList{u"z.png"_s});
        QCOMPARE(readAll(reader->extract(u"z.png"_s, scratch())), QByteArray("zz"));
    }

    // Compressions stacked over the archive are undone up to two deep; a file under more (a
    // file can hold a compression of itself, which would be undone without end) is refused as
    // damaged before any of its levels is read through.
    void stackedCompressions_data()
    {
        QTest::addColumn<QStringList>("over");
        QTest::addColumn<bool>("read");
        QTest::newRow("gzip") << QStringList{u"gzip"_s} << true;
        QTest::newRow("gzip over xz") << QStringList{u"xz"_s, u"gzip"_s} << true;
        QTest::newRow("gzip twice") << QStringList{u"gzip"_s, u"gzip"_s} << true;
        QTest::newRow("gzip three times") << QStringList{u"gzip"_s, u"gzip"_s, u"gzip"_s} << false;
        QTest::newRow("xz over gzip twice") << QStringList{u"gzip"_s, u"gzip"_s, u"xz"_s} << false;
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << u"gzip"_s;
        QTest::newRow("gzip forty times") << many << false;
    }
    void stackedCompressions()
    {
        QFETCH(QStringList, over);
        QFETCH(bool, read);
        const QString path = written(u"tar"_s, {{u"p.png"_s, "pp"}});
        const QFileInfo info(path);
        for (const QString &tool : over) {
            QVERIFY(vvtest::runTool(tool, {u"-f"_s, info.fileName()}, info.absolutePath()));
            const QString made = path + (tool == u"xz"_s ? u".xz"_s : u".gz"_s);
            QVERIFY(QFile::rename(made, path));
        }
        vvtest::saveSeed("archivelisting", readAll(path));
        if (read) {
            const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
            QCOMPARE(namesOf(*reader), QStringList{u"p.png"_s});
            QCOMPARE(readAll(reader->extract(u"p.png"_s, scratch())), QByteArray("pp"));
            return;
        }
        const QString error = errorOf([&] { (void)vv::openArchive(path); });
        QVERIFY2(error.contains(info.fileName()) && error.contains(u"データが壊れています"_s),
                 qPrintable(error));
    }

    // A tar in a compression not read here, and a 7z in a codec libarchive does not decode,
    // are said to be unsupported, by the compression's name, not damaged. A tar whose first
    // entry is named like such a mark is a tar.
    void unreadCompressionIsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray junk(600, '\x5a');
        QTest::newRow("lzip") << u"book.tar.lz"_s << QByteArray("LZIP\x01\x0c") + junk
                              << u"lzip 圧縮には対応していません"_s;
        QTest::newRow("lzop") << u"book.tar.lzo"_s << QByteArray("\x89LZO\x00\r\n\x1a\n", 9) + junk
                              << u"lzop 圧縮には対応していません"_s;
        QTest::newRow("compress") << u"book.tar.Z"_s << QByteArray("\x1f\x9d\x90") + junk
                                  << u"compress (.Z) 圧縮には対応していません"_s;
        QTest::newRow("grzip") << u"book.tar.grz"_s << QByteArray("GRZipII\x00\x02\x04:)") + junk
                               << u"grzip 圧縮には対応していません"_s;
        QTest::newRow("lrzip") << u"book.tar.lrz"_s << QByteArray("LRZI\x00\x06") + junk
                               << u"lrzip 圧縮には対応していません"_s;
        QTest::newRow("lzip named .cbz") << u"book.cbz"_s << QByteArray("LZIP\x01\x0c") + junk
                                         << u"lzip 圧縮には対応していません"_s;
        // Under gzip, the mark is found one level down.
        QTest::newRow("lzip under gzip")
            << u"book.tar.gz"_s << QByteArray() << u"lzip 圧縮には対応していません"_s;
        QTest::newRow("7z in Deflate64")
            << u"book.cb7"_s << QByteArray() << u"Deflate64 圧縮には対応していません"_s;
        QTest::newRow("tar whose first entry is LZIP")
            << u"book.cbt"_s << QByteArray() << QString();
    }
    void unreadCompressionIsNamed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir.filePath(name);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == u"7z in Deflate64"_s) {
            vvtest::writeToolArchive(u"7z"_s, path, {{u"p.png"_s, "pp"}}, {u"-m0=Deflate64"_s});
        } else if (tag == u"tar whose first entry is LZIP"_s) {
            vvtest::writeToolArchive(u"tar"_s, path, {{u"LZIP.png"_s, "pp"}});
        } else if (tag == u"lzip under gzip"_s) {
            writeAll(dir.filePath(u"inner"_s), QByteArray("LZIP\x01\x0c") + QByteArray(600, 'q'));
            QVERIFY(vvtest::runTool(u"gzip"_s, {u"-f"_s, u"inner"_s}, dir.path()));
            QFile::remove(path);
            QVERIFY(QFile::rename(dir.filePath(u"inner.gz"_s), path));
        } else {
            writeAll(path, bytes);
        }
        const QString error = errorOf([&] {
            const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
            for (qsizetype i = 0; i < reader->count(); ++i)
                (void)reader->extract(reader->name(i), scratch());
        });
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            return;
        }
        QVERIFY2(error.contains(QFileInfo(path).fileName()) && error.endsWith(reason),
                 qPrintable(error));
    }

    // The caller's bound judges an entry's first bytes before any is written: it refuses the
    // entry, or caps its copy; either way no part of the copy is left.
    void copyStopsAtItsBound_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : vvtest::archiveKinds() + QStringList{u"zip"_s})
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void copyStopsAtItsBound()
    {
        QFETCH(QString, kind);
        const QByteArray big = bytesOf('b', 300000);
        const QList<ToolEntry> entries{{u"big.png"_s, big}, {u"small.png"_s, "tiny"}};
        QString path;
        if (kind == u"zip"_s) {
            path = fresh(u".cbz"_s);
            vvtest::writeZip(path, {{"big.png", big}, {"small.png", "tiny"}});
        } else {
            path = written(kind, entries);
        }
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QList<QByteArray> heads;
        const auto capped = [&heads](quint64 most) {
            return [&heads, most](QByteArrayView head) {
                heads << head.toByteArray();
                return most;
            };
        };
        const QString copy = scratch().path() + u"/big.png"_s;
        QVERIFY(errorOf([&] {
                    (void)reader->extract(u"big.png"_s, scratch(), capped(100000));
                }).contains(u"上限 (100000 バイト)"_s));
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(heads, QList<QByteArray>{big.left(vv::kCopyHeadBytes)});
        const vv::CopyBound refuse = [](QByteArrayView) -> quint64 {
            throw vv::Error(u"refused by its first bytes"_s);
        };
        QCOMPARE(errorOf([&] { (void)reader->extract(u"big.png"_s, scratch(), refuse); }),
                 u"refused by its first bytes"_s);
        QVERIFY(!QFile::exists(copy));
        // An entry shorter than the head is judged whole.
        heads.clear();
        QCOMPARE(readAll(reader->extract(u"small.png"_s, scratch(), capped(4))),
                 QByteArray("tiny"));
        QCOMPARE(heads, QList<QByteArray>{"tiny"});
        QCOMPARE(readAll(reader->extract(u"big.png"_s, scratch(), capped(300000))), big);
    }

    // A copy stops short of the last bytes of its volume's room, and says so.
    void copyLeavesTheVolumeRoom()
    {
        const vv::ScratchFolder folder(scratch(), {});
        vv::ScratchFile file(folder, u"room.png"_s);
        vv::EntryCopy copy(&file, {}, std::numeric_limits<quint64>::max(),
                           vv::EntryCopy::kKeptFreeBytes + 1000);
        const QByteArray some(1000, 'r');
        QCOMPARE(copy.add(some.constData(), std::size_t(some.size())), QString());
        QVERIFY(copy.add("r", 1).contains(u"空き容量が足りません"_s));
        // Only checked, nothing written: the room is no limit.
        vv::EntryCopy check(nullptr, {}, std::numeric_limits<quint64>::max(), 0);
        QCOMPARE(check.add(some.constData(), std::size_t(some.size())), QString());
        QCOMPARE(check.finish(), QString());
    }

    // A tar whose first name starts as a compression's mark is a tar all the same.
    void tarNamedLikeACompression_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("lzma") << QByteArray("]");
        QTest::newRow("bzip2") << QByteArray("BZh91AY&SY.png");
    }
    void tarNamedLikeACompression()
    {
        QFETCH(QByteArray, name);
        const QString path = fresh(u".cbt"_s);
        writeAll(path,
                 ustarEntry(name, "first") + ustarEntry("b.png", "bb") + QByteArray(1024, '\0'));
        const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        QCOMPARE(namesOf(*reader), (QStringList{QString::fromLatin1(name), u"b.png"_s}));
    }

    // A listing whose work is cancelled stops (Cancelled) before it reads the archive through.
    void cancelledListingStops_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : vvtest::archiveKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void cancelledListingStops()
    {
        QFETCH(QString, kind);
        const QString path = written(kind, {{u"a.png"_s, "a"}, {u"b.png"_s, "b"}});
        vv::WorkControl control;
        control.cancel();
        QVERIFY_THROWS_EXCEPTION(vv::Cancelled, (void)vv::openArchive(path, &control));
        // The same file is listed whole by the next open.
        vv::WorkControl fresh;
        QCOMPARE(vv::openArchive(path, &fresh)->count(), 2);
    }

    void unreadableFilesNameThemselves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << u"empty.cb7"_s << QByteArray();
        QTest::newRow("text") << u"notes.cbr"_s << QByteArray("just some text, no archive");
        QTest::newRow("rar signature alone")
            << u"sig.rar"_s << QByteArray("Rar!\x1a\x07\x01\x00", 8);
        QTest::newRow("7z signature alone") << u"sig.7z"_s << QByteArray("7z\xbc\xaf\x27\x1c", 6);
    }
    void unreadableFilesNameThemselves()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        vvtest::saveSeed("archivelisting", bytes);
        QString error;
        try {
            const std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
            QCOMPARE(reader->count(), 0); // a valid archive of nothing is no error
            return;
        } catch (const vv::Error &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(name), qPrintable(error));
    }

    void missingAndSpecialFiles()
    {
        QVERIFY(errorOf([&] {
                    (void)vv::openArchive(dir.filePath(u"gone.cbr"_s));
                }).contains(u"gone.cbr"_s));
        const QString fifo = dir.filePath(u"fifo.cb7"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(errorOf([&] { (void)vv::openArchive(fifo); }).contains(u"fifo.cb7"_s));
    }

    // A file changed after it was listed is listed anew by the next reader.
    void changedFileIsListedAgain()
    {
        const QString path = fresh(u".cbr"_s);
        vvtest::writeRar5(path, {{"one.png", "1"}});
        const std::unique_ptr<vv::ArchiveReader> before = vv::openArchive(path);
        QCOMPARE(before->count(), 1);
        QTest::qWait(20);
        vvtest::writeRar5(path, {{"one.png", "1"}, {"two.png", "2"}});
        const std::unique_ptr<vv::ArchiveReader> after = vv::openArchive(path);
        QCOMPARE(after->count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStreamArchive)
#include "tst_streamarchive.moc"

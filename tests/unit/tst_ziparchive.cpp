/*
 * Builds ZIP files in memory, through libzip where it will write them and byte by byte where it
 * will not, and checks how vv::ZipArchive opens, looks up, verifies and extracts them, and how its
 * scratch folder is emptied. Fixtures travel as bytes until put() writes them into the temporary
 * folder that init() makes anew, and the test opens the path put() returns. Refusals are caught as
 * text by errorOf() and searched for what the message has to name. Tests that must leave no trace
 * compare treeOf() before and after the call, so fixtures have to be in place before the first
 * snapshot.
 */
#include "base/Error.h"
#include "base/MessageName.h"
#include "base/WorkControl.h"
#include "platform/archive/EmptyScratch.h"
#include "platform/archive/EntryName.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/archive/ZipArchive.h"
#include "platform/archive/ZipRanges.h"
#include "support/Checks.h"
#include "support/Files.h"
#include "support/Seeds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using vvtest::crc32Of;
using vvtest::errorOf;
using vvtest::readAll;
using vvtest::writeAll;

// ---- archives written by libzip ----

struct Item {
    QByteArray name;
    QByteArray data;
    // ZIP_FL_ENC_CP437 stores bytes that are not valid UTF-8 as they are, without the flag.
    zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
    // libzip is told this method explicitly, so a row that needs its bytes to lie unchanged in the
    // archive asks for ZIP_CM_STORE.
    zip_int32_t method = ZIP_CM_DEFLATE;
    // A folder is added by name alone: data, method and encryption are ignored for it.
    bool folder = false;
    quint16 encryption = ZIP_EM_NONE;
};

// Writes the items to a file in a temporary folder of its own and returns that file's bytes. Any
// libzip failure on the way ends the whole run through qFatal, since no test could mean anything
// with a broken fixture.
QByteArray libzipArchive(const QList<Item> &items)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.zip"_s);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        qFatal("zip_open failed: %d", error);
    for (const Item &item : items) {
        if (item.folder) {
            if (zip_dir_add(zip, item.name.constData(), item.encoding) < 0)
                qFatal("zip_dir_add: %s", zip_strerror(zip));
            continue;
        }
        // The last argument, 0, leaves the buffer owned by the item: libzip neither copies nor
        // frees it, and reads it only in zip_close. The items must therefore stay alive and
        // unchanged until then, which the reference parameter gives.
        zip_source_t *source =
            zip_source_buffer(zip, item.data.constData(), zip_uint64_t(item.data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, item.name.constData(), source, item.encoding);
        if (index < 0)
            qFatal("zip_file_add: %s", zip_strerror(zip));
        zip_set_file_compression(zip, zip_uint64_t(index), item.method, 0);
        if (item.encryption != ZIP_EM_NONE)
            zip_file_set_encryption(zip, zip_uint64_t(index), item.encryption, "secret");
    }
    // The archive is written here, not by the calls above, so errors in compressing or encrypting
    // an entry also surface here.
    if (zip_close(zip) != 0)
        qFatal("zip_close: %s", zip_strerror(zip));
    return readAll(path);
}

// ---- archives written byte by byte, for what libzip refuses to write ----

// Raw deflate data: qCompress gives a length prefix, a zlib header and an Adler-32 trailer.
QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray z = qCompress(data, 9);
    // Six bytes go at the front, four of length and two of zlib header, and four of Adler-32 at
    // the end: ten in all, hence size() - 10.
    return z.mid(6, z.size() - 10);
}

// One entry of a hand-made archive. The crc and size are written as given, without being checked
// against the stored bytes, which is how a test makes an entry lie about itself; the compressed
// size is taken from stored.
struct RawEntry {
    QByteArray name;
    QByteArray stored; // bytes as they lie in the archive
    quint16 method = 0;
    quint16 flags = 0;
    quint32 crc = 0;
    quint32 size = 0;
    // Written in both the local header and the directory record, complete with its own id and
    // length as unicodePathField() builds it.
    QByteArray extra;
    int sharesDataOf = -1; // points at an earlier entry's local header: overlapping entries
};

RawEntry storedEntry(const QByteArray &name, const QByteArray &data)
{
    return {name, data, 0, 0, crc32Of(data), quint32(data.size()), {}, -1};
}

// Method 8 is deflate. The CRC and size describe the data before compression, as the format asks,
// so the entry is honest until a test changes a field.
RawEntry deflatedEntry(const QByteArray &name, const QByteArray &data)
{
    return {name, rawDeflate(data), 8, 0, crc32Of(data), quint32(data.size()), {}, -1};
}

// ZIP numbers are little-endian: 0x7075 goes out as 75 70. Bits above the sixteenth are dropped.
void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Lays out local headers with their data, then the directory records, then the end record. An
// entry with sharesDataOf set gets a directory record but no local header or data, so several
// names can lead to one stream.
QByteArray rawArchive(const QList<RawEntry> &entries)
{
    QByteArray out, central;
    QList<quint32> offsets;
    for (const RawEntry &e : entries) {
        if (e.sharesDataOf >= 0) {
            // The list must hold one offset per entry, shared ones too, because the second loop
            // indexes it by entry number. It also means that sharesDataOf may only point
            // backwards, to an offset already known.
            offsets.append(offsets[e.sharesDataOf]);
            continue;
        }
        offsets.append(quint32(out.size()));
        // A local header takes 30 bytes before the name: this signature is PK 03 04, the
        // compressed size lies at 18, and the lengths of name and extra field at 26 and 28.
        // damaged() and the nested fixture count on these places.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0);
        // A DOS date packs day, month and years since 1980: 0x21 is 1 << 5 | 1, month 1 and day 1
        // of 1980. A zero here would be no valid date.
        put16(out, 0x21);
        put32(out, e.crc);
        put32(out, quint32(e.stored.size()));
        put32(out, e.size);
        put16(out, quint32(e.name.size()));
        put16(out, quint32(e.extra.size()));
        out += e.name + e.extra + e.stored;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        // Method and compressed size describe the stream, so a sharing entry takes them from the
        // entry it points at; name, flags, CRC and declared size stay its own.
        const RawEntry &data = e.sharesDataOf >= 0 ? entries[e.sharesDataOf] : e;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, data.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, e.crc);
        put32(central, quint32(data.stored.size()));
        put32(central, e.size);
        put16(central, quint32(e.name.size()));
        put16(central, quint32(e.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // This offset stands 42 bytes into the record, where the overlap fixtures patch it.
        put32(central, offsets[i]);
        central += e.name + e.extra;
    }
    // Taken before the directory is appended: the end record needs the place where the directory
    // starts, not where it stops.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// The Info-ZIP Unicode Path field: version 1, CRC-32 of the stored name, UTF-8 name.
QByteArray unicodePathField(const QByteArray &storedName, const QString &name, quint32 crcDelta)
{
    QByteArray body;
    body.append(char(1));
    // A delta of 0 gives the checksum that fits the stored name; any other value gives one that
    // does not, as if the entry had been renamed by a tool that left the field behind.
    put32(body, crc32Of(storedName) ^ crcDelta);
    body += name.toUtf8();
    QByteArray field;
    put16(field, 0x7075);
    // The length counts the body alone, without the four bytes of id and length: 1 + 4 + the UTF-8
    // bytes of the name.
    put16(field, quint32(body.size()));
    return field + body;
}

// A byte of the first entry's stored data turned over.
QByteArray damaged(QByteArray archive)
{
    // Reads from the first local header, so the archive must begin with one that holds the
    // compressed size, and that size must not be 0. The uchar casts keep bytes from 0x80 up from
    // turning negative.
    const auto u16 = [&](int at) { return uchar(archive[at]) | (uchar(archive[at + 1]) << 8); };
    const int compressed = u16(18) | (u16(20) << 16);
    const int dataStart = 30 + u16(26) + u16(28);
    // With a 5-byte name, no extra field and 5000 stored bytes, the data starts at 35 and byte
    // 2535 is changed. XOR with a non-zero value always alters the byte, and the headers stay
    // intact, so the archive still opens.
    archive[dataStart + compressed / 2] = char(archive[dataStart + compressed / 2] ^ 0x55);
    return archive;
}

// Bytes from a xorshift generator with a fixed seed: the same on each run, and close to
// incompressible, so an entry's stored size stays near its real one. The seed must not be 0, as
// the generator would then give zeros for ever.
QByteArray noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return b;
}

// ---- checks ----

// Every path below root with its size, links shown as links: what a step left behind.
QStringList treeOf(const QString &root)
{
    QStringList tree;
    // Subdirectories without FollowSymlinks lists a link but does not go through it. System is
    // needed for links whose target is missing, which would otherwise be left out.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // isSymLink() has to be asked first, because isDir() and isFile() answer for the target of
        // a link. Only real files show a size, so that a folder's own size cannot make two equal
        // trees differ.
        tree << u"%1 %2 %3"_s.arg(QDir(root).relativeFilePath(info.filePath()))
                    .arg(info.isSymLink() ? u"link"_s
                         : info.isDir()   ? u"dir"_s
                                          : u"file"_s)
                    .arg(info.isFile() && !info.isSymLink() ? info.size() : 0);
    }
    // The iterator promises no order, and the lists are compared element by element.
    tree.sort();
    return tree;
}

} // namespace

// Qt Test calls a _data function before init(), so those functions hand over bytes, names and
// kinds, and whatever needs the temporary folder is made in the test itself.
class TestZipArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void decodedNames_data();
    void decodedNames();
    void lookupFoldsOnlyAZ_data();
    void lookupFoldsOnlyAZ();
    void extractRecreatesFolders();
    void verifyCreatesFoldersOnly();
    void anotherReaderSharesTheDirectory();
    void cancelledListingStops();
    void unsafeNamesWriteNothing_data();
    void unsafeNamesWriteNothing();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void refusedEntries_data();
    void refusedEntries();
    void overlappingEntriesRefusedAtOpen();
    void overlappingRangesRefused_data();
    void overlappingRangesRefused();
    void bzip2BeyondDeflateRatioIsRead();
    void notAnArchive_data();
    void notAnArchive();
    void descriptorsClosedOnEveryPath();
    void scratchEmptiedWithoutFollowingLinks_data();
    void scratchEmptiedWithoutFollowingLinks();

private:
    // The default name means that a second call in one test overwrites the first archive; a test
    // that needs several at once passes names.
    QString put(const QByteArray &bytes, const QString &name = u"t.zip"_s);
    QString scratch() const { return tmp->filePath(u"scratch"_s); }
    // The scratch folder as the archive reaches it: from the folder that holds it.
    vv::ScratchPlace place() const { return {tmp->path(), {u"scratch"_s}}; }

    // Holds the scratch folder, the archives and the "outside" folders. Replacing it in init()
    // deletes the folder of the previous row, so no row sees files of another.
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestZipArchive::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    QVERIFY(QDir().mkpath(scratch()));
}

QString TestZipArchive::put(const QByteArray &bytes, const QString &name)
{
    const QString path = tmp->filePath(name);
    if (!writeAll(path, bytes))
        qFatal("cannot write fixture");
    // The same bytes are passed on as a seed for "ziplisting", so each fixture written through
    // here is offered there too.
    vvtest::saveSeed("ziplisting", bytes);
    return path;
}

void TestZipArchive::decodedNames_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("expected");

    const auto one = [](const QByteArray &name, zip_flags_t encoding) {
        return libzipArchive({{name, "data"_ba, encoding}});
    };
    // The second bytes of 表 and ソ are 0x5C, the ASCII backslash. A reader that looked for
    // separators in the raw bytes would cut these characters in two, so the name has to be decoded
    // first.
    const QByteArray cp932 = "\x95\x5c\x8e\xa6/\x83\x5c.jpg"_ba; // 表示/ソ.jpg
    QTest::newRow("ascii") << one("dir/a.jpg", ZIP_FL_ENC_UTF_8) << u"dir/a.jpg"_s;
    QTest::newRow("utf-8 flagged")
        << one(u"写真/猫.jpg"_s.toUtf8(), ZIP_FL_ENC_UTF_8) << u"写真/猫.jpg"_s;
    // libzip flags every valid UTF-8 name it writes, as archivers on Linux and macOS do not.
    QTest::newRow("utf-8 unflagged")
        << rawArchive({storedEntry(u"写真/猫.jpg"_s.toUtf8(), "data")}) << u"写真/猫.jpg"_s;
    QTest::newRow("cp932 unflagged") << one(cp932, ZIP_FL_ENC_CP437) << u"表示/ソ.jpg"_s;
    // 0x82 is é in code page 437. It cannot start a UTF-8 character, and with '.' (0x2E) behind it
    // it is no cp932 pair either, which leaves the cp437 reading.
    QTest::newRow("cp437 unflagged") << one("caf\x82.jpg", ZIP_FL_ENC_CP437) << u"café.jpg"_s;

    // The field spells the name differently from the stored bytes, so the result shows which of
    // the two was used.
    RawEntry mapped = storedEntry(cp932, "data"_ba);
    mapped.extra = unicodePathField(cp932, u"ひょうじ/そ.jpg"_s, 0);
    QTest::newRow("unicode path field") << rawArchive({mapped}) << u"ひょうじ/そ.jpg"_s;
    // Here the field's checksum does not fit the stored name, so the field must be ignored and the
    // cp932 bytes decoded instead.
    RawEntry stale = storedEntry(cp932, "data"_ba);
    stale.extra = unicodePathField(cp932, u"ひょうじ/そ.jpg"_s, 1);
    QTest::newRow("stale unicode path field") << rawArchive({stale}) << u"表示/ソ.jpg"_s;
}

void TestZipArchive::decodedNames()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, expected);

    vv::ZipArchive zip(put(archive));
    QCOMPARE(zip.count(), qsizetype(1));
    QCOMPARE(zip.name(0), expected);
    QCOMPARE(zip.find(expected), 0);
    const QString copy = zip.extract(expected, place());
    // The decoded name is the key for everything: find() and extract() take it, and the copy's
    // path is derived from it rather than from the stored bytes.
    QCOMPARE(copy, vv::scratchPathOf(scratch(), expected));
    QCOMPARE(readAll(copy), "data"_ba);
}

void TestZipArchive::lookupFoldsOnlyAZ_data()
{
    QTest::addColumn<QString>("query");
    // The place of the entry in the list that lookupFoldsOnlyAZ() builds, counted from 0; -1 means
    // that nothing may match.
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("exact first") << u"a.jpg"_s << qsizetype(0) << "first"_ba;
    // Entry 1 is spelled exactly like this, but entry 0 matches once A-Z is folded, and the
    // earlier entry wins over the exact one.
    QTest::newRow("second spelling finds first") << u"A.jpg"_s << qsizetype(0) << "first"_ba;
    QTest::newRow("folded folder") << u"SUB/b.PNG"_s << qsizetype(2) << "third"_ba;
    QTest::newRow("cp932 name") << u"ア.jpg"_s << qsizetype(3) << "fourth"_ba;
    // ヂ is 0x83 0x61 and ア is 0x83 0x41: folding bytes would wrongly match them.
    QTest::newRow("no byte folding in cp932") << u"ヂ.jpg"_s << qsizetype(-1) << QByteArray();
    // The archive holds ä.jpg as entry 4, so this row would find it if folding covered more than
    // ASCII.
    QTest::newRow("no folding beyond A-Z") << u"Ä.jpg"_s << qsizetype(-1) << QByteArray();
    QTest::newRow("missing") << u"c.jpg"_s << qsizetype(-1) << QByteArray();
}

void TestZipArchive::lookupFoldsOnlyAZ()
{
    QFETCH(QString, query);
    QFETCH(qsizetype, index);
    QFETCH(QByteArray, content);

    vv::ZipArchive zip(put(libzipArchive({
        {"a.jpg", "first"},
        {"A.jpg", "second"},
        {"sub/B.png", "third"},
        {"\x83\x41.jpg", "fourth", ZIP_FL_ENC_CP437},
        {u"ä.jpg"_s.toUtf8(), "fifth"},
    })));
    QCOMPARE(zip.find(query), index);
    if (index >= 0) {
        QCOMPARE(readAll(zip.extract(query, place())), content);
    } else {
        // A name that is not found makes extract() throw, with the name asked for in the message.
        QVERIFY(errorOf([&] { zip.extract(query, place()); }).contains(query));
    }
}

void TestZipArchive::extractRecreatesFolders()
{
    const QByteArray image = noise(300000); // more than one read buffer
    vv::ZipArchive zip(put(libzipArchive({
        {"sub/deeper/x.png", image},
        {"empty/", {}, ZIP_FL_ENC_UTF_8, ZIP_CM_DEFLATE, true},
        {"y.jpg", "new"},
    })));

    // The archive has no entries for sub/ or sub/deeper/, so the folders have to come from the
    // file's own name.
    const QString copy = zip.extract(u"sub/deeper/x.png"_s, place());
    QCOMPARE(copy, scratch() + u"/sub/deeper/x.png"_s);
    QCOMPARE(readAll(copy), image);

    const QString folder = zip.extract(u"empty/"_s, place());
    // The entry's trailing slash is not part of the returned path.
    QCOMPARE(folder, scratch() + u"/empty"_s);
    QVERIFY(QFileInfo(folder).isDir());

    // A copy left by an earlier extraction is replaced.
    QVERIFY(writeAll(scratch() + u"/y.jpg"_s, "an older and longer copy"_ba));
    QCOMPARE(readAll(zip.extract(u"y.jpg"_s, place())), "new"_ba);
}

void TestZipArchive::verifyCreatesFoldersOnly()
{
    vv::ZipArchive zip(put(libzipArchive({{"sub/x.png", noise(1000)}, {"top.png", "t"}})));
    zip.verify(0, place());
    zip.verify(1, place());
    // verify() makes the folder that x.png would need, yet leaves no file; top.png needs no folder
    // and leaves nothing at all.
    QCOMPARE(treeOf(scratch()), QStringList{u"sub dir 0"_s});
}

void TestZipArchive::anotherReaderSharesTheDirectory()
{
    const QByteArray image = noise(300000);
    const QString path = put(libzipArchive({{"a.png", "first"}, {"B/c.png", image}}));
    std::unique_ptr<vv::ZipArchive> other;
    {
        // The scope ends this reader before the second is used, so the directory it hands over
        // must not depend on the reader's lifetime or its open file.
        const vv::ZipArchive first(path);
        other = std::make_unique<vv::ZipArchive>(first.directory());
    } // the second reader outlives the first
    QCOMPARE(other->path(), path);
    QCOMPARE(other->count(), 2);
    QCOMPARE(other->name(1), u"B/c.png"_s);
    QCOMPARE(other->find(u"b/C.PNG"_s), 1);
    other->verify(1, place());
    QCOMPARE(readAll(other->extract(u"b/c.png"_s, place())), image);

    // An archive that no longer holds the entries it was read with is refused, naming it.
    const vv::ZipArchive read(path);
    // The path now leads to a valid archive with one entry instead of two, so opening alone
    // succeeds and only a comparison with the listing read before can tell. After that the file is
    // removed altogether, the other way a remembered directory goes stale.
    QVERIFY(writeAll(path, libzipArchive({{"only.png", "x"}})));
    QVERIFY(errorOf([&] { vv::ZipArchive again(read.directory()); }).contains(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(errorOf([&] { vv::ZipArchive again(read.directory()); }).contains(path));
}

// A listing whose work is cancelled stops between two entries of the directory (Cancelled);
// the next open lists the archive whole.
void TestZipArchive::cancelledListingStops()
{
    const QString path = put(libzipArchive({{"a.png", "a"}, {"b.png", "b"}}));
    vv::WorkControl cancelled;
    // Cancelled before the work begins, so the result does not depend on timing.
    cancelled.cancel();
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled, vv::ZipArchive(path, &cancelled));
    // The overlap check is also called directly, since the constructor may already stop earlier
    // and would then say nothing about it. It reads through two files, so that each keeps its own
    // position.
    QFile directory(path);
    QFile headers(path);
    QVERIFY(directory.open(QIODevice::ReadOnly) && headers.open(QIODevice::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled,
                             (void)vv::entryRangesOverlap(directory, headers, &cancelled));
    vv::WorkControl running;
    QCOMPARE(vv::ZipArchive(path, &running).count(), 2);
}

void TestZipArchive::unsafeNamesWriteNothing_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << "../a.jpg"_ba;
    QTest::newRow("parent inside") << "a/../../b.jpg"_ba;
    QTest::newRow("parent backslash") << "..\\a.jpg"_ba;
    QTest::newRow("absolute") << "/abs.jpg"_ba;
    QTest::newRow("absolute backslash") << "\\abs.jpg"_ba;
    QTest::newRow("drive") << "C:x.jpg"_ba;
}

void TestZipArchive::unsafeNamesWriteNothing()
{
    QFETCH(QByteArray, name);
    vv::ZipArchive zip(put(libzipArchive({{name, "payload"}})));
    const QString decoded = QString::fromUtf8(name);
    // Opening and listing still work with such a name, and it is shown unaltered; only extract()
    // and verify() refuse it.
    QCOMPARE(zip.name(0), decoded);
    // The snapshot covers the whole temporary folder, not just scratch: "../a.jpg" would land
    // beside the scratch folder.
    const QStringList before = treeOf(tmp->path());

    const QString extractError = errorOf([&] { zip.extract(decoded, place()); });
    QVERIFY2(extractError.contains(zip.path()) && extractError.contains(decoded),
             qPrintable(extractError));
    QVERIFY(!errorOf([&] { zip.verify(0, place()); }).isNull());
    QCOMPARE(treeOf(tmp->path()), before);
}

void TestZipArchive::linksAreNeverFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("verifyRefuses"); // verify writes no file, so a link there is harmless
    QTest::newRow("folder part") << u"sub"_s << u"sub/x.png"_s << true;
    QTest::newRow("deeper folder part") << u"a/sub"_s << u"a/sub/x.png"_s << true;
    QTest::newRow("file") << u"x.png"_s << u"x.png"_s << false;
    // "." is the scratch folder itself, replaced by a link.
    QTest::newRow("scratch folder, file") << u"."_s << u"x.png"_s << true;
    QTest::newRow("scratch folder, folder part") << u"."_s << u"sub/x.png"_s << true;
    // The scratch path the message names is longer than a message quotes.
    const QString longPart = u"a/"_s + QString(200, u'n');
    QTest::newRow("long folder part") << longPart << longPart + u"/x.png"_s << true;
}

void TestZipArchive::linksAreNeverFollowed()
{
    QFETCH(QString, link);
    QFETCH(QString, entry);
    QFETCH(bool, verifyRefuses);

    // Both places that a followed link could reach hold a file: "sub" linked here would turn
    // sub/x.png into outside/x.png, and the scratch folder linked here would turn it into
    // outside/sub/x.png. Their "keep" bytes show whether anything was written through.
    const QString outside = tmp->filePath(u"outside"_s);
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeAll(outside + u"/x.png"_s, "keep"_ba));
    QVERIFY(QDir().mkpath(outside + u"/sub"_s));
    QVERIFY(writeAll(outside + u"/sub/x.png"_s, "keep"_ba));
    if (link == u"."_s) {
        // A link cannot be made where a folder stands, so the one from init() goes first.
        QVERIFY(QDir(scratch()).removeRecursively());
        QVERIFY(QFile::link(outside, scratch()));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(scratch() + u'/' + link).path()));
        // The file row needs a link to a file, so that following it would overwrite that file; the
        // other rows stand in for a folder.
        const QString linkTarget = link.endsWith(u"x.png"_s) ? outside + u"/x.png"_s : outside;
        QVERIFY(QFile::link(linkTarget, scratch() + u'/' + link));
    }

    vv::ZipArchive zip(put(libzipArchive({{entry.toUtf8(), "payload"}})));
    const QStringList before = treeOf(tmp->path());
    // The entry appears as messageName() gives it, since a long name is not quoted whole.
    const QString error = errorOf([&] { zip.extract(entry, place()); });
    QVERIFY2(error.contains(zip.path()) && error.contains(vv::messageName(entry)),
             qPrintable(error));
    // Every path the message quotes is shortened to a readable length.
    static const QRegularExpression quoted(u"「([^」]*)」"_s);
    for (const QRegularExpressionMatch &match : quoted.globalMatch(error))
        QVERIFY2(match.captured(1).size() <= vv::kMessageNameLength, qPrintable(error));
    QCOMPARE(!errorOf([&] { zip.verify(0, place()); }).isNull(), verifyRefuses);
    QCOMPARE(treeOf(tmp->path()), before);
    QCOMPARE(readAll(outside + u"/x.png"_s), "keep"_ba);
    QCOMPARE(readAll(outside + u"/sub/x.png"_s), "keep"_ba);
    // Removing a copy reaches it the same way: nothing goes through the link.
    QVERIFY(!vv::removeScratchCopy(place(), entry));
    QCOMPARE(treeOf(tmp->path()), before);
}

void TestZipArchive::refusedEntries_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("volume"); // the size of the scratch folder's own volume, if any

    // Noise makes these streams about as long as the data, so the row is refused for its own
    // reason and not for a suspicious ratio.
    const QByteArray picture = noise(5000);
    QTest::newRow("stored crc") << damaged(libzipArchive(
                                       {{"x.png", picture, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}}))
                                << u"壊れ"_s << QString();
    // The repeated text really gets compressed, so the changed byte falls inside a deflate stream
    // and not in plain data.
    const QByteArray text = QByteArray("one two three four five six ").repeated(400);
    QTest::newRow("deflated damage")
        << damaged(libzipArchive({{"x.png", text, ZIP_FL_ENC_UTF_8, ZIP_CM_DEFLATE}})) << u""_s
        << QString();

    // 1 MiB of zeros inflates from about 1 KiB of data that claims 1000 bytes.
    RawEntry longer = deflatedEntry("x.png", QByteArray(1 << 20, '\0'));
    // 1000 bytes claimed for about 1 KiB of data looks modest, so the surplus shows only while
    // inflating.
    longer.size = 1000;
    QTest::newRow("longer than declared")
        << rawArchive({longer}) << u"宣言されたサイズ"_s << QString();
    RawEntry shorter = deflatedEntry("x.png", picture);
    // The stream ends after 5000 bytes, 1000 short of the claim.
    shorter.size = 6000;
    QTest::newRow("shorter than declared") << rawArchive({shorter}) << u""_s << QString();

    // A large honest entry makes the archive big enough that only the entry's own ratio tells.
    RawEntry ratio = deflatedEntry("x.png", "tiny"_ba);
    // A few stored bytes claim 100 MiB, far past the roughly 1032 to 1 that deflate can reach.
    // Measured against the whole archive, with its 2 MiB filler, the claim is only about 50 to 1.
    ratio.size = 100u << 20;
    QTest::newRow("ratio beyond deflate")
        << rawArchive({storedEntry("filler.bin", noise(2 << 20)), ratio}) << u"ZIP 爆弾"_s
        << QString();

    RawEntry encrypted = storedEntry("x.png", noise(24));
    // Bit 0 of the flags marks an entry as encrypted; the bytes themselves are plain and their CRC
    // fits, so the flag alone must cause the refusal.
    encrypted.flags = 1;
    QTest::newRow("encrypted flag") << rawArchive({encrypted}) << u"暗号化"_s << QString();
    // The second argument asks whether this libzip can encrypt, which writing the fixture needs.
    // Without that the row is left out.
    if (zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
        Item aes{"x.png", picture};
        aes.encryption = ZIP_EM_AES_256;
        QTest::newRow("aes-256") << libzipArchive({aes}) << u"暗号化"_s << QString();
    }
    RawEntry imploded = storedEntry("x.png", noise(100));
    imploded.method = ZIP_CM_IMPLODE;
    QTest::newRow("implode") << rawArchive({imploded}) << u"未対応の圧縮方式"_s << QString();
    RawEntry xz = storedEntry("x.png", noise(100));
    // Whether xz can be read depends on how libzip was built, so the row exists only where it
    // cannot.
    xz.method = ZIP_CM_XZ;
    if (!zip_compression_method_supported(ZIP_CM_XZ, 0))
        QTest::newRow("xz") << rawArchive({xz}) << u"未対応の圧縮方式"_s << QString();
    // More than the scratch folder's volume has room for: refused before a byte is written.
    QTest::newRow("larger than the room left")
        << libzipArchive({{"x.png", noise(200000), ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}})
        << u"空き容量が足りません"_s << u"64k"_s;
}

void TestZipArchive::refusedEntries()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, reason);
    QFETCH(QString, volume);

    // Made before the archive is opened and the snapshot taken, and kept as a named object so that
    // it lasts through the checks below.
    const vvtest::SmallVolume small(scratch(), volume);
    if (!volume.isEmpty() && !small.mounted)
        QSKIP("a small volume needs a mount, which only root may make");
    vv::ZipArchive zip(put(archive));
    // The entry is looked up because it is not first in each row: in the ratio row the filler
    // comes before it.
    const qsizetype index = zip.find(u"x.png"_s);
    QVERIFY(index >= 0);
    const QStringList before = treeOf(tmp->path());

    const QString extractError = errorOf([&] { zip.extract(u"x.png"_s, place()); });
    QVERIFY2(extractError.contains(zip.path()) && extractError.contains(u"x.png"_s) &&
                 extractError.contains(reason),
             qPrintable(extractError));
    // A check writes nothing: the room left is no reason for it to fail.
    const QString verifyError = errorOf([&] { zip.verify(index, place()); });
    // For a faulty entry, checking and extracting must give the very same message. On the small
    // volume the entry itself is sound, so the check has to pass where the extraction failed.
    QCOMPARE(verifyError, volume.isEmpty() ? extractError : QString());
    QCOMPARE(treeOf(tmp->path()), before); // no partial copy is left
}

void TestZipArchive::overlappingEntriesRefusedAtOpen()
{
    // One stream of 8 MiB of zeros, referenced by 400 entries: about 3 GiB from 30 KiB.
    QList<RawEntry> entries{deflatedEntry("0.png", QByteArray(8 << 20, '\0'))};
    for (int i = 1; i < 400; ++i) {
        // Each copy keeps the CRC, sizes and method of the first and differs only in name. 400
        // times 8 MiB makes 3200 MiB declared, while each further entry adds just a directory
        // record of about 50 bytes.
        RawEntry e = entries[0];
        e.name = QByteArray::number(i) + ".png";
        e.sharesDataOf = 0;
        entries.append(e);
    }
    const QString path = put(rawArchive(entries));
    const QString error = errorOf([&] { vv::ZipArchive zip(path); });
    QVERIFY2(error.contains(path) && error.contains(u"ZIP 爆弾"_s), qPrintable(error));
}

void TestZipArchive::overlappingRangesRefused_data()
{
    // Small honest sizes: no sum of them could give the overlap away, only the ranges do.
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("refused");
    RawEntry one = storedEntry("a.png", "0123456789");
    RawEntry two = one;
    two.name = "b.png";
    two.sharesDataOf = 0;
    QTest::newRow("two entries, one stream") << rawArchive({one, two}) << true;
    QTest::newRow("apart") << rawArchive({one, storedEntry("b.png", "0123456789")}) << false;

    // The second entry's local header stands inside the first entry's data.
    const RawEntry inner = storedEntry("in.png", "inner");
    QByteArray innerHeader = rawArchive({inner});
    // Keeps the local header, name and data, 30 + 6 + 5 = 41 bytes, and drops the directory, so
    // that out.png's data holds a complete entry.
    innerHeader.truncate(30 + inner.name.size() + inner.stored.size());
    RawEntry outer = storedEntry("out.png", innerHeader + "tail");
    QByteArray nested = rawArchive({outer, inner});
    // Point the second directory record at the copy of its header inside out.png's data, and
    // drop the real one: the archive keeps its length and offsets otherwise.
    const qsizetype dataOfOuter = 30 + outer.name.size();
    const qsizetype secondRecord = nested.lastIndexOf(QByteArray("PK\x01\x02", 4));
    const quint32 inside = quint32(dataOfOuter);
    for (int k = 0; k < 4; ++k)
        nested[secondRecord + 42 + k] = char((inside >> (8 * k)) & 0xFF);
    QTest::newRow("header inside another entry") << nested << true;

    // Found by fuzzing: one entry pointing at no local header hid the rest, which share a stream.
    RawEntry third = one;
    third.name = "c.png";
    third.sharesDataOf = 0;
    QByteArray broken = rawArchive({one, two, third});
    const qsizetype lastRecord = broken.lastIndexOf(QByteArray("PK\x01\x02", 4));
    // The offset was 0, as the entry shares the first header, so changing its low byte is enough
    // to make it 5.
    broken[lastRecord + 42] = char(5); // inside the first header: no signature there
    QTest::newRow("a broken entry beside shared ones") << broken << true;
}

void TestZipArchive::overlappingRangesRefused()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, refused);
    const QString path = put(archive);
    // Opening is all that happens here: the overlap must be found before any entry is asked for.
    const QString error = errorOf([&] { vv::ZipArchive zip(path); });
    if (refused)
        QVERIFY2(error.contains(path) && error.contains(u"ZIP 爆弾"_s), qPrintable(error));
    else
        QCOMPARE(error, QString());
}

void TestZipArchive::bzip2BeyondDeflateRatioIsRead()
{
    // Asks for support in compressing, because the fixture itself is written with bzip2.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        QSKIP("libzip built without bzip2");
    // One colour compresses by far more than deflate could: 8 MB into well under a kilobyte.
    const QByteArray plain(8 << 20, 'x');
    // 8388608 bytes from less than 1024 is more than 8000 to 1, so a limit meant for deflate must
    // not be applied to this method, neither in verify() nor in extract().
    vv::ZipArchive zip(put(libzipArchive({{"flat.bmp", plain, ZIP_FL_ENC_UTF_8, ZIP_CM_BZIP2}})));
    zip.verify(0, place());
    const QString copy = zip.extract(u"flat.bmp"_s, place());
    QCOMPARE(readAll(copy), plain);
}

void TestZipArchive::notAnArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << u"missing"_s << u"ありません"_s;
    QTest::newRow("zero bytes") << u"empty"_s << u"空"_s;
    QTest::newRow("text") << u"text"_s << u"ZIP形式"_s;
    // The directory lies at the end of a ZIP file, so keeping 3000 bytes of an entry of 4000 loses
    // it while the start still looks like an archive.
    QTest::newRow("cut short") << u"cut"_s << u""_s;
    QTest::newRow("folder") << u"folder"_s << u"フォルダ"_s;
    // An ordinary open for reading waits on a FIFO until someone writes to it, so a reader that
    // did not look at the kind of file first could hang here instead of failing.
    QTest::newRow("fifo") << u"fifo"_s << u"通常のファイルではありません"_s;
}

void TestZipArchive::notAnArchive()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    // For "missing" none of the branches applies and the path stays unused.
    const QString path = tmp->filePath(u"x.zip"_s);
    if (kind == u"empty"_s)
        QVERIFY(writeAll(path, {}));
    else if (kind == u"text"_s)
        QVERIFY(writeAll(path, "This is a note, not an archive.\n"_ba.repeated(10)));
    else if (kind == u"cut"_s)
        QVERIFY(writeAll(path, libzipArchive({{"a.jpg", noise(4000)}}).left(3000)));
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(path));
    else if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const QString error = errorOf([&] { vv::ZipArchive zip(path); });
    QVERIFY2(error.contains(u"「"_s + path + u"」"_s) && error.contains(reason), qPrintable(error));
}

void TestZipArchive::descriptorsClosedOnEveryPath()
{
    // Listing the folder takes a descriptor itself, but it does so in both counts and cancels out.
    const auto openDescriptors = [] {
        return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    };
    if (!QFileInfo::exists(u"/proc/self/fd"_s))
        QSKIP("no /proc/self/fd here");
    const QString good = put(libzipArchive({{"a.jpg", "data"}}), u"good.zip"_s);
    const QString bad =
        put(damaged(libzipArchive({{"a.jpg", noise(64), ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}})),
            u"bad.zip"_s);
    const QString text = put("not an archive at all"_ba, u"text.zip"_s);

    // Counted after the fixtures are written, so only the readers can change the number.
    const auto before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        {
            vv::ZipArchive zip(good);
            zip.extract(u"a.jpg"_s, place());
            zip.verify(0, place());
        }
        // This archive opens and fails while its entry is read, so the reader is destroyed during
        // unwinding. The text file below fails inside the constructor, where no destructor of the
        // reader runs and its members have to clean up.
        QVERIFY(!errorOf([&] { vv::ZipArchive(bad).extract(u"a.jpg"_s, place()); }).isNull());
        QVERIFY(!errorOf([&] { vv::ZipArchive zip(text); }).isNull());
    }
    QCOMPARE(openDescriptors(), before);
}

void TestZipArchive::scratchEmptiedWithoutFollowingLinks_data()
{
    // Where a link is planted below the scratch folder ("." is the scratch folder itself), and
    // what it points at in the user's folder outside.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::newRow("no link") << QString() << QString();
    QTest::newRow("folder link below a folder") << u"sub/out"_s << u"keep"_s;
    QTest::newRow("file link") << u"file-link.png"_s << u"keep/kept.png"_s;
    QTest::newRow("worker's folder") << u"ahead/0"_s << u"."_s;
    QTest::newRow("strip's folder") << u"thumbs"_s << u"keep"_s;
    QTest::newRow("window's copy") << u"view/x.png"_s << u"keep/kept.png"_s;
    QTest::newRow("deep folder link") << u"view/a/b/c"_s << u"keep"_s;
    QTest::newRow("link to nothing") << u"view/gone.png"_s << u"missing.png"_s;
    // Both parts are ".", so the scratch folder becomes a link to the whole outside folder.
    QTest::newRow("scratch folder itself") << u"."_s << u"."_s;
}

void TestZipArchive::scratchEmptiedWithoutFollowingLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, target);

    const QString outside = tmp->filePath(u"outside"_s);
    QVERIFY(QDir().mkpath(outside + u"/keep/deeper"_s));
    QVERIFY(writeAll(outside + u"/keep/kept.png"_s, "kept"));
    QVERIFY(writeAll(outside + u"/keep/deeper/x.png"_s, "x outside"));
    // Has the same name as the partial copy put into scratch below, so emptying through the "."
    // link would delete a file the cleanup is likely to look for.
    QVERIFY(writeAll(outside + u"/half.png"_s, "the user's own"));
    // The user's folder as it is: every name, kind and byte.
    const auto contents = [&] {
        // The tree gives names, kinds and sizes; the bytes are added in hex so that a file
        // overwritten with the same length is noticed too.
        QStringList all = treeOf(outside);
        QDirIterator it(outside, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            all << file + u' ' + QString::fromLatin1(readAll(file).toHex());
        }
        all.sort();
        return all;
    };
    const QStringList before = contents();

    // Ordinary content at several depths is present in the rows where scratch stays a folder, so
    // the link is met among things that do have to be deleted.
    QVERIFY(writeAll(scratch() + u"/half.png"_s, "partial copy"));
    QVERIFY(QDir().mkpath(scratch() + u"/sub/deeper"_s));
    QVERIFY(writeAll(scratch() + u"/sub/deeper/x.png"_s, "x"));
    QVERIFY(QDir().mkpath(scratch() + u"/ahead/1"_s));
    QVERIFY(writeAll(scratch() + u"/ahead/1/x.png"_s, "x"));
    const QString planted = scratch() + u'/' + link;
    // cleanPath() drops the "/." of a target that means the outside folder itself.
    const QString pointed = QDir::cleanPath(outside + u'/' + target);
    if (link == u"."_s) {
        QVERIFY(QDir(scratch()).removeRecursively());
        QVERIFY(QFile::link(pointed, scratch()));
    } else if (!link.isEmpty()) {
        // The link's parents are made as real folders: for view/a/b/c only the last part is a
        // link, and the cleanup has to go down to it.
        QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
        QVERIFY(QFile::link(pointed, planted));
    }

    vv::emptyScratchFolder(scratch());
    QCOMPARE(contents(), before);
    if (link == u"."_s) {
        // A scratch folder that is itself a link is left alone.
        QVERIFY(QFileInfo(scratch()).isSymLink());
        // The checks below would look through the link and see the user's files.
        return;
    }
    QVERIFY(QFileInfo(scratch()).isDir());
    // Hidden and System are needed for a true answer: without System a leftover link to nothing
    // would not be listed. The folder itself must survive, only empty.
    QCOMPARE(QDir(scratch()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot),
             QStringList());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"

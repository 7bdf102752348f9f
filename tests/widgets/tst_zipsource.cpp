// An archive as the source of the list: listing, showing one entry at a time through the
// scratch folder, and the errors of bad archives and entries.
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/StepHooks.h"
#include "support/ZipFixture.h"

#include "catalogue/ArchiveCheck.h"
#include "thumbs/ThumDrawer.h"
#include "viewer/PictureAhead.h"

#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>

#include <cstdio>

using namespace vvtest;
using namespace Qt::StringLiterals;

namespace {

// Every file (not folder) below dir, relative to it.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The files below dir once the window's decode-ahead workers are idle: a worker's copy exists
// only while it decodes.
QStringList filesBelow(vvtest::Form &f, const QString &dir)
{
    if (!QTest::qWaitFor([&] { return f->isAheadIdle(); }, 60000))
        return {QStringLiteral("(decoding ahead never ended)")};
    return filesBelow(dir);
}

// Every path below root, never through a link, with a file's bytes: what must stay as it is.
QStringList treeWithContents(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString line = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            line += u" -> "_s + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            line += u" = "_s + (file.open(QIODevice::ReadOnly)
                                    ? QString::fromLatin1(file.readAll().toHex())
                                    : u"(unreadable)"_s);
        }
        out << line;
    }
    out.sort();
    return out;
}

// The targets of this process's open descriptors that name path (also once it is deleted).
QStringList descriptorsOf(const QString &path)
{
    QStringList out;
    const QDir fds(u"/proc/self/fd"_s);
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target == path || target.startsWith(path + u" ("_s))
            out << target;
    }
    return out;
}

// Opens path as the window's source, as every opener does.
void open(vvtest::Form &f, const QString &path)
{
    f->zipFilMei = path;
    vv::guarded([&] { f->FZ7OpenFile(path); });
}

} // namespace

class TestZipSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsImagesInArchiveOrderAndShowsThemOneByOne();
    void archivesWithoutImagesListNothing();
    void badArchives_data();
    void badArchives();
    void moreThanTenThousandImagesAreAllListed();
    void manyEntriesAreListedAndCheckedWithinABound();
    void caseTwinsShowTheFirst();
    void caseTwinsCheckTheEntryThatIsShown();
    void damagedEntryEndsTheListing();
    void zipCutBeforeItsDirectoryShowsItsFirstPages();
    void damageFoundWhileLooking_data();
    void damageFoundWhileLooking();
    void damageFoundWhileABoxIsOpenIsSaidAfterIt();
    void newerOpenAndCloseStopTheCheck_data();
    void newerOpenAndCloseStopTheCheck();
    void keptArchiveIsReopenedWhenItsFileChanges_data();
    void keptArchiveIsReopenedWhenItsFileChanges();
    void failedDecodeLeavesItsCopyUntilShownAgain();
    void japaneseNameFromJapaneseWindows();
    void unsafeNameIsRefusedAndNothingWrittenOutside();
    void entryBeyondAnyPictureIsRefusedByItsHeader();
    void longCheckAnswersAndStopsOnClose();
    void linkInScratchTreeLeavesItsTargetAlone_data();
    void linkInScratchTreeLeavesItsTargetAlone();
    void newSourceClosesTheOldArchive_data();
    void newSourceClosesTheOldArchive();
};

void TestZipSource::listsImagesInArchiveOrderAndShowsThemOneByOne()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/photos.ZIP");
    writeZip(archive, {{"pic.jpg", pngBytes({30, 20})},
                       {"PIC2.JPG", pngBytes({5, 5})},
                       {"sub/x.png", pngBytes({40, 10})},
                       {"sub/", {}},
                       {"readme.txt", "hello"}});
    Form f({archive});
    QCOMPARE(f->filOrZip, 1);
    QCOMPARE(listItems(*f), QStringList({QStringLiteral("pic.jpg"), QStringLiteral("sub/x.png")}));
    QCOMPARE(f->openIban, 0);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/2"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("pic.jpg"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("30x20"));
    QCOMPARE(f->lblFullPath->text(), archive);
    const QString scratch = f.exeDir.path() + QStringLiteral("/temp");
    // The entries after the first picture are checked while it is on screen; the check makes
    // their folders in a folder of its own.
    QTRY_VERIFY(!f->archiveCheckRunning());
    QVERIFY(QFileInfo(scratch + QStringLiteral("/check/sub")).isDir());
    QCOMPARE(filesBelow(f, scratch), QStringList());

    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("x.png"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("40x10"));
    QCOMPARE(f->lblBanme->text(), QStringLiteral("2/2"));
    QCOMPARE(filesBelow(f, scratch), QStringList());
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestZipSource::archivesWithoutImagesListNothing()
{
    QTemporaryDir dir;
    const QString texts = dir.path() + QStringLiteral("/texts.zip");
    const QString none = dir.path() + QStringLiteral("/none.zip");
    writeZip(texts, {{"a.txt", "a"}, {"b.JPG", "upper case is not listed in archives"}});
    writeZip(none, {});
    Form f;
    for (const QString &archive : {texts, none}) {
        open(f, archive);
        QCOMPARE(f->ListBox1->count(), 0);
        QVERIFY(f->lblBanme->text().isEmpty());
        QCOMPARE(f->filOrZip, 1);
    }
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestZipSource::badArchives_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("zero bytes") << QStringLiteral("empty.zip");
    QTest::newRow("text named zip") << QStringLiteral("notes.zip");
    QTest::newRow("folder named zip") << QStringLiteral("x.zip");
    QTest::newRow("missing") << QStringLiteral("gone.zip");
}

void TestZipSource::badArchives()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    writeBytes(dir.path() + QStringLiteral("/empty.zip"), {});
    writeBytes(dir.path() + QStringLiteral("/notes.zip"), "just some text, not an archive");
    QDir().mkpath(dir.path() + QStringLiteral("/x.zip"));
    const QString good = dir.path() + QStringLiteral("/good.zip");
    writeZip(good, {{"g.png", pngBytes({7, 3})}});

    const QString bad = dir.path() + u'/' + name;
    Form f({bad});
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(bad), qPrintable(f.dialogs.errors.first()));
    QCOMPARE(f->ListBox1->count(), 0);
    QCOMPARE(f->filOrZip, 1);

    open(f, good);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("7x3"));
    QVERIFY(f->ListBox1->updatesEnabled());
}

void TestZipSource::moreThanTenThousandImagesAreAllListed()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/many.zip");
    QList<ZipEntry> entries;
    const QByteArray png = pngBytes({2, 2});
    for (int i = 0; i < 10001; ++i)
        entries.append({QByteArray("p") + QByteArray::number(i) + ".png", png, true});
    writeZip(archive, entries);
    Form f({archive});
    QCOMPARE(f->ListBox1->count(), 10001);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/10001"));
    QVERIFY(f.dialogs.oks.isEmpty());
}

// What the listing and the check hold for each entry is bounded whatever the number of cores:
// the readers of the check each hold the archive's directory, so fewer of them read a book of
// very many entries.
void TestZipSource::manyEntriesAreListedAndCheckedWithinABound()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/many.zip");
    QList<ZipEntry> entries;
    const QByteArray png = pngBytes({1, 1});
    constexpr int kEntries = 100000;
    for (int i = 0; i < kEntries; ++i)
        entries.append({QByteArray("p") + QByteArray::number(i) + ".png", png});
    writeZip(archive, entries);
    entries.clear();
    const qint64 before = peakResidentKb();
    Form f({archive});
    QCOMPARE(f->ListBox1->count(), kEntries);
    QTRY_VERIFY_WITH_TIMEOUT(!f->archiveCheckRunning(), 240000);
    // A few readers' directories and the list: about 1.8 kB an entry; a directory for each
    // core took 4.7 kB an entry on 15 cores.
#if defined(__SANITIZE_THREAD__)
    constexpr qint64 kKbPerEntry = 12; // the sanitizer's shadow and bookkeeping, besides
#elif defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kKbPerEntry = 6; // the sanitizer's bookkeeping beside every allocation
#else
    constexpr qint64 kKbPerEntry = 3;
#endif
    const qint64 grownKb = peakResidentKb() - before;
    QVERIFY2(grownKb < kEntries * kKbPerEntry, qPrintable(QStringLiteral("%1 kB").arg(grownKb)));
    QVERIFY(f.dialogs.oks.isEmpty() && f.dialogs.errors.isEmpty());
}

void TestZipSource::caseTwinsShowTheFirst()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/twins.zip");
    writeZip(archive, {{"a.jpg", pngBytes({10, 10})}, {"A.jpg", pngBytes({20, 20})}});
    Form f({archive});
    QCOMPARE(listItems(*f), QStringList({QStringLiteral("a.jpg"), QStringLiteral("A.jpg")}));
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("2/2"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("10x10"));
}

void TestZipSource::caseTwinsCheckTheEntryThatIsShown()
{
    // A.png is damaged, but showing it reads a.png: the listing goes on to z.png.
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/twins.zip");
    const QByteArray marker = "TWIN-" + QByteArray(64, 'w') + "-END";
    writeZip(archive,
             {{"a.png", pngBytes({6, 6})}, {"A.png", marker, true}, {"z.png", pngBytes({7, 7})}});
    damage(archive, marker);
    Form f({archive});
    QTRY_VERIFY(!f->archiveCheckRunning());
    QCOMPARE(listItems(*f), QStringList({QStringLiteral("a.png"), QStringLiteral("A.png"),
                                         QStringLiteral("z.png")}));
    QVERIFY(f.dialogs.errors.isEmpty());
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("6x6"));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestZipSource::damagedEntryEndsTheListing()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/damaged.zip");
    const QByteArray marker = "DAMAGE-ME-" + QByteArray(64, 'q') + "-END";
    writeZip(
        archive,
        {{"1.png", pngBytes({3, 3})}, {"notes.txt", marker, true}, {"2.png", pngBytes({4, 4})}});
    damage(archive, marker);
    Form f({archive});
    QTRY_COMPARE(listItems(*f), QStringList{QStringLiteral("1.png")});
    QTRY_VERIFY(!f->archiveCheckRunning());
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/1"));
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(QStringLiteral("notes.txt")),
             qPrintable(f.dialogs.errors.first()));
    QVERIFY(f->ListBox1->updatesEnabled());
    QVERIFY(!f->ListBox1->signalsBlocked());
    QCOMPARE(filesBelow(f, f.exeDir.path() + QStringLiteral("/temp")), QStringList());
}

// A ZIP archive cut short (a partial download) has no directory at its end: it is read from the
// front, the pages before the cut are listed, the cut is said once, and the first page shows.
void TestZipSource::zipCutBeforeItsDirectoryShowsItsFirstPages()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + u"/partial.cbz"_s;
    QList<ZipEntry> pages;
    for (int i = 0; i < 10; ++i)
        pages.append({QByteArray("p") + QByteArray::number(i + 1).rightJustified(2, '0') + ".png",
                      pngBytes({i + 2, 3}) + QByteArray(1000, char('a' + i)), true});
    writeZip(archive, pages);
    QByteArray bytes = readAll(archive);
    const qsizetype cut = bytes.size() * 6 / 10;
    // The pages listed are those whose data ends before the cut.
    QStringList whole;
    for (int i = 0; i < 10; ++i) {
        const qsizetype end = bytes.indexOf(QByteArray(1000, char('a' + i))) + 1000;
        QVERIFY(end >= 1000);
        if (end <= cut)
            whole << QString::fromUtf8(pages[i].name);
    }
    QVERIFY(whole.size() >= 3 && whole.size() < 10);
    bytes.truncate(cut);
    {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    Form f({archive});
    QCOMPARE(listItems(*f), whole);
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(archive) &&
                 f.dialogs.errors.first().endsWith(u"ファイルが途中で切れています"_s),
             qPrintable(f.dialogs.errors.first()));
    QCOMPARE(f->lblBanme->text(), u"1/%1"_s.arg(whole.size()));
    QCOMPARE(f->lblFilmei->text(), u"p01.png"_s);
    QCOMPARE(f->lblOkisa->text(), u"2x3"_s);
    // The last page before the cut shows too, and nothing more is said.
    f->ListBox1->setCurrentRow(int(whole.size()) - 1);
    QCOMPARE(f->lblFilmei->text(), whole.last());
    QCOMPARE(f.dialogs.errors.size(), 1);
}

void TestZipSource::damageFoundWhileLooking_data()
{
    // The list and picture shown first, then the row the user selects before the check ends;
    // once it ends: the list, the row shown and its size.
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<int>("select");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("size");
    const QByteArray marker = "DAMAGE-ME-" + QByteArray(64, 'q') + "-END";
    const auto png = [](int side) { return pngBytes({side, side}); };

    QTest::newRow("shown picture stays")
        << QList<ZipEntry>{{"1.png", png(3)},
                           {"2.png", png(4)},
                           {"notes.txt", marker, true},
                           {"3.png", png(5)}}
        << 1 << QStringList{u"1.png"_s, u"2.png"_s} << u"2/2"_s << u"4x4"_s;
    QTest::newRow("shown picture cut off: the last one left is shown")
        << QList<ZipEntry>{{"1.png", png(3)},
                           {"2.png", png(4)},
                           {"notes.txt", marker, true},
                           {"3.png", png(5)}}
        << 2 << QStringList{u"1.png"_s, u"2.png"_s} << u"2/2"_s << u"4x4"_s;
    // Selecting it says its damage; the end of the check does not say it again.
    QTest::newRow("damaged picture selected")
        << QList<ZipEntry>{{"1.png", png(3)}, {"bad.png", marker, true}, {"2.png", png(4)}} << 1
        << QStringList{u"1.png"_s} << u"1/1"_s << u"3x3"_s;

    // Many entries over several readers: every entry before the damaged one stays.
    QList<ZipEntry> many;
    QStringList before;
    for (int i = 0; i < 300; ++i) {
        const QByteArray name = QByteArray::number(i) + ".png";
        if (i == 211) {
            many.append({"damaged.dat", marker, true});
            continue;
        }
        many.append({name, png(3 + i % 5)});
        if (i < 211)
            before << QString::fromLatin1(name);
    }
    QTest::newRow("deep in a long archive") << many << 250 << before << u"211/211"_s << u"3x3"_s;
}

void TestZipSource::damageFoundWhileLooking()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(int, select);
    QFETCH(QStringList, listed);
    QFETCH(QString, position);
    QFETCH(QString, size);
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/later.zip");
    writeZip(archive, entries);
    damage(archive, "DAMAGE-ME-" + QByteArray(64, 'q') + "-END");
    Form f;
    // Everything is listed at once; the user moves before the check has gone through.
    open(f, archive);
    QVERIFY(f->archiveCheckRunning());
    QVERIFY(f->ListBox1->count() > listed.size());
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("3x3"));
    f->ListBox1->setCurrentRow(select);

    QTRY_VERIFY(!f->archiveCheckRunning());
    QCOMPARE(listItems(*f), listed);
    QCOMPARE(f->ListBox1->currentRow(), listed.size() - 1 < select ? listed.size() - 1 : select);
    QCOMPARE(f->lblBanme->text(), position);
    QCOMPARE(f->lblOkisa->text(), size);
    QCOMPARE(f->TrackBar1->maximum(), listed.size() - 1);
    QCOMPARE(f.dialogs.errors.size(), 1);
    const QString error = f.dialogs.errors.first();
    QVERIFY2(error.contains(archive) &&
                 (error.contains(u"notes.txt"_s) || error.contains(u"bad.png"_s) ||
                  error.contains(u"damaged.dat"_s)),
             qPrintable(error));
    QVERIFY(f->ListBox1->updatesEnabled());
    QVERIFY(!f->ListBox1->signalsBlocked());
    QCOMPARE(filesBelow(f, f.exeDir.path()), QStringList());
}

void TestZipSource::damageFoundWhileABoxIsOpenIsSaidAfterIt()
{
    // Page 1 is a JPEG cut short, whose box stays open until the check has found page 3's CRC
    // wrong: the list is cut meanwhile, and the damage is said once that box is closed.
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/two-errors.zip");
    const QByteArray marker = "DAMAGE-ME-" + QByteArray(64, 'q') + "-END";
    QByteArray cut = imageBytes({64, 64}, Qt::blue, "JPEG");
    cut.truncate(cut.size() / 2);
    writeZip(archive, {{"1.jpg", cut},
                       {"2.png", pngBytes({4, 4})},
                       {"3.png", marker, true},
                       {"4.png", pngBytes({5, 5})}});
    damage(archive, marker);
    Form f;
    QStringList whileOpen;
    QStringList errorsWhileOpen;
    f.dialogs.onError = [&] {
        if (f.dialogs.errors.size() > 1)
            return;
        QVERIFY(QTest::qWaitFor([&] { return !f->archiveCheckRunning(); }, 60000));
        whileOpen = listItems(*f);
        errorsWhileOpen = f.dialogs.errors;
    };
    open(f, archive);
    QCOMPARE(whileOpen, (QStringList{u"1.jpg"_s, u"2.png"_s}));
    QCOMPARE(errorsWhileOpen.size(), 1);
    QCOMPARE(f.dialogs.errors.size(), 2);
    const QString first = f.dialogs.errors.at(0);
    const QString second = f.dialogs.errors.at(1);
    QVERIFY2(first.contains(u"1.jpg"_s) && first.contains(u"途中で切れています"_s),
             qPrintable(first));
    QVERIFY2(second.contains(archive) && second.contains(u"3.png"_s) && second.contains(u"CRC"_s),
             qPrintable(second));
    QCOMPARE(listItems(*f), (QStringList{u"1.jpg"_s, u"2.png"_s}));
    QCOMPARE(f->lblBanme->text(), u"1/2"_s);
    // Nothing more waits: a later error is said at once, alone.
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs.errors.size(), 2);
}

void TestZipSource::newerOpenAndCloseStopTheCheck_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("newer open") << false;
    QTest::newRow("close") << true;
}

void TestZipSource::newerOpenAndCloseStopTheCheck()
{
    // Behind the first picture, a large entry that bzip2 stores in a few bytes and a damaged
    // one: checking them takes long, and the damage must never be said once the check is void.
    QFETCH(bool, close);
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        QSKIP("libzip built without bzip2");
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/long.zip");
    const QByteArray marker = "DAMAGE-ME-" + QByteArray(64, 'q') + "-END";
    {
        const QByteArray zeros(256 << 20, '\0');
        int error = 0;
        zip_t *za =
            zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(za);
        const QByteArray first = pngBytes({6, 6});
        QVERIFY(
            zip_file_add(za, "first.png",
                         zip_source_buffer(za, first.constData(), zip_uint64_t(first.size()), 0),
                         0) == 0);
        const zip_int64_t big = zip_file_add(
            za, "big.bin", zip_source_buffer(za, zeros.constData(), zip_uint64_t(zeros.size()), 0),
            0);
        QVERIFY(big >= 0);
        zip_set_file_compression(za, zip_uint64_t(big), ZIP_CM_BZIP2, 1);
        const zip_int64_t bad = zip_file_add(
            za, "bad.png",
            zip_source_buffer(za, marker.constData(), zip_uint64_t(marker.size()), 0), 0);
        QVERIFY(bad >= 0);
        zip_set_file_compression(za, zip_uint64_t(bad), ZIP_CM_STORE, 0);
        QVERIFY2(zip_close(za) == 0, zip_strerror(za));
    }
    damage(archive, marker);
    const QString good = dir.path() + QStringLiteral("/good.zip");
    writeZip(good, {{"g.png", pngBytes({7, 3})}});

    Form f;
    open(f, archive);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("6x6"));
    QVERIFY(f->archiveCheckRunning());
    QTRY_VERIFY(f->archiveCheck->isStarted()); // its readers are inflating now
    QElapsedTimer stopping;
    stopping.start();
    if (close) {
        f->close();
        QVERIFY(f->isClosing());
    } else {
        open(f, good);
        QCOMPARE(listItems(*f), QStringList{u"g.png"_s});
        QCOMPARE(f->lblOkisa->text(), QStringLiteral("7x3"));
    }
    const qint64 stopMs = stopping.elapsed();
    QVERIFY(!f->archiveCheckRunning());
    // Whatever was still on its way from the stopped check is dropped.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(filesBelow(f, f.exeDir.path() + QStringLiteral("/temp")), QStringList());
    qInfo("background check stopped within %lld ms", stopMs);
}

void TestZipSource::keptArchiveIsReopenedWhenItsFileChanges_data()
{
    QTest::addColumn<bool>("sameSize");
    QTest::addColumn<QString>("how"); // "newer": a newer time; "renamed" (mv) or "in place"
                                      // (cp -p): another archive of the same size and time
    QTest::newRow("new size") << false << u"newer"_s;
    QTest::newRow("same size, newer time") << true << u"newer"_s;
    QTest::newRow("same size and time, renamed over") << true << u"renamed"_s;
    QTest::newRow("same size and time, rewritten in place") << true << u"in place"_s;
}

void TestZipSource::keptArchiveIsReopenedWhenItsFileChanges()
{
    QFETCH(bool, sameSize);
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/kept.zip");
    // Stored BMP pictures of one size have one byte length: the archive's size stays.
    const auto bmp = [](QSize size, QColor colour) { return imageBytes(size, colour, "BMP"); };
    writeZip(archive, {{"a.bmp", bmp({10, 10}, Qt::green), true},
                       {"b.bmp", bmp({20, 20}, Qt::green), true}});
    Form f({archive});
    QTRY_VERIFY(!f->archiveCheckRunning());
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("20x20"));

    const qint64 before = QFileInfo(archive).size();
    const QDateTime modified = QFileInfo(archive).lastModified();
    const QDateTime changed = how == u"newer"_s ? modified.addSecs(5) : modified;
    const QString other = dir.path() + QStringLiteral("/other.zip");
    if (sameSize)
        writeZip(other, {{"a.bmp", bmp({10, 10}, Qt::red), true},
                         {"b.bmp", bmp({20, 20}, Qt::green), true}});
    else
        writeZip(other, {{"a.bmp", bmp({30, 30}, Qt::red)}, {"b.bmp", bmp({20, 20}, Qt::green)}});
    if (how == u"in place"_s) {
        QFile from(other);
        QFile to(archive);
        QVERIFY(from.open(QIODevice::ReadOnly));
        QVERIFY(to.open(QIODevice::ReadWrite));
        QCOMPARE(to.write(from.readAll()), before);
    } else {
        QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(archive).constData()),
                 0);
    }
    QCOMPARE(QFileInfo(archive).size() == before, sameSize);
    {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QFileInfo(archive).lastModified() == modified, how != u"newer"_s);
    f->ListBox1->setCurrentRow(0);
    QCOMPARE(f->lblOkisa->text(), sameSize ? u"10x10"_s : u"30x30"_s);
    QCOMPARE(f->gazoBmp->image().pixelColor(0, 0), QColor(Qt::red));
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(filesBelow(f, f.exeDir.path() + QStringLiteral("/temp")), QStringList());
}

void TestZipSource::failedDecodeLeavesItsCopyUntilShownAgain()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/x.zip");
    // A PNG by its first bytes, which its decoder then refuses.
    const QByteArray bad = QByteArray("\x89PNG\r\n\x1a\n", 8) + "not a picture";
    writeZip(archive, {{"ok.png", pngBytes({8, 8})}, {"sub/bad.png", bad}});
    Form f({archive});
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("8x8"));
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f.dialogs.errors.size(), 1);
    // The user opened the archive: the message names it and the entry, not the scratch copy.
    const QString error = f.dialogs.errors.first();
    QVERIFY2(error.contains(archive) && error.contains(QStringLiteral("sub/bad.png")) &&
                 !error.contains(QStringLiteral("/temp/")),
             qPrintable(error));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("sub/bad.png"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("8x8"));
    const QString scratch = f.exeDir.path() + QStringLiteral("/temp");
    // The window's copies lie in its own folder inside the scratch folder.
    QCOMPARE(filesBelow(f, scratch), QStringList{QStringLiteral("view/sub/bad.png")});

    // The archive is mended; the next show of that entry overwrites the copy and deletes it.
    writeZip(archive, {{"ok.png", pngBytes({8, 8})}, {"sub/bad.png", pngBytes({9, 6})}});
    f->lbxChangeDraw(1);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("9x6"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("bad.png"));
    QCOMPARE(filesBelow(f, scratch), QStringList());
}

void TestZipSource::japaneseNameFromJapaneseWindows()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/jp.zip");
    // "表示/ソフト.png" in CP932: both 表 and ソ end in the byte 0x5C, which is no separator here.
    const QByteArray name("\x95\x5c\x8e\xa6/\x83\x5c\x83\x74\x83\x67.png");
    writeZip(archive, {{name, pngBytes({12, 5})}});
    Form f({archive});
    QCOMPARE(listItems(*f), QStringList{QStringLiteral("表示/ソフト.png")});
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("ソフト.png"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("12x5"));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestZipSource::unsafeNameIsRefusedAndNothingWrittenOutside()
{
    // The unsafe entry is left out, the rest listed and shown, and that is said once.
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/evil.zip");
    writeZip(archive, {{"good_a.png", pngBytes({2, 2})},
                       {"../evil.jpg", pngBytes({2, 2})},
                       {"good_b.png", pngBytes({3, 3})}});
    Form f({archive});
    QCOMPARE(listItems(*f),
             QStringList({QStringLiteral("good_a.png"), QStringLiteral("good_b.png")}));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("2x2"));
    QVERIFY(f.dialogs.errors.isEmpty());
    QCOMPARE(f.dialogs.oks.size(), 1);
    QVERIFY2(f.dialogs.oks.first().contains(QStringLiteral("../evil.jpg")) &&
                 f.dialogs.oks.first().contains(archive),
             qPrintable(f.dialogs.oks.first()));
    QCOMPARE(filesBelow(f, f.exeDir.path()), QStringList());
    QCOMPARE(filesBelow(dir.path()), QStringList{QStringLiteral("evil.zip")});
}

void TestZipSource::entryBeyondAnyPictureIsRefusedByItsHeader()
{
    // An entry that declares more than any picture can hold is left out before a byte of it is
    // inflated (a damaged size would end the listing, as damage does). The limit is 1 GiB here.
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/huge.zip");
    writeZip(archive, {{"a.png", pngBytes({4, 4})}, {"huge.png", QByteArray(4096, 'h'), true}});
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Stored, so its compressed and uncompressed sizes stand side by side in both headers.
    const QByteArray sizes("\x00\x10\x00\x00\x00\x10\x00\x00", 8);
    const QByteArray claimed("\x00\x10\x00\x00\xF0\xFF\xFF\xFF", 8); // about 4 GiB
    QCOMPARE(bytes.count(sizes), 2);
    bytes.replace(sizes, claimed);
    file.seek(0);
    file.write(bytes);
    file.close();
    qputenv("QT_IMAGEIO_MAXALLOC", "1024");
    vv::applyImageAllocationLimit();
    Form f({archive});
    qunsetenv("QT_IMAGEIO_MAXALLOC");
    vv::applyImageAllocationLimit();
    QCOMPARE(listItems(*f), QStringList{QStringLiteral("a.png")});
    QCOMPARE(f.dialogs.oks.size(), 1);
    QVERIFY2(f.dialogs.oks.first().contains(QStringLiteral("huge.png")),
             qPrintable(f.dialogs.oks.first()));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestZipSource::longCheckAnswersAndStopsOnClose()
{
    // A large entry that bzip2 stores in a few bytes: checking it inflates hundreds of MB.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        QSKIP("libzip built without bzip2");
    vv::applyImageAllocationLimit();
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/long.zip");
    {
        const QByteArray zeros(256 << 20, '\0');
        int error = 0;
        zip_t *za =
            zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(za);
        zip_source_t *src = zip_source_buffer(za, zeros.constData(), zip_uint64_t(zeros.size()), 0);
        const zip_int64_t index = zip_file_add(za, "big.bin", src, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_BZIP2, 1);
        QVERIFY2(zip_close(za) == 0, zip_strerror(za));
    }
    Form f;
    AnswerGaps gaps;
    QElapsedTimer sinceClose;
    const vvtest::ActAtFirstStep closeDuringOpen(f.form.get(), [&] {
        sinceClose.start();
        f->close();
    });
    open(f, archive);
    const qint64 stopMs = sinceClose.elapsed();
    // The close was handled while the open ran: the window answered during it.
    QVERIFY(vvtest::ActAtFirstStep::hasActed());
    QVERIFY(f->isClosing());
    QCOMPARE(f->ListBox1->count(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
    // Only the settings file that the close wrote; no scratch copy is left.
    QCOMPARE(filesBelow(f, f.exeDir.path()), QStringList{QFileInfo(f->iniFilePath()).fileName()});
    qInfo("archive check: window unanswered at most %lld ms; stopped %lld ms after the close",
          gaps.longestMs(), stopMs);
}

void TestZipSource::linkInScratchTreeLeavesItsTargetAlone_data()
{
    QTest::addColumn<QStringList>("links"); // below the executable's folder, each to outside
    QTest::addColumn<bool>("said");         // a message names the link (else a silent failure)
    QTest::newRow("scratch folder") << QStringList{u"temp"_s} << true;
    QTest::newRow("window's folder") << QStringList{u"temp/view"_s} << true;
    QTest::newRow("window's entry folder") << QStringList{u"temp/view/sub"_s} << true;
    QTest::newRow("check's folder") << QStringList{u"temp/check"_s} << true;
    QTest::newRow("strip's folder") << QStringList{u"temp/thumbs"_s} << false;
    QTest::newRow("strip's entry folder") << QStringList{u"temp/thumbs/sub"_s} << false;
    QTest::newRow("workers' folders") << QStringList{u"temp/ahead/0"_s, u"temp/ahead/1"_s} << false;
    QTest::newRow("workers' entry folders")
        << QStringList{u"temp/ahead/0/sub"_s, u"temp/ahead/1/sub"_s} << false;
    QTest::newRow("all workers") << QStringList{u"temp/ahead"_s} << false;
}

void TestZipSource::linkInScratchTreeLeavesItsTargetAlone()
{
    QFETCH(QStringList, links);
    QFETCH(bool, said);
    QTemporaryDir dir;
    const QString archive = dir.path() + u"/pics.zip"_s;
    writeZip(archive, {{"sub/a.png", pngBytes({40, 30})},
                       {"sub/b.png", pngBytes({30, 40})},
                       {"sub/c.png", pngBytes({20, 20})},
                       {"d.png", pngBytes({10, 20})}});
    // The user's folder holds files of the names a copy would take through any of the links.
    const QString outside = dir.path() + u"/outside"_s;
    for (const QString &prefix : {u""_s, u"view/"_s, u"check/"_s, u"thumbs/"_s, u"ahead/0/"_s,
                                  u"ahead/1/"_s, u"0/"_s, u"1/"_s})
        for (const QString &sub : {u""_s, u"sub/"_s})
            for (const QString &name : {u"a.png"_s, u"b.png"_s, u"c.png"_s, u"d.png"_s})
                writeBytes(outside + u'/' + prefix + sub + name, "the user's own " + name.toUtf8());

    Form f;
    for (const QString &link : links) {
        const QString at = f.exeDir.filePath(link);
        QVERIFY(QDir().mkpath(QFileInfo(at).path()));
        QVERIFY(QFile::link(outside, at));
    }
    const QStringList before = treeWithContents(outside);
    open(f, archive);
    f->acThumbExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!f->archiveCheckRunning(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!(f->thumDrawer && f->thumDrawer->isDrawing()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(treeWithContents(outside), before);

    if (said) {
        QVERIFY(!f.dialogs.errors.isEmpty());
        const QString error = f.dialogs.errors.first();
        QVERIFY2(error.contains(f.exeDir.filePath(links.first())) &&
                     error.contains(u"シンボリックリンク"_s),
                 qPrintable(error));
    } else {
        // The strip and the workers fail silently; the window shows its picture all the same.
        QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
        QCOMPARE(f->lblOkisa->text(), u"40x30"_s);
    }
    // The links themselves stay as they were: nothing is deleted through or instead of them.
    for (const QString &link : links)
        QCOMPARE(QFileInfo(f.exeDir.filePath(link)).symLinkTarget(), outside);
}

void TestZipSource::newSourceClosesTheOldArchive_data()
{
    QTest::addColumn<bool>("nextIsArchive");
    QTest::addColumn<bool>("deleted"); // the old archive is deleted before the new source opens
    QTest::newRow("a folder next") << false << false;
    QTest::newRow("another archive next") << true << false;
    QTest::newRow("deleted, a folder next") << false << true;
}

void TestZipSource::newSourceClosesTheOldArchive()
{
    QFETCH(bool, nextIsArchive);
    QFETCH(bool, deleted);
    QTemporaryDir dir;
    const QString first = QFileInfo(dir.path()).canonicalFilePath() + u"/first.zip"_s;
    writeZip(first, {{"p1.png", pngBytes({40, 30})},
                     {"p2.png", pngBytes({30, 40})},
                     {"p3.png", pngBytes({20, 20})}});
    const QString folder = dir.path() + u"/next"_s;
    writeBytes(folder + u"/n1.png"_s, pngBytes({10, 10}));
    const QString second = dir.path() + u"/second.zip"_s;
    writeZip(second, {{"s1.png", pngBytes({10, 10})}, {"s2.png", pngBytes({11, 11})}});

    Form f({first});
    // The workers have read the archive: their readers are open on it now.
    const auto key = [&](const QString &entry) {
        return vv::PictureKey::of(first, entry, f->displayTarget());
    };
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(key(u"p2.png"_s)), 60000);
    f->ListBox1->setCurrentRow(2);
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(key(u"p2.png"_s)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), 60000);
    QVERIFY(!descriptorsOf(first).isEmpty());

    if (deleted)
        QVERIFY(QFile::remove(first));
    open(f, nextIsArchive ? second : folder);
    QVERIFY(f.dialogs.errors.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!f->archiveCheckRunning(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), 60000);
    QCOMPARE(descriptorsOf(first), QStringList());
}

QTEST_MAIN(TestZipSource)
#include "tst_zipsource.moc"

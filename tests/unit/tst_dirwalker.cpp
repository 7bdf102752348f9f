// The folder walk: natural order with subfolders at their place, hidden files, masks, links and
// their loops, special files, root errors, the limit, undecodable names and unreadable folders.

#include "base/Error.h"
#include "base/WorkControl.h"
#include "catalogue/ImageMasks.h"
#include "platform/files/DirWalker.h"
#include "platform/files/FileKinds.h"
#include "platform/picture/Bitmap.h"
#include "support/Checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vvtest::crc32Of;
using vvtest::errorOf;

// The literals are read as UTF-8, so Japanese names reach the tests unchanged.
QStringList list(std::initializer_list<const char *> names)
{
    // The order of the arguments is kept, which matters because the expected lists are compared
    // position by position.
    QStringList out;
    for (const char *name : names)
        out << QString::fromUtf8(name);
    return out;
}

const QStringList &imageMasks()
{
    // The masks are built and split once, on the first call; the reference stays valid for the
    // rest of the run because the list is static.
    static const QStringList masks = vv::splitMasks(vv::buildGazoMask());
    return masks;
}

// Creates the files and folders below base: a name ending in "/" is a folder, "name>target" a
// symbolic link, "name|" a FIFO, anything else an empty file; parent folders are made as needed.
bool makeTree(const QString &base, const QStringList &entries)
{
    // Entries are made in the order given, and the first failure ends the loop with the tree half
    // built. Callers therefore wrap the call in QVERIFY, so no walk runs over an incomplete tree.
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            if (!QDir(base).mkpath(entry))
                return false;
            continue;
        }
        // The first ">" splits a link entry: "root/a/up>../.." gives the name "root/a/up" and the
        // target "../..". Without an arrow the index is -1 and the entry is a FIFO or a file.
        const qsizetype arrow = entry.indexOf(u'>');
        const QString name =
            arrow >= 0 ? entry.left(arrow) : entry.chopped(entry.endsWith(u'|') ? 1 : 0);
        // The trailing "|" is already cut off here, so "fifo|" creates a FIFO named "fifo".
        const QString path = base + u'/' + name;
        // Parents are made for links and FIFOs too: "root/d.jpg/in.png" first creates the folders
        // "root" and "root/d.jpg".
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        if (arrow >= 0) {
            // The target is stored as written and is resolved by the system from the link's own
            // folder, not from base. It need not exist, which is how the dangling links are made.
            const QByteArray target = QFile::encodeName(entry.mid(arrow + 1));
            if (::symlink(target.constData(), QFile::encodeName(path).constData()) != 0)
                return false;
        } else if (entry.endsWith(u'|')) {
            if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
                return false;
        } else {
            // Opening for writing is enough to create the file; the QFile closes it at the end of
            // the block.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

// The paths below root, without root and its separator.
QStringList relativeTo(const QString &root, const QStringList &paths)
{
    // A path that does not lie below root is kept with a "!" in front, so it shows up as a
    // mismatch in the comparison instead of passing for a relative path.
    QStringList out;
    for (const QString &path : paths)
        out << (path.startsWith(root + u'/') ? path.mid(root.size() + 1)
                                             : QStringLiteral("!") + path);
    return out;
}

// Joins the paths found into one line for the failure messages of QVERIFY2, which would otherwise
// say only that two lists differ.
QString describe(const QStringList &list)
{
    return list.join(QStringLiteral(", "));
}

} // namespace

// Qt Test runs each slot that has a matching "_data" slot once per row, and the other slots once.
// Each test builds its own temporary folder, so rows share no files and can run alone or in
// another order.
class TstDirWalker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void order_data();
    void order();
    void links_data();
    void links();
    void masks_data();
    void masks();
    void limit_data();
    void limit();
    void rootErrors_data();
    void rootErrors();
    void rootWithTrailingSeparator();
    void isRegularFileKinds();
    void undecodableName();
    void unreadableFolderSkipped();
    void pseudoFileSystemsNotEntered();
    void cancelledWalkStopsAndReports();
};

void TstDirWalker::order_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    // A leading zero does not move a name forward: img02b stands after img1 and beside img2, while
    // img10 comes last although "1" sorts before "2" as text.
    QTest::newRow("numbers by value") << list({"img10.jpg", "img2.jpg", "img1.jpg", "img02b.jpg"})
                                      << list({"img1.jpg", "img2.jpg", "img02b.jpg", "img10.jpg"});
    QTest::newRow("letters ignore case")
        << list({"B.jpg", "c.jpg", "a.jpg"}) << list({"a.jpg", "B.jpg", "c.jpg"});
    // A folder is sorted among the files by its own name and its content is put in at that point:
    // b and B2 fall between a.jpg and c.jpg, so their files do too.
    QTest::newRow("subfolder files stand at its place")
        << list({"c.jpg", "b/y.jpg", "a.jpg", "b/x.jpg", "B2/z.jpg"})
        << list({"a.jpg", "b/x.jpg", "b/y.jpg", "B2/z.jpg", "c.jpg"});
    // The number rule holds across files and folders alike: 1, 2, 3, 10, with d2 and d10 being
    // folders.
    QTest::newRow("numbered subfolders") << list({"d10/a.jpg", "d2/a.jpg", "d1.jpg", "d3.jpg"})
                                         << list({"d1.jpg", "d2/a.jpg", "d3.jpg", "d10/a.jpg"});
    // At both levels a folder shares its stem with a file: folder b goes before b.jpg, and inside
    // it folder c goes before c.jpg.
    QTest::newRow("deep nesting") << list({"a/b/c/d.jpg", "a/b.jpg", "a/b/c.jpg", "z.jpg"})
                                  << list({"a/b/c/d.jpg", "a/b/c.jpg", "a/b.jpg", "z.jpg"});
    QTest::newRow("hidden files and folders") << list({"a.jpg", ".hidden.jpg", ".dir/x.jpg"})
                                              << list({".dir/x.jpg", ".hidden.jpg", "a.jpg"});
    QTest::newRow("japanese names") << list({"写真10.jpg", "写真2.jpg", "フォルダ/1.jpg"})
                                    << list({"フォルダ/1.jpg", "写真2.jpg", "写真10.jpg"});
    // Folders without files give an empty list, not an error.
    QTest::newRow("empty folders") << list({"e/", "f/g/"}) << QStringList();
}

void TstDirWalker::order()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    // The temporary folder is removed with its content when the row ends.
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), entries));
    const QStringList found =
        relativeTo(tmp.path(), vv::walkFiles(tmp.path(), vv::maskFilter(imageMasks())));
    QVERIFY2(found == expected, qPrintable(describe(found)));
}

void TstDirWalker::links_data()
{
    // Entries are made below a scratch folder; the walk starts at its "root" folder.
    QTest::addColumn<QStringList>("entries");
    // Expected paths are relative to "root", so a file reached through a link appears under the
    // link's name.
    QTest::addColumn<QStringList>("expected");

    // Seen from root/a, "../.." is the scratch folder above root, and "../../root" is root itself.
    // Following either would lead back to root/a and its links again.
    QTest::newRow("link to an ancestor ends")
        << list({"root/a/x.jpg", "root/a/up>../..", "root/a/top>../../root", "root/b.jpg"})
        << list({"a/x.jpg", "b.jpg"});
    // The target "." is the folder holding the link, so root would contain itself.
    QTest::newRow("link to itself ends") << list({"root/self>.", "root/x.jpg"}) << list({"x.jpg"});
    // The link leads to the scratch folder, where outside/o.jpg lies. Its absence from the result
    // shows that the walk did not climb through the link.
    QTest::newRow("link to the parent is not followed")
        << list({"outside/o.jpg", "root/up>..", "root/x.jpg"}) << list({"x.jpg"});
    QTest::newRow("link to the file system root is not followed")
        << list({"root/slash>/", "root/x.jpg"}) << list({"x.jpg"});
    // l1 and l2 lead to the same folder. It is listed under l1, the first in order, and l2 adds
    // nothing, so no picture appears twice.
    QTest::newRow("folder outside followed once")
        << list({"outside/o.jpg", "root/l1>../outside", "root/l2>../outside", "root/m.jpg"})
        << list({"l1/o.jpg", "m.jpg"});
    // "alias" sorts before "real", so the folder is entered through the link and the real folder
    // is then passed over. The file is listed once, under the name met first.
    QTest::newRow("alias met before the real folder")
        << list({"root/real/r.jpg", "root/alias>real"}) << list({"alias/r.jpg"});
    // Links to files are not merged as folders are: a.jpg and its target pic.png both appear.
    // b.jpg has no target and is left out.
    QTest::newRow("links to files are listed, dangling ones not")
        << list({"root/pic.png", "root/a.jpg>pic.png", "root/b.jpg>missing.png"})
        << list({"a.jpg", "pic.png"});
    // The name matches the masks, so the kind of file has to decide. Opening a FIFO for reading
    // can block until something writes to it.
    QTest::newRow("fifo named like an image is not listed")
        << list({"root/x.jpg|", "root/y.jpg"}) << list({"y.jpg"});
    // The masks judge files; a folder whose name matches is still entered.
    QTest::newRow("folder named like an image is walked, not listed")
        << list({"root/d.jpg/in.png"}) << list({"d.jpg/in.png"});
}

void TstDirWalker::links()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), entries));
    // The walk starts one level below the scratch folder, so links can lead outside root while
    // staying inside the temporary folder.
    const QString root = tmp.filePath(QStringLiteral("root"));
    const QStringList found = relativeTo(root, vv::walkFiles(root, vv::maskFilter(imageMasks())));
    QVERIFY2(found == expected, qPrintable(describe(found)));
}

void TstDirWalker::masks_data()
{
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<QStringList>("expected");

    // Case is ignored when matching, while a.jpe, a.jpg.txt and the bare name "jpg" are left out.
    // Photo.JPG and photo.jpg differ in case alone, and the capital is expected first.
    QTest::newRow("the nine image extensions")
        << imageMasks()
        << list({"a.tif", "a.tiff", "b.png", "PHOTO.JpEg", "Photo.JPG", "photo.jpg"});
    // "*" also takes names without a dot, such as "jpg".
    QTest::newRow("everything") << QStringList{QStringLiteral("*")}
                                << list({"a.jpe", "a.jpg.txt", "a.tif", "a.tiff", "b.png", "jpg",
                                         "PHOTO.JpEg", "Photo.JPG", "photo.jpg"});
    // An empty mask list matches nothing; it does not mean "no filter".
    QTest::newRow("no masks") << QStringList() << QStringList();
}

void TstDirWalker::masks()
{
    QFETCH(QStringList, masks);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    // Photo.JPG and photo.jpg have to be two files, so the temporary folder must be on a file
    // system that tells case apart.
    QVERIFY(makeTree(tmp.path(), list({"Photo.JPG", "photo.jpg", "PHOTO.JpEg", "a.tif", "a.tiff",
                                       "a.jpe", "a.jpg.txt", "jpg", "b.png"})));
    const QStringList found =
        relativeTo(tmp.path(), vv::walkFiles(tmp.path(), vv::maskFilter(masks)));
    QVERIFY2(found == expected, qPrintable(describe(found)));
}

void TstDirWalker::limit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    // The whole tree in walk order. A limited walk must return the first entries of this list, so
    // the other rows are cut from it.
    const QStringList all = list({"a.jpg", "b/c.jpg", "b/d.jpg", "e.jpg", "f.jpg"});
    // Zero means no limit, not an empty result.
    QTest::newRow("no limit") << 0 << all;
    QTest::newRow("one") << 1 << all.mid(0, 1);
    QTest::newRow("stops inside a subfolder") << 2 << all.mid(0, 2);
    // The third file is the last one in b, so the limit is reached just as the walk leaves the
    // subfolder; e.jpg must not slip in.
    QTest::newRow("stops after a subfolder") << 3 << all.mid(0, 3);
    QTest::newRow("exactly all") << 5 << all;
    QTest::newRow("more than all") << 100 << all;
}

void TstDirWalker::limit()
{
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    // The files are made in a different order from the expected one, so the result cannot be right
    // merely by following the order of creation.
    QVERIFY(makeTree(tmp.path(), list({"f.jpg", "b/d.jpg", "e.jpg", "a.jpg", "b/c.jpg"})));
    const QStringList found =
        relativeTo(tmp.path(), vv::walkFiles(tmp.path(), vv::maskFilter(imageMasks()), limit));
    QVERIFY2(found == expected, qPrintable(describe(found)));
}

void TstDirWalker::rootErrors_data()
{
    QTest::addColumn<QString>("root"); // below the scratch folder; empty: the empty string
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QStringLiteral("missing") << QString::fromUtf8("見つかりません");
    QTest::newRow("missing parent")
        << QStringLiteral("missing/below") << QString::fromUtf8("見つかりません");
    QTest::newRow("a file") << QStringLiteral("file.jpg")
                            << QString::fromUtf8("フォルダではありません");
    // The path fails at file.jpg, which is not a folder, so the reason differs from that of a
    // missing path.
    QTest::newRow("below a file") << QStringLiteral("file.jpg/x")
                                  << QString::fromUtf8("フォルダではありません");
    QTest::newRow("a fifo") << QStringLiteral("fifo")
                            << QString::fromUtf8("フォルダではありません");
    // The link itself exists, but what counts is its target, which does not.
    QTest::newRow("dangling link")
        << QStringLiteral("dangling") << QString::fromUtf8("見つかりません");
    QTest::newRow("empty") << QString() << QString::fromUtf8("フォルダ名が空");
}

void TstDirWalker::rootErrors()
{
    QFETCH(QString, root);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"file.jpg", "fifo|", "dangling>nowhere"})));
    // For the empty row the walk must get the empty string itself; filePath would turn it into the
    // scratch folder, which can be walked.
    const QString path = root.isEmpty() ? QString() : tmp.filePath(root);
    const QString message =
        errorOf([&] { (void)vv::walkFiles(path, vv::maskFilter(imageMasks())); });
    // A null message stands for a call that raised no error.
    QVERIFY(!message.isNull());
    // For the empty row this holds trivially, since every string contains the empty one; there the
    // reason below is the real check.
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void TstDirWalker::rootWithTrailingSeparator()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"a.jpg", "b/c.jpg"})));
    // The separator already at the end of root must not be doubled in the results, so the expected
    // paths are root and name joined directly.
    const QString root = tmp.path() + u'/';
    QCOMPARE(vv::walkFiles(root, vv::maskFilter(imageMasks())),
             (QStringList{root + QStringLiteral("a.jpg"), root + QStringLiteral("b/c.jpg")}));
}

void TstDirWalker::isRegularFileKinds()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"file", "folder/", "fifo|", "link>file", "dangling>nowhere",
                                       "folderlink>folder"})));
    const auto regular = [&](const char *name) {
        return vv::isRegularFile(tmp.filePath(QString::fromUtf8(name)));
    };
    QVERIFY(regular("file"));
    // The link is followed, so the answer is about its target: true for "link", false for
    // "folderlink" and "dangling".
    QVERIFY(regular("link"));
    QVERIFY(!regular("folder"));
    QVERIFY(!regular("folderlink"));
    QVERIFY(!regular("fifo"));
    QVERIFY(!regular("dangling"));
    QVERIFY(!regular("missing"));
    QVERIFY(!vv::isRegularFile(QString()));
    // A character device is a special file of another kind than the FIFO above.
    QVERIFY(!vv::isRegularFile(QStringLiteral("/dev/null")));
}

// A name whose bytes are not UTF-8 cannot be given back to the file system through a QString.
// The walk keeps it, shown with U+FFFD, so that opening it reports it by name instead of the
// file silently missing from the list.
void TstDirWalker::undecodableName()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"good.jpg"})));
    // The bytes FF and FE occur in no valid UTF-8 text. The name is put together as bytes because
    // a QString could not carry them.
    const QByteArray bad = QFile::encodeName(tmp.path()) + "/bad\xff\xfe.jpg";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // Declared after tmp, so it is destroyed first: the file is gone before QTemporaryDir removes
    // the folder.
    struct Remove { // QTemporaryDir cannot name this file to remove it
        QByteArray path;
        ~Remove() { ::unlink(path.constData()); }
    } remove{bad};

    const QStringList found = vv::walkFiles(tmp.path(), vv::maskFilter(imageMasks()));
    QCOMPARE(found.size(), 2);
    // The test does not rely on where the undecodable name is sorted, so it picks whichever of the
    // two entries holds the replacement character.
    const QString shown =
        found.value(0).contains(QChar::ReplacementCharacter) ? found.value(0) : found.value(1);
    QVERIFY2(shown.contains(QChar::ReplacementCharacter), qPrintable(describe(found)));
    QVERIFY(found.contains(tmp.filePath(QStringLiteral("good.jpg"))));

    // Encoding the shown name gives the bytes of U+FFFD, not FF FE, so no such file exists. The
    // error has to carry the name and mention UTF-8.
    const QString message = errorOf([&] { (void)vv::Bitmap::fromFile(shown); });
    QVERIFY(!message.isNull());
    QVERIFY2(message.contains(shown), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("UTF-8")), qPrintable(message));
}

namespace {

// Walks root in a child process as the unprivileged user nobody: its stdout holds one line per
// path, or one "error <message>" line. Returns nothing when the child could not be started.
std::optional<QStringList> walkAsNobody(const QString &helper, const QString &root)
{
    QProcess child;
    // The inherited environment is extended, not replaced: options already in ASAN_OPTIONS stay,
    // and the leak setting is added after a colon, the separator of that list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper's own leaks are not under test, and the leak checker may not be able to stop
    // threads of a process that changed its user.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    // User, group and supplementary groups are all given up, since a group kept from root could
    // still open the locked folder. The "--walk" argument leads main to walkInChild.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"), helper, QStringLiteral("--walk"), root});
    // A missing setpriv ends here as well, because waiting for a process that did not start
    // returns false. The limit is one minute.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        qWarning("helper failed: %s", child.readAllStandardError().constData());
        return std::nullopt;
    }
    // Skipping empty parts drops the piece after the last newline.
    QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!lines.value(0).startsWith(QStringLiteral("uid ")) || lines.value(0) == u"uid 0")
        return std::nullopt; // still privileged: the case would prove nothing
    lines.removeFirst();
    return lines;
}

} // namespace

void TstDirWalker::unreadableFolderSkipped()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"a.jpg", "locked/x.jpg", "locked/sub/y.jpg", "z.jpg"})));
    const QString root = tmp.path();
    const QString locked = tmp.filePath(QStringLiteral("locked"));
    // No permission bits at all, so the folder can be neither listed nor entered by an ordinary
    // user.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    struct Unlock { // lets QTemporaryDir remove the tree again, whatever happens below
        QString folder;
        // Runs before tmp is destroyed, because unlock is declared later. The execute bit is
        // needed to enter the folder and delete what is in it.
        ~Unlock()
        {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        }
    } unlock{locked};
    const QStringList expected{root + QStringLiteral("/a.jpg"), root + QStringLiteral("/z.jpg")};

    std::optional<QStringList> found, lockedRoot;
    if (::geteuid() != 0) {
        found = vv::walkFiles(root, vv::maskFilter(imageMasks()));
        const QString message =
            errorOf([&] { (void)vv::walkFiles(locked, vv::maskFilter(imageMasks())); });
        // Built in the form the child prints, so the checks at the end serve both branches.
        // Without an error the entry is empty and fails the test for "error ".
        lockedRoot = QStringList{message.isNull() ? QString() : QStringLiteral("error ") + message};
    } else {
        // root reads every folder, so the walk runs again as nobody from a copy of this
        // program that nobody may run, in a scratch folder that nobody may enter.
        const QString helper = tmp.filePath(QStringLiteral("helper"));
        // The copy lies inside the walked root, but its name has no image extension and so stays
        // out of the result.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), helper));
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(helper, open));
        // QTemporaryDir creates its folder for the owner alone; nobody needs to enter it to start
        // the helper and to read it for the walk.
        QVERIFY(QFile::setPermissions(root, open));
        found = walkAsNobody(helper, root);
        // Only the first run may skip the test. Once it has worked, a failure of the second one is
        // a real failure.
        if (!found)
            QSKIP("cannot run a helper as the user nobody (setpriv missing or not permitted)");
        lockedRoot = walkAsNobody(helper, locked);
        QVERIFY(lockedRoot);
    }
    QVERIFY2(*found == expected, qPrintable(describe(*found)));
    QCOMPARE(lockedRoot->size(), 1);
    const QString message = lockedRoot->value(0);
    QVERIFY2(message.startsWith(QStringLiteral("error ")), qPrintable(message));
    QVERIFY2(message.contains(locked), qPrintable(message));
    QVERIFY2(message.contains(QString::fromUtf8("アクセスが拒否されました")), qPrintable(message));
}

// "--walk <root>": prints the effective user, then the walk's paths or its error, one a line.
static int walkInChild(const QString &root)
{
    // Printed before the walk, so the parent can tell whether the privileges were dropped even
    // when the walk ends in an error.
    std::printf("uid %u\n", unsigned(::geteuid()));
    // walkFiles returns its whole list before the loop starts, so the output holds either paths or
    // an error line, not a mixture.
    try {
        for (const QString &path : vv::walkFiles(root, vv::maskFilter(imageMasks())))
            std::printf("%s\n", path.toUtf8().constData());
    } catch (const vv::Error &error) {
        std::printf("error %s\n", error.message().toUtf8().constData());
    }
    // A walk error still exits with 0: for the parent it is a result to check, not a failed
    // helper.
    return 0;
}

void TstDirWalker::pseudoFileSystemsNotEntered()
{
    // Every name matches here, so a walk that went into the kernel's trees would list its files.
    const QStringList all{QStringLiteral("*")};
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"root/x.jpg", "root/proc>/proc", "root/sys>/sys",
                                       "root/dev>/dev", "root/pts>/dev/pts"})));
    const QString root = tmp.filePath(QStringLiteral("root"));
    // The limit of 500 bounds the test's time and output should the walk enter one of these trees
    // after all.
    const QStringList found = relativeTo(root, vv::walkFiles(root, vv::maskFilter(all), 500));
    QVERIFY2(found == list({"x.jpg"}), qPrintable(describe(found)));

    // A tree opened inside one of them still lists its own files.
    const QString inside = QStringLiteral("/sys/kernel/mm/transparent_hugepage");
    if (!QFileInfo::exists(inside + QStringLiteral("/enabled")))
        QSKIP("no transparent_hugepage settings on this kernel");
    QVERIFY(vv::walkFiles(inside, vv::maskFilter({QStringLiteral("enabled")}))
                .contains(inside + QStringLiteral("/enabled")));
}

void TstDirWalker::cancelledWalkStopsAndReports()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), list({"a.jpg", "b.jpg"})));
    // The same control serves both walks, first to read the progress and then to cancel.
    vv::WorkControl control;
    (void)vv::walkFiles(tmp.path(), vv::maskFilter(imageMasks()), 0, &control);
    // b.jpg is the last file in walk order, so its path is the report left standing after a
    // complete walk.
    QCOMPARE(control.lastReport(), tmp.filePath(QStringLiteral("b.jpg")));
    // Cancelled before the second walk begins, so that walk has to stop by throwing Cancelled; a
    // normal return leaves the flag false.
    control.cancel();
    bool stopped = false;
    try {
        (void)vv::walkFiles(tmp.path(), vv::maskFilter(imageMasks()), 0, &control);
    } catch (const vv::Cancelled &) {
        stopped = true;
    }
    QVERIFY(stopped);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before qExec, which would take "--walk" for an option of its own. The path arrives
    // as file system bytes, hence decodeName.
    if (argc == 3 && qstrcmp(argv[1], "--walk") == 0)
        return walkInChild(QFile::decodeName(argv[2]));
    TstDirWalker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dirwalker.moc"

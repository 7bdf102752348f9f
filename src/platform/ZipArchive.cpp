/*
 * Opens a ZIP file through libzip, lists its entries by decoded name, and copies single entries
 * into a scratch folder or checks them without writing file data. Construction does the whole
 * listing and throws when the file or the sum of its declared sizes is refused, so a constructed
 * object has a complete list. Extraction looks the name up and verification takes an index, but
 * both then run the same copy routine, which differs only in whether bytes reach a file. That
 * routine reuses one read buffer and one libzip handle held by the object, so calls on one object
 * must not overlap.
 */
#include "platform/ZipArchive.h"

#include "catalogue/EntryName.h"
#include "catalogue/ImageMasks.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vv {

namespace {

// Deflate turns one compressed byte into at most about 1032 bytes; the slack covers headers
// and the tail of short streams.
constexpr quint64 kMaxInflateRatio = 1032;
// Declared totals up to this size pass the ratio test whatever the archive's length.
constexpr quint64 kArchiveSlack = 1024 * 1024;
// The same allowance for a single entry, much smaller because it covers one stream rather than a
// whole archive.
constexpr quint64 kEntrySlack = 64 * 1024;
constexpr std::size_t kBufferSize = 256 * 1024;

// Sole owner of a file descriptor, with -1 for none. Declaring the moves removes the copies, so no
// two objects close the same number.
class Fd {
public:
    explicit Fd(int fd = -1) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(Fd &&other) noexcept : fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        // Without this test a self-move would close the descriptor and then keep its stale number.
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = other.release();
        }
        return *this;
    }
    [[nodiscard]] int get() const { return fd; }
    [[nodiscard]] bool valid() const { return fd >= 0; }
    // The caller takes over closing; the object is left at -1, so its destructor does nothing.
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

struct ZipDiscard {
    void operator()(zip_t *zip) const { zip_discard(zip); }
};

// Drops the code zip_fclose returns, which suits the error paths; copyOut closes the stream itself
// on success to see that code.
struct ZipFileClose {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// Takes the errno value as an argument, so a caller can save it before another system call
// overwrites it.
QString systemReason(int err)
{
    switch (err) {
    case ENOENT:
        return QStringLiteral("ファイルがありません");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case ENOSPC:
        return QStringLiteral("ディスクの空き容量が足りません");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます");
    case ENOTDIR:
        return QStringLiteral("フォルダではありません");
    case EISDIR:
        return QStringLiteral("フォルダです");
    case EROFS:
        return QStringLiteral("読み取り専用の場所です");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

QString libzipReason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("ZIP形式のファイルではありません");
    case ZIP_ER_INCONS:
        return QStringLiteral("ZIPファイルの構造が壊れています");
    case ZIP_ER_CRC:
        return QStringLiteral("データが壊れています (CRC が一致しません)");
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
        return QStringLiteral("圧縮データが壊れています");
    case ZIP_ER_EOF:
        return QStringLiteral("ファイルが途中で終わっています");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("未対応の圧縮方式です");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("暗号化されたエントリには対応していません");
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("分割されたZIPファイルには対応していません");
    case ZIP_ER_MEMORY:
        return QStringLiteral("メモリが足りません");
    default: {
        // zip_error_strerror returns text that belongs to the error object, so it is copied into a
        // QString before zip_error_fini frees it.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("ZIPファイルとして読めません (%1)").arg(text);
    }
    }
}

// Both slashes count, as names written on Windows may hold backslashes: "a\b.png" is folder "a"
// and file "b.png".
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// Stops at the largest value instead of wrapping. A wrapped sum of declared sizes could come out
// small and pass the ratio test in open.
quint64 saturatingAdd(quint64 a, quint64 b)
{
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

// True when size bytes cannot come out of compressed bytes by inflating: the mark of an
// entry, or of a set of entries sharing one stream, made to fill the disk.
bool beyondInflateRatio(quint64 size, quint64 compressed, quint64 slack)
{
    // The first comparison keeps the unsigned subtraction from wrapping, and dividing size avoids
    // an overflow from multiplying compressed. With 10,000,000 bytes out of 1,000 and a slack of
    // 65,536, 9,934,464 / 1032 gives 9,626, which is over 1,000, so the size is refused.
    return size > slack && (size - slack) / kMaxInflateRatio > compressed;
}

// What the listing keeps of one entry. The defaults stand for fields libzip does not mark as
// valid: such an entry counts as stored, unencrypted and 0 bytes long.
struct Entry {
    QString name;
    quint64 size = 0;
    quint64 compressedSize = 0;
    qint32 method = ZIP_CM_STORE;
    quint16 encryption = ZIP_EM_NONE;
};

} // namespace

struct ZipArchive::Impl {
    QString path;
    std::unique_ptr<zip_t, ZipDiscard> zip;
    // Position here equals libzip's entry index, so the list must not be sorted or filtered.
    std::vector<Entry> entries;
    // From a name with A-Z folded to its index in entries; later duplicates are listed but have no
    // key here.
    QHash<QString, qsizetype> firstByFoldedName;
    // Sized on the first copy and kept, so a long run of entries does not allocate it each time.
    std::vector<char> buffer;

    [[noreturn]] void failOpen(const QString &reason) const
    {
        throw Error(QStringLiteral("ZIPファイル「%1」を開けません: %2").arg(path, reason));
    }
    [[noreturn]] void failEntry(const QString &entryName, const QString &reason) const
    {
        throw Error(QStringLiteral("ZIPファイル「%1」のエントリ「%2」を展開できません: %3")
                        .arg(path, entryName, reason));
    }

    void open();
    void checkEntry(const Entry &entry) const;
    Fd openFolders(const QString &folder, const QStringList &parts, const QString &entryName) const;
    // index picks the data and requestedName the place below folder. With writeData false the
    // folders are still made, but no file is.
    QString copyOut(qsizetype index, const QString &requestedName, const QString &folder,
                    bool writeData);
};

void ZipArchive::Impl::open()
{
    // A FIFO or device named like an archive must never block the open: the descriptor is
    // taken without blocking and checked before libzip reads anything.
    Fd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        failOpen(systemReason(errno));
    // Asks the open descriptor, not the path, so the answer holds for the very file libzip will
    // read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failOpen(systemReason(errno));
    if (S_ISDIR(st.st_mode))
        failOpen(QStringLiteral("フォルダです"));
    if (!S_ISREG(st.st_mode))
        failOpen(QStringLiteral("通常のファイルではありません"));
    // libzip takes an empty file for an empty archive; here it is no archive at all.
    if (st.st_size == 0)
        failOpen(QStringLiteral("ファイルが空です (0 バイト)"));
    // Non-blocking mode was wanted for the open alone. F_SETFL sets the flags as a whole, so the
    // current ones are read first and only this one is taken out.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    int code = ZIP_ER_OK;
    // On failure there is no handle to ask, so the reason comes back through code, and fd still
    // closes the descriptor.
    zip_t *opened = zip_fdopen(fd.get(), ZIP_RDONLY, &code);
    if (!opened)
        failOpen(libzipReason(code));
    fd.release(); // libzip owns and closes the descriptor from here on
    zip.reset(opened);

    const zip_int64_t n = zip_get_num_entries(opened, 0);
    if (n < 0)
        failOpen(libzipReason(ZIP_ER_INCONS));
    entries.reserve(std::size_t(n));
    firstByFoldedName.reserve(qsizetype(n));
    quint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        // For a name that is neither ASCII nor flagged, the strict form is converted from CP437 to
        // UTF-8: the byte 0x82 becomes the two bytes of "é". The two strings then differ, and
        // decodeEntryName is told the name is not known to be UTF-8.
        const char *raw = zip_get_name(opened, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const char *strict = zip_get_name(opened, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
        zip_stat_t zst;
        zip_stat_init(&zst);
        if (!raw || !strict || zip_stat_index(opened, zip_uint64_t(i), 0, &zst) != 0)
            failOpen(libzipReason(zip_error_code_zip(zip_get_error(opened))));
        // The raw name equals the strictly decoded one exactly when it is ASCII, flagged
        // UTF-8, or replaced by its Unicode Path field; libzip has no accessor for the flag.
        const bool utf8 = std::strcmp(raw, strict) == 0;
        Entry entry;
        entry.name = decodeEntryName(QByteArray(raw), utf8);
        // A field holds a value only when its bit in valid is set; otherwise the default in Entry
        // stays.
        if (zst.valid & ZIP_STAT_SIZE)
            entry.size = zst.size;
        if (zst.valid & ZIP_STAT_COMP_SIZE)
            entry.compressedSize = zst.comp_size;
        if (zst.valid & ZIP_STAT_COMP_METHOD)
            entry.method = zst.comp_method;
        if (zst.valid & ZIP_STAT_ENCRYPTION_METHOD)
            entry.encryption = zst.encryption_method;
        declaredTotal = saturatingAdd(declaredTotal, entry.size);
        const QString key = lowerAZ(entry.name);
        if (!firstByFoldedName.contains(key)) // the first of names equal but for A-Z case wins
            firstByFoldedName.insert(key, qsizetype(i));
        // Moves the name away, so this comes after the key and the total have been taken from
        // entry.
        entries.push_back(std::move(entry));
    }
    // Entries sharing one compressed stream declare honest sizes whose sum no archive of this
    // length can hold: refuse before inflating any of them.
    if (beyondInflateRatio(declaredTotal, quint64(st.st_size), kArchiveSlack))
        failOpen(QStringLiteral("エントリの展開後の合計 (%1 バイト) がファイルの大きさから"
                                "ありえない値です (エントリが重なった ZIP 爆弾の疑い)")
                     .arg(declaredTotal));
}

// Judges an entry by its declared fields alone. copyOut calls it before making folders or opening
// the stream, so a refusal here leaves nothing on disk.
void ZipArchive::Impl::checkEntry(const Entry &entry) const
{
    if (entry.encryption != ZIP_EM_NONE)
        failEntry(entry.name, QStringLiteral("暗号化されたエントリには対応していません"));
    // The 0 asks about decompressing; support for compressing with the method does not matter
    // here.
    if (!zip_compression_method_supported(entry.method, 0))
        failEntry(entry.name, QStringLiteral("未対応の圧縮方式です (方式 %1)").arg(entry.method));
    if (beyondInflateRatio(entry.size, entry.compressedSize, kEntrySlack))
        failEntry(
            entry.name,
            QStringLiteral("圧縮率がありえない値です (%1 バイトから %2 バイト、ZIP 爆弾の疑い)")
                .arg(entry.compressedSize)
                .arg(entry.size));
}

// Makes the missing folders of parts below folder and returns a descriptor of the innermost one,
// or of folder itself when parts is empty. The caller works relative to that descriptor, so
// renaming or replacing a folder on the path later does not redirect it.
Fd ZipArchive::Impl::openFolders(const QString &folder, const QStringList &parts,
                                 const QString &entryName) const
{
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        failEntry(entryName, QStringLiteral("フォルダ「%1」を作れません").arg(folder));
    Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        failEntry(
            entryName,
            QStringLiteral("フォルダ「%1」を開けません: %2").arg(folder, systemReason(errno)));
    // Folder by folder below the scratch folder, never following a link, so a planted link
    // cannot send the copy anywhere else.
    QString reached = folder;
    for (const QString &part : parts) {
        reached = scratchPathOf(reached, part);
        const QByteArray name = QFile::encodeName(part);
        // EEXIST is normal, as an earlier entry may have made the folder. Whether the existing
        // thing really is a folder is settled by the openat below.
        if (::mkdirat(dir.get(), name.constData(), 0777) != 0 && errno != EEXIST)
            failEntry(
                entryName,
                QStringLiteral("フォルダ「%1」を作れません: %2").arg(reached, systemReason(errno)));
        Fd next(
            ::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // Saved because fstatat may overwrite errno. The look at the entry only chooses a
            // clearer message; every path from here throws.
            const int err = errno;
            struct stat st {};
            if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode))
                    failEntry(entryName,
                              QStringLiteral("「%1」はシンボリックリンクです").arg(reached));
                if (!S_ISDIR(st.st_mode))
                    failEntry(entryName,
                              QStringLiteral("「%1」はフォルダではありません").arg(reached));
            }
            failEntry(
                entryName,
                QStringLiteral("フォルダ「%1」を開けません: %2").arg(reached, systemReason(err)));
        }
        // Closes the parent and steps down, so a deep path holds at most two descriptors at once.
        dir = std::move(next);
    }
    return dir;
}

QString ZipArchive::Impl::copyOut(qsizetype index, const QString &requestedName,
                                  const QString &folder, bool writeData)
{
    // index is used unchecked: extract gets it from find, and verify tests the range first.
    const Entry &entry = entries[std::size_t(index)];
    // Both names are tested because they can come from different places: the stored one names the
    // data, the requested one decides where the copy goes.
    if (isUnsafeEntryName(entry.name) || isUnsafeEntryName(requestedName))
        failEntry(entry.name, QStringLiteral("展開先フォルダの外を指す名前です"));

    QStringList parts;
    qsizetype start = 0;
    // Runs one step past the last character so that the end closes the final part like a
    // separator. Empty parts are dropped: "a//b\c.png" gives "a", "b" and "c.png".
    for (qsizetype i = 0; i <= requestedName.size(); ++i) {
        if (i == requestedName.size() || isSeparator(requestedName[i])) {
            if (i > start)
                parts.append(requestedName.mid(start, i - start));
            start = i + 1;
        }
    }
    // Catches "" and names made of separators only. It must come before back(), which needs a
    // non-empty string.
    if (parts.isEmpty())
        failEntry(entry.name, QStringLiteral("名前が空です"));
    const bool isFolder = isSeparator(requestedName.back());
    // Used for messages and the return value only; the file itself is reached through the folder
    // descriptor and its last name part.
    const QString target = scratchPathOf(folder, parts.join(u'/'));
    if (isFolder) {
        openFolders(folder, parts, entry.name);
        return target;
    }

    checkEntry(entry);
    // Removes the file name from parts, leaving only folders for openFolders.
    const QString leafName = parts.takeLast();
    const Fd dir = openFolders(folder, parts, entry.name);

    // The copy must fit the volume: a full disk is worse than a refused entry. The open folder
    // itself is asked, which spares a mount-table walk per entry of a long listing.
    struct statvfs volume {};
    if (entry.size > 0 && ::fstatvfs(dir.get(), &volume) == 0) {
        // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1,000 blocks of
        // 4,096 bytes are 4,096,000 bytes. If fstatvfs fails the test is skipped, and a full disk
        // then shows up as a write error.
        const quint64 available = quint64(volume.f_bavail) * quint64(volume.f_frsize);
        if (available < entry.size)
            failEntry(entry.name,
                      QStringLiteral("空き容量が足りません (必要 %1 バイト、空き %2 バイト)")
                          .arg(entry.size)
                          .arg(available));
    }

    // Opened before any existing copy is removed, so an entry libzip cannot open leaves the
    // earlier file in place.
    std::unique_ptr<zip_file_t, ZipFileClose> file(
        zip_fopen_index(zip.get(), zip_uint64_t(index), 0));
    if (!file)
        failEntry(entry.name, libzipReason(zip_error_code_zip(zip_get_error(zip.get()))));

    const QByteArray leaf = QFile::encodeName(leafName);
    Fd out;
    if (writeData) {
        struct stat st {};
        if (::fstatat(dir.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                failEntry(entry.name, QStringLiteral("「%1」はシンボリックリンクです").arg(target));
            if (!S_ISREG(st.st_mode))
                failEntry(entry.name, QStringLiteral("「%1」はファイルではありません").arg(target));
            // Replaced, not rewritten in place: a hard link to a file elsewhere stays untouched.
            if (::unlinkat(dir.get(), leaf.constData(), 0) != 0)
                failEntry(entry.name, QStringLiteral("「%1」を置き換えられません: %2")
                                          .arg(target, systemReason(errno)));
        }
        // O_EXCL makes the call fail if something took the name after the unlink, rather than
        // writing into it.
        out = Fd(::openat(dir.get(), leaf.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out.valid())
            failEntry(entry.name,
                      QStringLiteral("「%1」を作れません: %2").arg(target, systemReason(errno)));
    }
    // A partial copy is removed on every failure below.
    struct PartialCopy {
        // Borrowed from the local dir, as leaf is. The guard is declared after both, so it is
        // destroyed first and can still use them while an exception unwinds.
        int dir;
        const QByteArray &leaf;
        bool active;
        ~PartialCopy()
        {
            if (active)
                ::unlinkat(dir, leaf.constData(), 0);
        }
    } partial{dir.get(), leaf, writeData};

    if (buffer.size() < kBufferSize)
        buffer.resize(kBufferSize);
    quint64 total = 0;
    for (;;) {
        // libzip checks the CRC only on the read that reports the end, so read until then.
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
            failEntry(entry.name, libzipReason(zip_error_code_zip(zip_file_get_error(file.get()))));
        if (n == 0)
            break;
        // libzip goes on inflating past a size that lies: stop at the declared size.
        if (quint64(n) > entry.size - total)
            failEntry(entry.name, QStringLiteral("宣言されたサイズ (%1 バイト) を超えるデータが"
                                                 "あります (データが壊れています)")
                                      .arg(entry.size));
        // total stays at or below entry.size, so the subtraction above cannot wrap. For 300,000
        // declared bytes and reads that fill the buffer, it goes 262,144, then 300,000, and the
        // next read must return 0.
        total += quint64(n);
        if (writeData) {
            const char *p = buffer.data();
            std::size_t left = std::size_t(n);
            // write may take only part of the data, so p and left advance by what was accepted
            // until the chunk is gone.
            while (left > 0) {
                const ssize_t written = ::write(out.get(), p, left);
                if (written < 0 && errno == EINTR)
                    continue;
                // A write of 0 bytes sets no errno, so it is reported as a full disk; this also
                // keeps the loop from spinning.
                if (written <= 0)
                    failEntry(entry.name,
                              QStringLiteral("「%1」に書き込めません: %2")
                                  .arg(target, systemReason(written < 0 ? errno : ENOSPC)));
                p += written;
                left -= std::size_t(written);
            }
        }
    }
    // The loop refuses data beyond the declared size; this refuses a stream that ends before it.
    if (total != entry.size)
        failEntry(entry.name, QStringLiteral("データが宣言されたサイズ (%1 バイト) より短く、"
                                             "壊れています")
                                  .arg(entry.size));
    // Closed by hand to see the code. release() comes first so that the deleter does not close the
    // stream a second time.
    const int closeCode = zip_fclose(file.release());
    if (closeCode != ZIP_ER_OK)
        failEntry(entry.name, libzipReason(closeCode));
    // Some file systems report a failed write only at close, so the result counts as part of the
    // copy.
    if (writeData && ::close(out.release()) != 0)
        failEntry(entry.name,
                  QStringLiteral("「%1」に書き込めません: %2").arg(target, systemReason(errno)));
    // Must stay after the last check: until here, leaving the function by an exception deletes the
    // file.
    partial.active = false;
    return target;
}

// The path is set first because open reads it and its messages quote it. When open throws, no
// object exists and Impl's members release what was opened.
ZipArchive::ZipArchive(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->open();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ZipArchive::~ZipArchive() = default;

const QString &ZipArchive::path() const
{
    return d->path;
}

qsizetype ZipArchive::count() const
{
    return qsizetype(d->entries.size());
}

// An index out of range gives a null string, not an exception, unlike verify.
QString ZipArchive::name(qsizetype i) const
{
    if (i < 0 || i >= count())
        return {};
    return d->entries[std::size_t(i)].name;
}

qsizetype ZipArchive::find(const QString &name) const
{
    return d->firstByFoldedName.value(lowerAZ(name), -1);
}

// The copy takes the spelling of the request, not of the archive: asking for "A.PNG" where the
// entry is "a.png" makes "A.PNG".
QString ZipArchive::extract(const QString &name, const QString &folder)
{
    const qsizetype i = find(name);
    if (i < 0)
        throw Error(
            QStringLiteral("ZIPファイル「%1」にエントリ「%2」がありません").arg(d->path, name));
    return d->copyOut(i, name, folder, true);
}

// Works by index, so it also reaches a later entry whose name repeats an earlier one, which
// extract cannot. Reading to the end makes libzip compare the CRC.
void ZipArchive::verify(qsizetype i, const QString &folder)
{
    if (i < 0 || i >= count())
        throw Error(
            QStringLiteral("ZIPファイル「%1」にエントリ番号 %2 がありません").arg(d->path).arg(i));
    d->copyOut(i, d->entries[std::size_t(i)].name, folder, false);
}

} // namespace vv

#include "platform/archive/ZipArchive.h"

#include "base/DecodeLimit.h"
#include "base/Error.h"
#include "base/MessageName.h"
#include "base/NameRules.h"
#include "base/PictureNames.h"
#include "base/WorkControl.h"
#include "platform/archive/ArchiveFile.h"
#include "platform/archive/EntryCopy.h"
#include "platform/archive/EntryName.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/archive/ZipRanges.h"

#include <QFile>

#include <QHash>
#include <QStringList>

#include <zip.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vv {

namespace {

// Deflate turns one compressed byte into at most about 1032 bytes; the slack covers headers
// and the tail of short streams. Other methods (bzip2 above all) legitimately go far beyond.
constexpr quint64 kMaxInflateRatio = 1032;
constexpr quint64 kEntrySlack = 64 * 1024;
constexpr std::size_t kBufferSize = 256 * 1024;

struct ZipDiscard {
    void operator()(zip_t *zip) const { zip_discard(zip); }
};

struct ZipFileClose {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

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
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("ZIPファイルとして読めません (%1)").arg(text);
    }
    }
}

// True when size bytes cannot come out of compressed bytes by inflating: the mark of an
// entry made to fill the disk.
bool beyondInflateRatio(quint64 size, quint64 compressed)
{
    return size > kEntrySlack && (size - kEntrySlack) / kMaxInflateRatio > compressed;
}

struct Entry {
    QString name;
    quint64 size = 0;
    quint64 compressedSize = 0;
    qint32 method = ZIP_CM_STORE;
    quint16 encryption = ZIP_EM_NONE;
};

} // namespace

struct ZipArchive::Directory {
    QString path;
    std::vector<Entry> entries;
    QHash<QString, qsizetype> firstByFoldedName;
};

struct ZipArchive::Impl {
    QString path;
    std::unique_ptr<zip_t, ZipDiscard> zip;
    std::shared_ptr<const Directory> directory;
    std::vector<char> buffer;
    WorkControl *control = nullptr;

    [[noreturn]] void failOpen(const QString &reason) const
    {
        throw Error(
            QStringLiteral("ZIPファイル「%1」を開けません: %2").arg(messageName(path), reason));
    }
    [[noreturn]] void failEntry(const QString &entryName, const QString &reason) const
    {
        throw Error(QStringLiteral("ZIPファイル「%1」のエントリ「%2」を展開できません: %3")
                        .arg(messageName(path), messageName(entryName), reason));
    }

    void openFile();
    void open(const WorkControl *listing);
    void reopen(std::shared_ptr<const Directory> read);
    [[nodiscard]] const std::vector<Entry> &entries() const { return directory->entries; }
    QString refusal(const Entry &entry) const;
    void checkEntry(const Entry &entry) const;
    QString copyOut(qsizetype index, const QString &requestedName, const ScratchPlace &folder,
                    bool writeData, const CopyBound &bound);
    QString copyEntry(const Entry &entry, qsizetype index, const QString &requestedName,
                      const ScratchPlace &folder, bool writeData, const CopyBound &bound);
};

void ZipArchive::Impl::openFile()
{
    ArchiveFile file;
    try {
        file = openArchiveFile(path);
    } catch (const FileFailure &failure) {
        failOpen(failure.message());
    }
    if (!file.zip && file.zipError == ZIP_ER_NOZIP)
        throw ZipDirectoryMissing(QStringLiteral("ZIPファイル「%1」を開けません: %2")
                                      .arg(messageName(path), libzipReason(file.zipError)));
    if (!file.zip)
        failOpen(libzipReason(file.zipError));
    zip.reset(file.zip);
}

void ZipArchive::Impl::reopen(std::shared_ptr<const Directory> read)
{
    directory = std::move(read);
    path = directory->path;
    openFile();
    if (zip_get_num_entries(zip.get(), 0) != zip_int64_t(directory->entries.size()))
        failOpen(QStringLiteral("開いた後でファイルが変わりました"));
}

void ZipArchive::Impl::open(const WorkControl *listing)
{
    openFile();
    zip_t *opened = zip.get();
    const zip_int64_t n = zip_get_num_entries(opened, 0);
    if (n < 0)
        failOpen(libzipReason(ZIP_ER_INCONS));
    auto read = std::make_shared<Directory>();
    read->path = path;
    std::vector<Entry> &entries = read->entries;
    QHash<QString, qsizetype> &firstByFoldedName = read->firstByFoldedName;
    entries.reserve(std::size_t(n));
    firstByFoldedName.reserve(qsizetype(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        if (listing)
            listing->throwIfCancelled();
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
        if (zst.valid & ZIP_STAT_SIZE)
            entry.size = zst.size;
        if (zst.valid & ZIP_STAT_COMP_SIZE)
            entry.compressedSize = zst.comp_size;
        if (zst.valid & ZIP_STAT_COMP_METHOD)
            entry.method = zst.comp_method;
        if (zst.valid & ZIP_STAT_ENCRYPTION_METHOD)
            entry.encryption = zst.encryption_method;
        const QString key = lowerAZ(entry.name);
        if (!firstByFoldedName.contains(key)) // the first of names equal but for A-Z case wins
            firstByFoldedName.insert(key, qsizetype(i));
        entries.push_back(std::move(entry));
    }
    // Entries that share their stored bytes make one stream inflate many times over: refuse
    // the archive before inflating any of them.
    // The directory is read in order through a buffer; the local headers lie all over the
    // file, and a buffered read would fill a whole buffer for each of their few bytes.
    QFile directoryFile(path);
    QFile headersFile(path);
    if (directoryFile.open(QIODevice::ReadOnly) &&
        headersFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered) &&
        entryRangesOverlap(directoryFile, headersFile, listing).value_or(false))
        failOpen(QStringLiteral("エントリのデータが重なり合っています (ZIP 爆弾の疑い)"));
    directory = std::move(read);
}

QString ZipArchive::Impl::refusal(const Entry &entry) const
{
    if (QString reason = entryNameRefusal(entry.name); !reason.isEmpty())
        return reason;
    if (entry.size == 0 && isListedEntryName(entry.name)) // no picture is empty
        return emptyEntryReason();
    // No picture the decoders accept can be larger than its pixels: an entry beyond that is
    // refused before gigabytes are inflated or written.
    if (entry.size > quint64(decodeLimitBytes()))
        return QStringLiteral(
                   "展開後の大きさ (%1 バイト) が表示できる上限 (%2 バイト) を超えています")
            .arg(entry.size)
            .arg(decodeLimitBytes());
    return {};
}

void ZipArchive::Impl::checkEntry(const Entry &entry) const
{
    if (entry.encryption != ZIP_EM_NONE)
        failEntry(entry.name, QStringLiteral("暗号化されたエントリには対応していません"));
    if (!zip_compression_method_supported(entry.method, 0))
        failEntry(entry.name, QStringLiteral("未対応の圧縮方式です (方式 %1)").arg(entry.method));
    if (entry.method == ZIP_CM_DEFLATE && beyondInflateRatio(entry.size, entry.compressedSize))
        failEntry(
            entry.name,
            QStringLiteral("圧縮率がありえない値です (%1 バイトから %2 バイト、ZIP 爆弾の疑い)")
                .arg(entry.compressedSize)
                .arg(entry.size));
}

QString ZipArchive::Impl::copyOut(qsizetype index, const QString &requestedName,
                                  const ScratchPlace &folder, bool writeData,
                                  const CopyBound &bound)
{
    const Entry &entry = entries()[std::size_t(index)];
    // The file system states its reason alone; the archive and the entry are named here.
    try {
        return copyEntry(entry, index, requestedName, folder, writeData, bound);
    } catch (const FileFailure &failure) {
        failEntry(entry.name, failure.message());
    }
}

QString ZipArchive::Impl::copyEntry(const Entry &entry, qsizetype index,
                                    const QString &requestedName, const ScratchPlace &folder,
                                    bool writeData, const CopyBound &bound)
{
    if (const QString reason = refusal(entry); !reason.isEmpty())
        failEntry(entry.name, reason);
    if (isUnsafeEntryName(requestedName))
        failEntry(entry.name, unsafeNameReason());

    QStringList parts = entryNameParts(requestedName);
    if (parts.isEmpty())
        failEntry(entry.name, QStringLiteral("名前が空です"));
    const bool isFolder = requestedName.endsWith(u'/') || requestedName.endsWith(u'\\');
    const QString target = copyPathOf(folder, parts.join(u'/'));
    if (isFolder) {
        const ScratchFolder created(folder, parts);
        return target;
    }

    checkEntry(entry);
    const QString leafName = parts.takeLast();
    const ScratchFolder dir(folder, parts);

    // The copy must fit the volume: a full disk is worse than a refused entry. A check writes
    // nothing and never fails for room.
    if (writeData && entry.size > 0) {
        const std::optional<quint64> available = dir.freeSpace();
        if (available && *available < entry.size)
            failEntry(entry.name,
                      QStringLiteral("空き容量が足りません (必要 %1 バイト、空き %2 バイト)")
                          .arg(entry.size)
                          .arg(*available));
    }

    std::unique_ptr<zip_file_t, ZipFileClose> file(
        zip_fopen_index(zip.get(), zip_uint64_t(index), 0));
    if (!file)
        failEntry(entry.name, libzipReason(zip_error_code_zip(zip_get_error(zip.get()))));

    // Created only when data is written; a partial copy is removed on every failure below.
    std::optional<ScratchFile> out;
    if (writeData)
        out.emplace(dir, leafName);

    if (buffer.size() < kBufferSize)
        buffer.resize(kBufferSize);
    EntryCopy copy(out ? &*out : nullptr, bound, std::numeric_limits<quint64>::max(),
                   out ? dir.freeSpace() : std::nullopt);
    for (;;) {
        if (control)
            control->throwIfCancelled();
        // libzip checks the CRC only on the read that reports the end, so read until then.
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
            failEntry(entry.name, libzipReason(zip_error_code_zip(zip_file_get_error(file.get()))));
        if (n == 0)
            break;
        // libzip goes on inflating past a size that lies: stop at the declared size.
        if (quint64(n) > entry.size - copy.total())
            failEntry(entry.name, QStringLiteral("宣言されたサイズ (%1 バイト) を超えるデータが"
                                                 "あります (データが壊れています)")
                                      .arg(entry.size));
        if (const QString reason = copy.add(buffer.data(), std::size_t(n)); !reason.isEmpty())
            failEntry(entry.name, reason);
    }
    if (copy.total() != entry.size)
        failEntry(entry.name, QStringLiteral("データが宣言されたサイズ (%1 バイト) より短く、"
                                             "壊れています")
                                  .arg(entry.size));
    const int closeCode = zip_fclose(file.release());
    if (closeCode != ZIP_ER_OK)
        failEntry(entry.name, libzipReason(closeCode));
    if (const QString reason = copy.finish(); !reason.isEmpty())
        failEntry(entry.name, reason);
    if (out)
        out->close();
    return target;
}

ZipArchive::ZipArchive(const QString &path, WorkControl *control) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->open(control);
}

ZipArchive::ZipArchive(std::shared_ptr<const Directory> directory) : d(std::make_unique<Impl>())
{
    d->reopen(std::move(directory));
}

std::shared_ptr<const ZipArchive::Directory> ZipArchive::directory() const
{
    return d->directory;
}

ZipArchive::~ZipArchive() = default;

QString ZipArchive::kind() const
{
    return QStringLiteral("ZIP");
}

std::unique_ptr<ArchiveReader> ZipArchive::another() const
{
    return std::make_unique<ZipArchive>(d->directory);
}

void ZipArchive::setControl(WorkControl *control)
{
    d->control = control;
}

const QString &ZipArchive::path() const
{
    return d->path;
}

qsizetype ZipArchive::count() const
{
    return qsizetype(d->entries().size());
}

QString ZipArchive::name(qsizetype i) const
{
    if (i < 0 || i >= count())
        return {};
    return d->entries()[std::size_t(i)].name;
}

QString ZipArchive::refusal(qsizetype i) const
{
    return i < 0 || i >= count() ? QString() : d->refusal(d->entries()[std::size_t(i)]);
}

qsizetype ZipArchive::find(const QString &name) const
{
    return d->directory->firstByFoldedName.value(lowerAZ(name), -1);
}

QString ZipArchive::extract(const QString &name, const ScratchPlace &folder, const CopyBound &bound)
{
    const qsizetype i = find(name);
    if (i < 0)
        throw Error(QStringLiteral("ZIPファイル「%1」にエントリ「%2」がありません")
                        .arg(messageName(d->path), messageName(name)));
    return d->copyOut(i, name, folder, true, bound);
}

void ZipArchive::verify(qsizetype i, const ScratchPlace &folder)
{
    if (i < 0 || i >= count())
        throw Error(QStringLiteral("ZIPファイル「%1」にエントリ番号 %2 がありません")
                        .arg(messageName(d->path))
                        .arg(i));
    // Showing looks the name up, so of names equal but for A-Z case the first one is read:
    // that is the entry to check.
    const QString &name = d->entries()[std::size_t(i)].name;
    d->copyOut(find(name), name, folder, false, {});
}

} // namespace vv

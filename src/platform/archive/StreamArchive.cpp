#include "platform/archive/StreamArchive.h"

#include "base/DecodeLimit.h"
#include "base/Error.h"
#include "base/MessageName.h"
#include "base/NameRules.h"
#include "base/PictureNames.h"
#include "base/WorkControl.h"
#include "platform/archive/ArchiveReasons.h"
#include "platform/archive/EntryCopy.h"
#include "platform/archive/EntryName.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/files/FileStamp.h"
#include "platform/files/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vv {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// The file is read a block at a time, and so is what the compressions over it hold. A block of
// a 7z or RAR file can inflate a few thousand times inside the library before it calls for the
// next one, which is where a cancel is seen: the file's blocks are small.
constexpr int kFileBlockSize = 16 * 1024;
constexpr int kUnpackedBlockSize = 64 * 1024;
// Positioned readers kept for the readers to come (the strip's, a new worker's): each holds the
// decoder's state, a dictionary of up to tens of megabytes for 7z and RAR.
constexpr std::size_t kIdleCursors = 2;
// Passing over this many entries or more is a far read: the window keeps answering meanwhile.
constexpr qsizetype kFarSteps = 2;
// Compressions stacked over the archive that are undone. A file can hold a compression of
// itself, which libarchive's own choice of filters would stack without end inside the open:
// the stack is found here from the bytes, and a file that needs more is refused.
constexpr std::size_t kMostFilters = 2;
// Bytes of each level that tell whether another compression lies under it.
constexpr qsizetype kFilterHeadBytes = 512;

struct StreamEntry {
    QString name;
    qint64 size = -1; // -1: the header declares none (the data ends where it ends)
    bool linkOrDevice = false;
    bool encrypted = false;
};

const QString kPasswordReason = QStringLiteral("パスワードで保護されています");

// The kind that an archive's name promises, for messages before its bytes have said more.
QString kindByName(const QString &path)
{
    const QString ext = lowerAZ(extensionOf(path));
    if (ext == QStringLiteral(".rar") || ext == QStringLiteral(".cbr"))
        return QStringLiteral("RAR");
    if (ext == QStringLiteral(".7z") || ext == QStringLiteral(".cb7"))
        return QStringLiteral("7z");
    if (ext == QStringLiteral(".tar") || ext == QStringLiteral(".cbt"))
        return QStringLiteral("tar");
    if (isZipPath(path))
        return QStringLiteral("ZIP");
    return QStringLiteral("アーカイブ");
}

QString kindOfFormat(int format)
{
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
        return QStringLiteral("RAR");
    case ARCHIVE_FORMAT_7ZIP:
        return QStringLiteral("7z");
    case ARCHIVE_FORMAT_ZIP:
        return QStringLiteral("ZIP");
    default:
        return QStringLiteral("tar");
    }
}

QString libarchiveReason(archive *a)
{
    const char *text = archive_error_string(a);
    if (!text)
        return QStringLiteral("データが壊れています");
    const QString reason = QString::fromLocal8Bit(text);
    if (reason.contains(QStringLiteral("ncrypt")) || reason.contains(QStringLiteral("assphrase")))
        return kPasswordReason;
    return archiveReasonOf(reason);
}

// The decompression filters libarchive does in-process, by the code it names them with. A
// filter that would hand the data to an outside program (libarchive says so by a warning when
// it is registered) is never used: no bytes of an archive ever choose a program to run.
using FilterSupport = int (*)(archive *);
struct Filter {
    int code;
    FilterSupport support;
};
const std::vector<int> &inProcessFilters()
{
    static const std::vector<int> filters = [] {
        std::vector<int> usable;
        for (const Filter filter : {Filter{ARCHIVE_FILTER_GZIP, archive_read_support_filter_gzip},
                                    Filter{ARCHIVE_FILTER_BZIP2, archive_read_support_filter_bzip2},
                                    Filter{ARCHIVE_FILTER_XZ, archive_read_support_filter_xz},
                                    Filter{ARCHIVE_FILTER_LZMA, archive_read_support_filter_lzma},
                                    Filter{ARCHIVE_FILTER_ZSTD, archive_read_support_filter_zstd},
                                    Filter{ARCHIVE_FILTER_LZ4, archive_read_support_filter_lz4}}) {
            archive *probe = archive_read_new();
            if (filter.support(probe) == ARCHIVE_OK)
                usable.push_back(filter.code);
            archive_read_free(probe);
        }
        return usable;
    }();
    return filters;
}

// The compression that bytes (the first of a file or of what a compression holds) start
// with, by its mark; ARCHIVE_FILTER_NONE for any other bytes.
int compressionOf(const QByteArray &head)
{
    const auto startsWith = [&head](const char *magic, qsizetype size) {
        return head.startsWith(QByteArray::fromRawData(magic, size));
    };
    int code = ARCHIVE_FILTER_NONE;
    // A tar's first header, whatever the name in it starts with, is no compression.
    if (head.mid(257, 5) == QByteArrayLiteral("ustar"))
        return code;
    if (startsWith("\x1f\x8b\x08", 3))
        code = ARCHIVE_FILTER_GZIP;
    else if (startsWith("BZh", 3) && head.size() > 3 && head[3] >= '1' && head[3] <= '9')
        code = ARCHIVE_FILTER_BZIP2;
    else if (startsWith("\xfd"
                        "7zXZ\x00",
                        6))
        code = ARCHIVE_FILTER_XZ;
    else if (startsWith("\x5d\x00\x00", 3))
        code = ARCHIVE_FILTER_LZMA;
    else if (startsWith("\x28\xb5\x2f\xfd", 4))
        code = ARCHIVE_FILTER_ZSTD;
    else if (startsWith("\x04\x22\x4d\x18", 4))
        code = ARCHIVE_FILTER_LZ4;
    const std::vector<int> &usable = inProcessFilters();
    return std::find(usable.begin(), usable.end(), code) != usable.end() ? code
                                                                         : ARCHIVE_FILTER_NONE;
}

// The entry's name as stored: RAR and 7z keep Unicode; tar and ZIP keep bytes, decoded by the
// rules of ZIP names (UTF-8, else CP932, else CP437).
QString entryNameOf(archive_entry *entry, int format)
{
    const int base = format & ARCHIVE_FORMAT_BASE_MASK;
    const bool unicodeFormat = base != ARCHIVE_FORMAT_TAR && base != ARCHIVE_FORMAT_ZIP;
    if (unicodeFormat) {
        if (const wchar_t *wide = archive_entry_pathname_w(entry))
            return QString::fromWCharArray(wide);
        if (const char *utf8 = archive_entry_pathname_utf8(entry))
            return QString::fromUtf8(utf8);
    }
    const char *raw = archive_entry_pathname(entry);
    if (raw)
        return decodeEntryName(QByteArray(raw), false);
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    return {};
}

} // namespace

namespace {

// The file as a libarchive reader reads it, a block at a time. Its read stops once the work it
// serves is cancelled: a solid archive decodes every entry before the one asked for inside one
// library call, which then ends at the next block instead of at the entry.
struct FileSource {
    QFile file;
    QByteArray block{kFileBlockSize, Qt::Uninitialized};
    WorkControl *control = nullptr; // of the work using the reader now, if any
    bool cancelled = false;         // a read was refused for that reason

    static la_ssize_t read(archive *a, void *data, const void **buffer)
    {
        auto *source = static_cast<FileSource *>(data);
        if (source->control && source->control->stopsHere()) {
            source->cancelled = true;
            archive_set_error(a, ECANCELED, "cancelled");
            return ARCHIVE_FATAL;
        }
        const qint64 n = source->file.read(source->block.data(), source->block.size());
        if (n < 0) {
            archive_set_error(a, EIO, "%s", qPrintable(source->file.errorString()));
            return ARCHIVE_FATAL;
        }
        *buffer = source->block.constData();
        return la_ssize_t(n);
    }
    static la_int64_t seek(archive *, void *data, la_int64_t offset, int whence)
    {
        auto *source = static_cast<FileSource *>(data);
        const qint64 base = whence == SEEK_CUR   ? source->file.pos()
                            : whence == SEEK_END ? source->file.size()
                                                 : 0;
        const qint64 to = base + offset;
        if (to < 0 || !source->file.seek(to))
            return ARCHIVE_FATAL;
        return to;
    }
    static la_int64_t skip(archive *, void *data, la_int64_t request)
    {
        auto *source = static_cast<FileSource *>(data);
        const qint64 at = source->file.pos();
        const qint64 to =
            std::min<qint64>(at + std::max<la_int64_t>(request, 0), source->file.size());
        return source->file.seek(to) ? to - at : 0;
    }
};

// Throws Cancelled when source refused a read because its work was cancelled.
void throwIfCancelled(const FileSource &source)
{
    if (source.cancelled)
        throw Cancelled();
}

// What the compressions over an archive hold, as its reader reads it: a reader of libarchive's
// raw format over the file undoes them, and hands the archive's reader a block of what it
// undid at a time. The archive's reader thus calls back at every block of undone data, however
// much a block of the file inflates to, and its read stops there once the work it serves is
// cancelled; the raw reader undoes the compressions it was given and no others.
struct UnpackedSource {
    FileSource *file = nullptr;
    archive *raw = nullptr;
    QByteArray block{kUnpackedBlockSize, Qt::Uninitialized};

    UnpackedSource() = default;
    UnpackedSource(const UnpackedSource &) = delete;
    UnpackedSource &operator=(const UnpackedSource &) = delete;
    ~UnpackedSource()
    {
        if (raw)
            archive_read_free(raw);
    }

    static la_ssize_t read(archive *a, void *data, const void **buffer)
    {
        auto *source = static_cast<UnpackedSource *>(data);
        if (source->file->control && source->file->control->cancelled())
            source->file->cancelled = true;
        if (source->file->cancelled) {
            archive_set_error(a, ECANCELED, "cancelled");
            return ARCHIVE_FATAL;
        }
        const la_ssize_t n =
            archive_read_data(source->raw, source->block.data(), std::size_t(source->block.size()));
        if (n < 0) {
            const char *reason = archive_error_string(source->raw);
            archive_set_error(a, archive_errno(source->raw), "%s", reason ? reason : "unreadable");
            return ARCHIVE_FATAL;
        }
        *buffer = source->block.constData();
        return n;
    }
};

} // namespace

// One libarchive reader of the file, and how far it has read: next is the index of the header
// it reads next. decoded tells whether any entry's data came out of it yet; readThrough makes
// it decode a little of the first entry it passes (see passTo).
struct StreamArchive::Cursor {
    archive *reader = nullptr;
    FileSource source;
    std::unique_ptr<UnpackedSource> unpacked; // when the archive lies under compressions
    qsizetype next = 0;
    bool decoded = false;
    bool readThrough = false;
    ~Cursor()
    {
        if (reader)
            archive_read_free(reader);
    }
};

struct StreamArchive::Shared {
    QString path;
    QString kind;
    bool sevenZip = false;
    FileStamp stamp;
    std::vector<StreamEntry> entries;
    QHash<QString, qsizetype> firstByFoldedName;
    std::exception_ptr damage;

    // The compressions the archive lies under, outermost first: set by list(), undone by every
    // reader of it.
    std::vector<int> filters;

    std::mutex mutex; // guards idle
    std::vector<std::unique_ptr<Cursor>> idle;

    [[noreturn]] void failOpen(const QString &reason) const
    {
        throw Error(QStringLiteral("%1ファイル「%2」を開けません: %3")
                        .arg(kind, messageName(path), reason));
    }
    [[noreturn]] void failEntry(const QString &entryName, const QString &reason) const
    {
        throw Error(QStringLiteral("%1ファイル「%2」のエントリ「%3」を展開できません: %4")
                        .arg(kind, messageName(path), messageName(entryName), reason));
    }

    // A reader at the start of the file; throws as opening the archive does, and Cancelled
    // when control was cancelled.
    std::unique_ptr<Cursor> openCursor(WorkControl *control = nullptr) const;
    // Opens the file for source, for the work control serves.
    void openFile(FileSource &source, WorkControl *control) const;
    // A raw reader over source that undoes the compressions of stack and stands at their
    // data; throws as opening the archive does.
    std::unique_ptr<UnpackedSource> openUnpacker(FileSource &source,
                                                 const std::vector<int> &stack) const;
    // The first bytes of what the compressions stack makes of the file, through a reader that
    // undoes them and no others; empty when that reader cannot read them.
    QByteArray headUnder(const std::vector<int> &stack, WorkControl *control) const;
    // Sets filters from the bytes of the file and of each compression in turn.
    void findFilters(WorkControl *control);
    void list(WorkControl *control);
};

void StreamArchive::Shared::openFile(FileSource &source, WorkControl *control) const
{
    source.control = control;
    source.file.setFileName(path);
    if (!source.file.open(QIODevice::ReadOnly))
        failOpen(source.file.errorString());
}

std::unique_ptr<UnpackedSource>
StreamArchive::Shared::openUnpacker(FileSource &source, const std::vector<int> &stack) const
{
    auto unpacked = std::make_unique<UnpackedSource>();
    unpacked->file = &source;
    unpacked->raw = archive_read_new();
    if (!unpacked->raw)
        failOpen(QStringLiteral("メモリが足りません"));
    archive *a = unpacked->raw;
    archive_read_support_format_raw(a);
    // Filters named here are the only ones: libarchive chooses none of its own.
    for (const int code : stack)
        if (archive_read_append_filter(a, code) != ARCHIVE_OK)
            failOpen(libarchiveReason(a));
    archive_read_set_callback_data(a, &source);
    archive_read_set_read_callback(a, &FileSource::read);
    archive_read_set_skip_callback(a, &FileSource::skip);
    archive_entry *header = nullptr;
    if (archive_read_open1(a) != ARCHIVE_OK || archive_read_next_header(a, &header) != ARCHIVE_OK) {
        throwIfCancelled(source);
        failOpen(libarchiveReason(a));
    }
    return unpacked;
}

QByteArray StreamArchive::Shared::headUnder(const std::vector<int> &stack,
                                            WorkControl *control) const
{
    FileSource source;
    openFile(source, control);
    QByteArray head(kFilterHeadBytes, Qt::Uninitialized);
    qsizetype got = 0;
    try {
        const std::unique_ptr<UnpackedSource> unpacked = openUnpacker(source, stack);
        while (got < head.size()) {
            const la_ssize_t n =
                archive_read_data(unpacked->raw, head.data() + got, std::size_t(head.size() - got));
            if (n <= 0)
                break;
            got += qsizetype(n);
        }
    } catch (const Error &) {
        // Compressed data that cannot be undone: the archive's open says why.
    }
    throwIfCancelled(source);
    head.truncate(got);
    return head;
}

void StreamArchive::Shared::findFilters(WorkControl *control)
{
    // Anything but a regular file is left to the open, which refuses it without blocking.
    QByteArray head;
    if (QFile file(path); QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        head = file.read(kFilterHeadBytes);
    filters.clear();
    for (int code = compressionOf(head);; code = compressionOf(head)) {
        // A compression not read here is named, on the file or under another compression.
        if (const QString unread = unreadCompressionOf(head); !unread.isEmpty())
            failOpen(unsupportedCompressionReason(unread));
        if (code == ARCHIVE_FILTER_NONE)
            break;
        if (filters.size() == kMostFilters)
            failOpen(QStringLiteral("データが壊れています (圧縮が %1 重を超えて重なっています)")
                         .arg(kMostFilters));
        filters.push_back(code);
        head = headUnder(filters, control);
    }
}

std::unique_ptr<StreamArchive::Cursor> StreamArchive::Shared::openCursor(WorkControl *control) const
{
    // A FIFO or device named like an archive is refused before anything would block on it.
    const QFileInfo info(path);
    if (!info.exists())
        failOpen(QStringLiteral("ファイルがありません"));
    if (!info.isFile())
        failOpen(QStringLiteral("通常のファイルではありません"));
    if (info.size() == 0)
        failOpen(QStringLiteral("空のファイルです"));
    auto cursor = std::make_unique<Cursor>();
    cursor->reader = archive_read_new();
    if (!cursor->reader)
        failOpen(QStringLiteral("メモリが足りません"));
    archive *a = cursor->reader;
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_tar(a);
    // A ZIP archive comes here only when its directory at the end is missing (a download cut
    // short): it is read from the front, by the local header before each entry.
    archive_read_support_format_zip_streamable(a);
    openFile(cursor->source, control);
    if (filters.empty()) {
        archive_read_set_callback_data(a, &cursor->source);
        archive_read_set_read_callback(a, &FileSource::read);
        archive_read_set_seek_callback(a, &FileSource::seek);
        archive_read_set_skip_callback(a, &FileSource::skip);
    } else {
        // The compressions found in the bytes, and no more, are undone outside the archive's
        // reader, which libarchive then lets choose no filters of its own.
        cursor->unpacked = openUnpacker(cursor->source, filters);
        archive_read_set_callback_data(a, cursor->unpacked.get());
        archive_read_set_read_callback(a, &UnpackedSource::read);
    }
    if (archive_read_open1(a) != ARCHIVE_OK) {
        throwIfCancelled(cursor->source);
        failOpen(libarchiveReason(a));
    }
    return cursor;
}

void StreamArchive::Shared::list(WorkControl *control)
{
    findFilters(control);
    std::unique_ptr<Cursor> cursor = openCursor(control);
    archive *a = cursor->reader;
    for (;;) {
        if (control)
            control->throwIfCancelled();
        archive_entry *header = nullptr;
        const int status = archive_read_next_header(a, &header);
        throwIfCancelled(cursor->source); // a refused read can look like damage or the end
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            const bool encrypted = archive_read_has_encrypted_entries(a) > 0;
            const QString reason = encrypted ? kPasswordReason : libarchiveReason(a);
            if (entries.empty())
                failOpen(reason);
            // What came before the damage stays listed; the listing ends with it.
            try {
                throw Error(
                    QStringLiteral("%1ファイル「%2」のエントリ「%3」の後が読めません: %4")
                        .arg(kind, messageName(path), messageName(entries.back().name), reason));
            } catch (...) {
                damage = std::current_exception();
            }
            break;
        }
        if (entries.empty()) {
            kind = kindOfFormat(archive_format(a));
            sevenZip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP;
        }
        StreamEntry entry;
        entry.name = entryNameOf(header, archive_format(a));
        const auto type = archive_entry_filetype(header);
        if (type == AE_IFDIR && !entry.name.endsWith(u'/'))
            entry.name += u'/';
        entry.linkOrDevice =
            (type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(header) != nullptr;
        entry.encrypted = archive_entry_is_encrypted(header) != 0;
        if (archive_entry_size_is_set(header)) {
            entry.size = archive_entry_size(header);
        } else if (type == AE_IFREG && !entry.linkOrDevice && isListedEntryName(entry.name)) {
            // A picture whose header declares no size is read into. A RAR 5 "file copy" entry
            // comes out of libarchive (3.6) so, without data and without the entry it copies:
            // found empty, it is refused as any empty picture is.
            char first = 0;
            if (archive_read_data(a, &first, 1) == 0)
                entry.size = 0;
        }
        // The entry's data is passed here, as the next header would: when the file ends inside
        // it (a download cut short), the entry is no page and the listing ends before it.
        if (archive_read_data_skip(a) < ARCHIVE_WARN) {
            throwIfCancelled(cursor->source);
            const QString reason = libarchiveReason(a);
            if (entries.empty())
                failOpen(reason);
            try {
                throw Error(QStringLiteral("%1ファイル「%2」のエントリ「%3」から先が読めません: %4")
                                .arg(kind, messageName(path), messageName(entry.name), reason));
            } catch (...) {
                damage = std::current_exception();
            }
            break;
        }
        const QString key = lowerAZ(entry.name);
        if (!firstByFoldedName.contains(key)) // the first of names equal but for A-Z case wins
            firstByFoldedName.insert(key, qsizetype(entries.size()));
        entries.push_back(std::move(entry));
        ++cursor->next;
    }
    // The listing reader stands at the end: of no use to anyone.
}

namespace {

// Listings of the files opened now, so that every reader of an unchanged file (the window's,
// each worker's, the strip's) shares one listing pass and the positioned readers.
std::mutex listingsMutex;
QHash<QString, std::weak_ptr<StreamArchive::Shared>> &listings()
{
    static QHash<QString, std::weak_ptr<StreamArchive::Shared>> open;
    return open;
}

} // namespace

StreamArchive::StreamArchive(const QString &path, WorkControl *listingControl)
{
    const FileStamp stamp = fileStampOf(path);
    {
        const std::lock_guard lock(listingsMutex);
        if (const std::shared_ptr<Shared> known = listings().value(path).lock();
            known && stamp.size >= 0 && known->stamp == stamp) {
            shared = known;
            return;
        }
    }
    auto read = std::make_shared<Shared>();
    read->path = path;
    read->kind = kindByName(path);
    read->stamp = stamp;
    read->list(listingControl);
    shared = std::move(read);
    const std::lock_guard lock(listingsMutex);
    // Listings of files no reader holds any more go with this chance.
    for (auto it = listings().begin(); it != listings().end();)
        it = it->expired() ? listings().erase(it) : std::next(it);
    if (stamp.size >= 0)
        listings().insert(path, shared);
}

StreamArchive::StreamArchive(std::shared_ptr<Shared> sharedListing)
    : shared(std::move(sharedListing))
{
}

StreamArchive::~StreamArchive()
{
    // The position this reader reached is handed on to the next reader.
    if (!own)
        return;
    const std::lock_guard lock(shared->mutex);
    shared->idle.push_back(std::move(own));
    if (shared->idle.size() > kIdleCursors) {
        const auto least =
            std::min_element(shared->idle.begin(), shared->idle.end(),
                             [](const auto &a, const auto &b) { return a->next < b->next; });
        shared->idle.erase(least);
    }
}

std::unique_ptr<ArchiveReader> StreamArchive::another() const
{
    return std::unique_ptr<ArchiveReader>(new StreamArchive(shared));
}

const QString &StreamArchive::path() const
{
    return shared->path;
}

QString StreamArchive::kind() const
{
    return shared->kind;
}

void StreamArchive::setControl(WorkControl *workControl)
{
    control = workControl;
}

qsizetype StreamArchive::count() const
{
    return qsizetype(shared->entries.size());
}

QString StreamArchive::name(qsizetype i) const
{
    if (i < 0 || i >= count())
        return {};
    return shared->entries[std::size_t(i)].name;
}

QString StreamArchive::refusal(qsizetype i) const
{
    if (i < 0 || i >= count())
        return {};
    const StreamEntry &entry = shared->entries[std::size_t(i)];
    if (QString reason = entryNameRefusal(entry.name); !reason.isEmpty())
        return reason;
    if (entry.linkOrDevice)
        return QStringLiteral("リンクまたは特殊ファイルです");
    if (entry.encrypted)
        return kPasswordReason;
    // No picture is empty (a RAR 5 "file copy" entry is found empty by the listing).
    if (entry.size == 0 && isListedEntryName(entry.name))
        return emptyEntryReason();
    if (entry.size > decodeLimitBytes())
        return QStringLiteral(
                   "展開後の大きさ (%1 バイト) が表示できる上限 (%2 バイト) を超えています")
            .arg(entry.size)
            .arg(decodeLimitBytes());
    return {};
}

qsizetype StreamArchive::find(const QString &entryName) const
{
    return shared->firstByFoldedName.value(lowerAZ(entryName), -1);
}

std::exception_ptr StreamArchive::listingDamage() const
{
    return shared->damage;
}

bool StreamArchive::isFarFrom(qsizetype i) const
{
    qsizetype best = -1;
    if (own && own->next <= i)
        best = own->next;
    {
        const std::lock_guard lock(shared->mutex);
        for (const auto &cursor : shared->idle)
            if (cursor->next <= i)
                best = std::max(best, cursor->next);
    }
    return best < 0 ? i >= kFarSteps : i - best >= kFarSteps;
}

QString StreamArchive::extract(const QString &entryName, const ScratchPlace &folder,
                               const CopyBound &bound)
{
    const qsizetype i = find(entryName);
    if (i < 0)
        throw Error(QStringLiteral("%1ファイル「%2」にエントリ「%3」がありません")
                        .arg(shared->kind, messageName(shared->path), messageName(entryName)));
    return copyOut(i, entryName, folder, true, bound);
}

void StreamArchive::verify(qsizetype i, const ScratchPlace &folder)
{
    if (i < 0 || i >= count())
        throw Error(QStringLiteral("%1ファイル「%2」にエントリ番号 %3 がありません")
                        .arg(shared->kind, messageName(shared->path))
                        .arg(i));
    const QString &entryName = shared->entries[std::size_t(i)].name;
    copyOut(find(entryName), entryName, folder, false, {});
}

QString StreamArchive::copyOut(qsizetype index, const QString &requestedName,
                               const ScratchPlace &folder, bool writeData, const CopyBound &bound)
{
    const QString &entryName = shared->entries[std::size_t(index)].name;
    try {
        return copyEntry(index, requestedName, folder, writeData, bound);
    } catch (const FileFailure &failure) {
        shared->failEntry(entryName, failure.message());
    }
}

QString StreamArchive::copyEntry(qsizetype index, const QString &requestedName,
                                 const ScratchPlace &folder, bool writeData, const CopyBound &bound)
{
    const StreamEntry &entry = shared->entries[std::size_t(index)];
    if (const QString reason = refusal(index); !reason.isEmpty())
        shared->failEntry(entry.name, reason);
    if (isUnsafeEntryName(requestedName))
        shared->failEntry(entry.name, unsafeNameReason());
    QStringList parts = entryNameParts(requestedName);
    if (parts.isEmpty())
        shared->failEntry(entry.name, QStringLiteral("名前が空です"));
    const QString target = copyPathOf(folder, parts.join(u'/'));
    if (entry.name.endsWith(u'/')) {
        const ScratchFolder created(folder, parts);
        return target;
    }
    const QString leafName = parts.takeLast();
    const ScratchFolder dir(folder, parts);
    // Only a copy needs room: a check, which writes nothing, never fails for it.
    if (writeData && entry.size > 0) {
        const std::optional<quint64> available = dir.freeSpace();
        if (available && *available < quint64(entry.size))
            shared->failEntry(
                entry.name, QStringLiteral("空き容量が足りません (必要 %1 バイト、空き %2 バイト)")
                                .arg(entry.size)
                                .arg(*available));
    }

    // The reader that stands nearest before the entry: this object's own, or one handed on by
    // another reader; none such means reading from the start.
    {
        const std::lock_guard lock(shared->mutex);
        auto best = shared->idle.end();
        for (auto it = shared->idle.begin(); it != shared->idle.end(); ++it) {
            if ((*it)->next <= index && (best == shared->idle.end() || (*it)->next > (*best)->next))
                best = it;
        }
        if (best != shared->idle.end() &&
            (!own || own->next > index || own->next < (*best)->next)) {
            std::swap(own, *best);
            if (!*best)
                shared->idle.erase(best);
        }
    }
    if (own && own->next > index)
        own.reset();
    // libarchive's 7z reader (3.6) passes entries without decoding them only until it has
    // decoded some data: from then on it decodes every entry it passes. A new reader goes
    // straight to an entry compressed on its own, and through a solid block it decodes no more
    // than the entries before the one asked for, at full speed. So a jump over two entries or
    // more starts afresh; the next entry, or the one after, is read on.
    if (own && shared->sevenZip && own->decoded && index - own->next >= kFarSteps)
        own.reset();
    if (!own)
        own = shared->openCursor();

    // Any failure below leaves the reader in no known place: it is dropped.
    std::unique_ptr<Cursor> cursor = std::move(own);
    cursor->source.control = control;
    const auto unbound = qScopeGuard([this] {
        if (own)
            own->source.control = nullptr;
    });
    passTo(cursor, index);
    archive *a = cursor->reader;

    std::optional<ScratchFile> out;
    if (writeData)
        out.emplace(dir, leafName);
    // A stream that declares no size is cut off where no picture could be larger.
    EntryCopy copy(out ? &*out : nullptr, bound, quint64(decodeLimitBytes()),
                   out ? dir.freeSpace() : std::nullopt);
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        if (control && control->stopsHere()) {
            own = std::move(cursor); // between two reads: the next header skips the rest
            throw Cancelled();
        }
        const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n < 0)
            throwIfReadCancelled(*cursor);
        // libarchive's 7z reader (3.6) passes the entries before the first one read without
        // decoding them, and decodes them all when that one is read; when their sizes add up to
        // whole 64 KiB blocks, it then wrongly finds the data cut short ("Truncated 7-Zip file
        // body"). The entry is read again by a new reader that decodes the first entry it
        // passes, which takes that path out of play.
        if (n < 0 && copy.total() == 0 && index > 0 && !cursor->decoded && !cursor->readThrough &&
            (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP) {
            cursor = shared->openCursor();
            cursor->readThrough = true;
            cursor->source.control = control;
            passTo(cursor, index);
            a = cursor->reader;
            continue;
        }
        if (n < 0)
            shared->failEntry(entry.name, libarchiveReason(a));
        if (n == 0)
            break;
        cursor->decoded = true;
        if (entry.size >= 0 && copy.total() + quint64(n) > quint64(entry.size))
            shared->failEntry(entry.name,
                              QStringLiteral("宣言されたサイズ (%1 バイト) を超えるデータが"
                                             "あります (データが壊れています)")
                                  .arg(entry.size));
        if (const QString reason = copy.add(buffer.data(), std::size_t(n)); !reason.isEmpty())
            shared->failEntry(entry.name, reason);
    }
    throwIfReadCancelled(*cursor); // a refused read can also look like the entry's end
    if (entry.size >= 0 && copy.total() != quint64(entry.size))
        shared->failEntry(entry.name, QStringLiteral("データが宣言されたサイズ (%1 バイト) より"
                                                     "短く、壊れています")
                                          .arg(entry.size));
    if (const QString reason = copy.finish(); !reason.isEmpty())
        shared->failEntry(entry.name, reason);
    if (out)
        out->close();
    own = std::move(cursor);
    return target;
}

void StreamArchive::throwIfReadCancelled(const Cursor &cursor)
{
    // The reader stopped inside the library and cannot go on: the caller drops it.
    if (cursor.source.cancelled)
        throw Cancelled();
}

void StreamArchive::passTo(std::unique_ptr<Cursor> &cursor, qsizetype index)
{
    const StreamEntry &entry = shared->entries[std::size_t(index)];
    archive *a = cursor->reader;
    archive_entry *header = nullptr;
    while (cursor->next <= index) {
        if (control && control->stopsHere()) {
            own = std::move(cursor); // between two headers: it stands where it is
            throw Cancelled();
        }
        const int status = archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF || status < ARCHIVE_WARN) {
            throwIfReadCancelled(*cursor);
            shared->failEntry(entry.name, status == ARCHIVE_EOF
                                              ? QStringLiteral("開いた後でファイルが変わりました")
                                              : libarchiveReason(a));
        }
        const qsizetype at = cursor->next++;
        if (at == index)
            break;
        if (control)
            control->report(joinPath(shared->path, shared->entries[std::size_t(at)].name));
        if (cursor->readThrough && !cursor->decoded) {
            // A little of this entry is decoded; the next header passes the rest of it.
            char some[4096];
            const la_ssize_t n = archive_read_data(a, some, sizeof some);
            if (n < 0) {
                throwIfReadCancelled(*cursor);
                shared->failEntry(entry.name, libarchiveReason(a));
            }
            cursor->decoded = n > 0;
        }
    }
    if (entryNameOf(header, archive_format(a)) != entry.name)
        shared->failEntry(entry.name, QStringLiteral("開いた後でファイルが変わりました"));
}

} // namespace vv

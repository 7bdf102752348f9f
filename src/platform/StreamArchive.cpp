#include "platform/StreamArchive.h"

#include "app/MessageName.h"
#include "catalogue/EntryName.h"
#include "catalogue/ImageMasks.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/ScratchFiles.h"
#include "platform/WorkControl.h"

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
constexpr int kBlockSize = 64 * 1024;
// Positioned readers kept for the readers to come (the strip's, a new worker's): each holds the
// decoder's state, a dictionary of up to tens of megabytes for 7z and RAR.
constexpr std::size_t kIdleCursors = 2;
// Passing over this many entries or more is a far read: the window keeps answering meanwhile.
constexpr qsizetype kFarSteps = 2;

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
    return QStringLiteral("データが壊れています (%1)").arg(reason);
}

// The decompression filters libarchive does in-process. A filter that would hand the data to
// an outside program (libarchive says so by a warning when it is registered) is never used: no
// bytes of an archive ever choose a program to run.
using FilterSupport = int (*)(archive *);
const std::vector<FilterSupport> &inProcessFilters()
{
    static const std::vector<FilterSupport> filters = [] {
        std::vector<FilterSupport> usable;
        for (FilterSupport filter :
             {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
              archive_read_support_filter_xz, archive_read_support_filter_lzma,
              archive_read_support_filter_zstd, archive_read_support_filter_lz4}) {
            archive *probe = archive_read_new();
            if (filter(probe) == ARCHIVE_OK)
                usable.push_back(filter);
            archive_read_free(probe);
        }
        return usable;
    }();
    return filters;
}

// The entry's name as stored: RAR and 7z keep Unicode; tar keeps bytes, decoded by the rules of
// ZIP names (UTF-8, else CP932, else CP437).
QString entryNameOf(archive_entry *entry, int format)
{
    const bool unicodeFormat = (format & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_TAR;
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
    QByteArray block{kBlockSize, Qt::Uninitialized};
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

} // namespace

// One libarchive reader of the file, and how far it has read: next is the index of the header
// it reads next. decoded tells whether any entry's data came out of it yet; readThrough makes
// it decode a little of the first entry it passes (see passTo).
struct StreamArchive::Cursor {
    archive *reader = nullptr;
    FileSource source;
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

    // A reader at the start of the file; throws as opening the archive does.
    std::unique_ptr<Cursor> openCursor() const;
    void list();
};

std::unique_ptr<StreamArchive::Cursor> StreamArchive::Shared::openCursor() const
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
    for (FilterSupport filter : inProcessFilters())
        filter(a);
    cursor->source.file.setFileName(path);
    if (!cursor->source.file.open(QIODevice::ReadOnly))
        failOpen(cursor->source.file.errorString());
    archive_read_set_callback_data(a, &cursor->source);
    archive_read_set_read_callback(a, &FileSource::read);
    archive_read_set_seek_callback(a, &FileSource::seek);
    archive_read_set_skip_callback(a, &FileSource::skip);
    if (archive_read_open1(a) != ARCHIVE_OK)
        failOpen(libarchiveReason(a));
    return cursor;
}

void StreamArchive::Shared::list()
{
    std::unique_ptr<Cursor> cursor = openCursor();
    archive *a = cursor->reader;
    for (;;) {
        archive_entry *header = nullptr;
        const int status = archive_read_next_header(a, &header);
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
        if (archive_entry_size_is_set(header))
            entry.size = archive_entry_size(header);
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

StreamArchive::StreamArchive(const QString &path)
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
    read->list();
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
    if (entry.size > imageAllocationLimitBytes())
        return QStringLiteral(
                   "展開後の大きさ (%1 バイト) が表示できる上限 (%2 バイト) を超えています")
            .arg(entry.size)
            .arg(imageAllocationLimitBytes());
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

QString StreamArchive::extract(const QString &entryName, const ScratchPlace &folder)
{
    const qsizetype i = find(entryName);
    if (i < 0)
        throw Error(QStringLiteral("%1ファイル「%2」にエントリ「%3」がありません")
                        .arg(shared->kind, messageName(shared->path), messageName(entryName)));
    return copyOut(i, entryName, folder, true);
}

void StreamArchive::verify(qsizetype i, const ScratchPlace &folder)
{
    if (i < 0 || i >= count())
        throw Error(QStringLiteral("%1ファイル「%2」にエントリ番号 %3 がありません")
                        .arg(shared->kind, messageName(shared->path))
                        .arg(i));
    const QString &entryName = shared->entries[std::size_t(i)].name;
    copyOut(find(entryName), entryName, folder, false);
}

QString StreamArchive::copyOut(qsizetype index, const QString &requestedName,
                               const ScratchPlace &folder, bool writeData)
{
    const QString &entryName = shared->entries[std::size_t(index)].name;
    try {
        return copyEntry(index, requestedName, folder, writeData);
    } catch (const FileFailure &failure) {
        shared->failEntry(entryName, failure.message());
    }
}

QString StreamArchive::copyEntry(qsizetype index, const QString &requestedName,
                                 const ScratchPlace &folder, bool writeData)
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
    if (entry.size > 0) {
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
    std::vector<char> buffer(kBufferSize);
    const quint64 limit = quint64(imageAllocationLimitBytes());
    quint64 total = 0;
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
        if (n < 0 && total == 0 && index > 0 && !cursor->decoded && !cursor->readThrough &&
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
        total += quint64(n);
        if (entry.size >= 0 && total > quint64(entry.size))
            shared->failEntry(entry.name,
                              QStringLiteral("宣言されたサイズ (%1 バイト) を超えるデータが"
                                             "あります (データが壊れています)")
                                  .arg(entry.size));
        // A stream that declares no size is cut off where no picture could be larger.
        if (total > limit)
            shared->failEntry(entry.name,
                              QStringLiteral("展開後の大きさが表示できる上限 (%1 バイト) を"
                                             "超えています")
                                  .arg(limit));
        if (out)
            out->write(buffer.data(), std::size_t(n));
    }
    throwIfReadCancelled(*cursor); // a refused read can also look like the entry's end
    if (entry.size >= 0 && total != quint64(entry.size))
        shared->failEntry(entry.name, QStringLiteral("データが宣言されたサイズ (%1 バイト) より"
                                                     "短く、壊れています")
                                          .arg(entry.size));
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

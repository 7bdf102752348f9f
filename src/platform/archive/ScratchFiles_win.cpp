#include "platform/archive/ArchiveFile.h"
#include "platform/archive/ScratchFiles.h"

#include "base/MessageName.h"
#include "platform/archive/EntryName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace vv {

namespace {

// Symbolic links and junctions both redirect a path; shortcut files (.lnk) are ordinary files
// here, so isSymbolicLink rather than isSymLink, which counts them as links.
bool isLink(const QFileInfo &info)
{
    return info.isSymbolicLink() || info.isJunction();
}

} // namespace

ArchiveFile openArchiveFile(const QString &path)
{
    // A plain path cannot name a pipe here, so checking the file before libzip opens it is
    // enough to keep the open from blocking.
    const QFileInfo info(path);
    if (!info.exists())
        throw FileFailure(QStringLiteral("ファイルがありません"));
    if (info.isDir())
        throw FileFailure(QStringLiteral("フォルダです"));
    if (!info.isFile())
        throw FileFailure(QStringLiteral("通常のファイルではありません"));
    // libzip takes an empty file for an empty archive; here it is no archive at all.
    if (info.size() == 0)
        throw FileFailure(QStringLiteral("ファイルが空です (0 バイト)"));

    ArchiveFile file;
    file.size = quint64(info.size());
    // libzip reads file names as UTF-8 on Windows, so every name opens, not only the ANSI ones.
    file.zip =
        zip_open(QDir::toNativeSeparators(path).toUtf8().constData(), ZIP_RDONLY, &file.zipError);
    return file;
}

struct ScratchFolder::Impl {
    QString path;
};

namespace {

// The folder below place's base: place's parts, then parts, each checked before it is used, so
// a planted link or junction cannot send a copy (or a removal) anywhere else. The base is the
// user's own and taken as it is. Returns the folder's path.
QString reachScratch(const ScratchPlace &place, const QStringList &parts, bool create)
{
    const QString &base = place.base;
    if (create && !QFileInfo::exists(base) && !QDir().mkpath(base))
        throw FileFailure(QStringLiteral("フォルダ「%1」を作れません").arg(messageName(base)));
    if (!QFileInfo(base).isDir())
        throw FileFailure(QStringLiteral("フォルダ「%1」を開けません: %2")
                              .arg(messageName(base), QStringLiteral("フォルダではありません")));
    QString reached = base;
    for (const QString &part : place.parts + parts) {
        reached = scratchPathOf(reached, part);
        const QFileInfo info(reached);
        if (isLink(info))
            throw FileFailure(
                QStringLiteral("「%1」はシンボリックリンクです").arg(messageName(reached)));
        if (!info.exists()) {
            // It may have appeared meanwhile; only a folder that is still missing is a failure.
            if (!create || (!QDir().mkdir(reached) && !QFileInfo(reached).isDir()))
                throw FileFailure(
                    QStringLiteral("フォルダ「%1」を作れません").arg(messageName(reached)));
        } else if (!info.isDir()) {
            throw FileFailure(
                QStringLiteral("「%1」はフォルダではありません").arg(messageName(reached)));
        }
    }
    return reached;
}

} // namespace

ScratchFolder::ScratchFolder(const ScratchPlace &place, const QStringList &parts)
    : d(std::make_unique<Impl>())
{
    d->path = reachScratch(place, parts, true);
}

ScratchFolder::~ScratchFolder() = default;

std::optional<quint64> ScratchFolder::freeSpace() const
{
    const QStorageInfo volume(d->path);
    const qint64 available = volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
    if (available < 0)
        return std::nullopt;
    return quint64(available);
}

struct ScratchFile::Impl {
    QFile out;
    bool kept = false;
};

ScratchFile::ScratchFile(const ScratchFolder &folder, const QString &name)
    : d(std::make_unique<Impl>())
{
    const QString path = scratchPathOf(folder.d->path, name);
    const QFileInfo existing(path);
    if (isLink(existing)) // also a link whose target is gone, which exists() does not see
        throw FileFailure(QStringLiteral("「%1」はシンボリックリンクです").arg(messageName(path)));
    if (existing.exists()) {
        if (!existing.isFile())
            throw FileFailure(
                QStringLiteral("「%1」はファイルではありません").arg(messageName(path)));
        // Replaced, not rewritten in place: a hard link to a file elsewhere stays untouched.
        QFile old(path);
        if (!old.remove())
            throw FileFailure(QStringLiteral("「%1」を置き換えられません: %2")
                                  .arg(messageName(path), old.errorString()));
    }
    // NewOnly refuses anything that appeared at the path since the checks above; Unbuffered
    // makes each write reach the system, so a full disk is reported by the write that hit it.
    d->out.setFileName(path);
    if (!d->out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileFailure(
            QStringLiteral("「%1」を作れません: %2").arg(messageName(path), d->out.errorString()));
}

ScratchFile::~ScratchFile()
{
    // Only a file this object created gets here: a failed constructor never runs this.
    // QFile::remove closes the file first, as Windows cannot delete an open file.
    if (!d->kept)
        d->out.remove();
}

void ScratchFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const qint64 written = d->out.write(data, qint64(size));
        if (written <= 0)
            throw FileFailure(QStringLiteral("「%1」に書き込めません: %2")
                                  .arg(messageName(d->out.fileName()),
                                       written < 0
                                           ? d->out.errorString()
                                           : QStringLiteral("ディスクの空き容量が足りません")));
        data += written;
        size -= std::size_t(written);
    }
}

void ScratchFile::close()
{
    // QFile::close reports nothing itself; a failure shows in error() afterwards.
    d->out.close();
    if (d->out.error() != QFileDevice::NoError)
        throw FileFailure(QStringLiteral("「%1」に書き込めません: %2")
                              .arg(messageName(d->out.fileName()), d->out.errorString()));
    d->kept = true;
}

bool removeScratchCopy(const ScratchPlace &folder, const QString &entry)
{
    if (isUnsafeEntryName(entry))
        return false;
    QStringList parts = entryNameParts(entry);
    if (parts.isEmpty())
        return false;
    const QString leaf = parts.takeLast();
    try {
        const QString path = scratchPathOf(reachScratch(folder, parts, false), leaf);
        const QFileInfo info(path);
        if (isLink(info) || !info.isFile())
            return false;
        return QFile::remove(path);
    } catch (const FileFailure &) {
        return false;
    }
}

} // namespace vv

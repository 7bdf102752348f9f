#include "platform/archive/ArchiveFile.h"
#include "platform/archive/ScratchFiles.h"

#include "base/MessageName.h"
#include "platform/archive/EntryName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace vv {

namespace {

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
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = other.release();
        }
        return *this;
    }
    [[nodiscard]] int get() const { return fd; }
    [[nodiscard]] bool valid() const { return fd >= 0; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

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

} // namespace

ArchiveFile openArchiveFile(const QString &path)
{
    // A FIFO or device named like an archive must never block the open: the descriptor is
    // taken without blocking and checked before libzip reads anything.
    Fd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        throw FileFailure(systemReason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw FileFailure(systemReason(errno));
    if (S_ISDIR(st.st_mode))
        throw FileFailure(QStringLiteral("フォルダです"));
    if (!S_ISREG(st.st_mode))
        throw FileFailure(QStringLiteral("通常のファイルではありません"));
    // libzip takes an empty file for an empty archive; here it is no archive at all.
    if (st.st_size == 0)
        throw FileFailure(QStringLiteral("ファイルが空です (0 バイト)"));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    ArchiveFile file;
    file.size = quint64(st.st_size);
    file.zip = zip_fdopen(fd.get(), ZIP_RDONLY, &file.zipError);
    if (file.zip)
        fd.release(); // libzip owns and closes the descriptor from here on
    return file;
}

namespace {

// The folder that holds the scratch folder, opened as the user set it up (links there are the
// user's own choice); created when missing.
Fd openBase(const QString &base, bool create)
{
    if (create && !QFileInfo::exists(base) && !QDir().mkpath(base))
        throw FileFailure(QStringLiteral("フォルダ「%1」を作れません").arg(messageName(base)));
    Fd dir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        throw FileFailure(QStringLiteral("フォルダ「%1」を開けません: %2")
                              .arg(messageName(base), systemReason(errno)));
    return dir;
}

// The folder part inside dir, never through a link, so a planted link cannot send a copy (or a
// removal) anywhere else; reached is its path, for messages.
Fd openPart(const Fd &dir, const QString &part, const QString &reached, bool create)
{
    const QByteArray name = QFile::encodeName(part);
    if (create && ::mkdirat(dir.get(), name.constData(), 0777) != 0 && errno != EEXIST)
        throw FileFailure(QStringLiteral("フォルダ「%1」を作れません: %2")
                              .arg(messageName(reached), systemReason(errno)));
    Fd next(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.valid())
        return next;
    const int err = errno;
    struct stat st {};
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throw FileFailure(
                QStringLiteral("「%1」はシンボリックリンクです").arg(messageName(reached)));
        if (!S_ISDIR(st.st_mode))
            throw FileFailure(
                QStringLiteral("「%1」はフォルダではありません").arg(messageName(reached)));
    }
    throw FileFailure(QStringLiteral("フォルダ「%1」を開けません: %2")
                          .arg(messageName(reached), systemReason(err)));
}

// The folder below place's base: place's parts, then parts; reached ends as its path.
Fd openScratch(const ScratchPlace &place, const QStringList &parts, QString &reached, bool create)
{
    Fd dir = openBase(place.base, create);
    reached = place.base;
    for (const QString &part : place.parts + parts) {
        reached = scratchPathOf(reached, part);
        dir = openPart(dir, part, reached, create);
    }
    return dir;
}

} // namespace

struct ScratchFolder::Impl {
    Fd dir;
    QString path;
};

ScratchFolder::ScratchFolder(const ScratchPlace &place, const QStringList &parts)
    : d(std::make_unique<Impl>())
{
    d->dir = openScratch(place, parts, d->path, true);
}

ScratchFolder::~ScratchFolder() = default;

std::optional<quint64> ScratchFolder::freeSpace() const
{
    // The open folder itself is asked, which spares a mount-table walk per entry of a long
    // listing.
    struct statvfs volume {};
    if (::fstatvfs(d->dir.get(), &volume) != 0)
        return std::nullopt;
    return quint64(volume.f_bavail) * quint64(volume.f_frsize);
}

struct ScratchFile::Impl {
    int dir = -1; // the folder's descriptor, owned by the ScratchFolder
    QByteArray leaf;
    QString path;
    Fd out;
    bool kept = false;
};

ScratchFile::ScratchFile(const ScratchFolder &folder, const QString &name)
    : d(std::make_unique<Impl>())
{
    d->dir = folder.d->dir.get();
    d->leaf = QFile::encodeName(name);
    d->path = scratchPathOf(folder.d->path, name);
    struct stat st {};
    if (::fstatat(d->dir, d->leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throw FileFailure(
                QStringLiteral("「%1」はシンボリックリンクです").arg(messageName(d->path)));
        if (!S_ISREG(st.st_mode))
            throw FileFailure(
                QStringLiteral("「%1」はファイルではありません").arg(messageName(d->path)));
        // Replaced, not rewritten in place: a hard link to a file elsewhere stays untouched.
        if (::unlinkat(d->dir, d->leaf.constData(), 0) != 0)
            throw FileFailure(QStringLiteral("「%1」を置き換えられません: %2")
                                  .arg(messageName(d->path), systemReason(errno)));
    }
    d->out = Fd(::openat(d->dir, d->leaf.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!d->out.valid())
        throw FileFailure(QStringLiteral("「%1」を作れません: %2")
                              .arg(messageName(d->path), systemReason(errno)));
}

ScratchFile::~ScratchFile()
{
    // Only a file this object created gets here: a failed constructor never runs this.
    if (!d->kept)
        ::unlinkat(d->dir, d->leaf.constData(), 0);
}

void ScratchFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(d->out.get(), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw FileFailure(
                QStringLiteral("「%1」に書き込めません: %2")
                    .arg(messageName(d->path), systemReason(written < 0 ? errno : ENOSPC)));
        data += written;
        size -= std::size_t(written);
    }
}

void ScratchFile::close()
{
    if (::close(d->out.release()) != 0)
        throw FileFailure(QStringLiteral("「%1」に書き込めません: %2")
                              .arg(messageName(d->path), systemReason(errno)));
    d->kept = true;
}

bool removeScratchCopy(const ScratchPlace &folder, const QString &entry)
{
    if (isUnsafeEntryName(entry))
        return false;
    QStringList parts = entryNameParts(entry);
    if (parts.isEmpty())
        return false;
    const QByteArray leaf = QFile::encodeName(parts.takeLast());
    try {
        QString reached;
        const Fd dir = openScratch(folder, parts, reached, false);
        struct stat st {};
        if (::fstatat(dir.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return false;
        return ::unlinkat(dir.get(), leaf.constData(), 0) == 0;
    } catch (const FileFailure &) {
        return false;
    }
}

} // namespace vv

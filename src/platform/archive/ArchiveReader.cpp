#include "platform/archive/ArchiveReader.h"

#include "base/Error.h"
#include "base/NameRules.h"
#include "base/PictureNames.h"
#include "platform/archive/ArchiveReasons.h"
#include "platform/archive/StreamArchive.h"
#include "platform/archive/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

namespace vv {

QString emptyEntryReason()
{
    return QStringLiteral("データがありません (0 バイト)");
}

ArchiveBytes archiveKindOf(const QByteArray &head)
{
    const auto startsWith = [&head](const char *magic, qsizetype size) {
        return head.startsWith(QByteArray::fromRawData(magic, size));
    };
    // A local header, an empty archive's end record, or a spanned archive's mark.
    if (startsWith("PK\x03\x04", 4) || startsWith("PK\x05\x06", 4) || startsWith("PK\x07\x08", 4))
        return ArchiveBytes::Zip;
    if (startsWith("Rar!\x1a\x07", 6) || startsWith("7z\xbc\xaf\x27\x1c", 6))
        return ArchiveBytes::Stream;
    // tar's "ustar" mark, and the compressions a tar comes in: gzip, bzip2, xz, lzma, zstd, lz4.
    if (head.mid(257, 5) == QByteArrayLiteral("ustar"))
        return ArchiveBytes::Stream;
    if (startsWith("\x1f\x8b", 2) || startsWith("BZh", 3) ||
        startsWith("\xfd"
                   "7zXZ\x00",
                   6) ||
        startsWith("\x5d\x00\x00", 3) || startsWith("\x28\xb5\x2f\xfd", 4) ||
        startsWith("\x04\x22\x4d\x18", 4))
        return ArchiveBytes::Stream;
    // Compressions not read here go to the stream reader, which names them.
    if (!unreadCompressionOf(head).isEmpty())
        return ArchiveBytes::Stream;
    return ArchiveBytes::Unknown;
}

std::unique_ptr<ArchiveReader> openArchive(const QString &path, WorkControl *control)
{
    // Only a regular file is looked into; anything else goes to the reader its name calls for,
    // which refuses it without blocking.
    ArchiveBytes bytes = ArchiveBytes::Unknown;
    QByteArray head;
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        head = file.read(512);
    file.close();
    bytes = archiveKindOf(head);
    if (bytes == ArchiveBytes::Unknown)
        bytes = isZipPath(path) ? ArchiveBytes::Zip : ArchiveBytes::Stream;
    if (bytes != ArchiveBytes::Zip)
        return std::make_unique<StreamArchive>(path, control);
    try {
        return std::make_unique<ZipArchive>(path, control);
    } catch (const ZipDirectoryMissing &) {
        // A ZIP archive without its directory at the end (a download cut short) that starts
        // with an entry is read from the front, entry by entry, as far as it goes; when even
        // that fails, the directory's absence is the reason given.
        if (!head.startsWith(QByteArrayLiteral("PK\x03\x04")))
            throw;
        const std::exception_ptr missing = std::current_exception();
        try {
            return std::make_unique<StreamArchive>(path, control);
        } catch (const Error &) {
            std::rethrow_exception(missing);
        }
    }
}

} // namespace vv

#include "platform/archive/ArchiveReasons.h"

#include <QLatin1StringView>

namespace vv {

namespace {

enum class Detail { Drop, Keep };

struct KnownReason {
    const char *start; // how libarchive's message starts, letters in any case
    const char *reason;
    Detail detail;
};

const QString kDamaged = QStringLiteral("データが壊れています");

// libarchive 3.6's messages, by their start. The first entry that matches wins, so a longer
// start stands before a shorter one it begins with.
constexpr KnownReason kKnownReasons[] = {
    {"Unrecognized archive format", "対応している形式のアーカイブではありません", Detail::Drop},
    // The data ends before the archive does: a download or a copy cut short.
    {"Truncated", "ファイルが途中で切れています", Detail::Drop},
    {"Premature end", "ファイルが途中で切れています", Detail::Drop},
    {"xz premature end", "ファイルが途中で切れています", Detail::Drop},
    {"lzma alone premature end", "ファイルが途中で切れています", Detail::Drop},
    {"Lzma library error: No progress", "圧縮データが途中で切れているか、壊れています",
     Detail::Drop},
    // Memory, before the damage that an allocation's message could also start like.
    {"Lzma library error: Cannot allocate", "メモリが足りません", Detail::Drop},
    {"Lzma library error: Out of memory", "メモリが足りません", Detail::Drop},
    {"No memory", "メモリが足りません", Detail::Drop},
    {"Out of memory", "メモリが足りません", Detail::Drop},
    {"Can't allocate", "メモリが足りません", Detail::Drop},
    {"Couldn't allocate", "メモリが足りません", Detail::Drop},
    {"Lzma library error", "圧縮データが壊れています", Detail::Drop},
    // What the readers do not decode: the English names which one.
    {"Unknown codec ID", "この圧縮方式には対応していません", Detail::Keep},
    {"Unsupported filter", "この圧縮方式には対応していません", Detail::Keep},
    {"Unsupported form of BCJ2", "この圧縮方式には対応していません", Detail::Keep},
    {"Unsupported compression method", "この圧縮方式には対応していません", Detail::Keep},
    {"Unsupported ZIP compression method", "この圧縮方式には対応していません", Detail::Keep},
    {"Compression method not supported", "この圧縮方式には対応していません", Detail::Keep},
    {"Parsing filters is unsupported", "この圧縮方式には対応していません", Detail::Keep},
    {"Declared dictionary size is not supported", "この圧縮方式には対応していません", Detail::Keep},
    {"Files with unknown unpacked size are not supported", "この形式には対応していません",
     Detail::Keep},
    {"Unsupported", "この形式には対応していません", Detail::Keep},
    // Checksums that do not match.
    {"Header CRC error", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"File CRC error", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"7-Zip bad CRC", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"ZIP bad CRC", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"Checksum error", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"Inconsistent CRC", "データが壊れています (CRC が一致しません)", Detail::Drop},
    {"Lzip: CRC32 error", "データが壊れています (CRC が一致しません)", Detail::Drop},
    // Compressed data that does not undo.
    {"gzip decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"bzip2 decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"bzip decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"lz4 decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"Zstd decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"Error during zstd decompression", "圧縮データが壊れています", Detail::Drop},
    {"Lzma decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"Deflate decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"File decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"Decompression failed", "圧縮データが壊れています", Detail::Drop},
    {"Invalid compressed data", "圧縮データが壊れています", Detail::Drop},
    {"Invalid lzma data", "圧縮データが壊れています", Detail::Drop},
    {"Malformed lz4 data", "圧縮データが壊れています", Detail::Drop},
    {"Invalid PPMd sequence", "圧縮データが壊れています", Detail::Drop},
    // Headers and structure.
    {"Damaged", "データが壊れています", Detail::Drop},
    {"Malformed", "データが壊れています", Detail::Drop},
    {"Corrupted", "データが壊れています", Detail::Drop},
    {"Bad RAR file", "データが壊れています", Detail::Drop},
    {"Bad record header", "データが壊れています", Detail::Drop},
    {"Invalid", "データが壊れています", Detail::Drop},
};

// 7-Zip's codecs that libarchive 3.6 does not decode, by the id its message gives (in hex).
QString sevenZipCodecName(const QString &message)
{
    const QString prefix = QStringLiteral("Unknown codec ID:");
    if (!message.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    bool ok = false;
    const qulonglong id = QStringView(message).sliced(prefix.size()).trimmed().toULongLong(&ok, 16);
    if (!ok)
        return {};
    switch (id) {
    case 0x040109:
        return QStringLiteral("Deflate64");
    case 0x04F71101:
        return QStringLiteral("Zstandard");
    case 0x04F71102:
        return QStringLiteral("Brotli");
    case 0x04F71104:
        return QStringLiteral("LZ4");
    case 0x04F71105:
        return QStringLiteral("LZ5");
    case 0x04F71106:
        return QStringLiteral("Lizard");
    default:
        return {};
    }
}

} // namespace

QString archiveReasonOf(const QString &libarchiveMessage)
{
    // Runs of spaces as one: libarchive writes some messages with two.
    const QString message = libarchiveMessage.simplified();
    if (message.isEmpty())
        return kDamaged;
    if (const QString codec = sevenZipCodecName(message); !codec.isEmpty())
        return unsupportedCompressionReason(codec);
    if (message.startsWith(QStringLiteral("ZSTD codec is unsupported"), Qt::CaseInsensitive))
        return unsupportedCompressionReason(QStringLiteral("Zstandard"));
    for (const KnownReason &known : kKnownReasons) {
        if (!message.startsWith(QLatin1StringView(known.start), Qt::CaseInsensitive))
            continue;
        const QString reason = QString::fromUtf8(known.reason);
        return known.detail == Detail::Keep ? QStringLiteral("%1 (%2)").arg(reason, message)
                                            : reason;
    }
    return QStringLiteral("%1 (%2)").arg(kDamaged, message);
}

QString unsupportedCompressionReason(const QString &compression)
{
    return QStringLiteral("%1 圧縮には対応していません").arg(compression);
}

QString unreadCompressionOf(const QByteArray &head)
{
    struct Mark {
        const char *bytes;
        qsizetype size;
        const char *name;
    };
    static constexpr Mark kMarks[] = {{"LZIP", 4, "lzip"},
                                      {"\x89LZO\x00\r\n\x1a\n", 9, "lzop"},
                                      {"\x1f\x9d", 2, "compress (.Z)"},
                                      {"GRZipII", 7, "grzip"},
                                      {"LRZI", 4, "lrzip"}};
    // A tar's first header, whatever the name in it starts with, is no compression.
    if (head.mid(257, 5) == QByteArrayLiteral("ustar"))
        return {};
    for (const Mark &mark : kMarks)
        if (head.startsWith(QByteArray::fromRawData(mark.bytes, mark.size)))
            return QString::fromLatin1(mark.name);
    return {};
}

} // namespace vv

// libarchive's messages as the archive readers' errors give them: in Japanese, the English kept
// in parentheses only where it names what is meant.
#include "platform/archive/ArchiveReasons.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds fixed message strings to archiveReasonOf and compares each complete Japanese sentence with
// the one expected. Qt Test pairs the two slots by name: reasonOfMessage_data builds the table,
// then reasonOfMessage runs once for each of its rows. The messages are literals, so no archive is
// opened, and any change to a sentence has to be made in this table too.
class TestArchiveReasons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reasonOfMessage_data()
    {
        // Both columns are QString, so a row with message and reason swapped still compiles; the
        // order here is the order in which each row streams them.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no format")
            << u"Unrecognized archive format"_s << u"対応している形式のアーカイブではありません"_s;
        // The byte counts differ from file to file and are dropped from the reason, so this
        // message cannot be recognised by its full text.
        QTest::newRow("input cut short")
            << u"Truncated input file (needed 12288 bytes, only 0 available)"_s
            << u"ファイルが途中で切れています"_s;
        QTest::newRow("tar cut short")
            << u"Truncated tar archive"_s << u"ファイルが途中で切れています"_s;
        QTest::newRow("7z body cut short")
            << u"Truncated 7-Zip file body"_s << u"ファイルが途中で切れています"_s;
        // Begins in lower case, unlike the truncation messages above, and must still give the same
        // reason.
        QTest::newRow("gzip input cut short")
            << u"truncated gzip input"_s << u"ファイルが途中で切れています"_s;
        QTest::newRow("xz stream ends early")
            << u"xz premature end of stream"_s << u"ファイルが途中で切れています"_s;
        // libarchive writes this one with two spaces.
        QTest::newRow("lzma makes no progress")
            << u"Lzma library error:  No progress is possible"_s
            << u"圧縮データが途中で切れているか、壊れています"_s;
        // Shares the start "Lzma library error:" with the rows before and after it, yet all three
        // expect different reasons: the text after the colon decides.
        QTest::newRow("lzma data corrupt")
            << u"Lzma library error: Corrupted input data"_s << u"圧縮データが壊れています"_s;
        QTest::newRow("lzma out of memory")
            << u"Lzma library error: Cannot allocate memory"_s << u"メモリが足りません"_s;
        QTest::newRow("no memory")
            << u"No memory for 7-Zip decompression"_s << u"メモリが足りません"_s;
        QTest::newRow("codec id kept")
            << u"Unknown codec ID: 30101"_s
            << u"この圧縮方式には対応していません (Unknown codec ID: 30101)"_s;
        // A codec known by its id is named.
        QTest::newRow("Deflate64 codec")
            << u"Unknown codec ID: 40109"_s << u"Deflate64 圧縮には対応していません"_s;
        QTest::newRow("zstd codec")
            << u"ZSTD codec is unsupported"_s << u"Zstandard 圧縮には対応していません"_s;
        QTest::newRow("filter id kept")
            << u"Unsupported filter 3030103 for 30101"_s
            << u"この圧縮方式には対応していません (Unsupported filter 3030103 for 30101)"_s;
        // The final full stop belongs to the message and stays inside the parentheses.
        QTest::newRow("RAR method kept")
            << u"Unsupported compression method for RAR file."_s
            << u"この圧縮方式には対応していません (Unsupported compression method for RAR file.)"_s;
        QTest::newRow("damaged 7z") << u"Damaged 7-Zip archive"_s << u"データが壊れています"_s;
        QTest::newRow("damaged tar") << u"Damaged tar archive"_s << u"データが壊れています"_s;
        QTest::newRow("malformed 7z") << u"Malformed 7-Zip archive"_s << u"データが壊れています"_s;
        QTest::newRow("bad RAR") << u"Bad RAR file"_s << u"データが壊れています"_s;
        QTest::newRow("invalid header") << u"Invalid header size"_s << u"データが壊れています"_s;
        QTest::newRow("header CRC")
            << u"Header CRC error"_s << u"データが壊れています (CRC が一致しません)"_s;
        // Both checksums are left out, so the reason equals that of the header CRC row.
        QTest::newRow("7z CRC") << u"7-Zip bad CRC: 0x1234 should be 0x5678"_s
                                << u"データが壊れています (CRC が一致しません)"_s;
        QTest::newRow("gzip fails")
            << u"gzip decompression failed"_s << u"圧縮データが壊れています"_s;
        // "Unknown" after the colon must not turn this into an unsupported method, as it does for
        // "Unknown codec ID".
        QTest::newRow("zstd fails") << u"Zstd decompression failed: Unknown frame descriptor"_s
                                    << u"圧縮データが壊れています"_s;
        // Any other message is damage, with its English text.
        QTest::newRow("unknown message") << u"Something else went wrong"_s
                                         << u"データが壊れています (Something else went wrong)"_s;
        // A null message gives the bare sentence, without an empty pair of parentheses after it.
        QTest::newRow("no message") << QString() << u"データが壊れています"_s;
    }
    void reasonOfMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QCOMPARE(vv::archiveReasonOf(message), reason);
    }
};

QTEST_GUILESS_MAIN(TestArchiveReasons)
#include "tst_archivereasons.moc"

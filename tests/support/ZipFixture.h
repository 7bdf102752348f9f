#pragma once

// Archives written with libzip at test time.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTest>
#include <zip.h>

namespace vvtest {

struct ZipEntry {
    QByteArray name; // stored bytes; a name ending in "/" is a folder entry
    QByteArray data;
    bool stored = false; // stored instead of deflated
};

// Writes an archive of the given entries, in order. Names are stored as their bytes, so a
// non-UTF-8 name is written as it stands, without the UTF-8 flag.
inline void writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QFile::remove(path);
    if (entries.isEmpty()) { // libzip writes no file for an archive without entries
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        return;
    }
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY2(za, "zip_open");
    for (const ZipEntry &e : entries) {
        if (e.name.endsWith('/')) {
            QVERIFY(zip_dir_add(za, e.name.constData(), ZIP_FL_ENC_RAW) >= 0);
            continue;
        }
        void *copy = malloc(size_t(qMax<qsizetype>(e.data.size(), 1)));
        memcpy(copy, e.data.constData(), size_t(e.data.size()));
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
        QVERIFY(src);
        const zip_int64_t index = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        QVERIFY2(index >= 0, zip_strerror(za));
        if (e.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QVERIFY2(zip_close(za) == 0, zip_strerror(za));
}

// The bytes of a one-colour picture of the given size in format ("PNG", "BMP", ...).
inline QByteArray imageBytes(QSize size, QColor colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// PNG bytes of a picture of the given size.
inline QByteArray pngBytes(QSize size, QColor colour = Qt::green)
{
    return imageBytes(size, colour, "PNG");
}

// Flips one byte of the archive inside the first occurrence of marker (a stored entry's data).
inline void damage(const QString &path, const QByteArray &marker)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(marker);
    QVERIFY(at >= 0);
    bytes[at + marker.size() / 2] = char(bytes[at + marker.size() / 2] ^ 0x5a);
    file.seek(0);
    file.write(bytes);
}

} // namespace vvtest

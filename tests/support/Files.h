#pragma once

// Whole files read and written by the tests, what the process has read so far, and a small
// volume of a test's own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#ifdef __linux__
#include <unistd.h>
#endif

namespace vvtest {

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's bytes; false when they could not all be written.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

#ifdef __linux__
// A small file system of its own (a tmpfs of size bytes, "64k" say) at path, unmounted again when
// this ends; mounted only for root, and never when size is empty.
struct SmallVolume {
    QString path;
    bool mounted = false;
    SmallVolume(const QString &at, const QString &size) : path(at)
    {
        mounted =
            !size.isEmpty() && ::geteuid() == 0 && QDir().mkpath(at) &&
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallVolume()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    }
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;
};

// The number after "key:" in one of this process's /proc/self files; -1 when it is not there.
inline qint64 ownProcessFigure(const QString &file, const QByteArray &key)
{
    QFile figures(QStringLiteral("/proc/self/") + file);
    if (!figures.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : figures.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What this process has read through system calls so far (the files it read included); -1 when
// the system does not say.
inline qint64 bytesReadByThisProcess()
{
    return ownProcessFigure(QStringLiteral("io"), "rchar");
}

// This process's peak resident memory so far, in kB; -1 when the system does not say.
inline qint64 peakResidentKb()
{
    return ownProcessFigure(QStringLiteral("status"), "VmHWM");
}
#endif

} // namespace vvtest

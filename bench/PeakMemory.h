#pragma once

// The benchmarks' figure of memory: the most this process has held at once.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

// A memory figure of this process from /proc/self/status ("VmHWM:", "VmRSS:", ...), in MiB; -1
// where the system does not tell.
inline double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    return -1;
}

// VmHWM of this process, in MiB; -1 where the system does not tell.
inline double peakMiB()
{
    return statusMiB("VmHWM:");
}

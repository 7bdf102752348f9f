#pragma once

// The benchmarks' figure of memory: the most this process has held at once.
#include <QByteArray>
#include <QFile>
#include <QString>

// VmHWM of this process, in MiB; -1 where the system does not tell.
inline double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

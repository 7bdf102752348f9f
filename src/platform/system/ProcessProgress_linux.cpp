#include "platform/system/ProcessProgress.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace vv {

std::optional<qint64> processorTicksOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The name, in parentheses, may hold spaces: the fields are counted after its end.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // state, then ... utime (14th field of the line) and stime (15th).
    if (fields.size() < 13 || fields[0].isEmpty())
        return std::nullopt;
    const char state = fields[0].at(0);
    if (state == 'T' || state == 't' || state == 'Z' || state == 'X')
        return std::nullopt;
    bool userKnown = false;
    bool systemKnown = false;
    const qint64 user = fields[11].toLongLong(&userKnown);
    const qint64 system = fields[12].toLongLong(&systemKnown);
    if (!userKnown || !systemKnown)
        return std::nullopt;
    return user + system;
}

} // namespace vv

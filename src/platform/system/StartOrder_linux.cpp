#include "platform/system/StartOrder.h"

#include <QFile>
#include <QList>
#include <ctime>
#include <optional>
#include <unistd.h>

namespace vv {

namespace {

// The start time the kernel keeps for this process, in clock ticks since boot: the 22nd field
// of /proc/self/stat, counted after the command name in parentheses (which may hold blanks).
std::optional<qulonglong> kernelStartTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    constexpr int kStartField = 22 - 3; // the fields after the name begin with the third
    if (fields.size() <= kStartField)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[kStartField].toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

// The same clock read now, for a system that hides that file: later than the start, but on the
// scale of the other copies' keys.
qulonglong ticksSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const qulonglong hz = perSecond > 0 ? qulonglong(perSecond) : 100;
    return qulonglong(now.tv_sec) * hz + qulonglong(now.tv_nsec) * hz / 1000000000ULL;
}

} // namespace

QByteArray startOrder()
{
    static const QByteArray key = [] {
        const qulonglong ticks = kernelStartTicks().value_or(ticksSinceBoot());
        return QByteArray::number(ticks).rightJustified(20, '0') + '-' +
               QByteArray::number(qlonglong(::getpid())).rightJustified(10, '0');
    }();
    return key;
}

} // namespace vv

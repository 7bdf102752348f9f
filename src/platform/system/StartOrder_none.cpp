/*
 * Makes the start key from the steady clock and the process number.
 */
#include "platform/system/StartOrder.h"

#include <QCoreApplication>
#include <chrono>

namespace vv {

QByteArray startOrder()
{
    static const QByteArray key = [] {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        // Zero padding makes byte order match number order: unpadded, "12" would sort before "5".
        return QByteArray::number(qlonglong(ns)).rightJustified(20, '0') + '-' +
               QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, '0');
    }();
    return key;
}

} // namespace vv

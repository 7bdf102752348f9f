#pragma once

#include <QSize>
#include <QString>

namespace vv {

// The size label's text: width, "x", height, in decimal digits without spaces.
inline QString sizeText(QSize size)
{
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

} // namespace vv

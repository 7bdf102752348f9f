#pragma once

#include <QSize>
#include <QtGlobal>

#include <algorithm>

namespace vv {

// The size a picture of size is decoded at when scaled is asked for: scaled itself where its
// proportions are the picture's within the rounding of a side (a caller fits with whole pixels:
// 63x47 into 32x32 asks for 32x23), else the picture fitted into it, never stretched (boxes
// that claim another size than the data holds).
[[nodiscard]] inline QSize fittedSize(QSize size, QSize scaled)
{
    const qint64 skew =
        qAbs(qint64(scaled.width()) * size.height() - qint64(scaled.height()) * size.width());
    if (skew <= qint64(std::max(size.width(), size.height())))
        return scaled;
    return size.scaled(scaled, Qt::KeepAspectRatio).expandedTo({1, 1});
}

} // namespace vv

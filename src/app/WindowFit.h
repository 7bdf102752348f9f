#pragma once

#include <QList>
#include <QRect>

namespace vv {

// Moves a window back onto the displays, given their work areas in the order the platform lists
// them. The right limit is the right edge of the last work area listed (not the largest), the
// height limit the smallest work-area height. A window whose left plus width is greater than the
// right limit goes to left 50; one whose top plus height is greater than the height limit goes to
// top 50. The comparisons are strict; the size never changes, and a window that sticks out on the
// left or at the top stays where it is. Without displays nothing moves.
[[nodiscard]] QRect fitToDisplays(QRect window, const QList<QRect> &workAreas);

// Stored bounds made safe to apply: each side between 1 and 8192 (an 8K display), so a hostile
// value can never ask for a window whose pixels take gigabytes; the position within -32767 to
// 32767, the range of X11 coordinates.
[[nodiscard]] QRect saneWindowBounds(qint64 left, qint64 top, qint64 width, qint64 height);

} // namespace vv

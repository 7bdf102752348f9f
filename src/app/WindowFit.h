#pragma once

#include <QList>
#include <QRect>

namespace vv {

// Moves a window back onto the displays, given their work areas in the order the platform lists
// them. The right limit is the right edge of the last work area listed (not the largest), the
// height limit the smallest work-area height. A window whose left plus width is greater than the
// right limit goes to left 50; one whose top plus height is greater than the height limit goes to
// top 50. The comparisons are strict, and a window partly off the left or top edge stays. Then
// the mirror rule for the left and top: the window's title strip (its top 30 units) must lie
// within one work area's height and share at least 100 units of width with it (the whole width
// of a narrower window); a strip above every work area goes to top 50, then one still beside every
// work area goes to left 50. The size never changes. Without displays nothing moves.
[[nodiscard]] QRect fitToDisplays(QRect window, const QList<QRect> &workAreas);

// Stored bounds made safe to apply: each side between 1 and 8192 (an 8K display), so a hostile
// value can never ask for a window whose pixels take gigabytes; the position within -32767 to
// 32767, the range of X11 coordinates.
[[nodiscard]] QRect saneWindowBounds(qint64 left, qint64 top, qint64 width, qint64 height);

} // namespace vv

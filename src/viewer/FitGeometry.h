#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

namespace vv {

// Fitted size of the display bitmap for a source of the given pixel size in a panel: with
// r = source height / width and q = panel height / width (double), a relatively taller source
// takes the panel's height, every other one (equality included) the panel's width. Each fitted
// value is computed in double, stored as float and truncated toward zero. An empty source or
// panel gives an empty size.
[[nodiscard]] QSize fitToPanel(QSize source, QSizeF panel);

// A size in logical pixels as the device pixels it covers on a screen with the given ratio.
[[nodiscard]] QSize devicePixels(QSize logical, qreal ratio);

// What a picture is decoded for: the picture panel's size in logical pixels and the screen's
// device-pixel ratio. Two decodes for equal targets give the same pixels.
struct DisplayTarget {
    QSizeF panel;
    qreal ratio = 1.0;
    bool operator==(const DisplayTarget &) const = default;
    // The fewest decoded pixels (in the picture's shown orientation) that a picture of the given
    // full size needs so that fitting it to the panel, upright or after a quarter turn, never
    // enlarges what was decoded: the fitted device-pixel size in either orientation, at most
    // the full size.
    [[nodiscard]] QSize leastDecoded(QSize full) const;
    // The device-pixel size a picture of the given full size is drawn at on the panel.
    [[nodiscard]] QSize fittedSize(QSize full) const;
};

// Where the list panel and the picture control go in a panel of the given size. The list stays
// at 8,8 and is sized whether shown or not: half the panel wide, panel height - 8 high. The
// picture takes the whole panel, or, while the list shows, everything right of the list's
// whole-pixel width.
struct PanelPlacement {
    QRect list;
    QRect picture;
};
[[nodiscard]] PanelPlacement placeInPanel(QSizeF panel, bool listVisible);

// The rectangle in which a bitmap of the given size is painted inside bounds: scaled
// proportionally to fit bounds less a margin on every side, and centred.
[[nodiscard]] QRectF fitCentred(QSizeF bitmap, QRectF bounds, qreal margin);

} // namespace vv

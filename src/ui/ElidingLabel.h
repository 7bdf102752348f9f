#pragma once

#include <QLabel>

namespace vv {

// A one-line label that fills the space it is given: a text too long for it is shown with an
// ellipsis in the middle, so both its start and its end (a file's extension, the last folder)
// stay readable. text() keeps the whole text.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // What the label paints at its present width.
    [[nodiscard]] QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vv

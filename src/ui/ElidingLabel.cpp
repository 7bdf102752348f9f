/*
 * Paints the label's text shortened to the present contents width, worked out anew at each paint,
 * so a resize leaves nothing stale.
 */
#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

namespace vv {

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace vv

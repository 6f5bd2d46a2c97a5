/*
 * Paints each visible child widget as a band, after the frame's own painting. Each band gets a
 * raised outline and a two-ridge grip at its left, drawn in lighter and darker shades of the
 * window colour.
 */
#include "platform/controls/ControlBar.h"

#include <QPainter>

namespace platform {

ControlBar::ControlBar(QWidget *parent) : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ControlBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QColor light = palette().window().color().lighter(170);
    const QColor dark = palette().window().color().darker(160);
    for (const QObject *object : children()) {
        const auto *band = qobject_cast<const QWidget *>(object);
        if (!band || !band->isVisible())
            continue;
        // The band's frame reaches from the grip to the band's right edge.
        const QRect frame(2, band->y() - 2, band->geometry().right() - 2 + 3, band->height() + 4);
        painter.setPen(light);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
        // The grip: two raised ridges.
        for (int x : {frame.left() + 3, frame.left() + 6}) {
            painter.setPen(light);
            painter.drawLine(x, frame.top() + 3, x, frame.bottom() - 3);
            painter.setPen(dark);
            painter.drawLine(x + 1, frame.top() + 3, x + 1, frame.bottom() - 3);
        }
    }
}

} // namespace platform

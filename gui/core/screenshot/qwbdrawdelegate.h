#ifndef QWBDRAWDELEGATE_H
#define QWBDRAWDELEGATE_H

#include <QtCore/QRectF>

class QPainter;

// Paints a board's background and foreground layers for another object; the
// board calls these instead of its own layer drawing, with its painter and
// the exposed rectangle in scene coordinates. Not owned by the board.
class QWBDrawDelegate
{
public:
    virtual ~QWBDrawDelegate() = default;
    virtual void drawBackground(QPainter *painter, const QRectF &rect)
    {
        Q_UNUSED(painter);
        Q_UNUSED(rect);
    }
    virtual void drawForeground(QPainter *painter, const QRectF &rect)
    {
        Q_UNUSED(painter);
        Q_UNUSED(rect);
    }
};

#endif // QWBDRAWDELEGATE_H

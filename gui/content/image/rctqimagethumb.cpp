/*
 * Paints the thumbnail in layers: the whole picture, a translucent white veil, then the visible
 * part once more on top of the veil. setViewRect moves that clear part and asks for a repaint only
 * when the rect differs.
 */
#include "content/image/rctqimagethumb.h"

#include <QtGui/QPainter>

RCTQImageThumb::RCTQImageThumb(QWidget *parent)
    : QWidget(parent)
    , WEXAView("RCTQImageThumb", this, 0)
{
}

RCTQImageThumb::~RCTQImageThumb() = default;

void RCTQImageThumb::setViewRect(int x, int y, int w, int h)
{
    const QRect rect(x, y, w, h);
    if (rect == m_viewRect)
        return;
    m_viewRect = rect;
    update();
}

void RCTQImageThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
    painter.fillRect(rect(), QColor(255, 255, 255, 100));
    painter.setPen(QColor(180, 180, 180));
    // A one-pixel outline covers one pixel more than the rect's size, hence the -1: for a 100 by
    // 80 widget the rect is 99 by 79 and the frame ends on the last column and row.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_viewRect.isValid()) {
        // Source and target are the same rect, which works because the pixmap is drawn unscaled
        // from the corner.
        painter.drawPixmap(m_viewRect, m_pixmap, m_viewRect);
        painter.setPen(QColor(38, 184, 242));
        painter.drawRect(m_viewRect.adjusted(0, 0, -1, -1));
    }
}

void RCTQImageThumb::mousePressEvent(QMouseEvent *event) { QWidget::mousePressEvent(event); }

void RCTQImageThumb::mouseMoveEvent(QMouseEvent *event) { QWidget::mouseMoveEvent(event); }

void RCTQImageThumb::mouseReleaseEvent(QMouseEvent *event) { QWidget::mouseReleaseEvent(event); }

void RCTQImageThumb::mouseDoubleClickEvent(QMouseEvent *event) { QWidget::mouseDoubleClickEvent(event); }

#include "whiteboard/items/qwblineitem.h"
#include "whiteboard/items/qwbshapes.h"

#include <QtGui/QPainter>

QWBLineItem::QWBLineItem(WEXABridge *bridge)
    : QWBLineItem(bridge, 2, "QWBLineItem")
{
}

QWBLineItem::QWBLineItem(WEXABridge *bridge, int type, const char *className)
    : QGraphicsLineItem(nullptr), QWBLineBase(bridge, this, type, 2, className)
{
}

QWBItem *QWBLineItem::createItem(WEXABridge *bridge)
{
    return new QWBLineItem(bridge);
}

QPainterPath QWBLineItem::createShapePath()
{
    const QLineF l = shapeLine();
    QPainterPath path(l.p1());
    path.lineTo(l.p2());
    return path;
}

void QWBLineItem::setDrawPen(const QPen &pen)
{
    setPen(pen);
    QWBLineBase::setDrawPen(pen);
    addStyleFlag(QWBRecord::StylePenWidth | QWBRecord::StyleColor);
}

void QWBLineItem::setShapeLine(const QLineF &line)
{
    setLine(line);
    setBlockPartUpdates();
    QWBLineBase::setShapeLine(line);
}

QRectF QWBLineItem::boundingRect() const
{
    return boundingRectWithMarks(QGraphicsLineItem::boundingRect());
}

void QWBLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                        QWidget *widget)
{
    paintWithSelection<QGraphicsLineItem>(this, painter, option, widget);
}

QWBDashItem::QWBDashItem(WEXABridge *bridge)
    : QWBLineItem(bridge, 3, "QWBDashItem")
{
}

QWBItem *QWBDashItem::createItem(WEXABridge *bridge)
{
    return new QWBDashItem(bridge);
}

void QWBDashItem::setDrawPen(const QPen &pen)
{
    QPen dashed(pen);
    dashed.setStyle(Qt::DashLine);
    setPen(dashed);
    QWBLineBase::setDrawPen(pen);
    addStyleFlag(QWBRecord::StylePenWidth | QWBRecord::StyleColor);
}

bool QWBDashItem::beginDraw(const QPointF &p)
{
    if (pen().style() != Qt::DashLine) {
        QPen dashed = pen();
        dashed.setStyle(Qt::DashLine);
        setPen(dashed);
    }
    return QWBLineBase::beginDraw(p);
}

QWBArrowItem::QWBArrowItem(WEXABridge *bridge)
    : QWBLineItem(bridge, 4, "QWBArrowItem")
{
}

QWBItem *QWBArrowItem::createItem(WEXABridge *bridge)
{
    return new QWBArrowItem(bridge);
}

QPolygonF QWBArrowItem::arrowPolygon() const
{
    return qwbArrowHead(line());
}

QPainterPath QWBArrowItem::createShapePath()
{
    return shape();
}

void QWBArrowItem::setDrawPen(const QPen &pen)
{
    setPen(pen);
    m_headBrush = QBrush(pen.color(), Qt::SolidPattern);
    QWBLineBase::setDrawPen(pen);
    addStyleFlag(QWBRecord::StylePenWidth | QWBRecord::StyleColor);
}

bool QWBArrowItem::beginDraw(const QPointF &p)
{
    m_headBrush = QBrush(pen().color(), Qt::SolidPattern);
    return QWBLineBase::beginDraw(p);
}

QPainterPath QWBArrowItem::shape() const
{
    const QLineF l = line();
    if (qAbs(l.x1()) <= 1e-12 && qAbs(l.y1()) <= 1e-12 && qAbs(l.x2()) <= 1e-12
        && qAbs(l.y2()) <= 1e-12)
        return QPainterPath();
    QPainterPath path(l.p1());
    path.lineTo(l.p2());
    path.addPolygon(arrowPolygon());
    return qwbShapeFromPath(path, pen());
}

// Qt's line bounds hold the head only for a pen with width (they follow
// shape() then); a pen of width 0 would leave the head outside its repaints.
QRectF QWBArrowItem::boundingRect() const
{
    return boundingRectWithMarks(
        QGraphicsLineItem::boundingRect().united(arrowPolygon().boundingRect()));
}

void QWBArrowItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                         QWidget *widget)
{
    painter->setPen(pen());
    painter->setBrush(m_headBrush);
    painter->drawPolygon(arrowPolygon(), Qt::OddEvenFill);
    QWBLineItem::paint(painter, option, widget);
}

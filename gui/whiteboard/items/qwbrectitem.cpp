/*
 * Joins Qt's rectangle, ellipse and polygon items to QWBRectBase, so that one stored rectangle
 * drives each figure. A new rectangle arrives through setShapeRect, which derives the figure from
 * it, asks for a full repaint and then hands the rectangle unchanged to the base. Hit shapes and
 * bounds are read back from the Qt item or from that stored rectangle. The triangles share one
 * path through showPolygon and differ in the vertices they compute.
 */
#include "whiteboard/items/qwbrectitem.h"

static const int kPenFlags = QWBRecord::StylePenWidth | QWBRecord::StyleColor;

QWBRectItem::QWBRectItem(WEXABridge *bridge)
    : QGraphicsRectItem(nullptr), QWBRectBase(bridge, this, 5, 8, "QWBRectItem")
{
}

QWBItem *QWBRectItem::createItem(WEXABridge *bridge)
{
    return new QWBRectItem(bridge);
}

QPainterPath QWBRectItem::createShapePath()
{
    QPainterPath path;
    // The path is the whole bounding rectangle with its room for size marks, so the inside of the
    // rectangle counts as part of the shape too.
    path.addRect(boundingRect());
    return path;
}

// The pen is set twice because the Qt item strokes with its own copy, while the base holds the
// board's side of it.
void QWBRectItem::setDrawPen(const QPen &pen)
{
    setPen(pen);
    QWBRectBase::setDrawPen(pen);
    addStyleFlag(kPenFlags);
}

void QWBRectItem::setShapeRect(const QRectF &rect)
{
    // Qt gets the normalised form and the base the signed one: (100, 50, -40, 20) is shown as (60,
    // 50, 40, 20) but stored with width -40.
    setRect(rect.normalized());
    setBlockPartUpdates();
    QWBRectBase::setShapeRect(rect);
}

QRectF QWBRectItem::boundingRect() const
{
    // The qualified call matters: a plain boundingRect() would come back to this override without
    // end.
    return boundingRectWithMarks(QGraphicsRectItem::boundingRect());
}

void QWBRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                        QWidget *widget)
{
    paintWithSelection<QGraphicsRectItem>(this, painter, option, widget);
}

QWBEllipseItem::QWBEllipseItem(WEXABridge *bridge)
    : QGraphicsEllipseItem(nullptr), QWBRectBase(bridge, this, 6, 8, "QWBEllipseItem")
{
}

QWBItem *QWBEllipseItem::createItem(WEXABridge *bridge)
{
    return new QWBEllipseItem(bridge);
}

QPainterPath QWBEllipseItem::createShapePath()
{
    QPainterPath path;
    // Taken from the stored rectangle and not from boundingRect(), so neither pen width nor mark
    // room enlarges the ellipse; that rectangle may have negative sides, hence normalized().
    path.addEllipse(shapeRect().normalized());
    return path;
}

void QWBEllipseItem::setDrawPen(const QPen &pen)
{
    setPen(pen);
    QWBRectBase::setDrawPen(pen);
    addStyleFlag(kPenFlags);
}

void QWBEllipseItem::setShapeRect(const QRectF &rect)
{
    setRect(rect.normalized());
    setBlockPartUpdates();
    QWBRectBase::setShapeRect(rect);
}

QRectF QWBEllipseItem::boundingRect() const
{
    return boundingRectWithMarks(QGraphicsEllipseItem::boundingRect());
}

void QWBEllipseItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                           QWidget *widget)
{
    paintWithSelection<QGraphicsEllipseItem>(this, painter, option, widget);
}

QWBTrianItem::QWBTrianItem(WEXABridge *bridge, int type, const char *className)
    : QGraphicsPolygonItem(nullptr), QWBRectBase(bridge, this, type, 8, className)
{
}

QPainterPath QWBTrianItem::createShapePath()
{
    QPainterPath path;
    // The polygon repeats its first vertex at the end, so the path is closed.
    path.addPolygon(polygon());
    return path;
}

void QWBTrianItem::setDrawPen(const QPen &pen)
{
    setPen(pen);
    QWBRectBase::setDrawPen(pen);
    addStyleFlag(kPenFlags);
}

QRectF QWBTrianItem::boundingRect() const
{
    return boundingRectWithMarks(QGraphicsPolygonItem::boundingRect());
}

void QWBTrianItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                         QWidget *widget)
{
    paintWithSelection<QGraphicsPolygonItem>(this, painter, option, widget);
}

// Common end of both triangles' setShapeRect. The base method is called by its qualified name,
// since a virtual call would land in the triangle's override and loop back here.
void QWBTrianItem::showPolygon(const QPolygonF &polygon, const QRectF &rect)
{
    setPolygon(polygon);
    setBlockPartUpdates();
    QWBRectBase::setShapeRect(rect);
}

QWBITrianItem::QWBITrianItem(WEXABridge *bridge)
    : QWBTrianItem(bridge, 7, "QWBITrianItem")
{
}

QWBItem *QWBITrianItem::createItem(WEXABridge *bridge)
{
    return new QWBITrianItem(bridge);
}

void QWBITrianItem::updateDraw(const QPointF &start, const QPointF &last)
{
    using QWBRecord::roundCoord;
    // The press point stays the middle of the width. A drag from (100, 50) to (130, 90) gives x
    // 70, width 60, height 40; a drag to (70, 90) gives x 130 and width -60, again centred on 100.
    setShapeRect(QRectF(roundCoord(2 * start.x() - last.x()), roundCoord(start.y()),
                        roundCoord(2 * (last.x() - start.x())), roundCoord(last.y() - start.y())));
}

void QWBITrianItem::setShapeRect(const QRectF &rect)
{
    // The signed sides are used as they are, so a negative height puts the base above the apex.
    // For (70, 50, 60, 40) mid is 100 and the vertices are (100, 50), (130, 90) and (70, 90).
    const qreal x = rect.x(), y = rect.y();
    const qreal right = x + rect.width(), bottom = y + rect.height();
    const qreal mid = (right - x) * 0.5 + x;
    showPolygon(QPolygonF({ QPointF(mid, y), QPointF(right, bottom),
                            QPointF(mid - (right - mid), bottom), QPointF(mid, y) }),
                rect);
}

QWBRTrianItem::QWBRTrianItem(WEXABridge *bridge)
    : QWBTrianItem(bridge, 8, "QWBRTrianItem")
{
}

QWBItem *QWBRTrianItem::createItem(WEXABridge *bridge)
{
    return new QWBRTrianItem(bridge);
}

void QWBRTrianItem::setShapeRect(const QRectF &rect)
{
    // Not normalised, so the drag direction mirrors the figure: (100, 50, -40, 20) has its right
    // angle at (100, 70) and its far vertex at (60, 70).
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    showPolygon(QPolygonF({ QPointF(x, y), QPointF(x + w, y + h), QPointF(x, y + h),
                            QPointF(x, y) }),
                rect);
}

#ifndef QWBRECTITEM_H
#define QWBRECTITEM_H

#include "whiteboard/items/qwbrectbase.h"

#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsPolygonItem>
#include <QtWidgets/QGraphicsRectItem>

// The rectangle-shaped board items, each a Qt shape item joined to
// QWBRectBase with 8 size marks: the rectangle (kind 5), the ellipse (6),
// the isosceles triangle (7) and the right triangle (8). Outlines only (no
// brush); they write "pw" and "cr" once a pen is set; their bounding rects
// leave room for the size marks. GUI thread only.

// Kind 5: the rectangle, shown normalised.
class QWBRectItem : public QGraphicsRectItem, public QWBRectBase
{
public:
    explicit QWBRectItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    void setDrawPen(const QPen &pen) override;
    void setShapeRect(const QRectF &rect) override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// Kind 6: the ellipse inscribed in the rectangle; only its outline hits.
class QWBEllipseItem : public QGraphicsEllipseItem, public QWBRectBase
{
public:
    explicit QWBEllipseItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    void setDrawPen(const QPen &pen) override;
    void setShapeRect(const QRectF &rect) override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// The two triangle kinds share their pen, bounds and painting.
class QWBTrianItem : public QGraphicsPolygonItem, public QWBRectBase
{
public:
    QPainterPath createShapePath() override;
    void setDrawPen(const QPen &pen) override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QWBTrianItem(WEXABridge *bridge, int type, const char *className);
    void showPolygon(const QPolygonF &polygon, const QRectF &rect);
};

// Kind 7: apex in the middle of the rectangle's y edge, base along y + h;
// drawn centred on the press point.
class QWBITrianItem : public QWBTrianItem
{
public:
    explicit QWBITrianItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    void updateDraw(const QPointF &start, const QPointF &last) override;
    void setShapeRect(const QRectF &rect) override;
};

// Kind 8: vertices (x, y), (x + w, y + h) and the right angle at (x, y + h).
class QWBRTrianItem : public QWBTrianItem
{
public:
    explicit QWBRTrianItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    void setShapeRect(const QRectF &rect) override;
};

#endif // QWBRECTITEM_H

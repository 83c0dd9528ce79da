#ifndef QWBLINEITEM_H
#define QWBLINEITEM_H

#include "whiteboard/items/qwblinebase.h"

#include <QtGui/QBrush>
#include <QtWidgets/QGraphicsLineItem>

// The line-shaped board items, each a Qt line item joined to QWBLineBase:
// the line (kind 2), the dashed line (kind 3) and the arrow (kind 4). They
// write "pw" and "cr" once a pen is set; their bounding rects leave room
// for the size marks. GUI thread only.

// Kind 2: a straight line with the board's pen.
class QWBLineItem : public QGraphicsLineItem, public QWBLineBase
{
public:
    explicit QWBLineItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    void setDrawPen(const QPen &pen) override;
    void setShapeLine(const QLineF &line) override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QWBLineItem(WEXABridge *bridge, int type, const char *className);
};

// Kind 3: the line drawn with a dashed copy of the pen; the record keeps
// the pen as handed in.
class QWBDashItem : public QWBLineItem
{
public:
    explicit QWBDashItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    void setDrawPen(const QPen &pen) override;
    bool beginDraw(const QPointF &p) override;
};

// Kind 4: the line with a filled head of 15 units at its second end.
class QWBArrowItem : public QWBLineItem
{
public:
    explicit QWBArrowItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    // The head: apex on the second end, base 15 units long and 15 units
    // behind it; empty for a line shorter than 1 unit.
    QPolygonF arrowPolygon() const;

    QPainterPath createShapePath() override;
    void setDrawPen(const QPen &pen) override;
    bool beginDraw(const QPointF &p) override;
    QPainterPath shape() const override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QBrush m_headBrush;
};

#endif // QWBLINEITEM_H

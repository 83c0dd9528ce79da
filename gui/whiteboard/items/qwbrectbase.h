#ifndef QWBRECTBASE_H
#define QWBRECTBASE_H

#include "whiteboard/items/qwbitem.h"

// Item base of the kinds that fill one rectangle (rectangle, ellipse, the
// triangles and the image): the rectangle in scene coordinates (the
// graphics item stays at the origin), not normalised: drawn up or to the
// left it keeps a negative width or height, and is stored and sent that way.
// Record keys "x", "y", "w", "h". Resized with its size marks, freely or
// keeping resizeRatio(). Draws nothing itself: the kinds show the figure in
// setShapeRect.
class QWBRectBase : public QWBItem
{
public:
    QWBRectBase(WEXABridge *bridge, QGraphicsItem *item, int type, int markCount,
                const char *className);

    QPointF itemPos() const override;
    void setItemPos(const QPointF &pos) override;
    QVariantMap itemProps(int flags) const override;
    bool changeProps(const QVariantMap &props) override;
    void setDrawFont(const QFont &font) override;
    void setDrawPen(const QPen &pen) override;
    bool beginDraw(const QPointF &p) override;
    bool drawing(const QPointF &p) override;
    bool endDraw(const QPointF &p) override;
    void updateDraw(const QPointF &start, const QPointF &last) override;
    void beginResize(int mark, const QPointF &p) override;
    void updateResize(int mark, double dx, double dy) override;

    // 0 resizes freely, a positive width / height keeps that ratio, a
    // negative value makes the item not resizable.
    virtual double resizeRatio() const;
    virtual QRectF shapeRect() const;
    virtual void setShapeRect(const QRectF &rect);

    void updateResizeRatio(int mark, double dx, double dy, double ratio);

    // The resize arithmetic as plain functions of the start rectangle.
    static QRectF freeResized(const QRectF &start, int mark, double dx, double dy);
    static QRectF ratioResized(const QRectF &start, int mark, double dx, double dy, double ratio);

private:
    QRectF m_shapeRect;
    QRectF m_resizeStartRect;
};

#endif // QWBRECTBASE_H

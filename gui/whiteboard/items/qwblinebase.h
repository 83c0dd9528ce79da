#ifndef QWBLINEBASE_H
#define QWBLINEBASE_H

#include "whiteboard/items/qwbitem.h"

#include <QtCore/QLineF>

// Item base of the line-shaped kinds (line, dashed line, arrow): one segment
// in scene coordinates (the graphics item stays at the origin), drawn from
// the press to the pointer, moved by rewriting both ends and resized by
// dragging either end (size marks 1 and 4). Record keys "x1", "y1", "x2",
// "y2". Draws nothing itself: the kinds show the segment in setShapeLine.
class QWBLineBase : public QWBItem
{
public:
    QWBLineBase(WEXABridge *bridge, QGraphicsItem *item, int type, int markCount,
                const char *className);

    int sizeMarks(QWBSizeMark *marks, const QRectF &rect) const override;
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

    virtual QLineF shapeLine() const;
    virtual void setShapeLine(const QLineF &line);

private:
    QLineF m_shapeLine;
    QLineF m_resizeStartLine;
};

#endif // QWBLINEBASE_H

#include "whiteboard/items/qwblinebase.h"

QWBLineBase::QWBLineBase(WEXABridge *bridge, QGraphicsItem *item, int type, int markCount,
                         const char *className)
    : QWBItem(bridge, item, type, markCount, className)
{
}

int QWBLineBase::sizeMarks(QWBSizeMark *marks, const QRectF &) const
{
    const QLineF line = shapeLine();
    const qreal half = QWBSizeMark::MarkWidth / 2;
    const qreal side = QWBSizeMark::MarkWidth;
    marks[0].id = 1;
    marks[0].rect = QRectF(line.x1() - half, line.y1() - half, side, side);
    marks[1].id = 4;
    marks[1].rect = QRectF(line.x2() - half, line.y2() - half, side, side);
    return 2;
}

QPointF QWBLineBase::itemPos() const
{
    return shapeLine().p1();
}

void QWBLineBase::setItemPos(const QPointF &pos)
{
    const QLineF line = shapeLine();
    const QPointF d = line.p2() - line.p1();
    setShapeLine(QLineF(pos, QWBRecord::roundPoint(pos + d)));
    setShapeChanged(true);
}

QVariantMap QWBLineBase::itemProps(int flags) const
{
    QVariantMap map = QWBItem::itemProps(flags);
    QWBRecord::writeLine(map, flags, shapeLine());
    return map;
}

bool QWBLineBase::changeProps(const QVariantMap &props)
{
    if (!QWBItem::changeProps(props))
        return false;
    QLineF line = shapeLine();
    if (QWBRecord::readLine(props, &line))
        setShapeLine(line);
    return true;
}

void QWBLineBase::setDrawFont(const QFont &font)
{
    QWBItem::setDrawFont(font);
}

void QWBLineBase::setDrawPen(const QPen &pen)
{
    QWBItem::setDrawPen(pen);
}

bool QWBLineBase::beginDraw(const QPointF &p)
{
    return QWBItem::beginDraw(p);
}

bool QWBLineBase::drawing(const QPointF &p)
{
    return QWBItem::drawing(p);
}

bool QWBLineBase::endDraw(const QPointF &p)
{
    return QWBItem::endDraw(p);
}

void QWBLineBase::updateDraw(const QPointF &start, const QPointF &last)
{
    setShapeLine(QLineF(start, last));
}

void QWBLineBase::beginResize(int mark, const QPointF &p)
{
    m_resizeStartLine = shapeLine();
    QWBItem::beginResize(mark, p);
}

void QWBLineBase::updateResize(int mark, double dx, double dy)
{
    const QLineF start = m_resizeStartLine;
    QLineF line;
    if (mark == 1)
        line = QLineF(QWBRecord::roundPoint(start.p1() + QPointF(dx, dy)), start.p2());
    else if (mark == 4)
        line = QLineF(start.p1(), QWBRecord::roundPoint(start.p2() + QPointF(dx, dy)));
    else
        return;
    setShapeLine(line);
}

QLineF QWBLineBase::shapeLine() const
{
    return m_shapeLine;
}

void QWBLineBase::setShapeLine(const QLineF &line)
{
    m_shapeLine = line;
}

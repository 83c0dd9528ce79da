#include "whiteboard/items/qwbrectbase.h"

#include <cmath>

using QWBRecord::roundCoord;

static QRectF roundedRect(double x, double y, double w, double h)
{
    return QRectF(roundCoord(x), roundCoord(y), roundCoord(w), roundCoord(h));
}

QWBRectBase::QWBRectBase(WEXABridge *bridge, QGraphicsItem *item, int type, int markCount,
                         const char *className)
    : QWBItem(bridge, item, type, markCount, className)
{
}

QPointF QWBRectBase::itemPos() const
{
    return shapeRect().topLeft();
}

void QWBRectBase::setItemPos(const QPointF &pos)
{
    const QRectF r = shapeRect();
    setShapeRect(roundedRect(pos.x(), pos.y(), r.width(), r.height()));
    setShapeChanged(true);
}

QVariantMap QWBRectBase::itemProps(int flags) const
{
    QVariantMap map = QWBItem::itemProps(flags);
    QWBRecord::writeRect(map, flags, shapeRect());
    return map;
}

bool QWBRectBase::changeProps(const QVariantMap &props)
{
    if (!QWBItem::changeProps(props))
        return false;
    QRectF rect = shapeRect();
    if (QWBRecord::readRect(props, &rect))
        setShapeRect(rect);
    return true;
}

void QWBRectBase::setDrawFont(const QFont &font)
{
    QWBItem::setDrawFont(font);
}

void QWBRectBase::setDrawPen(const QPen &pen)
{
    QWBItem::setDrawPen(pen);
}

bool QWBRectBase::beginDraw(const QPointF &p)
{
    return QWBItem::beginDraw(p);
}

bool QWBRectBase::drawing(const QPointF &p)
{
    return QWBItem::drawing(p);
}

bool QWBRectBase::endDraw(const QPointF &p)
{
    return QWBItem::endDraw(p);
}

void QWBRectBase::updateDraw(const QPointF &start, const QPointF &last)
{
    setShapeRect(roundedRect(start.x(), start.y(), last.x() - start.x(), last.y() - start.y()));
}

void QWBRectBase::beginResize(int mark, const QPointF &p)
{
    m_resizeStartRect = shapeRect();
    QWBItem::beginResize(mark, p);
}

void QWBRectBase::updateResize(int mark, double dx, double dy)
{
    const double ratio = resizeRatio();
    if (ratio < 0)
        return;
    if (ratio > 0) {
        updateResizeRatio(mark, dx, dy, ratio);
        return;
    }
    if (mark < 1 || mark > 8)
        return;
    setShapeRect(freeResized(m_resizeStartRect, mark, dx, dy));
}

void QWBRectBase::updateResizeRatio(int mark, double dx, double dy, double ratio)
{
    const QRectF rect = ratioResized(m_resizeStartRect, mark, dx, dy, ratio);
    if (!rect.isNull() || mark < 1 || mark > 4)
        setShapeRect(rect);
}

QRectF QWBRectBase::freeResized(const QRectF &start, int mark, double dx, double dy)
{
    // Displacements of the edges as seen.
    double left = 0, right = 0, top = 0, bottom = 0;
    switch (mark) {
    case 1: left = dx; top = dy; break;
    case 2: right = dx; top = dy; break;
    case 3: left = dx; bottom = dy; break;
    case 4: right = dx; bottom = dy; break;
    case 5: left = dx; break;
    case 6: right = dx; break;
    case 7: top = dy; break;
    case 8: bottom = dy; break;
    default: return start;
    }
    const double x0 = start.x(), y0 = start.y(), w0 = start.width(), h0 = start.height();
    double x, y, w, h;
    if (w0 >= 0) {
        x = x0 + left;
        w = w0 + right - left;
    } else {
        x = x0 + right;
        w = w0 + left - right;
    }
    if (h0 >= 0) {
        y = y0 + top;
        h = h0 + bottom - top;
    } else {
        y = y0 + bottom;
        h = h0 + top - bottom;
    }
    return roundedRect(x, y, w, h);
}

QRectF QWBRectBase::ratioResized(const QRectF &start, int mark, double dx, double dy, double ratio)
{
    double x = start.x(), y = start.y(), w = start.width(), h = start.height();
    if (mark < 1 || mark > 4 || !(ratio > 0) || !std::isfinite(ratio))
        return roundedRect(x, y, w, h);
    const double minW = ratio <= 1 ? 20 : 20 * ratio;
    const double minH = ratio <= 1 ? 20 / ratio : 20;
    const bool movesLeft = mark == 1 || mark == 3;
    const bool movesTop = mark == 1 || mark == 2;
    // The dragged corner follows the pointer; the opposite one stays.
    if (movesLeft) {
        x += dx;
        w -= dx;
    } else {
        w += dx;
    }
    if (movesTop) {
        y += dy;
        h -= dy;
    } else {
        h += dy;
    }
    auto setWidth = [&](double width) {
        if (movesLeft)
            x = x + w - width;
        w = width;
    };
    auto setHeight = [&](double height) {
        if (movesTop)
            y = y + h - height;
        h = height;
    };
    if (w < minW)
        setWidth(minW);
    if (h < minH)
        setHeight(minH);
    if (w / h > ratio)
        setHeight(w / ratio);
    else
        setWidth(ratio * h);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return QRectF();
    return roundedRect(x, y, w, h);
}

double QWBRectBase::resizeRatio() const
{
    return 0;
}

QRectF QWBRectBase::shapeRect() const
{
    return m_shapeRect;
}

void QWBRectBase::setShapeRect(const QRectF &rect)
{
    m_shapeRect = rect;
}

/*
 * Keeps a pen, a brush and a path in a private record derived from Qt's own item record, and draws
 * the path with them. The setters skip equal values, and those that can change the outline
 * announce it to the scene before they store the value and drop the cached bounding rect. The next
 * boundingRect() call fills the cache again from the path, or from shape() when the pen has a
 * width.
 */
#include "whiteboard/items/qgraphicspathitemex.h"
#include "whiteboard/items/qwbshapes.h"

#include <QtGui/QPainter>
#include <QtWidgets/private/qgraphicsitem_p.h>

// Handed to the QGraphicsItem constructor, which takes ownership; hence the destructors here have
// nothing to free.
class QAbstractGraphicsShapeItemExPrivate : public QGraphicsItemPrivate
{
public:
    QBrush brush;
    QPen pen;
    // Null until computed; dropped by every change of path or pen.
    mutable QRectF boundingRect;
};

class QGraphicsPathItemExPrivate : public QAbstractGraphicsShapeItemExPrivate
{
public:
    QPainterPath path;
};

QAbstractGraphicsShapeItemEx::QAbstractGraphicsShapeItemEx(QGraphicsItem *parent)
    : QGraphicsItem(*new QAbstractGraphicsShapeItemExPrivate, parent)
{
}

QAbstractGraphicsShapeItemEx::QAbstractGraphicsShapeItemEx(QAbstractGraphicsShapeItemExPrivate &dd,
                                                           QGraphicsItem *parent)
    : QGraphicsItem(dd, parent)
{
}

QAbstractGraphicsShapeItemEx::~QAbstractGraphicsShapeItemEx() = default;

QPen QAbstractGraphicsShapeItemEx::pen() const
{
    Q_D(const QAbstractGraphicsShapeItemEx);
    return d->pen;
}

void QAbstractGraphicsShapeItemEx::setPen(const QPen &pen)
{
    Q_D(QAbstractGraphicsShapeItemEx);
    if (d->pen == pen)
        return;
    // Must come before the pen changes: the scene still has to find the item under its old bounds,
    // which a wider pen would enlarge.
    prepareGeometryChange();
    d->pen = pen;
    d->boundingRect = QRectF();
    update();
}

QBrush QAbstractGraphicsShapeItemEx::brush() const
{
    Q_D(const QAbstractGraphicsShapeItemEx);
    return d->brush;
}

void QAbstractGraphicsShapeItemEx::setBrush(const QBrush &brush)
{
    Q_D(QAbstractGraphicsShapeItemEx);
    if (d->brush == brush)
        return;
    // The fill does not reach beyond the outline, so a repaint is enough and the cached rect
    // stays.
    d->brush = brush;
    update();
}

bool QAbstractGraphicsShapeItemEx::isObscuredBy(const QGraphicsItem *item) const
{
    return QGraphicsItem::isObscuredBy(item);
}

QPainterPath QAbstractGraphicsShapeItemEx::opaqueArea() const
{
    Q_D(const QAbstractGraphicsShapeItemEx);
    // Only an opaque brush hides what lies below; the area is then the clip path for a clipped
    // item, else the shape. Otherwise the base class answers.
    if (d->brush.isOpaque())
        return isClipped() ? clipPath() : shape();
    return QGraphicsItem::opaqueArea();
}

QGraphicsPathItemEx::QGraphicsPathItemEx(QGraphicsItem *parent)
    : QAbstractGraphicsShapeItemEx(*new QGraphicsPathItemExPrivate, parent)
{
}

QGraphicsPathItemEx::QGraphicsPathItemEx(const QPainterPath &path, QGraphicsItem *parent)
    : QGraphicsPathItemEx(parent)
{
    // An empty path is what a new item holds already. To QPainterPath, a path with a single move
    // and no line is empty too, so it is not stored here.
    if (!path.isEmpty())
        setPath(path);
}

QGraphicsPathItemEx::~QGraphicsPathItemEx() = default;

QPainterPath QGraphicsPathItemEx::path() const
{
    Q_D(const QGraphicsPathItemEx);
    return d->path;
}

void QGraphicsPathItemEx::setPath(const QPainterPath &path)
{
    Q_D(QGraphicsPathItemEx);
    if (d->path == path)
        return;
    // As in setPen, the announcement precedes the change, and the cache is dropped only after it.
    prepareGeometryChange();
    d->path = path;
    d->boundingRect = QRectF();
    update();
}

QRectF QGraphicsPathItemEx::boundingRect() const
{
    Q_D(const QGraphicsPathItemEx);
    // A null rect means not computed. An empty path without pen width yields a null rect again, so
    // it is simply computed on each call.
    if (d->boundingRect.isNull()) {
        const qreal width = d->pen.style() == Qt::NoPen ? qreal(0) : d->pen.widthF();
        // The control-point rect encloses the curves and costs less than their exact bounds,
        // though it may be larger. A NoPen style counts as width 0 whatever width the pen carries.
        d->boundingRect = width == 0.0 ? d->path.controlPointRect() : shape().controlPointRect();
    }
    return d->boundingRect;
}

QPainterPath QGraphicsPathItemEx::shape() const
{
    Q_D(const QGraphicsPathItemEx);
    return qwbShapeFromPath(d->path, d->pen);
}

bool QGraphicsPathItemEx::contains(const QPointF &point) const
{
    // The base class tests the point against shape(), so hits follow the pen and path rather than
    // the bounding rect.
    return QGraphicsItem::contains(point);
}

void QGraphicsPathItemEx::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    Q_D(QGraphicsPathItemEx);
    painter->setPen(d->pen);
    painter->setBrush(d->brush);
    painter->drawPath(d->path);
}

bool QGraphicsPathItemEx::isObscuredBy(const QGraphicsItem *item) const
{
    return QGraphicsItem::isObscuredBy(item);
}

QPainterPath QGraphicsPathItemEx::opaqueArea() const
{
    return QAbstractGraphicsShapeItemEx::opaqueArea();
}

int QGraphicsPathItemEx::type() const
{
    return Type;
}

bool QGraphicsPathItemEx::supportsExtension(Extension) const
{
    return false;
}

void QGraphicsPathItemEx::setExtension(Extension, const QVariant &)
{
}

QVariant QGraphicsPathItemEx::extension(const QVariant &) const
{
    return QVariant();
}

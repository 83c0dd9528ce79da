/*
 * Draws a pixmap stretched into a rect and derives the item's hit shape from the pixmap's mask or
 * from the rect. The rect is at once the bounding rect, the drawing target and the frame to which
 * the mask is scaled. The shape is computed on demand: a new pixmap, rect or shape mode only marks
 * it stale, and the next shape() call rebuilds it.
 */
#include "whiteboard/items/qgraphicspixmapitemex.h"

#include <QtGui/QBitmap>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

// Exported by Qt GUI without a public header.
Q_DECL_IMPORT QPainterPath qt_regionToPath(const QRegion &region);

class QGraphicsPixmapItemExPrivate
{
public:
    explicit QGraphicsPixmapItemExPrivate(QGraphicsPixmapItemEx *item) : item(item) {}

    void updateShape();
    QPainterPath maskShape(const QBitmap &mask) const;

    QGraphicsPixmapItemEx *item;
    QPixmap pixmap;
    Qt::TransformationMode transformationMode = Qt::SmoothTransformation;
    // In item coordinates; while both its width and height are 0, the next pixmap sets it.
    QRectF rect;
    QGraphicsPixmapItemEx::ShapeMode shapeMode = QGraphicsPixmapItemEx::MaskShape;
    QPainterPath shape;
    // Cleared by every setter that affects the shape and set again by updateShape().
    bool shapeValid = false;
};

// The mask scaled to the rect (so that hits follow the picture as shown),
// placed at the rect's rounded corner.
QPainterPath QGraphicsPixmapItemExPrivate::maskShape(const QBitmap &mask) const
{
    QBitmap scaled = mask;
    // Guards the division and keeps an empty or negative rect from scaling the mask away; the mask
    // is then used at its own size. A 200 x 100 pixmap in a 100 x 50 rect gives factors of 0.5,
    // and a rect corner at (10.6, 20) places the result at (11, 20).
    if (rect.width() > 0 && rect.height() > 0 && pixmap.width() > 0 && pixmap.height() > 0) {
        scaled = mask.transformed(QTransform::fromScale(rect.width() / pixmap.width(),
                                                        rect.height() / pixmap.height()));
    }
    return qt_regionToPath(QRegion(scaled).translated(qRound(rect.x()), qRound(rect.y())));
}

void QGraphicsPixmapItemExPrivate::updateShape()
{
    shape = QPainterPath();
    if (pixmap.isNull()) {
        shape.addRect(rect);
    } else if (shapeMode == QGraphicsPixmapItemEx::HeuristicMaskShape) {
        shape = maskShape(pixmap.createHeuristicMask(true));
    } else if (shapeMode == QGraphicsPixmapItemEx::MaskShape) {
        const QBitmap mask = pixmap.mask();
        // A pixmap without transparency has no mask, and the whole rect takes the hits.
        if (!mask.isNull())
            shape = maskShape(mask);
        else
            shape.addRect(rect);
    } else if (shapeMode == QGraphicsPixmapItemEx::BoundingRectShape) {
        shape.addRect(rect);
    }
    shapeValid = true;
}

QGraphicsPixmapItemEx::QGraphicsPixmapItemEx(QGraphicsItem *parent)
    : QGraphicsObject(parent), m_d(new QGraphicsPixmapItemExPrivate(this))
{
}

QGraphicsPixmapItemEx::QGraphicsPixmapItemEx(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItemEx(parent)
{
    // The rect of a new item has size 0, so it takes the pixmap's size here.
    setPixmap(pixmap);
}

QGraphicsPixmapItemEx::~QGraphicsPixmapItemEx() = default;

QPixmap QGraphicsPixmapItemEx::pixmap() const
{
    return m_d->pixmap;
}

void QGraphicsPixmapItemEx::setPixmap(const QPixmap &pixmap)
{
    prepareGeometryChange();
    m_d->pixmap = pixmap;
    // Both sides must be 0. A rect (5, 5, 0, 0) given a 200 x 100 pixmap becomes (0, 0, 200, 100),
    // losing its corner; a following 400 x 400 pixmap is squeezed into that same rect.
    if (m_d->rect.width() == 0 && m_d->rect.height() == 0)
        m_d->rect = QRectF(0, 0, pixmap.width(), pixmap.height());
    m_d->shapeValid = false;
    update();
}

Qt::TransformationMode QGraphicsPixmapItemEx::transformationMode() const
{
    return m_d->transformationMode;
}

void QGraphicsPixmapItemEx::setTransformationMode(Qt::TransformationMode mode)
{
    if (mode == m_d->transformationMode)
        return;
    m_d->transformationMode = mode;
    update();
}

QRectF QGraphicsPixmapItemEx::rect() const
{
    return m_d->rect;
}

void QGraphicsPixmapItemEx::setRect(const QRectF &rect)
{
    const QRectF &r = m_d->rect;
    // The comparison is relative, so a coordinate of 0 matches only another exact 0, and even a
    // tiny step away from 0 is taken as a change.
    if (qFuzzyCompare(r.x(), rect.x()) && qFuzzyCompare(r.y(), rect.y())
        && qFuzzyCompare(r.width(), rect.width()) && qFuzzyCompare(r.height(), rect.height()))
        return;
    prepareGeometryChange();
    m_d->rect = rect;
    m_d->shapeValid = false;
    update();
}

QGraphicsPixmapItemEx::ShapeMode QGraphicsPixmapItemEx::shapeMode() const
{
    return m_d->shapeMode;
}

void QGraphicsPixmapItemEx::setShapeMode(ShapeMode mode)
{
    if (mode == m_d->shapeMode)
        return;
    m_d->shapeMode = mode;
    // Neither the bounds nor the picture depend on the mode, so there is no geometry change and no
    // repaint.
    m_d->shapeValid = false;
}

QRectF QGraphicsPixmapItemEx::boundingRect() const
{
    return m_d->rect;
}

QPainterPath QGraphicsPixmapItemEx::shape() const
{
    // Rebuilding from a const method works because constness does not extend to the record behind
    // the pointer.
    if (!m_d->shapeValid)
        m_d->updateShape();
    return m_d->shape;
}

bool QGraphicsPixmapItemEx::contains(const QPointF &point) const
{
    return QGraphicsItem::contains(point);
}

void QGraphicsPixmapItemEx::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Set in both directions, as the painter may arrive with the hint already on.
    painter->setRenderHint(QPainter::SmoothPixmapTransform,
                           m_d->transformationMode == Qt::SmoothTransformation);
    const QRectF &r = m_d->rect;
    // The corner is rounded as in maskShape(), which keeps the hit shape aligned with the drawn
    // picture.
    painter->drawPixmap(QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())),
                        m_d->pixmap);
}

bool QGraphicsPixmapItemEx::isObscuredBy(const QGraphicsItem *item) const
{
    return QGraphicsItem::isObscuredBy(item);
}

QPainterPath QGraphicsPixmapItemEx::opaqueArea() const
{
    return shape();
}

int QGraphicsPixmapItemEx::type() const
{
    return Type;
}

bool QGraphicsPixmapItemEx::supportsExtension(Extension) const
{
    return false;
}

void QGraphicsPixmapItemEx::setExtension(Extension, const QVariant &)
{
}

QVariant QGraphicsPixmapItemEx::extension(const QVariant &) const
{
    return QVariant();
}

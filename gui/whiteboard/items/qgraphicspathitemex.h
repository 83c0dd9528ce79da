#ifndef QGRAPHICSPATHITEMEX_H
#define QGRAPHICSPATHITEMEX_H

#include <QtGui/QBrush>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsItem>

class QAbstractGraphicsShapeItemExPrivate;
class QGraphicsPathItemExPrivate;

// A graphics item with a pen and a brush, as Qt's QAbstractGraphicsShapeItem:
// the base of the pencil stroke's path item. Its private part derives from
// Qt's QGraphicsItemPrivate, so the item keeps Qt's own bookkeeping (geometry
// changes, scene index) and adds only its pen, brush and the cached
// bounding rect. GUI thread only.
class QAbstractGraphicsShapeItemEx : public QGraphicsItem
{
public:
    explicit QAbstractGraphicsShapeItemEx(QGraphicsItem *parent = nullptr);
    ~QAbstractGraphicsShapeItemEx() override;

    QPen pen() const;
    // An equal pen changes nothing; another one announces the geometry
    // change, drops the cached bounding rect and repaints.
    void setPen(const QPen &pen);
    QBrush brush() const;
    void setBrush(const QBrush &brush);

    bool isObscuredBy(const QGraphicsItem *item) const override;
    QPainterPath opaqueArea() const override;

protected:
    QAbstractGraphicsShapeItemEx(QAbstractGraphicsShapeItemExPrivate &dd, QGraphicsItem *parent);

private:
    Q_DISABLE_COPY(QAbstractGraphicsShapeItemEx)
    Q_DECLARE_PRIVATE(QAbstractGraphicsShapeItemEx)
};

// A path item as Qt's QGraphicsPathItem whose paint draws the path alone:
// the board draws its own selection look over it. Qt item type 2.
class QGraphicsPathItemEx : public QAbstractGraphicsShapeItemEx
{
public:
    explicit QGraphicsPathItemEx(QGraphicsItem *parent = nullptr);
    explicit QGraphicsPathItemEx(const QPainterPath &path, QGraphicsItem *parent = nullptr);
    ~QGraphicsPathItemEx() override;

    QPainterPath path() const;
    // An equal path changes nothing; another one announces the geometry
    // change, drops the cached bounding rect and repaints.
    void setPath(const QPainterPath &path);

    // Cached: the path's control-point rect for a pen without width, else
    // that of the path stroked with the pen.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;
    bool isObscuredBy(const QGraphicsItem *item) const override;
    QPainterPath opaqueArea() const override;

    enum { Type = 2 };
    int type() const override;

protected:
    bool supportsExtension(Extension extension) const override;
    void setExtension(Extension extension, const QVariant &variant) override;
    QVariant extension(const QVariant &variant) const override;

private:
    Q_DISABLE_COPY(QGraphicsPathItemEx)
    Q_DECLARE_PRIVATE(QGraphicsPathItemEx)
};

#endif // QGRAPHICSPATHITEMEX_H

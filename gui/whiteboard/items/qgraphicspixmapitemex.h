#ifndef QGRAPHICSPIXMAPITEMEX_H
#define QGRAPHICSPIXMAPITEMEX_H

#include <QtCore/QScopedPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsObject>

class QGraphicsPixmapItemExPrivate;

// A pixmap item as a QGraphicsObject with the interface of Qt's
// QGraphicsPixmapItem, plus a rect into which the whole pixmap is stretched:
// the base of the board's image item. Smooth scaling from the start. Qt item
// type 7. GUI thread only.
class QGraphicsPixmapItemEx : public QGraphicsObject
{
    Q_OBJECT
public:
    enum ShapeMode { MaskShape, BoundingRectShape, HeuristicMaskShape };

    explicit QGraphicsPixmapItemEx(QGraphicsItem *parent = nullptr);
    explicit QGraphicsPixmapItemEx(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);
    ~QGraphicsPixmapItemEx() override;

    QPixmap pixmap() const;
    // A rect of size 0 becomes the pixmap's own rect; any other stays, and
    // the new pixmap is stretched into it.
    void setPixmap(const QPixmap &pixmap);
    Qt::TransformationMode transformationMode() const;
    void setTransformationMode(Qt::TransformationMode mode);
    QRectF rect() const;
    // A fuzzily equal rect changes nothing.
    void setRect(const QRectF &rect);
    ShapeMode shapeMode() const;
    void setShapeMode(ShapeMode mode);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;
    bool isObscuredBy(const QGraphicsItem *item) const override;
    QPainterPath opaqueArea() const override;

    enum { Type = 7 };
    int type() const override;

protected:
    bool supportsExtension(Extension extension) const override;
    void setExtension(Extension extension, const QVariant &variant) override;
    QVariant extension(const QVariant &variant) const override;

private:
    Q_DISABLE_COPY(QGraphicsPixmapItemEx)
    QScopedPointer<QGraphicsPixmapItemExPrivate> m_d;
};

#endif // QGRAPHICSPIXMAPITEMEX_H

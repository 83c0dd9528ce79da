#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbimageitem.h"
#include "whiteboard/items/qwblineitem.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/items/qwbrectitem.h"
#include "whiteboard/items/qwbscenelink.h"
#include "whiteboard/items/qwbtextitem.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsScene>


QWBItem::QWBItem(WEXABridge *bridge, QGraphicsItem *graphicsItem, int type, int markCount,
                 const char *className)
    : WEXAObject(className),
      m_bridge(bridge),
      m_graphicsItem(graphicsItem),
      m_type(type),
      m_markCount(markCount)
{
    // The board's pen style: an item made from a record (a peer's add, an
    // undo, a snapshot) paints the same round ends and corners as its
    // author's, whose item took the board's whole pen.
    m_pen.setCapStyle(Qt::RoundCap);
    m_pen.setJoinStyle(Qt::RoundJoin);
}

QWBItem::~QWBItem()
{
    if (m_scene)
        m_scene->deleteItem(this);
}

QWBItem::CreateFunc QWBItem::factoryOfType(int type)
{
    static const CreateFunc table[QWBRecord::MaxKind] = {
        QWBPathItem::createItem,
        QWBLineItem::createItem,
        QWBDashItem::createItem,
        QWBArrowItem::createItem,
        QWBRectItem::createItem,
        QWBEllipseItem::createItem,
        QWBITrianItem::createItem,
        QWBRTrianItem::createItem,
        QWBTextItem::createItem,
        QWBImageItem::createItem,
    };
    if (type < QWBRecord::MinKind || type > QWBRecord::MaxKind)
        return nullptr;
    return table[type - 1];
}

QWBItem *QWBItem::fromGraphicsItem(QGraphicsItem *item)
{
    return dynamic_cast<QWBItem *>(item);
}

QWBItemInfo QWBItem::info(int flags) const
{
    return QWBItemInfo(m_type, m_uid, m_oid, itemProps(flags));
}

void QWBItem::updateLater(const QRectF &rect)
{
    if (m_scene)
        m_scene->updateItemLater(this, rect);
    else
        updateNow(rect);
}

void QWBItem::addPartUpdate(const QRectF &rect)
{
    if (m_scene)
        m_scene->addPartUpdate(rect);
}

void QWBItem::setBlockPartUpdates()
{
    if (m_scene)
        m_scene->setBlockPartUpdates();
}

int QWBItem::sizeMarks(QWBSizeMark *marks, const QRectF &rect) const
{
    if (m_markCount != 8 && m_markCount != 4)
        return m_markCount;
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    const qreal x = inner.x(), y = inner.y(), w = inner.width(), h = inner.height();
    const struct { int id; qreal px, py; } points[8] = {
        { 1, x, y },         { 2, x + w, y },     { 4, x + w, y + h }, { 3, x, y + h },
        { 5, x, y + h / 2 }, { 7, x + w / 2, y }, { 6, x + w, y + h / 2 }, { 8, x + w / 2, y + h },
    };
    const qreal half = QWBSizeMark::MarkWidth / 2;
    for (int i = 0; i < m_markCount; ++i) {
        marks[i].id = points[i].id;
        marks[i].rect = QRectF(points[i].px - half, points[i].py - half, QWBSizeMark::MarkWidth,
                               QWBSizeMark::MarkWidth);
    }
    return m_markCount;
}

QRectF QWBItem::boundingRectWithMarks(const QRectF &rect) const
{
    return rect.adjusted(-4, -4, 4, 4);
}

QPainterPath QWBItem::createShapePath()
{
    return QPainterPath();
}

QPainterPath QWBItem::shapePath()
{
    if (m_shapeChanged) {
        m_shapeChanged = false;
        m_shape = createShapePath();
        m_hitShape = QPainterPath();
    }
    return m_shape;
}

bool QWBItem::hitShapePath(const QPointF &pt)
{
    if (m_shapeChanged)
        m_hitShape = QPainterPath();
    if (m_hitShape.isEmpty()) {
        const QPainterPath shape = shapePath();
        if (!shape.isEmpty()) {
            QPainterPathStroker stroker;
            stroker.setWidth(2 * m_hitRadius);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            m_hitShape = stroker.createStroke(shape);
        }
    }
    return !m_hitShape.isEmpty() && m_hitShape.contains(pt);
}

void QWBItem::setShapeChanged(bool changed)
{
    m_shapeChanged = changed;
}

bool QWBItem::disableErase() const
{
    return false;
}

void QWBItem::setHitShapeRadius(int radius)
{
    if (radius == m_hitRadius)
        return;
    m_hitRadius = radius;
    setShapeChanged(true);
}

QPointF QWBItem::itemPos() const
{
    return m_graphicsItem ? m_graphicsItem->pos() : QPointF();
}

void QWBItem::setItemPos(const QPointF &pos)
{
    if (m_graphicsItem)
        m_graphicsItem->setPos(pos);
    setBlockPartUpdates();
    setShapeChanged(true);
}

void QWBItem::changePosProps(const QVariantMap &props)
{
    const auto x = props.constFind(QWBRecord::KeyX);
    const auto y = props.constFind(QWBRecord::KeyY);
    if (x == props.constEnd() && y == props.constEnd())
        return;
    QPointF p = m_graphicsItem ? m_graphicsItem->pos() : QPointF();
    if (x != props.constEnd())
        p.setX(QWBRecord::readReal(*x));
    if (y != props.constEnd())
        p.setY(QWBRecord::readReal(*y));
    setItemPos(p);
}

QVariantMap QWBItem::itemProps(int flags) const
{
    QVariantMap map;
    QWBRecord::writeIdentity(map, flags, m_type, m_uid, m_oid);
    if ((flags & QWBRecord::TypeKey) && m_stackSeqInRecord && m_stackSeq > 0)
        map.insert(QWBRecord::KeySeq, m_stackSeq);
    QWBRecord::writeStyle(map, flags, m_styleFlags, m_penWidth, m_colorName, m_fontSize);
    return map;
}

bool QWBItem::changeProps(const QVariantMap &props)
{
    using namespace QWBRecord;
    const IdentityCheck id = checkIdentity(m_type, m_uid, m_oid, props);
    switch (id.refusal) {
    case IdRefusal::None:
        break;
    case IdRefusal::Type:
        wexa_warning(VoTag::WBItem, "invalid type prop: %d: %d", id.own, id.given);
        return false;
    case IdRefusal::Uid:
        wexa_warning(VoTag::WBItem, "invalid uid prop: %d: %d", id.own, id.given);
        return false;
    case IdRefusal::Oid:
        wexa_warning(VoTag::WBItem, "invalid oid prop: %d: %d", id.own, id.given);
        return false;
    }
    // Every record from a peer, a snapshot or an undo command comes through
    // here: a map with values no board writes (NaN, 1e300, over-long lists)
    // is refused whole before anything changes, for the kinds' keys too.
    const ValueCheck values = checkValues(props);
    if (!values.ok()) {
        wexa_warning(VoTag::WBItem, "invalid %s prop: %s", qUtf8Printable(values.key),
                     describe(values.error));
        return false;
    }
    m_uid = id.uid;
    m_oid = id.oid;

    // The place the item leaves is repainted. An item made from this record
    // has none: its bounds are still empty or a stub at the origin, and Qt
    // takes an update of a null rect as one of the whole scene.
    if (m_placed && m_scene && m_graphicsItem && m_graphicsItem->scene()) {
        const QRectF old = m_graphicsItem->sceneBoundingRect();
        if (!old.isEmpty())
            m_graphicsItem->scene()->update(old);
    }
    m_placed = true;

    QPen pen;
    bool penChanged = false;
    auto it = props.constFind(KeyPenWidth);
    if (it != props.constEnd()) {
        pen = drawPen();
        pen.setWidth(readInt(*it));
        penChanged = true;
    }
    it = props.constFind(KeyColor);
    if (it != props.constEnd()) {
        if (!penChanged)
            pen = drawPen();
        QColor color;
        color.setNamedColor(it->toString());
        pen.setColor(color);
        penChanged = true;
    }
    if (penChanged)
        setDrawPen(pen);
    it = props.constFind(KeyFontSize);
    if (it != props.constEnd()) {
        QFont font = drawFont();
        const int size = readInt(*it);
        // Qt refuses (and warns about) sizes of 0 and below.
        if (size > 0)
            font.setPixelSize(size);
        setDrawFont(font);
    }
    setShapeChanged(true);
    return true;
}

bool QWBItem::drawingProps(const QPointF &, const QVariantMap &props)
{
    return changeProps(props);
}

QPen QWBItem::drawPen() const
{
    return m_pen;
}

QFont QWBItem::drawFont() const
{
    return m_font;
}

void QWBItem::setDrawFont(const QFont &font)
{
    m_font = font;
    if (font.pixelSize() != m_fontSize) {
        m_fontSize = font.pixelSize();
        setShapeChanged(true);
    }
}

void QWBItem::setDrawPen(const QPen &pen)
{
    m_pen = pen;
    m_colorName = wexa_color_to_qt_string(pen.color());
    if (pen.width() != m_penWidth) {
        m_penWidth = pen.width();
        setShapeChanged(true);
    }
}

bool QWBItem::beginDraw(const QPointF &p)
{
    m_placed = true;
    m_drawMoved = false;
    m_drawStart = p;
    m_drawLast = p;
    updateDraw(m_drawStart, m_drawLast);
    return true;
}

bool QWBItem::drawing(const QPointF &p)
{
    m_drawMoved = true;
    if (QWBRecord::samePoint(p, m_drawLast))
        return true;
    m_drawLast = p;
    updateDraw(m_drawStart, m_drawLast);
    return true;
}

bool QWBItem::endDraw(const QPointF &p)
{
    if (!QWBRecord::samePoint(p, m_drawLast)) {
        m_drawLast = p;
        updateDraw(m_drawStart, m_drawLast);
    }
    setShapeChanged(true);
    return m_drawMoved && !QWBRecord::samePoint(m_drawStart, m_drawLast);
}

void QWBItem::updateDraw(const QPointF &, const QPointF &)
{
}

bool QWBItem::beginEdit()
{
    return false;
}

bool QWBItem::endEdit()
{
    setShapeChanged(true);
    return false;
}

void QWBItem::beginResize(int mark, const QPointF &p)
{
    m_resizeStart = p;
    m_resizeMark = mark;
}

void QWBItem::resizing(const QPointF &p)
{
    updateResize(m_resizeMark, p.x() - m_resizeStart.x(), p.y() - m_resizeStart.y());
}

void QWBItem::endResize(const QPointF &)
{
    m_resizeMark = 0;
    setShapeChanged(true);
}

void QWBItem::updateResize(int, double, double)
{
}

void QWBItem::updateNow(const QRectF &)
{
}

void qt_graphicsItem_highlightSelected(QWBItem *item, QPainter *painter,
                                       const QStyleOptionGraphicsItem *option)
{
    QGraphicsItem *graphics = item ? item->graphicsItem() : nullptr;
    if (!graphics || !painter || !option)
        return;
    const QTransform &m = painter->worldTransform();
    const QRectF unit = m.mapRect(QRectF(0, 0, 1, 1));
    if (qMax(unit.width(), unit.height()) <= 1e-12)
        return;
    const QRectF bounds = graphics->boundingRect();
    const QRectF mapped = m.mapRect(bounds);
    if (qMin(mapped.width(), mapped.height()) < 1.0)
        return;

    const QColor fg = option->palette.windowText().color();
    const QColor contrast(fg.red() > 127 ? 0 : 255, fg.green() > 127 ? 0 : 255,
                          fg.blue() > 127 ? 0 : 255);
    const int n = item->markCount();
    if (n != 2) {
        const qreal pad = QWBSizeMark::MarkWidth / 2;
        const QRectF frame = bounds.adjusted(pad, pad, -pad, -pad);
        painter->setPen(QPen(contrast, 0, Qt::SolidLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame);
        painter->setPen(QPen(option->palette.windowText(), 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame);
    }
    if (n < 1)
        return;
    QWBSizeMark marks[QWBSizeMark::MaxMarks];
    const int count = qMin(item->sizeMarks(marks, bounds), int(QWBSizeMark::MaxMarks));
    painter->setPen(QPen(Qt::black, 0, Qt::SolidLine));
    painter->setBrush(Qt::white);
    for (int i = count - 1; i >= 0; --i)
        painter->drawRect(marks[i].rect);
}

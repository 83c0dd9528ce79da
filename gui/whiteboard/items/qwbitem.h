#ifndef QWBITEM_H
#define QWBITEM_H

#include "whiteboard/items/qwbrecord.h"

#include <wexaobject.h>

#include <QtCore/QPointF>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtWidgets/QStyleOptionGraphicsItem>

class QGraphicsItem;
class QObject;
class QPainter;
class QWBSceneLink;
class QWhiteBoard;
class WEXABridge;

// One resize handle of a selected item: an 8 by 8 square in item
// coordinates and its id (1 top left, 2 top right, 3 bottom left, 4 bottom
// right, 5 left, 6 right, 7 top, 8 bottom middle).
struct QWBSizeMark
{
    static const int MarkWidth = 8;
    static const int MaxMarks = 8;

    QRectF rect;
    int id = 0;
};

// The board's side of every board item. Each item kind is one object that
// is a Qt graphics item (of the class that fits the kind) and a QWBItem; the
// QWBItem holds the identity (kind, uid, oid), the drawing pen and font, the
// shape caches, the size marks and the protocol through which the scene
// draws, edits, moves and resizes the item. It works without a scene, a
// board or a host (the courseware list paints peers' annotations with real
// items outside any scene).
//
// Deleting the graphics item destroys the item. Lives on the GUI thread.
class QWBItem : public WEXAObject
{
public:
    typedef QWBItem *(*CreateFunc)(WEXABridge *bridge);

    QWBItem(WEXABridge *bridge, QGraphicsItem *graphicsItem, int type, int markCount,
            const char *className);
    ~QWBItem() override;

    // The create function of a kind (1..10), null for any other value.
    static CreateFunc factoryOfType(int type);
    static qint64 makeItemId(int uid, int oid) { return QWBRecord::makeItemId(uid, oid); }
    // The board item of a graphics item, or null.
    static QWBItem *fromGraphicsItem(QGraphicsItem *item);

    QWBItemInfo info(int flags) const;
    void addStyleFlag(int bits) { m_styleFlags |= bits; }
    void updateLater(const QRectF &rect);
    void addPartUpdate(const QRectF &rect);
    void setBlockPartUpdates();

    // Item protocol, in slot order.
    virtual int sizeMarks(QWBSizeMark *marks, const QRectF &rect) const;
    virtual QRectF boundingRectWithMarks(const QRectF &rect) const;
    virtual QPainterPath createShapePath();
    virtual QPainterPath shapePath();
    virtual bool hitShapePath(const QPointF &pt);
    virtual void setShapeChanged(bool changed);
    virtual bool disableErase() const;
    virtual void setHitShapeRadius(int radius);
    virtual QPointF itemPos() const;
    virtual void setItemPos(const QPointF &pos);
    virtual QVariantMap itemProps(int flags) const;
    virtual bool changeProps(const QVariantMap &props);
    virtual bool drawingProps(const QPointF &cur, const QVariantMap &props);
    virtual QPen drawPen() const;
    virtual QFont drawFont() const;
    virtual void setDrawFont(const QFont &font);
    virtual void setDrawPen(const QPen &pen);
    virtual bool beginDraw(const QPointF &p);
    virtual bool drawing(const QPointF &p);
    virtual bool endDraw(const QPointF &p);
    virtual void updateDraw(const QPointF &start, const QPointF &last);
    virtual bool beginEdit();
    virtual bool endEdit();
    virtual void beginResize(int mark, const QPointF &p);
    virtual void resizing(const QPointF &p);
    virtual void endResize(const QPointF &p);
    virtual void updateResize(int mark, double dx, double dy);
    virtual void updateNow(const QRectF &rect);

    // Identity and state.
    // Named apart from QGraphicsItem::type() and scene(), which every kind
    // also inherits.
    int itemType() const { return m_type; }
    int uid() const { return m_uid; }
    int oid() const { return m_oid; }
    qint64 itemId() const { return makeItemId(m_uid, m_oid); }
    // The scene gives a new item its ids (a local item's or a peer's).
    void setIds(int uid, int oid) { m_uid = uid; m_oid = oid; }
    // The scene's stacking sequence number (0: none; see QWBRecord::KeySeq)
    // and whether the record carries it: a peer's item made from a record
    // without one keeps that record as it came.
    int stackSeq() const { return m_stackSeq; }
    void setStackSeq(int seq, bool inRecord)
    {
        m_stackSeq = seq;
        m_stackSeqInRecord = inRecord;
    }
    int markCount() const { return m_markCount; }
    int styleFlags() const { return m_styleFlags; }
    int penWidth() const { return m_penWidth; }
    int fontSize() const { return m_fontSize; }
    QString colorName() const { return m_colorName; }
    int hitRadius() const { return m_hitRadius; }
    int resizeMark() const { return m_resizeMark; }
    bool isShapeChanged() const { return m_shapeChanged; }
    QGraphicsItem *graphicsItem() const { return m_graphicsItem; }
    WEXABridge *bridge() const { return m_bridge; }

    // Owners: a board scene (and its board) or an outside host.
    QWBSceneLink *sceneLink() const { return m_scene; }
    QWhiteBoard *board() const { return m_board; }
    void setSceneLink(QWBSceneLink *scene, QWhiteBoard *board) { m_scene = scene; m_board = board; }
    QObject *host() const { return m_host; }
    void setHost(QObject *host) { m_host = host; }

protected:
    // Moves the item to the record's "x" and "y" when it carries either
    // (the other keeps its value); the base has checked them.
    void changePosProps(const QVariantMap &props);
    // Paints the item's Qt base with the option's Selected state cleared,
    // then the board's selection look when it was set.
    template <typename Base>
    void paintWithSelection(Base *base, QPainter *painter, const QStyleOptionGraphicsItem *option,
                            QWidget *widget);

    QObject *m_host = nullptr;
    WEXABridge *m_bridge = nullptr;
    QWhiteBoard *m_board = nullptr;
    QWBSceneLink *m_scene = nullptr;
    QGraphicsItem *m_graphicsItem = nullptr;
    QPainterPath m_shape;
    QPainterPath m_hitShape;
    QFont m_font;
    QPen m_pen;
    QPointF m_drawStart;
    QPointF m_drawLast;
    QPointF m_resizeStart;
    QString m_colorName;
    int m_penWidth = 0;
    int m_fontSize = 0;
    int m_type = 0;
    int m_styleFlags = 0;
    int m_markCount = 0;
    int m_resizeMark = 0;
    int m_uid = 0;
    int m_oid = 0;
    int m_hitRadius = 0;
    int m_stackSeq = 0;
    bool m_shapeChanged = false;
    bool m_drawMoved = false;
    // Set by the first record applied or the first press: from then on the
    // item has a place on the board that a change repaints.
    bool m_placed = false;
    bool m_stackSeqInRecord = false;
};

// The board's selection look over a selected item (the frame unless the
// item has exactly 2 size marks, then its size marks), drawn by each kind's
// paint. Nothing is drawn when the item maps to 1 pixel or less.
void qt_graphicsItem_highlightSelected(QWBItem *item, QPainter *painter,
                                       const QStyleOptionGraphicsItem *option);

template <typename Base>
void QWBItem::paintWithSelection(Base *base, QPainter *painter,
                                 const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    base->Base::paint(painter, &plain, widget);
    if (option->state & QStyle::State_Selected)
        qt_graphicsItem_highlightSelected(this, painter, option);
}

#endif // QWBITEM_H

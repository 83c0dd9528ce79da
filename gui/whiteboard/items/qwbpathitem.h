#ifndef QWBPATHITEM_H
#define QWBPATHITEM_H

#include "whiteboard/items/qgraphicspathitemex.h"
#include "whiteboard/items/qwbitem.h"

// Kind 1: a freehand pencil stroke. The points are one flat list of reals
// (x0, y0, x1, y1, ...) in item coordinates, the record's "path" as it is.
// The outline is smoothed: a poly-line for one or two points, then
// quadratic curves through the midpoints of consecutive points with the
// points as controls.
//
// A growing stroke costs the same for every point: the outline gains one
// piece, the bounds grow by the piece's points, and only the piece's rect is
// repainted. For that the stroke keeps and paints its own outline and
// bounds; the path base's setPath would compare, copy and re-stroke the
// whole path on every repaint. GUI thread only.
class QWBPathItem : public QGraphicsPathItemEx, public QWBItem
{
public:
    explicit QWBPathItem(WEXABridge *bridge);
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    QVariantMap itemProps(int flags) const override;
    bool changeProps(const QVariantMap &props) override;
    bool drawingProps(const QPointF &cur, const QVariantMap &props) override;
    void setDrawPen(const QPen &pen) override;
    bool beginDraw(const QPointF &p) override;
    bool drawing(const QPointF &p) override;
    bool endDraw(const QPointF &p) override;
    void updateNow(const QRectF &rect) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QVariantList points() const { return m_points; }
    // The smoothed outline (built when empty).
    QPainterPath smoothedPath();
    QPointF lastPoint() const { return m_lastPoint; }
    // The stroke holds as many points as a record carries: a further move
    // is not added (the scene goes on with a new stroke).
    bool isFull() const;
    // Whether drawing() would take a move to p (the step rule).
    bool takesMove(const QPointF &p) const;

    void addPathPoint(const QPointF &point);
    void createPath();
    void clearPath();

private:
    QPointF pointAt(int index) const;
    void growPointRect(const QPointF &point);
    void rebuildPointRect();
    void invalidatePoints(const QPointF &a, const QPointF &b);
    void invalidateQuadCurvePoints(const QPointF &a, const QPointF &b, const QPointF &c);

    struct Chunk
    {
        QPainterPath path;
        QRectF bounds;
        int pieces = 0;
    };
    static const int kChunkPieces = 8;
    void appendChunkPiece(const QPointF *control, const QPointF &end);
    void rebuildChunks();
    QPainterPath exposedPath(const QRectF &exposed) const;

    QVector<Chunk> m_chunks;
    QVariantList m_points;
    QPainterPath m_path;
    QPointF m_lastPoint;
    // Rect of every point (it holds the outline: each curve lies inside
    // the hull of its points); the bounds Qt knows follow it at repaints.
    QRectF m_pointRect;
    QRectF m_shownRect;
    bool m_hasPointRect = false;
    bool m_hasShownRect = false;
};

#endif // QWBPATHITEM_H

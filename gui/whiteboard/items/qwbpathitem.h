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

    // The record's point list: x0, y0, x1, y1, ... (and a last odd value
    // when the record brought one).
    QVariantList points() const;
    int valueCount() const { return 2 * m_points.size() + (m_hasOddValue ? 1 : 0); }
    // The smoothed outline (built when empty).
    QPainterPath smoothedPath();
    QPointF lastPoint() const { return m_lastPoint; }
    // The stroke holds as many points as a record carries: a further move
    // is not added (the scene goes on with a new stroke).
    bool isFull() const;
    // Whether drawing() would take a move to p (the step rule).
    bool takesMove(const QPointF &p) const;
    // Ends a full stroke at its last point, for the scene to go on with a
    // new one from there: as endDraw there, except that the stroke on
    // screen is complete already, so no repaint of it is asked for.
    void endFull();

    void addPathPoint(const QPointF &point);
    void createPath();
    void clearPath();

private:
    QPointF pointAt(int index) const;
    void growPointRect(const QPointF &point);
    void rebuildPointRect();
    void invalidatePoints(const QPointF &a, const QPointF &b);
    void invalidateQuadCurvePoints(const QPointF &a, const QPointF &b, const QPointF &c);

    // A run of outline pieces: the elements first..last of the outline (a
    // move or the end of the piece before, then the pieces) and the rect of
    // their points.
    struct Chunk
    {
        QRectF bounds;
        int first = 0;
        int last = 0;
        int pieces = 0;
    };
    static const int kChunkPieces = 8;
    void appendValues(double x, double y);
    void addChunkPiece(int start, int end, bool fresh);
    void appendChunkPiece();
    void rebuildChunks();
    void appendElements(QPainterPath &run, int first, int last) const;
    QPainterPath exposedPath(const QRectF &exposed) const;

    QVector<Chunk> m_chunks;
    // The points as reals: 16 bytes a point (a list of variants costs
    // several times that).
    QVector<QPointF> m_points;
    double m_oddValue = 0;
    bool m_hasOddValue = false;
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

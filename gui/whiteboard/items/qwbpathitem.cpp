#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/items/qwbshapes.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtGui/QPainter>

#include <cmath>


QWBPathItem::QWBPathItem(WEXABridge *bridge)
    : QGraphicsPathItemEx(nullptr), QWBItem(bridge, this, 1, 0, "QWBPathItem")
{
    // Paint gets the exposed rect, so that it strokes only the chunks there.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

QWBItem *QWBPathItem::createItem(WEXABridge *bridge)
{
    return new QWBPathItem(bridge);
}

QPointF QWBPathItem::pointAt(int index) const
{
    return m_points.at(index);
}

QVariantList QWBPathItem::points() const
{
    QVariantList values;
    values.reserve(valueCount());
    for (const QPointF &p : m_points)
        values << p.x() << p.y();
    if (m_hasOddValue)
        values << m_oddValue;
    return values;
}

// Appends two values to the flat list the record carries: after an odd
// value they make a point with it and leave y over, as in the list.
void QWBPathItem::appendValues(double x, double y)
{
    if (!m_hasOddValue) {
        m_points.append(QPointF(x, y));
        return;
    }
    m_points.append(QPointF(m_oddValue, x));
    m_oddValue = y;
}

QPainterPath QWBPathItem::createShapePath()
{
    QPainterPath shape = smoothedPath();
    const QPointF pos = itemPos();
    if (!pos.isNull())
        shape.translate(pos);
    return shape;
}

QVariantMap QWBPathItem::itemProps(int flags) const
{
    QVariantMap map = QWBItem::itemProps(flags);
    if (flags & QWBRecord::Geometry) {
        map.insert(QWBRecord::KeyX, pos().x());
        map.insert(QWBRecord::KeyY, pos().y());
    }
    if (flags & QWBRecord::Content)
        map.insert(QWBRecord::KeyPath, points());
    return map;
}

bool QWBPathItem::changeProps(const QVariantMap &props)
{
    if (!QWBItem::changeProps(props))
        return false;
    changePosProps(props);
    const auto path = props.constFind(QWBRecord::KeyPath);
    if (path == props.constEnd())
        return true;
    // The record check of the item base has already refused lists beyond
    // the stroke cap and values that are not finite or out of range.
    const QVariantList values = path->toList();
    m_points.clear();
    m_points.reserve(values.size() / 2);
    for (int i = 0; i + 1 < values.size(); i += 2)
        m_points.append(QPointF(QWBRecord::readReal(values.at(i)), QWBRecord::readReal(values.at(i + 1))));
    m_hasOddValue = values.size() % 2 != 0;
    m_oddValue = m_hasOddValue ? QWBRecord::readReal(values.last()) : 0;
    clearPath();
    rebuildPointRect();
    updateLater(QRectF());
    return true;
}

bool QWBPathItem::drawingProps(const QPointF &cur, const QVariantMap &)
{
    if (valueCount() > 0) {
        addPathPoint(cur);
    } else {
        appendValues(cur.x(), cur.y());
        growPointRect(cur);
        invalidatePoints(cur, cur);
    }
    m_lastPoint = cur;
    setShapeChanged(true);
    return true;
}

void QWBPathItem::setDrawPen(const QPen &pen)
{
    // The shape base announces a geometry change when the pen differs.
    QAbstractGraphicsShapeItemEx::setPen(pen);
    QWBItem::setDrawPen(pen);
    addStyleFlag(QWBRecord::StylePenWidth | QWBRecord::StyleColor);
}

bool QWBPathItem::beginDraw(const QPointF &p)
{
    appendValues(p.x(), p.y());
    growPointRect(p);
    clearPath();
    m_lastPoint = p;
    return QWBItem::beginDraw(p);
}

bool QWBPathItem::isFull() const
{
    return valueCount() >= QWBRecord::MaxPathValues;
}

bool QWBPathItem::takesMove(const QPointF &p) const
{
    return std::abs(m_lastPoint.x() - p.x()) >= 2 || std::abs(m_lastPoint.y() - p.y()) >= 2;
}

bool QWBPathItem::drawing(const QPointF &p)
{
    if (!takesMove(p))
        return false;
    addPathPoint(p);
    m_lastPoint = p;
    return QWBItem::drawing(p);
}

bool QWBPathItem::endDraw(const QPointF &p)
{
    QWBItem::endDraw(p);
    if (m_drawMoved) {
        updateLater(QRectF());
    } else if (QWBRecord::samePoint(p, m_drawStart)) {
        // A click: a second point one unit to the right makes a dot.
        addPathPoint(QPointF(p.x() + 1, p.y()));
    } else {
        addPathPoint(p);
    }
    m_lastPoint = p;
    return true;
}

void QWBPathItem::endFull()
{
    // The repaint of the last piece is pending still; that is all that
    // changed.
    QWBItem::endDraw(m_lastPoint);
}

void QWBPathItem::updateNow(const QRectF &rect)
{
    createPath();
    // Qt learns of new bounds here, at the repaint tick, so that its pass
    // over dirty items runs with the part rects of this tick recorded.
    if (m_pointRect != m_shownRect || m_hasPointRect != m_hasShownRect) {
        prepareGeometryChange();
        m_shownRect = m_pointRect;
        m_hasShownRect = m_hasPointRect;
    }
    if (rect.width() > 0 && rect.height() > 0 && sceneLink()) {
        addPartUpdate(mapRectToScene(rect));
        update(rect);
    } else {
        setBlockPartUpdates();
        update();
    }
}

QRectF QWBPathItem::boundingRect() const
{
    // Until the first repaint tick the stroke has no bounds for Qt (not a
    // stub at the origin, which Qt would repaint when the real ones come).
    if (!m_hasShownRect)
        return QRectF();
    const qreal half = pen().style() == Qt::NoPen ? 0 : pen().widthF() / 2;
    return boundingRectWithMarks(m_shownRect.adjusted(-half, -half, half, half));
}

QPainterPath QWBPathItem::shape() const
{
    return qwbShapeFromPath(m_path, pen());
}

void QWBPathItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_path.isEmpty() || m_points.size() >= 1) {
        createPath();
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        const QRectF exposed = option ? option->exposedRect : QRectF();
        if (exposed.isEmpty() || m_chunks.isEmpty() || exposed.contains(boundingRect())) {
            painter->drawPath(m_path);
        } else {
            painter->drawPath(exposedPath(exposed));
        }
    }
    if (option && (option->state & QStyle::State_Selected))
        qt_graphicsItem_highlightSelected(this, painter, option);
}

QPainterPath QWBPathItem::smoothedPath()
{
    createPath();
    return m_path;
}

void QWBPathItem::addPathPoint(const QPointF &point)
{
    if (valueCount() >= QWBRecord::MaxPathValues) {
        wexa_warning(VoTag::WBPath, "too many element: %d", valueCount());
        return;
    }
    appendValues(point.x(), point.y());
    growPointRect(point);
    const int n = valueCount();
    if (n < 6) {
        if (!m_path.isEmpty()) {
            m_path.lineTo(point);
            appendChunkPiece();
        }
        invalidatePoints(m_lastPoint, point);
    } else if (n < 8) {
        // The first piece turns from a line to the point into a line to
        // the midpoint.
        clearPath();
        updateLater(QRectF());
    } else {
        const int k = n / 2;
        const QPointF a = pointAt(k - 3);
        const QPointF b = pointAt(k - 2);
        const QPointF m1 = (a + b) / 2;
        const QPointF m2 = (b + point) / 2;
        if (!m_path.isEmpty()) {
            m_path.quadTo(b, m2);
            appendChunkPiece();
        }
        invalidateQuadCurvePoints(m1, b, m2);
    }
}

void QWBPathItem::createPath()
{
    const int n = valueCount();
    if (!m_path.isEmpty() || n < 2)
        return;
    const int k = n / 2;
    QPainterPath path;
    // A move, a line, then a curve (three elements) a point.
    path.reserve(3 * k);
    path.moveTo(pointAt(0));
    if (n < 6) {
        for (int i = 1; i < k; ++i)
            path.lineTo(pointAt(i));
    } else {
        QPointF previous = pointAt(1);
        path.lineTo((pointAt(0) + previous) / 2);
        for (int i = 2; i < k; ++i) {
            const QPointF p = pointAt(i);
            path.quadTo(previous, (previous + p) / 2);
            previous = p;
        }
    }
    m_path = path;
    rebuildChunks();
}

void QWBPathItem::clearPath()
{
    if (!m_path.isEmpty())
        m_path = QPainterPath();
    m_chunks.clear();
}

// Grows r to hold p. QRectF::united ignores rects of no size, and a chunk's
// bounds start as a point.
static void includePoint(QRectF &r, const QPointF &p)
{
    r.setCoords(qMin(r.left(), p.x()), qMin(r.top(), p.y()), qMax(r.right(), p.x()),
                qMax(r.bottom(), p.y()));
}

// The outline is also kept in chunks of a few pieces with their bounds, as
// ranges of its elements, so that a repaint of a small rect strokes only the
// chunks it meets: stroking the whole outline would make each repaint of a
// growing stroke cost more than the last.
void QWBPathItem::addChunkPiece(int start, int end, bool fresh)
{
    if (fresh || m_chunks.isEmpty() || m_chunks.last().pieces >= kChunkPieces) {
        Chunk chunk;
        chunk.first = start;
        chunk.last = start;
        const QPointF p = m_path.elementAt(start);
        chunk.bounds = QRectF(p, QSizeF(0, 0));
        m_chunks.append(chunk);
    }
    Chunk &chunk = m_chunks.last();
    for (int i = start + 1; i <= end; ++i)
        includePoint(chunk.bounds, m_path.elementAt(i));
    chunk.last = end;
    ++chunk.pieces;
}

// The piece the outline has just gained: a line (one element) or a curve
// (three), starting at the end of the piece before.
void QWBPathItem::appendChunkPiece()
{
    const int count = m_path.elementCount();
    const bool curve = count >= 4 && m_path.elementAt(count - 3).isCurveTo();
    const int start = curve ? count - 4 : count - 2;
    if (start >= 0)
        addChunkPiece(start, count - 1, false);
}

void QWBPathItem::rebuildChunks()
{
    m_chunks.clear();
    const int count = m_path.elementCount();
    int i = 1;
    while (i < count) {
        const QPainterPath::Element e = m_path.elementAt(i);
        if (e.isMoveTo()) {
            addChunkPiece(i, i, true);
            --m_chunks.last().pieces;
            ++i;
            continue;
        }
        const int end = e.isCurveTo() ? i + 2 : i;
        if (end >= count)
            break;
        addChunkPiece(i - 1, end, false);
        i = end + 1;
    }
}

// Elements first..last of the outline as one sub-path.
void QWBPathItem::appendElements(QPainterPath &run, int first, int last) const
{
    run.moveTo(m_path.elementAt(first));
    int i = first + 1;
    while (i <= last) {
        const QPainterPath::Element e = m_path.elementAt(i);
        if (e.isCurveTo() && i + 2 <= last) {
            run.cubicTo(e, m_path.elementAt(i + 1), m_path.elementAt(i + 2));
            i += 3;
        } else if (e.isMoveTo()) {
            run.moveTo(e);
            ++i;
        } else {
            run.lineTo(e);
            ++i;
        }
    }
}

// The part of the outline a repaint of exposed needs: the chunks that meet
// it, each run of them widened by one chunk on either side, all in one path.
// Stroked at once, the runs' joins and their overlaps blend exactly as in the
// whole stroke; only the runs' own ends differ, and those lie a chunk away
// from the exposed rect.
QPainterPath QWBPathItem::exposedPath(const QRectF &exposed) const
{
    // Chunk bounds hold the pieces' points; the stroke reaches a pen width
    // beyond them (a straight chunk's bounds have no height).
    const qreal grow = pen().widthF() + 1;
    auto meets = [&](const Chunk &chunk) {
        return chunk.bounds.adjusted(-grow, -grow, grow, grow).intersects(exposed);
    };
    const int count = m_chunks.size();
    QPainterPath path;
    int i = 0;
    while (i < count) {
        if (!meets(m_chunks.at(i))) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < count && meets(m_chunks.at(last + 1)))
            ++last;
        const int from = qMax(0, i - 1);
        const int to = qMin(count - 1, last + 1);
        appendElements(path, m_chunks.at(from).first, m_chunks.at(to).last);
        i = to + 1;
    }
    return path;
}

void QWBPathItem::growPointRect(const QPointF &point)
{
    if (!m_hasPointRect) {
        m_pointRect = QRectF(point, QSizeF(0, 0));
        m_hasPointRect = true;
        return;
    }
    m_pointRect.setLeft(qMin(m_pointRect.left(), point.x()));
    m_pointRect.setRight(qMax(m_pointRect.right(), point.x()));
    m_pointRect.setTop(qMin(m_pointRect.top(), point.y()));
    m_pointRect.setBottom(qMax(m_pointRect.bottom(), point.y()));
}

void QWBPathItem::rebuildPointRect()
{
    m_hasPointRect = false;
    m_pointRect = QRectF();
    for (const QPointF &p : qAsConst(m_points))
        growPointRect(p);
}

void QWBPathItem::invalidatePoints(const QPointF &a, const QPointF &b)
{
    const qreal w = penWidth();
    updateLater(QRectF(a, b).normalized().adjusted(-w, -w, w, w));
}

void QWBPathItem::invalidateQuadCurvePoints(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const qreal w = penWidth();
    const qreal left = qMin(a.x(), qMin(b.x(), c.x()));
    const qreal right = qMax(a.x(), qMax(b.x(), c.x()));
    const qreal top = qMin(a.y(), qMin(b.y(), c.y()));
    const qreal bottom = qMax(a.y(), qMax(b.y(), c.y()));
    updateLater(QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-w, -w, w, w));
}

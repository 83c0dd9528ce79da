/*
 * Builds the hit shape of a stroked path and the head of an arrow, both as plain functions without
 * state.
 */
#include "whiteboard/items/qwbshapes.h"

#include <QtGui/QPainterPathStroker>

QPainterPath qwbShapeFromPath(const QPainterPath &path, const QPen &pen)
{
    if (path == QPainterPath() || pen.style() == Qt::NoPen)
        return path;
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setWidth(pen.widthF() <= 0.0 ? 1e-8 : pen.widthF());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    QPainterPath shape = stroker.createStroke(path);
    // Adding the path itself makes the enclosed area hit as well as the stroke.
    shape.addPath(path);
    return shape;
}

QPolygonF qwbArrowHead(const QLineF &line)
{
    if (line.length() < 1)
        return QPolygonF();
    const QLineF unit = line.unitVector();
    const QPointF d = unit.p2() - unit.p1();
    // For a line from (0, 0) to (100, 0), d is (1, 0), base is (85, 0) and the corners lie at (85,
    // -7.5) and (85, 7.5).
    const QPointF base = line.p2() - 15 * d;
    const QPointF normal(d.y(), -d.x());
    return QPolygonF({ line.p2(), base + 7.5 * normal, base - 7.5 * normal, line.p2() });
}

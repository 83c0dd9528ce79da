#ifndef QWBSHAPES_H
#define QWBSHAPES_H

#include <QtCore/QLineF>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QPolygonF>

// The outline of path as drawn with pen, plus the path itself (the shape
// Qt's shape items answer): the path alone when it is empty or the pen is
// NoPen; a pen of width 0 or less strokes with width 1e-8.
QPainterPath qwbShapeFromPath(const QPainterPath &path, const QPen &pen);

// The arrow head at the second end of line: apex on p2, base 15 units long,
// perpendicular to the line and centred 15 units behind the apex; empty for
// a line shorter than 1 unit.
QPolygonF qwbArrowHead(const QLineF &line);

#endif // QWBSHAPES_H

#ifndef RCTQBALLOONTIP_P_H
#define RCTQBALLOONTIP_P_H

//
//  W A R N I N G
//  -------------
// Internal to libvogui and its tests.
//

#include "voguiglobal.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QPainterPath>

// The balloon's geometry as functions of the screen rectangle, so that it
// can be checked for any screen layout.
namespace RCTQBalloonGeometry {

enum { ArrowHeight = 18, ArrowOffset = 18, ArrowWidth = 18, Radius = 7 };

// The arrow's side for a bubble of size hint pointing at pos on screen:
// at the top when the bubble fits below the point, at the left when it fits
// to the right of it. Compared with the screen's real edges.
void arrowSide(const QRect &screen, const QPoint &pos, const QSize &hint, bool *atTop, bool *atLeft);
// Top-left of the bubble (the arrow side given) kept 2 pixels off the
// screen's left or right edge.
QPoint position(const QRect &screen, const QPoint &pos, const QSize &hint, bool atTop, bool atLeft);
// Outline of a bubble of the given size.
QPainterPath outline(const QSize &size, bool atTop, bool atLeft, bool showArrow);

} // namespace RCTQBalloonGeometry

#endif // RCTQBALLOONTIP_P_H

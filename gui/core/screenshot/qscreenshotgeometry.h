#ifndef QSCREENSHOTGEOMETRY_H
#define QSCREENSHOTGEOMETRY_H

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QVector>

// The geometry of the screen capture, free of widgets so that it can be
// checked by tables: overlay coordinates are the pixels of the frozen
// picture, (0, 0) to (W-1, H-1); rectangles have QRect's inclusive corners.
namespace QScreenShotGeometry {

// The hit zones of a selection: 0 elsewhere, 1 top, 2 right, 3 bottom,
// 4 left, 5 top-left, 6 top-right, 7 bottom-left, 8 bottom-right, 9 inside.
enum Zone { Outside = 0, Top, Right, Bottom, Left, TopLeft, TopRight, BottomLeft, BottomRight, Inside };

// r cut to the overlay of size; when nothing is left, the empty rectangle at
// r's own top-left corner.
QRect cutToOverlay(const QRect &r, const QSize &overlay);

// The snap list in overlay coordinates: window and screen rectangles come in
// desktop coordinates, the overlay's (0, 0) is the virtual desktop's
// top-left corner, which lies left of or above the origin when a monitor
// stands there.
QList<QRect> toOverlay(const QList<QRect> &desktopRects, const QPoint &desktopOrigin);

// The index of the snap-list entry proposed for the pointer p, or -1. The
// last screenCount entries are the screens. On the top row and at or below
// the bottom edge only the screens are tried, by column.
int snapIndex(const QList<QRect> &snapList, int screenCount, const QPoint &p, const QSize &overlay);

int hitTest(const QRect &selection, const QPoint &p);

// The selection after a drag from pressPos to p that started on zone of
// atPress. A move (zone 9) keeps its size and is shifted back inside the
// overlay; the other zones are cut to it. No edge ever lies beyond the last
// pixel, so the result never holds a column or row outside the picture.
QRect dragSelection(int zone, const QRect &atPress, const QPoint &pressPos, const QPoint &p,
                    const QSize &overlay);

// The rubber band from a to b, normalised and cut to the overlay.
QRect rubberBand(const QPoint &a, const QPoint &b, const QSize &overlay);

// The four dimming rectangles around r (above, below, left, right).
QVector<QRect> shadowRects(const QRect &r, const QSize &overlay);

// The size label's rectangle and text for the frame r.
QRect labelRect(const QRect &r);
QString labelText(const QRect &r);

// Where the tool bar of barSize stands for the selection.
QRect toolBarRect(const QRect &selection, const QSize &barSize, const QSize &overlay);

// The part of the 22 x 18 magnifier source copied from the picture around
// the pointer, and where the copy goes in the white 22 x 18 pixmap so that
// the pointer's pixel keeps column 11 and row 9.
QRect magnifierSource(const QPoint &p, const QSize &picture);
QPoint magnifierOffset(const QPoint &p, const QRect &source);

// The top-left corner of a magnifier of size beside the pointer p in a
// parent of parentSize: 10 right of and below p, flipped to the other side
// on each axis where it would cross the parent's edge.
QPoint magnifierPos(const QPoint &p, const QSize &size, const QSize &parentSize);

} // namespace QScreenShotGeometry

#endif // QSCREENSHOTGEOMETRY_H

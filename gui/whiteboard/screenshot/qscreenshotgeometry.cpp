/*
 * Works out the rectangles, hit zones and positions that a screen capture overlay needs, as plain
 * functions that keep no state between calls. Desktop rectangles are first moved into overlay
 * coordinates; a selection then comes from a snapped rectangle, a rubber band or a drag, and the
 * label, tool bar and shadow are placed from it. Rectangles here are mostly built from two
 * inclusive corners, so right() and bottom() name the last column and row inside, and the width is
 * right - left + 1.
 */
#include "whiteboard/screenshot/qscreenshotgeometry.h"

#include <QtCore/QString>

namespace QScreenShotGeometry {

namespace {

QRect handleSquare(int x, int y) { return QRect(QPoint(x - 4, y - 4), QPoint(x + 3, y + 3)); }

QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

} // namespace

QRect cutToOverlay(const QRect &r, const QSize &overlay)
{
    // intersected() gives an invalid rectangle when nothing overlaps. The fallback has width and
    // height 0 but keeps r's top left corner, so callers still get a position.
    const QRect cut = r.intersected(QRect(QPoint(0, 0), overlay));
    if (cut.isValid())
        return cut;
    return corners(r.left(), r.top(), r.left() - 1, r.top() - 1);
}

// With the desktop origin at (-1920, 0), a rectangle at (-1920, 0) moves to (0, 0).
QList<QRect> toOverlay(const QList<QRect> &desktopRects, const QPoint &desktopOrigin)
{
    QList<QRect> out;
    out.reserve(desktopRects.size());
    for (const QRect &r : desktopRects)
        out.append(r.translated(-desktopOrigin));
    return out;
}

int snapIndex(const QList<QRect> &snapList, int screenCount, const QPoint &p, const QSize &overlay)
{
    if (snapList.isEmpty())
        return -1;
    // On the top row or beyond the overlay's height only x is compared, and only with the last
    // screenCount entries: of 10 entries and 2 screens, 8 and 9. If none matches, the last entry
    // is taken.
    if (p.y() < 1 || p.y() >= overlay.height()) {
        const int first = qMax(0, snapList.size() - screenCount);
        for (int i = first; i < snapList.size(); ++i) {
            const QRect &r = snapList.at(i);
            if (r.left() <= p.x() && p.x() < r.right())
                return i;
        }
        return snapList.size() - 1;
    }
    // The first match wins, so the list's order decides between overlapping rectangles.
    for (int i = 0; i < snapList.size(); ++i) {
        if (snapList.at(i).contains(p))
            return i;
    }
    return -1;
}

// The order of the tests matters because the zones overlap: the 8 by 8 handles win over the edge
// strips, and the strips over the inside. For a left edge at x = 100 the strip covers columns 100
// to 102, while Inside already starts at 101.
int hitTest(const QRect &s, const QPoint &p)
{
    const int x1 = s.left(), y1 = s.top(), x2 = s.right(), y2 = s.bottom();
    const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const struct { int x, y, zone; } handles[] = {
        {x1, y1, TopLeft}, {x1, y2, BottomLeft}, {x2, y1, TopRight}, {x2, y2, BottomRight},
        {mx, y1, Top},     {mx, y2, Bottom},     {x1, my, Left},     {x2, my, Right},
    };
    for (const auto &h : handles) {
        if (handleSquare(h.x, h.y).contains(p))
            return h.zone;
    }
    if (corners(x1, y1 + 1, x1 + 2, y2 - 1).contains(p))
        return Left;
    if (corners(x2 - 1, y1 + 1, x2 + 1, y2 - 1).contains(p))
        return Right;
    if (corners(x1 + 1, y1, x2 - 1, y1 + 2).contains(p))
        return Top;
    if (corners(x1 + 1, y2 - 1, x2 - 1, y2 + 1).contains(p))
        return Bottom;
    if (corners(x1 + 1, y1 + 1, x2 - 1, y2 - 1).contains(p))
        return Inside;
    return Outside;
}

QRect dragSelection(int zone, const QRect &atPress, const QPoint &pressPos, const QPoint &p,
                    const QSize &overlay)
{
    // Each call starts from the rectangle at the press, not from the last result, so passing an
    // edge and coming back loses nothing. The set calls move one edge or corner and leave the
    // opposite one; normalized() then sorts edges that have crossed.
    QRect r = atPress;
    switch (zone) {
    case Top: r.setTop(p.y()); break;
    case Right: r.setRight(p.x()); break;
    case Bottom: r.setBottom(p.y()); break;
    case Left: r.setLeft(p.x()); break;
    case TopLeft: r.setTopLeft(p); break;
    case TopRight: r.setRight(p.x()); r.setTop(p.y()); break;
    case BottomLeft: r.setLeft(p.x()); r.setBottom(p.y()); break;
    case BottomRight: r.setBottomRight(p); break;
    case Inside: r.translate(p - pressPos); break;
    default: return atPress;
    }
    r = r.normalized();
    if (zone != Inside)
        return cutToOverlay(r, overlay);
    // A move keeps the size; the last column and row are W-1 and H-1.
    const int lastX = overlay.width() - 1, lastY = overlay.height() - 1;
    if (r.left() < 0)
        r.moveLeft(0);
    else if (r.right() > lastX)
        r.moveRight(lastX);
    if (r.top() < 0)
        r.moveTop(0);
    else if (r.bottom() > lastY)
        r.moveBottom(lastY);
    return r;
}

QRect rubberBand(const QPoint &a, const QPoint &b, const QSize &overlay)
{
    return cutToOverlay(QRect(a, b).normalized(), overlay);
}

QVector<QRect> shadowRects(const QRect &r, const QSize &overlay)
{
    const int w = overlay.width(), h = overlay.height();
    const int l = qMin(r.left(), r.right()), rt = qMax(r.left(), r.right());
    const int t = qMin(r.top(), r.bottom()), b = qMax(r.top(), r.bottom());
    // The strips do not overlap: top and bottom take the full width, the sides only rows t to b -
    // 1. For columns 20 to 59 and rows 30 to 69 they are rows 0 to 29, rows 69 and below, columns
    // 0 to 19, and columns 59 and beyond.
    return {corners(0, 0, w - 1, t - 1), corners(0, b, w - 1, h - 1), corners(0, t, l - 1, b - 1),
            corners(rt, t, w - 1, b - 1)};
}

QRect labelRect(const QRect &r)
{
    // At top 31 the label starts at row 1, above the selection; at top 30 there is no room, so it
    // starts at row 32, inside.
    const int top = r.top() >= 31 ? r.top() - 30 : r.top() + 2;
    return QRect(r.left() + 2, top, 80, 22);
}

QString labelText(const QRect &r)
{
    return QString::number(r.right() + 1 - r.left()) + QLatin1String(" x ")
        + QString::number(r.bottom() + 1 - r.top());
}

QRect toolBarRect(const QRect &s, const QSize &barSize, const QSize &overlay)
{
    QRect bar(QPoint(0, 0), barSize);
    bar.moveTopRight(QPoint(s.right() - 1, s.bottom() + 5));
    if (bar.left() < 0)
        bar.moveLeft(0);
    // Below the selection is preferred, then above it, then the overlay's top row, where the bar
    // may cover the selection.
    if (bar.bottom() > overlay.height() - 1)
        bar.moveBottom(s.top() - 6);
    if (bar.top() < 0)
        bar.moveTop(0);
    return bar;
}

QRect magnifierSource(const QPoint &p, const QSize &picture)
{
    // 22 by 18 pixels around p, less whatever lies outside the picture.
    return corners(p.x() - 11, p.y() - 9, p.x() + 10, p.y() + 8).intersected(QRect(QPoint(0, 0), picture));
}

QPoint magnifierOffset(const QPoint &p, const QRect &source)
{
    const int w = source.isValid() ? source.width() : 0;
    const int h = source.isValid() ? source.height() : 0;
    // Pixels missing at the left or top shift the drawing: at p.x = 3 the source has 14 columns,
    // so it starts 8 columns in. Pixels missing at the right or bottom need no shift.
    return QPoint(p.x() < 11 ? 22 - w : 0, p.y() < 9 ? 18 - h : 0);
}

QPoint magnifierPos(const QPoint &p, const QSize &size, const QSize &parentSize)
{
    int x = p.x(), y = p.y();
    // Flips to the pointer's other side when there is no room: with a parent 800 wide, a size of
    // 120 and x = 700, the result is 570, which ends 10 short of the pointer.
    if (x > parentSize.width() - 10 - size.width())
        x = x - 20 - size.width();
    if (y > parentSize.height() - 10 - size.height())
        y = y - 20 - size.height();
    return QPoint(x + 10, y + 10);
}

} // namespace QScreenShotGeometry

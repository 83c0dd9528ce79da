#ifndef HBSELECTRECT_H
#define HBSELECTRECT_H

#include <QtCore/QRect>

// The square selection of the crop widget: a top-left corner and a side,
// kept inside a limit rectangle (left <= x, x + side <= right, likewise
// vertically) and no smaller than a minimum side where the limits allow.
// The square covers x to x + side - 1. A plain value; any thread.
class selectRect
{
public:
    // The nine places of a 3 by 3 grid over the square, row by row. Centre
    // stands for moving the whole square.
    enum PointRank {
        NoPoint = -2,  // no handle hit
        NoAction = -1, // a press that changes nothing
        TopLeft = 0,
        Top,
        TopRight,
        Left,
        Centre,
        Right,
        BottomLeft,
        Bottom,
        BottomRight,
    };

    void setX(int x) { m_x = x; }
    void setY(int y) { m_y = y; }
    int getRectX() const { return m_x; }
    int getRectY() const { return m_y; }
    int getRectSideLength() const { return m_side; }
    int left() const { return m_x; }
    int top() const { return m_y; }
    int right() const { return m_x + m_side; }
    int bottom() const { return m_y + m_side; }
    QRect rect() const { return QRect(m_x, m_y, m_side, m_side); }

    void setMinSideLength(int length) { m_minSide = length; }
    int minSideLength() const { return m_minSide; }
    void setLimitRange(int left, int top, int right, int bottom);
    QRect limitRange() const { return QRect(QPoint(m_left, m_top), QPoint(m_right - 1, m_bottom - 1)); }

    // A handle's coordinate: the square's edge or middle on that axis; the
    // largest int for the centre and unknown places.
    int getPointX(int rank) const;
    int getPointY(int rank) const;

    // Makes the side n where the limits leave room below and to the right
    // of the corner, else as much as they leave; the corner stays.
    void resetSideLength(int n);
    // Moves the square back inside the limits; true when it moved.
    bool limitXY();
    // Drags a handle to (px, py): the opposite corner or edge stays, the
    // square stays inside the limits and, where they allow, no smaller than
    // the minimum side. A corner follows the coordinate that asks for the
    // larger square; an edge grows the square toward the right or bottom.
    void movePoint(int rank, int px, int py);

private:
    int m_x = 0;
    int m_y = 0;
    int m_side = 0;
    int m_minSide = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
};

#endif // HBSELECTRECT_H

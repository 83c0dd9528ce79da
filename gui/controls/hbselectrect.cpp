/*
 * Does the integer arithmetic of a square, held as a corner and one side length, within limits
 * that its owner sets. Right and bottom are one past the last pixel, for the square (start plus
 * side) as for the limits. The limits must be set before the side is reset or the square is moved
 * or resized, since those steps read them. A move takes two steps, a new corner and then
 * limitXY(), while movePoint() applies the limits itself.
 */
#include "controls/hbselectrect.h"

#include <algorithm>
#include <limits>

void selectRect::setLimitRange(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

int selectRect::getPointX(int rank) const
{
    switch (rank) {
    case TopLeft:
    case Left:
    case BottomLeft:
        return m_x;
    case Top:
    case Bottom:
        // Rounded down: for x = 80 and side 101 the three columns are 80, 130 and 181.
        return m_x + m_side / 2;
    case TopRight:
    case Right:
    case BottomRight:
        return m_x + m_side;
    default:
        return std::numeric_limits<int>::max();
    }
}

int selectRect::getPointY(int rank) const
{
    switch (rank) {
    case TopLeft:
    case Top:
    case TopRight:
        return m_y;
    case Left:
    case Right:
        return m_y + m_side / 2;
    case BottomLeft:
    case Bottom:
    case BottomRight:
        return m_y + m_side;
    default:
        return std::numeric_limits<int>::max();
    }
}

void selectRect::resetSideLength(int n)
{
    if (n < 0) {
        m_side = 0;
        return;
    }
    const int limitWidth = m_right - m_left;
    const int limitHeight = m_bottom - m_top;
    if (limitWidth <= 0 || limitHeight <= 0)
        return;
    // Room counts from the present corner, so x and y must be set first. With limits 0, 30, 400,
    // 270 and the corner at (300, 30), a side of 240 fits below but has 100 to the right, so it
    // becomes 100.
    const int roomRight = m_right - m_x;
    const int roomBelow = m_bottom - m_y;
    if (limitHeight >= n && roomBelow >= n) {
        if (limitWidth >= n && roomRight >= n)
            m_side = n;
        else if (roomRight < limitWidth)
            m_side = roomRight;
    } else {
        m_side = std::min(limitHeight, roomBelow);
    }
}

// A square of side 100 at x = 350 under a right limit of 400 goes back to 300; the answer tells
// whether anything moved.
bool selectRect::limitXY()
{
    const int x = m_x;
    const int y = m_y;
    if (m_x < m_left)
        m_x = m_left;
    else if (m_x + m_side > m_right)
        m_x = m_right - m_side;
    if (m_y < m_top)
        m_y = m_top;
    else if (m_y + m_side > m_bottom)
        m_y = m_bottom - m_side;
    return x != m_x || y != m_y;
}

void selectRect::movePoint(int rank, int px, int py)
{
    // Taken before anything changes: these edges stay fixed while a left or top edge is dragged.
    const int right = m_x + m_side;
    const int bottom = m_y + m_side;
    const int m = m_minSide;
    // A pointer coordinate that moves a left or top edge, and one that
    // moves a right or bottom edge.
    const auto lowEdge = [m](int p, int limit, int opposite) { return p < limit ? limit : std::min(p, opposite - m); };
    const auto highEdge = [m](int p, int limit, int start) { return p > limit ? limit : std::max(p, start + m); };
    int s = m_side;
    switch (rank) {
    case TopLeft: {
        const int nx = lowEdge(px, m_left, right);
        const int ny = lowEdge(py, m_top, bottom);
        // The axis that asks for the larger side decides, capped by the room towards the limits.
        // With the square at (100, 100), side 100, minimum 8, limits from 0 and the pointer at
        // (80, 150), max(120, 50) = 120 puts the corner at (80, 80).
        s = std::min(std::min(right - m_left, bottom - m_top), std::max(right - nx, bottom - ny));
        m_x = right - s;
        m_y = bottom - s;
        break;
    }
    case Top: {
        const int ny = lowEdge(py, m_top, bottom);
        // An edge drag changes the other axis as well: x stays, so the square grows to the right
        // and the room there caps it.
        s = std::min(bottom - ny, m_right - m_x);
        m_y = bottom - s;
        break;
    }
    case TopRight: {
        const int nx = highEdge(px, m_right, m_x);
        const int ny = lowEdge(py, m_top, bottom);
        s = std::min(std::min(bottom - m_top, m_right - m_x), std::max(nx - m_x, bottom - ny));
        m_y = bottom - s;
        break;
    }
    case Left: {
        const int nx = lowEdge(px, m_left, right);
        s = std::min(right - nx, m_bottom - m_y);
        m_x = right - s;
        break;
    }
    case Right: {
        const int nx = highEdge(px, m_right, m_x);
        s = std::min(nx - m_x, m_bottom - m_y);
        break;
    }
    case BottomLeft: {
        const int nx = lowEdge(px, m_left, right);
        const int ny = highEdge(py, m_bottom, m_y);
        s = std::min(std::min(right - m_left, m_bottom - m_y), std::max(right - nx, ny - m_y));
        m_x = right - s;
        break;
    }
    case Bottom: {
        const int ny = highEdge(py, m_bottom, m_y);
        s = std::min(ny - m_y, m_right - m_x);
        break;
    }
    case BottomRight: {
        const int nx = highEdge(px, m_right, m_x);
        const int ny = highEdge(py, m_bottom, m_y);
        s = std::min(std::max(nx - m_x, ny - m_y), std::min(m_bottom - m_y, m_right - m_x));
        break;
    }
    default:
        return;
    }
    m_side = s;
}

/*
 * Moves or resizes a child widget under the mouse, within its parent. A press stores the pointer's
 * place in the view and the zone it hit. A later move turns the pointer into parent coordinates
 * and hands it to one of two static geometry functions, whose result goes to setGeometry(); the
 * release clears both stored values. An offset of (-1, -1) means that no drag is running, and
 * moves then just pick the hover cursor. The second widget accepts its mouse events, so a drag
 * cannot start from it.
 */
#include "controls/hbdragableview.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

namespace {

// Event positions to whole pixels, halves away from zero.
QPoint wholePixels(const QPointF &p) { return QPoint(qRound(p.x()), qRound(p.y())); }

// A QWidget subclass does not draw style-sheet backgrounds and borders by itself: its paintEvent()
// has to draw PE_Widget with an option filled from the widget, as here.
void paintStyled(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

constexpr int Band = 3;

} // namespace

HbDragableView::HbDragableView(const char *name, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , WEXAObject(name)
{
    // Moves without a pressed button arrive only with tracking on, and the hover cursor depends on
    // them.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

HbDragableView::~HbDragableView() = default;

int HbDragableView::zoneAt(const QSize &size, const QPoint &pos)
{
    const int w = size.width(), h = size.height();
    const bool inside = QRect(QPoint(0, 0), size).contains(pos);
    const bool left = inside && pos.x() < Band;
    const bool right = inside && pos.x() >= w - Band;
    const bool top = inside && pos.y() < Band;
    const bool bottom = inside && pos.y() >= h - Band;
    // Corners come before edges because a corner point sets two flags: in a 100 by 50 view, (98,
    // 1) is right (98 >= 97) and top (1 < 3), so TopRight. In a view narrower than 6 pixels the
    // left and right bands overlap, and the first match wins.
    if (left && top)
        return TopLeft;
    if (right && bottom)
        return BottomRight;
    if (left && bottom)
        return BottomLeft;
    if (top && right)
        return TopRight;
    if (left)
        return Left;
    if (right)
        return Right;
    if (top)
        return Top;
    if (bottom)
        return Bottom;
    return NoZone;
}

Qt::CursorShape HbDragableView::zoneCursor(int zone)
{
    // Indexed by Zone, so the entries must keep the enum's order; a value outside the enum gets
    // the arrow.
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,    Qt::SizeVerCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor,  Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
    };
    return zone >= NoZone && zone <= TopRight ? shapes[zone] : Qt::ArrowCursor;
}

int HbDragableView::hitTest(const QPoint &pos, bool setCursorToo)
{
    // Without resizing the view leaves its cursor alone.
    if (!m_enableResize)
        return NoZone;
    const int zone = zoneAt(size(), pos);
    if (setCursorToo)
        setCursor(zoneCursor(zone));
    return zone;
}

QRect HbDragableView::movedGeometry(const QRect &rect, const QPoint &topLeft, const QSize &parentSize)
{
    // Edges are inclusive pixel coordinates; the last one a view may cover
    // is the parent's last column and row.
    QRect moved(topLeft, rect.size());
    // The position changes, the size does not: a view 100 wide dragged to x = 250 in a parent 300
    // wide would end at 349, so its right edge goes to 299 and its left to 200.
    if (moved.left() < 0)
        moved.moveLeft(0);
    else if (moved.right() > parentSize.width() - 1)
        moved.moveRight(parentSize.width() - 1);
    if (moved.top() < 0)
        moved.moveTop(0);
    else if (moved.bottom() > parentSize.height() - 1)
        moved.moveBottom(parentSize.height() - 1);
    return moved;
}

QRect HbDragableView::resizedGeometry(const QRect &rect, int zone, const QPoint &pos, const QSize &minimum,
                                      const QSize &maximum, const QSize &parentSize)
{
    int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    const bool top = zone == Top || zone == TopLeft || zone == TopRight;
    const bool bottom = zone == Bottom || zone == BottomLeft || zone == BottomRight;
    const bool left = zone == Left || zone == TopLeft || zone == BottomLeft;
    const bool right = zone == Right || zone == BottomRight || zone == TopRight;
    // An edge follows the pointer within the size limits and the parent;
    // the opposite edge stays.
    if (left) {
        // Both edges are inclusive, hence the + 1. With edges 100 and 199, a pointer at 150 wants
        // a width of 50; under a minimum of 80 the left edge stops at 199 - 80 + 1 = 120.
        const int want = x2 - pos.x() + 1;
        if (want < minimum.width())
            x1 = x2 - minimum.width() + 1;
        else if (want > maximum.width())
            x1 = x2 - maximum.width() + 1;
        else
            x1 = qMax(0, pos.x());
    }
    if (right) {
        const int want = pos.x() - x1 + 1;
        if (want < minimum.width())
            x2 = x1 + minimum.width() - 1;
        else if (want > maximum.width())
            x2 = x1 + maximum.width() - 1;
        else
            x2 = qMin(parentSize.width() - 1, pos.x());
    }
    if (top) {
        const int want = y2 - pos.y() + 1;
        if (want < minimum.height())
            y1 = y2 - minimum.height() + 1;
        else if (want > maximum.height())
            y1 = y2 - maximum.height() + 1;
        else
            y1 = qMax(0, pos.y());
    }
    if (bottom) {
        const int want = pos.y() - y1 + 1;
        if (want < minimum.height())
            y2 = y1 + minimum.height() - 1;
        else if (want > maximum.height())
            y2 = y1 + maximum.height() - 1;
        else
            y2 = qMin(parentSize.height() - 1, pos.y());
    }
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

void HbDragableView::press(QMouseEvent *event)
{
    if (!m_enableMove && !m_enableResize)
        return;
    const QPoint pos = wholePixels(event->localPos());
    m_dragOffset = pos;
    m_resizeZone = hitTest(pos, true);
}

void HbDragableView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    press(event);
}

// Qt delivers the second of two quick presses as a double click, so a drag that starts there
// stores its offset and zone too.
void HbDragableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    press(event);
}

void HbDragableView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *parent = parentWidget();
    if ((!m_enableMove && !m_enableResize) || !parent) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = wholePixels(event->localPos());
    // The view itself moves during a drag, so the pointer is followed in the coordinates of the
    // parent, which stays put.
    const QPoint inParent = mapToParent(pos);
    // Tested first, since a press on an edge stores a drag offset as well.
    if (m_resizeZone != NoZone) {
        const QRect next =
            resizedGeometry(geometry(), m_resizeZone, inParent, minimumSize(), maximumSize(), parent->size());
        if (next != geometry())
            setGeometry(next);
        event->accept();
        return;
    }
    if (m_dragOffset.x() >= 0 && m_dragOffset.y() >= 0) {
        // Grabbed at (10, 5) with the pointer now at (60, 45) in the parent, the corner goes to
        // (50, 40) before limiting.
        const QRect next = movedGeometry(geometry(), inParent - m_dragOffset, parent->size());
        if (next != geometry())
            setGeometry(next);
        event->accept();
        return;
    }
    hitTest(pos, true);
    QWidget::mouseMoveEvent(event);
}

void HbDragableView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_dragOffset = QPoint(-1, -1);
    m_resizeZone = NoZone;
    // With both switches off hitTest() returns before it touches the cursor, so one left from a
    // drag is reset here.
    if (!m_enableMove && !m_enableResize)
        setCursor(Qt::ArrowCursor);
    else
        hitTest(wholePixels(event->localPos()), true);
}

void HbDragableView::enterEvent(QEvent *event) { QWidget::enterEvent(event); }

void HbDragableView::leaveEvent(QEvent *event)
{
    // During a drag the resize cursor stays, even outside the view.
    if (m_dragOffset.x() < 0 || m_dragOffset.y() < 0)
        setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void HbDragableView::paintEvent(QPaintEvent *) { paintStyled(this); }

HbNodragArea::HbNodragArea(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , WEXAObject("HbNodragArea")
{
}

HbNodragArea::~HbNodragArea() = default;

// QWidget's own handlers ignore mouse events, and Qt passes an ignored one on to the parent;
// accepting it stops that.
void HbNodragArea::mousePressEvent(QMouseEvent *event) { event->accept(); }
void HbNodragArea::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void HbNodragArea::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void HbNodragArea::mouseMoveEvent(QMouseEvent *event) { event->accept(); }

void HbNodragArea::paintEvent(QPaintEvent *) { paintStyled(this); }

/*
 * Turns mouse input on a floating form into moves, resizes and raises. A press stores where in the
 * form the pointer went down and which zone it hit. Each move then computes a new pixel rectangle
 * from the two, writes it to the record in view units, reports it through the area's signal and
 * places the form from the record; the release forgets both. While the area is gone or does not
 * allow moves, no form is moved or raised and the root view still gets its events.
 */
#include "whiteboard/forms/qwbformview.h"
#include "whiteboard/forms/qwbformarea.h"
#include "controls/hbdragableview.h"

#include <QtGui/QMouseEvent>

QWBFormView::QWBFormView(const QWBFormInfo &formInfo, QWBFormArea *area)
    : WEXARootView(area, Qt::WindowFlags(), "QWBFormView"), info(formInfo), m_area(area)
{
    // Without tracking, moves would arrive only with a button held, and the cursor could not
    // follow the zones on hover.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

QWBFormView::~QWBFormView() = default;

// The zones and cursors of the draggable view; a form of fixed size has no
// resize zones.
int QWBFormView::hitTest(const QPoint &pos, bool setCursor)
{
    // Both axes must be fixed to drop the zones: minw = maxw = 300 with minh 100 and maxh 400
    // still gives all of them.
    const bool fixedSize = info.minw == info.maxw && info.minh == info.maxh;
    const int zone = fixedSize ? int(Inside) : HbDragableView::zoneAt(size(), pos);
    if (setCursor)
        this->setCursor(HbDragableView::zoneCursor(zone));
    return zone;
}

void QWBFormView::updateRectInfo(const QRect &rect)
{
    if (!m_area)
        return;
    // Pixels become view units: a left edge of 101 at scale 2 is stored as 50.5 and reported as
    // 50. The fraction stays in the record, so a script sending back 50 does not shift the form.
    const float s = m_area->viewScale();
    info.x = float(rect.left()) / s;
    info.y = float(rect.top()) / s;
    info.w = float(rect.width()) / s;
    info.h = float(rect.height()) / s;
    emit m_area->onFormUpdate(QVariant(QVariantMap{ { QStringLiteral("uid"), info.uid },
                                                    { QStringLiteral("oid"), info.oid },
                                                    { QStringLiteral("x"), int(info.x) },
                                                    { QStringLiteral("y"), int(info.y) },
                                                    { QStringLiteral("w"), int(info.w) },
                                                    { QStringLiteral("h"), int(info.h) } }));
}

void QWBFormView::mousePressEvent(QMouseEvent *event)
{
    WEXARootView::mousePressEvent(event);
    if (!m_area || !m_area->enableMove())
        return;
    m_pressPos = event->pos();
    m_hitZone = hitTest(m_pressPos, true);
    const QObjectList &siblings = m_area->children();
    // Children are kept in stacking order, so the last one is already on top and needs neither a
    // raise nor a report.
    if (!siblings.isEmpty() && siblings.last() != this) {
        raise();
        emit m_area->onFormRaise(QVariant(QVariantMap{ { QStringLiteral("uid"), info.uid },
                                                       { QStringLiteral("oid"), info.oid } }));
    }
}

// Keeps the pressed point under the pointer: pressed at (10, 5) in the form with the pointer now
// at (60, 40) in the area, the form's corner goes to (50, 35).
QRect QWBFormView::draggedRect(const QPoint &p) const
{
    const QRect g = geometry();
    QRect r(QPoint(p.x() - m_pressPos.x(), p.y() - m_pressPos.y()), g.size());
    // The form may reach one pixel past the area's last column and row.
    const int AW = m_area->width(), AH = m_area->height();
    if (r.left() < 0)
        r.moveLeft(0);
    else if (r.right() > AW)
        r.moveRight(AW);
    if (r.top() < 0)
        r.moveTop(0);
    else if (r.bottom() > AH)
        r.moveBottom(AH);
    return r;
}

QRect QWBFormView::resizedRect(const QPoint &p) const
{
    const float s = m_area->viewScale();
    const int minW = int(info.minw * s), minH = int(info.minh * s);
    const int maxW = int(info.maxw * s), maxH = int(info.maxh * s);
    const int AW = m_area->width(), AH = m_area->height();
    const QRect g = geometry();
    int L = g.left(), T = g.top(), R = g.right(), B = g.bottom();
    const int z = m_hitZone;
    if (z == Top || z == TopLeft || z == TopRight) {
        if (B - p.y() < minH)
            T = B - minH;
        else if (B - p.y() > maxH)
            T = B - maxH;
        else
            T = qMax(p.y(), 0);
    }
    if (z == Bottom || z == BottomLeft || z == BottomRight) {
        if (p.y() - T < minH)
            B = T + minH;
        else if (p.y() - T > maxH)
            B = T + maxH;
        else
            B = qMin(p.y(), AH);
    }
    if (z == Left || z == TopLeft || z == BottomLeft) {
        if (R - p.x() < minW)
            L = R - minW;
        else if (R - p.x() > maxW)
            L = R - maxW;
        else
            L = qMax(p.x(), 0);
    }
    if (z == Right || z == BottomRight || z == TopRight) {
        if (p.x() - L < minW)
            R = L + minW;
        else if (p.x() - L > maxW)
            R = L + maxW;
        else
            R = qMin(p.x(), AW);
    }
    return QRect(QPoint(L, T), QPoint(R, B));
}

void QWBFormView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_area || !m_area->enableMove()) {
        WEXARootView::mouseMoveEvent(event);
        return;
    }
    // The stored zone differs from Inside only between a press and its release, so this is a
    // hover: the cursor shows the zone, but nothing is stored.
    if (m_hitZone == Inside && !isTracked()) {
        if (event->buttons() == Qt::NoButton)
            hitTest(event->pos(), true);
        WEXARootView::mouseMoveEvent(event);
        return;
    }
    // The form moves under the pointer during a drag, so positions are compared in the area's
    // coordinates, which stay put.
    const QPoint p = mapToParent(event->pos());
    const QRect r = m_hitZone == Inside ? draggedRect(p) : resizedRect(p);
    if (r != geometry()) {
        // The record is written first and the geometry read back from it, so the form sits where a
        // later placing from the record at this scale puts it.
        updateRectInfo(r);
        setGeometry(info.pixelRect(m_area->viewScale()));
    }
    event->accept();
}

void QWBFormView::mouseReleaseEvent(QMouseEvent *event)
{
    WEXARootView::mouseReleaseEvent(event);
    // The negative point is what isTracked() reads as no press; with the zone back at Inside, the
    // next move is a hover again.
    m_pressPos = QPoint(-1, -1);
    m_hitZone = Inside;
    if (m_area && m_area->enableMove())
        hitTest(event->pos(), true);
    else
        setCursor(Qt::ArrowCursor);
}

void QWBFormView::mouseDoubleClickEvent(QMouseEvent *event)
{
    WEXARootView::mouseDoubleClickEvent(event);
}

void QWBFormView::enterEvent(QEvent *event)
{
    WEXARootView::enterEvent(event);
}

void QWBFormView::leaveEvent(QEvent *event)
{
    // During a drag the pointer may leave a form held back by its limits; the cursor of the drag
    // stays until the release.
    if (!isTracked())
        setCursor(Qt::ArrowCursor);
    WEXARootView::leaveEvent(event);
}

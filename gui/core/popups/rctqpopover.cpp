/*
 * Shows a floating widget beside its anchor and hides it again on hover, presses, timers or direct
 * calls. A parent change makes the new parent the anchor and puts an event filter on it; the
 * anchor's events then open or close the popover at once or through one of two timers. Opening
 * passes through showAtAnchor(), which hides the other popovers before placing and showing this
 * one. The show and hide events keep g_open up to date, and the application-wide filter reads that
 * list to decide what a press outside closes.
 */
#include "core/popups/rctqpopover.h"
#include "core/popups/rctqpopover_p.h"

#include "core/voguientry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOption>

namespace {

// The shown popovers, in the order they were shown; GUI thread only.
QList<RCTQPopover *> g_open;
int g_examined = 0;

void assertGuiThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

bool isPress(const QEvent *event)
{
    // The second press of a double click arrives as its own event type, so both types count as a
    // press.
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

} // namespace

// ---- geometry ---------------------------------------------------------------

namespace RCTQPopoverGeometry {

QRect keepClear(const QRect &anchor, int space)
{
    return anchor.adjusted(-space, -space, space, space);
}

// The popover touches the keep-clear rectangle without overlapping it. An anchor at (100, 100) of
// 50 x 20 with space 4 gives k from (96, 96) to (153, 123), 58 x 28. A 30 x 10 popover then stands
// at (154, 105) for placement 1 and at (110, 86) for the default, its last row 95 just above k.
// One larger than k gets a negative centring offset and hangs over on both sides.
QRect proposed(const QRect &k, const QSize &size, int placement)
{
    const int pw = size.width();
    const int ph = size.height();
    const int l = k.left();
    const int t = k.top();
    const int r = k.right();  // inclusive
    const int b = k.bottom(); // inclusive
    const int kw = r - l + 1;
    const int kh = b - t + 1;
    int x = 0;
    int y = 0;
    switch (placement) {
    // 1 to 3 are right, below and left, centred on that side; 4 to 7 are the corners top-left,
    // top-right, bottom-right and bottom-left.
    case 1: x = r + 1; y = t + (kh - ph) / 2; break;
    case 2: x = l + (kw - pw) / 2; y = b + 1; break;
    case 3: x = l - pw; y = t + (kh - ph) / 2; break;
    case 4: x = l - pw; y = t - ph; break;
    case 5: x = r + 1; y = t - ph; break;
    case 6: x = r + 1; y = b + 1; break;
    case 7: x = l - pw; y = b + 1; break;
    default: x = l + (kw - pw) / 2; y = t - ph; break;
    }
    return QRect(x, y, pw, ph);
}

} // namespace RCTQPopoverGeometry

// ---- the shared filter --------------------------------------------------------

void RCTQPopoverFilter::ensureInstalled()
{
    assertGuiThread();
    // The application object owns the filter; when it deletes it, the guarded pointer turns null
    // and a later popover installs a new one.
    static QPointer<RCTQPopoverFilter> filter;
    if (filter)
        return;
    filter = new RCTQPopoverFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

int RCTQPopoverFilter::examinedCount() { return g_examined; }

bool RCTQPopoverFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (g_open.isEmpty())
        return QObject::eventFilter(watched, event);
    ++g_examined;
    // Losing the application's activation hides mode-1 popovers too, unlike a press outside.
    if (event->type() == QEvent::ApplicationDeactivate) {
        RCTQPopover::closeAllOpenPopupViews(true);
    } else if (isPress(event)) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->globalPos();
        bool inside = false;
        // One hit is enough to keep the whole list open, be it on a popover or on its anchor.
        for (RCTQPopover *popover : qAsConst(g_open)) {
            if (popover->containsGlobalPos(pos)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            RCTQPopover::closeAllOpenPopupViews(false);
    }
    // The event is not consumed, so the press that closes popovers still reaches the widget under
    // it.
    return QObject::eventFilter(watched, event);
}

// ---- the popover ---------------------------------------------------------------

RCTQPopover::RCTQPopover(WEXABridge *bridge)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , WEXAView("RCTQPopover", this, 0x500)
{
    componentBridge = bridge;
    // Delivers moves without a pressed button, which mouseMoveEvent() needs to stop a pending
    // close.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_ShowWithoutActivating);
    WEXAView::setQVisible(false);
    RCTQPopoverFilter::ensureInstalled();
}

RCTQPopover::~RCTQPopover()
{
    // The hideEvent() of this class can no longer run once this destructor has ended, so the raw
    // pointer must leave the list here.
    g_open.removeAll(this);
    if (m_anchor)
        m_anchor->removeEventFilter(this);
}

void RCTQPopover::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Qt hides a window whose flags change, so a shown popover has to be opened again; the check
    // above spares it that when the mode stays the same.
    setWindowFlags(mode == 1 ? Qt::Popup | Qt::FramelessWindowHint : Qt::ToolTip | Qt::FramelessWindowHint);
}

void RCTQPopover::stopOpenTimer()
{
    if (m_openTimer) {
        killTimer(m_openTimer);
        // 0 means that no timer runs; openLater(), closeLater() and timerEvent() rely on it.
        m_openTimer = 0;
    }
}

void RCTQPopover::stopCloseTimer()
{
    if (m_closeTimer) {
        killTimer(m_closeTimer);
        m_closeTimer = 0;
    }
}

void RCTQPopover::showAtAnchor()
{
    // A popover that is already shown stays where it is and is not placed anew.
    if (isVisible())
        return;
    closeAllOpenPopupViews(true);
    updatePos();
    show();
}

void RCTQPopover::hideIfVisible()
{
    if (isVisible())
        hide();
}

void RCTQPopover::openNow(bool stopClose)
{
    if (stopClose)
        stopCloseTimer();
    stopOpenTimer();
    showAtAnchor();
}

// Mouse moves call this repeatedly. A running timer is kept, so with a delay of 300 the popover
// opens about 300 ms after the first move, not after the last.
void RCTQPopover::openLater(bool stopClose)
{
    if (stopClose)
        stopCloseTimer();
    // Another popover is shown: the user is moving between anchors, so this
    // one takes over at once.
    if (!m_openTimer)
        m_openTimer = startTimer(g_open.isEmpty() ? m_delay : 0, Qt::CoarseTimer);
}

void RCTQPopover::closeNow(bool stopOpen)
{
    if (stopOpen)
        stopOpenTimer();
    stopCloseTimer();
    hideIfVisible();
}

// With stopOpen, a pointer that leaves the anchor before the delay has passed never brings the
// popover up.
void RCTQPopover::closeLater(bool stopOpen)
{
    if (stopOpen)
        stopOpenTimer();
    if (!m_closeTimer)
        m_closeTimer = startTimer(m_delay, Qt::CoarseTimer);
}

bool RCTQPopover::containsGlobalPos(const QPoint &pos) const
{
    if (geometry().contains(pos))
        return true;
    // Tested in the anchor's own coordinates; without an anchor only the popover's rectangle
    // counts.
    return m_anchor && QRect(0, 0, m_anchor->width(), m_anchor->height()).contains(m_anchor->mapFromGlobal(pos));
}

void RCTQPopover::closeAllOpenPopupViews(bool all)
{
    assertGuiThread();
    if (g_open.isEmpty())
        return;
    // Works on a copy, because hiding a popover removes it from g_open through hideEvent().
    const QList<RCTQPopover *> open = g_open;
    for (RCTQPopover *popover : open) {
        if (!all && popover->m_mode == 1)
            continue;
        popover->stopOpenTimer();
        popover->stopCloseTimer();
        popover->hideIfVisible();
    }
}

QList<RCTQPopover *> RCTQPopover::openPopovers() { return g_open; }

void RCTQPopover::updatePos()
{
    if (!m_anchor)
        return;
    using namespace RCTQPopoverGeometry;
    // The position follows from the anchor's place and the popover's size at this moment. The
    // setters for placement and space merely store their value, so a shown popover does not move
    // until this runs again.
    const QRect anchorRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    const QRect k = keepClear(anchorRect, m_space);
    move(vogui_calc_popup_pos(this, proposed(k, size(), m_placement), k));
}

// ---- view base ---------------------------------------------------------------

void RCTQPopover::reactSetFrame(const QRect &frame)
{
    // Only the size of the frame is applied here; the position comes from updatePos().
    resize(frame.size());
    WEXAView::reactSetFrame(frame);
}

void RCTQPopover::setQParent(QWidget *parent)
{
    // Keeps its window flags: the popover stays a window of its own, and the
    // parent change makes the parent its anchor.
    setParent(parent, windowFlags());
}

void RCTQPopover::didCloseView()
{
    stopOpenTimer();
    stopCloseTimer();
    // Hidden before the parent changes, while m_anchor is still the old anchor, to which
    // hideEvent() may have to send a leave event.
    hideIfVisible();
    setParent(vogui_get_dummy_widget(), Qt::WindowFlags());
    WEXAView::didCloseView();
}

// ---- events -------------------------------------------------------------------

bool RCTQPopover::event(QEvent *event) { return QWidget::event(event); }

bool RCTQPopover::eventFilter(QObject *watched, QEvent *event)
{
    // Only the anchor's own events come here; the shared filter handles the
    // rest of the application.
    if (m_anchor && watched == m_anchor.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press opens the popover in every mode; hovering does so in mode 0 only.
            openNow(true);
            break;
        case QEvent::MouseMove:
        case QEvent::Enter:
            if (m_mode == 0)
                openLater(true);
            break;
        case QEvent::Leave:
            if (m_mode == 0)
                closeLater(true);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RCTQPopover::timerEvent(QTimerEvent *event)
{
    if (m_openTimer && event->timerId() == m_openTimer) {
        // Qt timers repeat until killed, so the timer is stopped before its action runs.
        stopOpenTimer();
        showAtAnchor();
    } else if (m_closeTimer && event->timerId() == m_closeTimer) {
        stopCloseTimer();
        hideIfVisible();
    } else {
        QWidget::timerEvent(event);
    }
}

void RCTQPopover::mousePressEvent(QMouseEvent *event)
{
    if (isVisible())
        QWidget::mousePressEvent(event);
}

void RCTQPopover::mouseReleaseEvent(QMouseEvent *event)
{
    if (isVisible())
        QWidget::mouseReleaseEvent(event);
}

void RCTQPopover::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (isVisible())
        QWidget::mouseDoubleClickEvent(event);
}

void RCTQPopover::mouseMoveEvent(QMouseEvent *event)
{
    if (!isVisible())
        return;
    stopCloseTimer();
    QWidget::mouseMoveEvent(event);
}

void RCTQPopover::enterEvent(QEvent *event)
{
    // On the way from the anchor into the popover, the anchor's leave event has started the close
    // timer; arriving here cancels it.
    stopCloseTimer();
    QWidget::enterEvent(event);
}

void RCTQPopover::leaveEvent(QEvent *event)
{
    if (m_mode == 0)
        closeLater(true);
    QWidget::leaveEvent(event);
}

void RCTQPopover::paintEvent(QPaintEvent *)
{
    // Lets style-sheet backgrounds and borders show.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void RCTQPopover::closeEvent(QCloseEvent *event)
{
    // Refusing the event makes close() return false and keeps Qt from its own close handling; the
    // popover just hides and can be shown again.
    event->ignore();
    stopCloseTimer();
    hideIfVisible();
}

void RCTQPopover::showEvent(QShowEvent *event)
{
    stopOpenTimer();
    // The window system can send further show events for a window already listed, and a second
    // entry would break the order of showing.
    if (!g_open.contains(this))
        g_open.append(this);
    QWidget::showEvent(event);
    Q_EMIT onShow();
}

void RCTQPopover::hideEvent(QHideEvent *event)
{
    stopCloseTimer();
    g_open.removeAll(this);
    QWidget::hideEvent(event);
    // A popup or click popover may hide while its anchor still looks
    // hovered though the cursor has left it: end the anchor's hover state.
    if (m_mode != 0 && m_anchor && m_anchor->testAttribute(Qt::WA_UnderMouse)) {
        const QRect anchorRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        if (!anchorRect.contains(QCursor::pos())) {
            m_anchor->setAttribute(Qt::WA_UnderMouse, false);
            m_anchor->update();
            QEvent leave(QEvent::Leave);
            // This event also passes through eventFilter() here, but the mode is not 0, so it
            // starts no close timer.
            QCoreApplication::sendEvent(m_anchor.data(), &leave);
        }
    }
    Q_EMIT onHide();
}

void RCTQPopover::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // Without this the former anchor would go on opening the popover.
        if (m_anchor)
            m_anchor->removeEventFilter(this);
        m_anchor = parentWidget();
        if (m_anchor)
            m_anchor->installEventFilter(this);
        // Pending timers were started for the former anchor and must not act for the new one.
        stopOpenTimer();
        stopCloseTimer();
        hideIfVisible();
    }
    QWidget::changeEvent(event);
}

/*
 * Places one child widget inside the box by alignment bits. Property and child changes only start
 * a timer, so several in a row cost one pass, while resizes and layout requests place the child at
 * once. Both ways end in relayout, which also clears the pending timer.
 */
#include "controls/rctqalignbox.h"
#include "controls/rctqcontainer.h"
#include "core/kit/voguikit.h"

#include <QtCore/QEvent>
#include <QtCore/QTimerEvent>

RCTQAlignBox::RCTQAlignBox(WEXABridge *)
    : QWidget(nullptr)
    , WEXAView("RCTQAlignBox", this, 0)
{
}

// Subviews are let go before QWidget's destructor runs, since that deletes the widgets that are
// still children.
RCTQAlignBox::~RCTQAlignBox() { voReleaseSubviews(this); }

void RCTQAlignBox::setAlignment(int alignment)
{
    m_alignment = alignment;
    updateLayoutLater();
}

void RCTQAlignBox::updateLayoutLater()
{
    // A running timer is not restarted, so a stream of changes cannot put the pass off.
    if (m_layoutTimerId == 0)
        m_layoutTimerId = startTimer(100, Qt::CoarseTimer);
}

QRect RCTQAlignBox::place(int alignment, const QSize &box, const QSize &hint)
{
    const int W = box.width();
    const int H = box.height();
    // A hint larger than the box is cut to it, which keeps x and y from going negative.
    int w = qMin(hint.width(), W);
    int h = qMin(hint.height(), H);
    int x = 0;
    int y = 0;
    // Left wins over right, and right over centred. With a 200 by 100 box, a 50 by 20 hint and
    // alignment 36 (right, centred vertically), x is 150 and y is 40.
    if (alignment & Left)
        x = 0;
    else if (alignment & Right)
        x = W - w;
    else if (alignment & HCenter)
        x = (W - w) / 2;
    else
        w = W;
    if (alignment & Top)
        y = 0;
    else if (alignment & Bottom)
        y = H - h;
    else if (alignment & VCenter)
        y = (H - h) / 2;
    else
        h = H;
    return QRect(x, y, w, h);
}

void RCTQAlignBox::relayout()
{
    // This pass covers the pending one; the zero lets updateLayoutLater start a new timer.
    if (m_layoutTimerId) {
        killTimer(m_layoutTimerId);
        m_layoutTimerId = 0;
    }
    if (!m_alignedChild)
        return;
    const QRect r = place(m_alignment, size(), m_alignedChild->sizeHint());
    if (r.size() == m_alignedChild->size())
        m_alignedChild->move(r.topLeft());
    else
        m_alignedChild->setGeometry(r);
}

QSize RCTQAlignBox::sizeHint() const
{
    return m_alignedChild ? m_alignedChild->sizeHint() : QWidget::sizeHint();
}

QSize RCTQAlignBox::minimumSizeHint() const
{
    return m_alignedChild ? m_alignedChild->minimumSizeHint() : QWidget::minimumSizeHint();
}

void RCTQAlignBox::insertReactSubview(int index, WEXAView *subview)
{
    if (!subview)
        return;
    voAdoptSubview(this, index, subview);
    // The newest child takes over the placing; earlier ones stay subviews but are no longer moved.
    m_alignedChild = subview->widget();
}

void RCTQAlignBox::removeReactSubview(WEXAView *subview)
{
    if (subview && m_alignedChild == subview->widget())
        m_alignedChild = nullptr;
    WEXAView::removeReactSubview(subview);
}

void RCTQAlignBox::didUpdateReactSubviews()
{
    WEXAView::didUpdateReactSubviews();
    updateLayoutLater();
}

bool RCTQAlignBox::event(QEvent *event)
{
    // A child's changed size hint arrives as a layout request.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void RCTQAlignBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_layoutTimerId && m_layoutTimerId != 0) {
        relayout();
        return;
    }
    QObject::timerEvent(event);
}

void RCTQAlignBox::paintEvent(QPaintEvent *) { voPaintWidgetBackground(this); }

void RCTQAlignBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

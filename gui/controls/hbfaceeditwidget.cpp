/*
 * Shows a scaled copy of a source image and lets the user place a square over it, held in widget
 * coordinates by a selectRect. A new image or size runs in a fixed order: scale the picture,
 * centre it, which also sets the selection's limits, then place the square within them. Mouse and
 * key edits change the square, store it again as fractions of the picture for the next resize, and
 * go through changed(), which schedules previewChanged(). preview() takes the way back, from shown
 * pixels to source pixels through m_scale, unless the square is still the untouched centred one.
 */
#include "controls/hbfaceeditwidget.h"

#include <QtCore/QDebug>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

#include <cmath>

namespace {
constexpr int ChangeInterval = 500; // ms between two previewChanged() while editing
constexpr int Grip = 4;             // pixels from a handle or edge that grab it
constexpr int SmallestSide = 8;     // without a minRectSize
const QColor FrameColor(0, 102, 153);
} // namespace

HbFaceEditWidget::HbFaceEditWidget(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_selection.setMinSideLength(SmallestSide);
}

HbFaceEditWidget::~HbFaceEditWidget() = default;

// Scales from the source each time, so the losses of repeated resizes do not add up. A refused
// factor leaves the former picture and m_scale in place.
bool HbFaceEditWidget::scale(double factor)
{
    if (factor < 0.0001)
        return false;
    if (factor > 1.0) {
        m_shown = m_source;
        m_scale = 1.0;
        return true;
    }
    const QSize size(int(m_source.width() * factor), int(m_source.height() * factor));
    // Tiny factors of narrow images would make an empty picture.
    m_shown = m_source.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_scale = factor;
    return true;
}

double HbFaceEditWidget::fitFactor() const
{
    // A widget too small for the smallest selection has no size yet (a view
    // before its first layout): the image stays unscaled until a resize
    // fits it.
    if (width() < SmallestSide || height() < SmallestSide)
        return 1.0;
    if (width() >= m_source.width() && height() >= m_source.height())
        return 1.0;
    // The smaller ratio makes both sides fit: a 1000 by 600 image in a 400 by 300 widget gives
    // min(0.4, 0.5) = 0.4, shown as 400 by 240.
    return qMin(double(width()) / m_source.width(), double(height()) / m_source.height());
}

void HbFaceEditWidget::centreImage()
{
    // Negative while the picture is larger than the widget. The right and bottom limits are one
    // past the last pixel: 400 by 240 in a 400 by 300 widget gives offset (0, 30) and limits 0,
    // 30, 400, 270.
    m_offset = QPoint((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2);
    m_selection.setLimitRange(m_offset.x(), m_offset.y(), m_offset.x() + m_shown.width(),
                              m_offset.y() + m_shown.height());
}

void HbFaceEditWidget::updateRelative()
{
    if (m_shown.isNull())
        return;
    m_relX = double(m_selection.getRectX() - m_offset.x()) / m_shown.width();
    m_relY = double(m_selection.getRectY() - m_offset.y()) / m_shown.height();
    m_relSide = double(m_selection.getRectSideLength()) / m_shown.width();
}

void HbFaceEditWidget::centreSelection()
{
    // From the image's corner (the widget's, unless the image is wider than
    // a widget that has no size yet): the largest square, then centred.
    m_selection.setX(qMin(0, m_offset.x()));
    m_selection.setY(qMin(0, m_offset.y()));
    // resetSideLength() measures room from the current corner, so a corner left from an earlier
    // selection could shrink the square. For a 400 by 240 picture at (0, 30), the start (0, 0)
    // leaves 270 below, the side becomes 240 and the square lands at (80, 30).
    m_selection.resetSideLength(qMin(m_shown.width(), m_shown.height()));
    const int side = m_selection.getRectSideLength();
    m_selection.setX(m_offset.x() + (m_shown.width() - side) / 2);
    m_selection.setY(m_offset.y() + (m_shown.height() - side) / 2);
    updateRelative();
}

void HbFaceEditWidget::setImage(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return;
    m_source = image;
    // scale() refuses a very small factor; the picture and scale set here then already belong to
    // the new image.
    m_shown = image;
    m_scale = 1.0;
    scale(fitFactor());
    centreImage();
    centreSelection();
    m_centred = true;
    m_hasImage = true;
    update();
    // A notice still waiting for the former image's selection is dropped; the signal below covers
    // the new state.
    m_previewDirty = false;
    m_previewTimer.stop();
    Q_EMIT previewChanged();
}

void HbFaceEditWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    int side = 0;
    int x = 0;
    int y = 0;
    if (m_hasImage) {
        scale(fitFactor());
        side = int(m_relSide * m_shown.width());
        x = int(m_relX * m_shown.width());
        y = int(m_relY * m_shown.height());
    }
    centreImage();
    if (m_hasImage && m_centred) {
        // Placed afresh: a square kept relative to the picture of a widget
        // of a few pixels would keep that picture's rounding.
        centreSelection();
    } else if (m_hasImage) {
        // The position comes before the side, which is limited by the room from there. The
        // fractions are not stored again, so repeated resizes do not pile up rounding: 0.5 of a
        // width of 400 is 200, of 200 it is 100, and back at 400 it is 200 again.
        m_selection.setX(m_offset.x() + x);
        m_selection.setY(m_offset.y() + y);
        m_selection.resetSideLength(side);
    }
    update();
}

QRect HbFaceEditWidget::selectedSource() const
{
    const QRect shown = imageRect();
    int x = m_selection.getRectX() - shown.x();
    int y = m_selection.getRectY() - shown.y();
    const int side = m_selection.getRectSideLength();
    if (x < 0 || x + side > shown.width()) {
        qWarning() << "x out of range:" << x << side << shown.width();
        x = qBound(0, x, qMax(0, shown.width() - side));
    }
    if (y < 0 || y + side > shown.height()) {
        qWarning() << "y out of range:" << y << side << shown.height();
        y = qBound(0, y, qMax(0, shown.height() - side));
    }
    // Shown pixels divided by the scale give source pixels: at 0.5, x = 80 and side 100 become 160
    // and 200.
    const int sx = int(x / m_scale);
    const int sy = int(y / m_scale);
    // Rounding may reach a pixel past the source's edge: the crop stays inside.
    const int sside = qMin(int(side / m_scale), qMin(m_source.width() - sx, m_source.height() - sy));
    return QRect(sx, sy, sside, sside);
}

QImage HbFaceEditWidget::preview() const
{
    if (!m_hasImage)
        return QImage();
    QRect square;
    if (m_centred) {
        // The square that the shown one stands for, not its rounding at the
        // widget's size now: the same crop before the first layout as after
        // any resize.
        const int side = qMin(m_source.width(), m_source.height());
        square = QRect((m_source.width() - side) / 2, (m_source.height() - side) / 2, side, side);
    } else {
        square = selectedSource();
    }
    QImage crop = m_source.copy(square);
    // The crop is square, so the smaller dimension caps both sides: 640 by 480 allows 480. The
    // default of (-1, -1) sets no cap.
    if (m_maxRectSize.width() >= 1 && m_maxRectSize.height() >= 1) {
        const int cap = qMin(m_maxRectSize.width(), m_maxRectSize.height());
        if (crop.width() > cap)
            crop = crop.scaled(cap, cap, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return crop;
}

void HbFaceEditWidget::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable) {
        // The release may come while the widget is not editable, when it is
        // ignored: the press ends here, or later moves without a button
        // would still drag the square.
        endPress();
        unsetCursor();
    }
    update();
}

void HbFaceEditWidget::setMinRectSize(const QSize &size)
{
    m_minRectSize = size;
    const int side = qMin(size.width(), size.height());
    m_selection.setMinSideLength(side >= 1 ? side : SmallestSide);
}

int HbFaceEditWidget::whichPointMouseIn(const QPoint &pos) const
{
    // Strictly less than Grip, so 3 pixels to either side. Corners are tried first: with the
    // top-left one at (100, 100), a pointer at (103, 97) takes it, while (104, 100) falls through
    // to the top edge.
    const auto near = [](int a, int b) { return std::abs(a - b) < Grip; };
    for (int rank : {selectRect::TopLeft, selectRect::TopRight, selectRect::BottomLeft, selectRect::BottomRight}) {
        if (near(pos.x(), m_selection.getPointX(rank)) && near(pos.y(), m_selection.getPointY(rank)))
            return rank;
    }
    const int left = m_selection.left();
    const int top = m_selection.top();
    const int right = m_selection.right();
    const int bottom = m_selection.bottom();
    const bool acrossX = left < pos.x() && pos.x() < right;
    const bool acrossY = top < pos.y() && pos.y() < bottom;
    if (acrossX && near(pos.y(), top))
        return selectRect::Top;
    if (acrossY && near(pos.x(), left))
        return selectRect::Left;
    if (acrossY && near(pos.x(), right))
        return selectRect::Right;
    if (acrossX && near(pos.y(), bottom))
        return selectRect::Bottom;
    return selectRect::NoPoint;
}

bool HbFaceEditWidget::isMouseInRect(const QPoint &pos) const
{
    // The area reaches past the square by the grip: side 100 from x = 50 has its centre at 100 and
    // takes x from 47 to 153. It overlaps the handles, so pointAt() has to ask for those first.
    const int half = m_selection.getRectSideLength() / 2;
    const int cx = m_selection.getRectX() + half;
    const int cy = m_selection.getRectY() + half;
    return std::abs(pos.x() - cx) < half + Grip && std::abs(pos.y() - cy) < half + Grip;
}

int HbFaceEditWidget::pointAt(const QPoint &pos) const
{
    const int point = whichPointMouseIn(pos);
    if (point != selectRect::NoPoint)
        return point;
    return isMouseInRect(pos) ? int(selectRect::Centre) : int(selectRect::NoAction);
}

void HbFaceEditWidget::updateCursor(const QPoint &pos)
{
    switch (pointAt(pos)) {
    case selectRect::TopLeft:
    case selectRect::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case selectRect::TopRight:
    case selectRect::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case selectRect::Top:
    case selectRect::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case selectRect::Left:
    case selectRect::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case selectRect::Centre:
        setCursor(Qt::SizeAllCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void HbFaceEditWidget::changed()
{
    m_centred = false; // the user's square from now on
    m_previewDirty = true;
    // A running timer is not restarted, or a steady drag would put the signal off until it paused.
    // Changes at 0, 100 and 450 ms share one signal at about 500 ms.
    if (!m_previewTimer.isActive())
        m_previewTimer.start(ChangeInterval, Qt::CoarseTimer, this);
    update();
}

void HbFaceEditWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_previewTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until it is stopped; the next change starts it again. Arrow keys have
    // no mouse release to report their last step, so it is reported from here.
    m_previewTimer.stop();
    if (m_previewDirty) {
        m_previewDirty = false;
        Q_EMIT previewChanged();
    }
}

void HbFaceEditWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (!canEdit())
        return;
    const QPoint pos = event->pos();
    // The distance from the square's corner keeps the square from jumping to the pointer: pressed
    // at (100, 50) on a square at (80, 30), a move to (130, 60) puts it at (110, 40).
    m_pressOffset = pos - QPoint(m_selection.getRectX(), m_selection.getRectY());
    // A second button during a press renews the offset but keeps the part already grabbed.
    if (!m_pressed) {
        m_pressed = true;
        m_activePoint = pointAt(pos);
    }
}

void HbFaceEditWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!canEdit())
        return;
    const QPoint pos = event->pos();
    if (!m_pressed) {
        updateCursor(pos);
        return;
    }
    if (m_activePoint == selectRect::NoAction)
        return;
    const QRect before = m_selection.rect();
    if (m_activePoint == selectRect::Centre) {
        m_selection.setX(pos.x() - m_pressOffset.x());
        m_selection.setY(pos.y() - m_pressOffset.y());
        m_selection.limitXY();
    } else {
        m_selection.movePoint(m_activePoint, pos.x(), pos.y());
    }
    updateRelative();
    // A pointer beyond the limits may leave the square as it was; then no signal is scheduled and
    // m_centred keeps its value.
    if (m_selection.rect() != before)
        changed();
}

void HbFaceEditWidget::endPress()
{
    m_pressed = false;
    m_activePoint = selectRect::NoAction;
}

void HbFaceEditWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    endPress(); // whether or not the widget may be edited now
    if (!canEdit())
        return;
    updateCursor(event->pos());
    // The last change is reported without waiting for the interval, and with the timer stopped the
    // next change begins a full one.
    if (m_previewDirty) {
        m_previewDirty = false;
        m_previewTimer.stop();
        Q_EMIT previewChanged();
    }
}

void HbFaceEditWidget::keyPressEvent(QKeyEvent *event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? 5 : 1;
    QPoint by;
    switch (event->key()) {
    case Qt::Key_Left: by = QPoint(-step, 0); break;
    case Qt::Key_Right: by = QPoint(step, 0); break;
    case Qt::Key_Up: by = QPoint(0, -step); break;
    case Qt::Key_Down: by = QPoint(0, step); break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when editing is off, so the arrow keys do not travel on to the parent.
    event->accept();
    if (!canEdit())
        return;
    const QRect before = m_selection.rect();
    m_selection.setX(m_selection.getRectX() + by.x());
    m_selection.setY(m_selection.getRectY() + by.y());
    m_selection.limitXY();
    updateRelative();
    if (m_selection.rect() != before)
        changed();
}

void HbFaceEditWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!m_hasImage)
        return;
    painter.drawImage(m_offset, m_shown);
    if (!m_editable)
        return;
    const QRect square = m_selection.rect();
    // Dim the image around the selection.
    QRegion outside(imageRect());
    outside -= QRegion(square);
    painter.save();
    painter.setClipRegion(outside);
    painter.fillRect(imageRect(), QColor(0, 0, 0, 100));
    painter.restore();

    // A 1-pixel pen draws a rectangle's right and bottom lines at x + side
    // and y + side: on the handles of those edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(FrameColor, 1));
    painter.drawRect(square);
    painter.drawEllipse(square);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    // Whole pixels, rounded down: a side of 100 gives lines at 33 and 66.
    const int third = square.width() / 3;
    for (int i = 1; i < 3; ++i) {
        const int x = square.x() + third * i;
        const int y = square.y() + third * i;
        painter.drawLine(x, square.y(), x, square.y() + square.height() - 1);
        painter.drawLine(square.x(), y, square.x() + square.width() - 1, y);
    }
    painter.setPen(QPen(FrameColor, 4, Qt::SolidLine, Qt::SquareCap));
    for (int rank = selectRect::TopLeft; rank <= selectRect::BottomRight; ++rank) {
        // Centre has no handle: getPointX() would answer the largest int for it.
        if (rank != selectRect::Centre)
            painter.drawPoint(m_selection.getPointX(rank), m_selection.getPointY(rank));
    }
}

#include "controls/hbfaceeditwidget.h"

#include <QtCore/QDebug>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

namespace {
constexpr int ChangeInterval = 500; // ms between two previewChanged() while editing
constexpr int HandleGrip = 6;       // pixels around a handle that grab it
constexpr int SmallestSide = 8;     // without a minRectSize
const QColor FrameColor(0, 102, 153);
} // namespace

HbFaceEditWidget::HbFaceEditWidget(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

HbFaceEditWidget::~HbFaceEditWidget() = default;

void HbFaceEditWidget::setImage(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return;
    m_source = image;
    const QSize own = image.size();
    // A widget not laid out yet still shows a pixel: the scale never reaches 0.
    const int w = qMax(1, width());
    const int h = qMax(1, height());
    if (own.width() <= w && own.height() <= h) {
        m_shown = image;
        m_scale = 1.0;
    } else {
        m_scale = qMin(double(w) / own.width(), double(h) / own.height());
        const QSize shown(qMax(1, int(own.width() * m_scale)), qMax(1, int(own.height() * m_scale)));
        m_shown = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_offset = QPoint((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2);
    const int side = qMin(m_shown.width(), m_shown.height());
    m_selection = QRect(m_offset.x() + (m_shown.width() - side) / 2, m_offset.y() + (m_shown.height() - side) / 2,
                        side, side);
    update();
    m_changePending = false;
    m_changeTimer.stop();
    Q_EMIT previewChanged();
}

QImage HbFaceEditWidget::preview() const
{
    if (m_source.isNull())
        return QImage();
    const QRect shown = imageRect();
    int x = m_selection.x() - shown.x();
    int y = m_selection.y() - shown.y();
    const int side = m_selection.width();
    if (x < 0 || x + side > shown.width()) {
        qWarning() << "x out of range:" << x << side << shown.width();
        x = qBound(0, x, qMax(0, shown.width() - side));
    }
    if (y < 0 || y + side > shown.height()) {
        qWarning() << "y out of range:" << y << side << shown.height();
        y = qBound(0, y, qMax(0, shown.height() - side));
    }
    const int sx = int(x / m_scale);
    const int sy = int(y / m_scale);
    // Rounding may reach a pixel past the source's edge: the crop stays inside.
    const int sside = qMin(int(side / m_scale), qMin(m_source.width() - sx, m_source.height() - sy));
    QImage crop = m_source.copy(sx, sy, sside, sside);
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
    update();
}

void HbFaceEditWidget::setMinRectSize(const QSize &size) { m_minRectSize = size; }

int HbFaceEditWidget::minSide() const
{
    const int side = qMin(m_minRectSize.width(), m_minRectSize.height());
    return qMin(side >= 1 ? side : SmallestSide, qMin(m_shown.width(), m_shown.height()));
}

QVector<QPoint> HbFaceEditWidget::handles() const
{
    const QRect r = m_selection;
    const int cx = r.x() + r.width() / 2;
    const int cy = r.y() + r.height() / 2;
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    return {{r.x(), r.y()}, {cx, r.y()}, {right, r.y()}, {right, cy},
            {right, bottom}, {cx, bottom}, {r.x(), bottom}, {r.x(), cy}};
}

int HbFaceEditWidget::handleAt(const QPoint &pos) const
{
    const QVector<QPoint> points = handles();
    for (int i = 0; i < points.size(); ++i) {
        if ((points.at(i) - pos).manhattanLength() <= HandleGrip)
            return i;
    }
    return m_selection.contains(pos) ? int(Move) : int(None);
}

void HbFaceEditWidget::moveSelection(const QPoint &topLeft)
{
    const QRect shown = imageRect();
    const int side = m_selection.width();
    const QPoint bounded(qBound(shown.x(), topLeft.x(), shown.x() + shown.width() - side),
                         qBound(shown.y(), topLeft.y(), shown.y() + shown.height() - side));
    if (bounded == m_selection.topLeft())
        return;
    m_selection.moveTopLeft(bounded);
    changed();
}

void HbFaceEditWidget::resizeSelection(const QPoint &pos)
{
    // The corner or edge opposite the handle stays; the side follows the
    // pointer's larger displacement, within the shown image.
    const QRect start = m_dragStartSelection;
    const QRect shown = imageRect();
    const int h = m_dragHandle;
    const bool left = h == 0 || h == 6 || h == 7;
    const bool top = h == 0 || h == 1 || h == 2;
    const bool horizontal = h != 1 && h != 5;
    const bool vertical = h != 3 && h != 7;
    const QPoint delta = pos - m_dragStart;
    int grow = 0;
    const int dx = left ? -delta.x() : delta.x();
    const int dy = top ? -delta.y() : delta.y();
    if (horizontal && vertical)
        grow = qAbs(dx) > qAbs(dy) ? dx : dy;
    else
        grow = horizontal ? dx : dy;
    const int anchorX = left ? start.x() + start.width() : start.x();
    const int anchorY = top ? start.y() + start.height() : start.y();
    // Edges keep the selection centred across the other direction.
    const int centreX = start.x() + start.width() / 2;
    const int centreY = start.y() + start.height() / 2;
    int side = start.width() + grow;
    int room = qMin(shown.width(), shown.height());
    if (horizontal)
        room = qMin(room, left ? anchorX - shown.x() : shown.x() + shown.width() - anchorX);
    if (vertical)
        room = qMin(room, top ? anchorY - shown.y() : shown.y() + shown.height() - anchorY);
    side = qBound(qMin(minSide(), room), side, room);
    QRect next(0, 0, side, side);
    next.moveLeft(horizontal ? (left ? anchorX - side : anchorX) : centreX - side / 2);
    next.moveTop(vertical ? (top ? anchorY - side : anchorY) : centreY - side / 2);
    next.moveLeft(qBound(shown.x(), next.x(), shown.x() + shown.width() - side));
    next.moveTop(qBound(shown.y(), next.y(), shown.y() + shown.height() - side));
    if (next == m_selection)
        return;
    m_selection = next;
    changed();
}

void HbFaceEditWidget::changed()
{
    update();
    m_changePending = true;
    if (!m_changeTimer.isActive())
        m_changeTimer.start(ChangeInterval, this);
}

void HbFaceEditWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_changeTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_changeTimer.stop();
    if (m_changePending) {
        m_changePending = false;
        Q_EMIT previewChanged();
    }
}

void HbFaceEditWidget::mousePressEvent(QMouseEvent *event)
{
    m_dragHandle = canEdit() ? handleAt(event->pos()) : int(None);
    m_dragStart = event->pos();
    m_dragStartSelection = m_selection;
    QWidget::mousePressEvent(event);
}

void HbFaceEditWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!canEdit() || !(event->buttons() & Qt::LeftButton) || m_dragHandle == None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_dragHandle == Move)
        moveSelection(m_dragStartSelection.topLeft() + event->pos() - m_dragStart);
    else
        resizeSelection(event->pos());
}

void HbFaceEditWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragHandle = None;
    if (m_changePending) {
        m_changeTimer.stop();
        m_changePending = false;
        Q_EMIT previewChanged();
    }
    QWidget::mouseReleaseEvent(event);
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
    if (canEdit())
        moveSelection(m_selection.topLeft() + by);
    event->accept();
}

void HbFaceEditWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (m_source.isNull())
        return;
    painter.drawImage(m_offset, m_shown);
    if (!m_editable)
        return;
    // Dim the image around the selection.
    QRegion outside(imageRect());
    outside -= QRegion(m_selection);
    painter.save();
    painter.setClipRegion(outside);
    painter.fillRect(imageRect(), QColor(0, 0, 0, 100));
    painter.restore();

    const QRect frame = m_selection.adjusted(0, 0, -1, -1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(FrameColor, 1));
    painter.drawRect(frame);
    painter.drawEllipse(frame);
    QPen dashes(Qt::white, 1, Qt::DashLine);
    painter.setPen(dashes);
    for (int i = 1; i < 3; ++i) {
        const int x = m_selection.x() + m_selection.width() * i / 3;
        const int y = m_selection.y() + m_selection.height() * i / 3;
        painter.drawLine(x, m_selection.y(), x, m_selection.y() + m_selection.height() - 1);
        painter.drawLine(m_selection.x(), y, m_selection.x() + m_selection.width() - 1, y);
    }
    painter.setPen(QPen(FrameColor, 4));
    const QVector<QPoint> points = handles();
    painter.drawPoints(points.constData(), points.size());
}

/*
 * Shows one speech-bubble window at a time, shaped around a screen position. showBalloon()
 * replaces the current balloon: the constructor builds the labels and colours, then balloon()
 * picks the arrow's side, sets the margins, draws the outline into a mask and a pixmap, and starts
 * the timer. The geometry functions work on plain rectangles and know nothing of the widget.
 * g_balloon points to the current balloon; hideBalloon() and the destructor clear it.
 */
#include "core/popups/rctqballoontip.h"
#include "core/popups/rctqballoontip_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QBitmap>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDesktopWidget>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

namespace {

RCTQBalloonTip *g_balloon = nullptr; // the current balloon; GUI thread only

} // namespace

// ---- geometry ---------------------------------------------------------------

namespace RCTQBalloonGeometry {

// On a 1920x1080 screen at (0, 0), a 200x100 bubble for the point (1900, 1000) gives 1000 + 100 +
// 18 = 1118, not below 1080, and 1900 + 200 - 18 = 2082, not below 1920, so the arrow goes to the
// bottom right.
void arrowSide(const QRect &screen, const QPoint &pos, const QSize &hint, bool *atTop, bool *atLeft)
{
    // Against the first row and column past the screen, so that a screen
    // whose origin is not (0, 0) is judged by its own edges.
    const int end = screen.y() + screen.height();
    const int right = screen.x() + screen.width();
    *atTop = pos.y() + hint.height() + ArrowHeight < end;
    *atLeft = pos.x() + hint.width() - ArrowOffset < right;
}

// The horizontal limit may shift the bubble while the arrow keeps its place in it; y has no limit.
// For a 200x100 bubble at (1900, 1000) with the arrow at the bottom right of a 1920x1080 screen, x
// is the smaller of 1900 - 200 + 18 = 1718 and 1919 - 200 - 2 = 1717, and y is 1000 - 100 = 900.
QPoint position(const QRect &screen, const QPoint &pos, const QSize &hint, bool atTop, bool atLeft)
{
    const int x = atLeft ? qMax(pos.x() - ArrowOffset, screen.left() + 2)
                         : qMin(pos.x() - hint.width() + ArrowOffset, screen.right() - hint.width() - 2);
    const int y = atTop ? pos.y() : pos.y() - hint.height();
    return QPoint(x, y);
}

// Runs clockwise from the top left corner. The ArrowHeight strip on the arrow's side stays outside
// the body even when showArrow is false. The far edges are the size minus 1, so that a one-pixel
// pen fits: 200x100 with the arrow at the top gives a body from (0, 18) to (199, 99) and a tip at
// (18, 0) or (181, 0).
QPainterPath outline(const QSize &size, bool atTop, bool atLeft, bool showArrow)
{
    const int d = 2 * Radius;
    const int ml = 0;
    const int mr = size.width() - 1;
    const int mt = atTop ? ArrowHeight : 0;
    const int mb = atTop ? size.height() - 1 : size.height() - 1 - ArrowHeight;

    QPainterPath path;
    path.moveTo(ml + Radius, mt);
    if (atTop && showArrow) {
        if (atLeft) {
            path.lineTo(ml + ArrowOffset, mt);
            path.lineTo(ml + ArrowOffset, mt - ArrowHeight);
            path.lineTo(ml + ArrowOffset + ArrowWidth, mt);
        } else {
            path.lineTo(mr - ArrowOffset - ArrowWidth, mt);
            path.lineTo(mr - ArrowOffset, mt - ArrowHeight);
            path.lineTo(mr - ArrowOffset, mt);
        }
    }
    path.lineTo(mr - Radius, mt);
    // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 turns the corner
    // clockwise, in step with the path.
    path.arcTo(QRect(mr - d, mt, d, d), 90, -90);
    path.lineTo(mr, mb - Radius);
    path.arcTo(QRect(mr - d, mb - d, d, d), 0, -90);
    if (!atTop && showArrow) {
        if (!atLeft) {
            path.lineTo(mr - ArrowOffset, mb);
            path.lineTo(mr - ArrowOffset, mb + ArrowHeight);
            path.lineTo(mr - ArrowOffset - ArrowWidth, mb);
        } else {
            path.lineTo(ArrowOffset + ArrowWidth, mb);
            path.lineTo(ArrowOffset, mb + ArrowHeight);
            path.lineTo(ArrowOffset, mb);
        }
    }
    path.lineTo(ml + Radius, mb);
    path.arcTo(QRect(ml, mb - d, d, d), -90, -90);
    path.lineTo(ml, mt + Radius);
    path.arcTo(QRect(ml, mt, d, d), 180, -90);
    return path;
}

} // namespace RCTQBalloonGeometry

// ---- the balloon -------------------------------------------------------------

void RCTQBalloonTip::showBalloon(int icon, const QString &title, const QString &message, QWidget *watched,
                                 const QPoint &pos, int timeout, bool showArrow)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Comes before the check for empty texts, so a call without title and message just removes the
    // current balloon.
    hideBalloon();
    if (title.isEmpty() && message.isEmpty())
        return;
    g_balloon = new RCTQBalloonTip(icon, title, message, watched);
    g_balloon->balloon(pos, timeout < 0 ? 10000 : timeout, showArrow);
}

void RCTQBalloonTip::hideBalloon()
{
    if (!g_balloon)
        return;
    // The global is cleared first, so that code run by hiding or destruction already sees no
    // balloon. hide() does not trigger WA_DeleteOnClose, so the delete is needed here.
    RCTQBalloonTip *balloon = g_balloon;
    g_balloon = nullptr;
    balloon->hide();
    delete balloon;
}

void RCTQBalloonTip::updateBalloonPosition(const QPoint &pos)
{
    if (!g_balloon)
        return;
    g_balloon->hide();
    // A time of 0 starts no new timer; one already running keeps its original deadline.
    g_balloon->balloon(pos, 0, g_balloon->m_showArrow);
}

bool RCTQBalloonTip::isBalloonVisible() { return g_balloon != nullptr; }

RCTQBalloonTip::RCTQBalloonTip(int icon, const QString &title, const QString &message, QWidget *watched)
    : QWidget(nullptr, Qt::ToolTip)
    , WEXAObject("RCTQBalloonTip")
{
    // Makes close() delete the balloon, later from the event loop. The click, the time-out and the
    // end of the watched widget all rely on this.
    setAttribute(Qt::WA_DeleteOnClose);
    if (watched)
        connect(watched, &QObject::destroyed, this, &QWidget::close);

    auto *titleLabel = new QLabel;
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);

    QLabel *msgLabel = nullptr;
    if (!message.isEmpty()) {
        msgLabel = new QLabel;
        msgLabel->setTextFormat(Qt::PlainText);
        msgLabel->setText(message);
        msgLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // A message wider than a third of the available screen width is wrapped at that width, 640
        // pixels on 1920. With the width fixed, heightForWidth() supplies the height that the
        // wrapped lines need.
        const int limit = QApplication::desktop()->availableGeometry(msgLabel).width() / 3;
        if (msgLabel->sizeHint().width() > limit) {
            msgLabel->setWordWrap(true);
            msgLabel->setFixedSize(limit, msgLabel->heightForWidth(limit));
        }
    }

    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
    switch (icon) {
    case 1: standard = QStyle::SP_MessageBoxInformation; break;
    case 2: standard = QStyle::SP_MessageBoxWarning; break;
    case 3: standard = QStyle::SP_MessageBoxCritical; break;
    default: break;
    }
    QLabel *iconLabel = nullptr;
    if (standard != QStyle::SP_CustomBase) {
        const QIcon si = style()->standardIcon(standard);
        if (!si.isNull()) {
            iconLabel = new QLabel;
            iconLabel->setPixmap(si.pixmap(18, 18));
            iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            iconLabel->setMargin(2);
        }
    }

    auto *layout = new QGridLayout;
    if (iconLabel) {
        layout->addWidget(iconLabel, 0, 0);
        layout->addWidget(titleLabel, 0, 1);
    } else {
        layout->addWidget(titleLabel, 0, 0, 1, 2);
    }
    if (msgLabel)
        layout->addWidget(msgLabel, 1, 0, 1, 3);
    // Ties the window's size to the layout's hint, so that it follows the margins that balloon()
    // changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(3, 3, 3, 3);
    setLayout(layout);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

RCTQBalloonTip::~RCTQBalloonTip()
{
    // A balloon closed earlier may be deleted after a new one took its place.
    if (g_balloon == this)
        g_balloon = nullptr;
}

void RCTQBalloonTip::balloon(const QPoint &pos, int msecs, bool showArrow)
{
    using namespace RCTQBalloonGeometry;
    m_showArrow = showArrow;
    QScreen *screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect scr = screen ? screen->geometry() : QRect();

    bool atTop = true;
    bool atLeft = true;
    arrowSide(scr, pos, sizeHint(), &atTop, &atLeft);

    // The arrow's side gets 18 more than the opposite one, matching the ArrowHeight strip that
    // outline() keeps free of the body. This changes the size hint, so it is read again below;
    // outline, position, mask and pixmap must agree on it.
    setContentsMargins(4, atTop ? 21 : 3, 4, atTop ? 3 : 21);
    updateGeometry();
    const QSize sh = sizeHint();
    const QPainterPath path = outline(sh, atTop, atLeft, showArrow);

    move(position(scr, pos, sh, atTop, atLeft));

    // The mask uses the same path and pen width as the pixmap, so that the border is not cut off.
    // Each painter has a block of its own, so that it has finished before its target is used.
    QBitmap bitmap(sh);
    bitmap.fill(Qt::color0);
    {
        QPainter painter(&bitmap);
        painter.setPen(QPen(Qt::color1, 1));
        painter.setBrush(QBrush(Qt::color1));
        painter.drawPath(path);
    }
    setMask(bitmap);

    QPixmap pixmap(sh);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setPen(QPen(palette().color(QPalette::Window).darker(160), 1));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawPath(path);
    }
    m_pixmap = pixmap;

    if (msecs > 0)
        m_timerId = startTimer(msecs);
    show();
}

void RCTQBalloonTip::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Makes the timer fire once. If the mouse is over the balloon at that moment, it stays open
    // with no timer left, until a click, hideBalloon() or the end of the watched widget.
    killTimer(m_timerId);
    m_timerId = -1;
    if (!testAttribute(Qt::WA_UnderMouse))
        close();
}

void RCTQBalloonTip::mousePressEvent(QMouseEvent *) { close(); }

void RCTQBalloonTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_pixmap);
}

void RCTQBalloonTip::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }

/*
 * Shows a script's picture in a label inside a scroll area, fitted to the window or at a scale
 * that was set, with a navigator while there is something to scroll. A finished load is kept
 * unrotated in m_loadedImage; turned() derives the picture that setImage shows. Zooming goes
 * through the label's size: setScale resizes the label, and the event filter redraws the pixmap
 * for the new size. The scroll ranges then change, and the stored ratios put the view back at the
 * same relative place.
 */
#include "content/image/rctqimageview.h"
#include "content/image/rctqimagethumb.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>

#include <QtCore/QtMath>
#include <QtGui/QTransform>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOption>

#include <cmath>

namespace {

bool hasRange(const QScrollBar *bar) { return bar->maximum() > bar->minimum(); }

// A bar without a range counts as centred, so a picture that outgrows the window opens at its
// middle. The minimum is not subtracted from the value, as a scroll area's bars start at 0: value
// 50 in 0..200 gives 0.25.
double ratioOf(const QScrollBar *bar, int value)
{
    return hasRange(bar) ? double(value) / double(bar->maximum() - bar->minimum()) : 0.5;
}

} // namespace

RCTQImageView::RCTQImageView(WEXABridge *bridge)
    : QScrollArea(nullptr)
    , WEXAView("RCTQImageView", this, 0)
    , m_bridge(bridge)
    , m_label(new QLabel(this))
    , m_navigator(new RCTQImageThumb(this))
{
    // Both bases have a member named viewport, so its uses here are qualified.
    WEXAView::viewport = QAbstractScrollArea::viewport();
    // With this policy the pixmap's size hint does not constrain the label, whose size is what
    // carries the zoom.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_label->installEventFilter(this);
    setWidget(m_label);

    m_navigator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_navigator->hide();

    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &RCTQImageView::hvalueChanged);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &RCTQImageView::hrangeChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RCTQImageView::vvalueChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &RCTQImageView::vrangeChanged);
}

RCTQImageView::~RCTQImageView()
{
    if (m_loadHandler) {
        // A load still running ends with the loader's own reference; nothing
        // reaches this view any more.
        if (m_loadPending && m_bridge && m_bridge->imageLoader())
            m_bridge->imageLoader()->cancelRequest(m_loadHandler);
        disconnect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this, nullptr);
        m_loadHandler->release();
        m_loadHandler = nullptr;
    }
}

void RCTQImageView::setImageJS(const QVariant &value)
{
    m_imageValue = value;
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    // Only the latest request shows: a load still running for an earlier
    // source is dropped, so that it cannot replace the newer picture late.
    if (m_loadHandler && m_loadPending && loader)
        loader->cancelRequest(m_loadHandler);
    m_loadPending = false;
    if (value.isNull()) {
        // Cleared together with the shown picture; otherwise a later setRotate would bring the old
        // one back.
        m_loadedImage = QImage();
        setImage(QImage());
        return;
    }
    if (!loader)
        return;
    if (!m_loadHandler) {
        m_loadHandler = new ImageLoaderHandler(true);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this, &RCTQImageView::imageLoaderCompletion);
    }
    const WEXAImageSource source = WEXAImageSource::fromVariant(value);
    // Set before the call, so that a completion arriving within it is not overwritten.
    m_loadPending = true;
    loader->loadImageWithURLRequest(source.request(), m_loadHandler);
}

// A failed load keeps the picture already shown. loadFinished is emitted in both cases, after a
// new picture has been put in place.
void RCTQImageView::imageLoaderCompletion(int error, const QString &errorString, const QString &)
{
    m_loadPending = false;
    WEXAImage *result = m_loadHandler ? m_loadHandler->queryImage() : nullptr;
    if (result) {
        m_loadedImage = result->image();
        setImage(turned(m_loadedImage));
        result->release();
    }
    Q_EMIT loadFinished(error, errorString);
}

// Each rotation starts from the loaded picture, so angles do not add up and resampling loss does
// not build up: 90 followed by 180 shows 180. The result can change size; 100 by 50 turned by 90
// is 50 by 100.
QImage RCTQImageView::turned(const QImage &image) const
{
    if (m_rotate == 0 || image.isNull())
        return image;
    QTransform matrix;
    matrix.rotate(m_rotate);
    return image.transformed(matrix, Qt::SmoothTransformation);
}

void RCTQImageView::setImage(const QImage &image)
{
    m_currentImage = image;
    if (image.isNull()) {
        m_label->setPixmap(QPixmap());
        m_navigator->setPixmap(QPixmap());
        m_navigator->hide();
        stopHideTimer();
        return;
    }
    // A new or newly rotated picture drops a zoom set earlier and starts out fitted.
    m_manualScale = false;
    m_displaySize = image.size();
    if (widgetResizable())
        m_label->setPixmap(QPixmap::fromImage(scaledImage(m_label->size())));
    else
        fitToWindow();
    if (m_thumbSize.width() >= 1 && m_thumbSize.height() >= 1) {
        const QImage thumb = image.scaled(m_thumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The navigator takes the thumbnail's real size, not the requested box: 400 by 200 in a
        // 100 by 100 box gives 100 by 50. Position and view rect depend on that size, so both are
        // worked out after the resize, even if fitToWindow has just updated the rect.
        m_navigator->resize(thumb.size());
        m_navigator->setPixmap(QPixmap::fromImage(thumb));
        updateThumbnailPos();
        updateThumbnailView();
    }
}

// While fitting, a picture is never enlarged: 100 by 100 asked for 200 by 200 comes back as it is.
// With a manual scale the same request gives 200 by 200 by the fast method, while shrinking is
// smooth.
QImage RCTQImageView::scaledImage(const QSize &size) const
{
    if (m_currentImage.isNull() || size.width() < 1 || size.height() < 1)
        return QImage();
    const QSize own = m_currentImage.size();
    if (!m_manualScale && own.width() <= size.width() && own.height() <= size.height())
        return m_currentImage;
    if (size.width() > own.width() && size.height() > own.height())
        return m_currentImage.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
    return m_currentImage.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void RCTQImageView::showScaled(const QSize &size)
{
    const QImage picture = scaledImage(size);
    m_label->setPixmap(QPixmap::fromImage(picture));
    // The aspect ratio is kept, so the picture can be smaller than the label; the navigator's
    // arithmetic needs the picture's own size.
    m_displaySize = picture.size();
}

// The tighter side decides and the factor stays at or below 1: 800 by 600 in a 400 by 400 view
// gives min(0.5, 0.67) = 0.5, so 400 by 300.
void RCTQImageView::fitToWindow()
{
    const int w = width();
    const int h = height();
    const int iw = m_currentImage.width();
    const int ih = m_currentImage.height();
    double factor = 1.0;
    if (iw >= 1 && ih >= 1 && w >= 1 && h >= 1 && (iw > w || ih > h))
        factor = qMin(double(w) / iw, double(h) / ih);
    m_scale = factor;
    m_manualScale = false;
    const QSize target(int(iw * factor), int(ih * factor));
    showScaled(target);
    // The pixmap is already set for this size; the flag stops the event filter from scaling it a
    // second time during the resize.
    m_fitting = true;
    m_label->resize(target);
    m_fitting = false;
    updateThumbnailView();
    Q_EMIT scaleChanged(m_scale);
}

void RCTQImageView::setScale(double factor)
{
    // The negated comparison also turns away NaN, which would pass a plain factor <= 0 test.
    if (!(factor > 0) || !std::isfinite(factor) || factor == m_scale)
        return;
    // Computed in double, because an int product could overflow before the bound is checked.
    const double w = std::floor(m_currentImage.width() * factor);
    const double h = std::floor(m_currentImage.height() * factor);
    // A zoom that would build a picture beyond the bound is refused: its
    // pixels would not fit in memory, and the label cannot be that large.
    if (w * h > MaxScaledPixels || w > QWIDGETSIZE_MAX || h > QWIDGETSIZE_MAX) {
        wexa_warning(VoTag::ImgViewMgr, "scale refused, image too large: %g", factor);
        return;
    }
    // Both fields are set before the resize, since the event filter can run within it and
    // scaledImage reads m_manualScale; without the flag an enlargement would return the picture at
    // its own size.
    m_scale = factor;
    m_manualScale = true;
    m_label->resize(int(w), int(h));
}

// Without a loaded picture the angle is just stored and is applied when a load completes. With
// one, the picture goes through setImage and is fitted again.
void RCTQImageView::setRotate(int degrees)
{
    if (degrees == m_rotate)
        return;
    m_rotate = degrees;
    if (!m_loadedImage.isNull())
        setImage(turned(m_loadedImage));
}

bool RCTQImageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        if (event->type() == QEvent::Resize && !m_currentImage.isNull() && !m_fitting) {
            // Runs before the navigator update, which reads the m_displaySize set here.
            showScaled(static_cast<QResizeEvent *>(event)->size());
            updateThumbnailView();
        }
        // The scroll area keeps its scroll bars in step with the label's size
        // through its own filter; the label then gets the event as well.
    }
    return QScrollArea::eventFilter(watched, event);
}

void RCTQImageView::stopHideTimer()
{
    if (m_hideTimer) {
        killTimer(m_hideTimer);
        m_hideTimer = 0;
    }
}

void RCTQImageView::timerEvent(QTimerEvent *event)
{
    // Qt timers repeat, so the timer is killed on its first tick to make it fire once. An id of 0
    // means that none is running.
    if (event->timerId() == m_hideTimer && m_hideTimer) {
        stopHideTimer();
        m_navigator->hide();
        return;
    }
    QScrollArea::timerEvent(event);
}

void RCTQImageView::hvalueChanged(int value)
{
    m_hRatio = ratioOf(horizontalScrollBar(), value);
    updateThumbnailView();
}

// Restores the relative position after a zoom or resize: a ratio of 0.25 puts the bar at 100 when
// its range becomes 0..400. When the range disappears, the ratio returns to the centre for the
// next one.
void RCTQImageView::hrangeChanged(int minVal, int maxVal)
{
    if (maxVal > minVal)
        horizontalScrollBar()->setValue(int((maxVal - minVal) * m_hRatio));
    else
        m_hRatio = 0.5;
    updateThumbnailView();
}

void RCTQImageView::vvalueChanged(int value)
{
    m_vRatio = ratioOf(verticalScrollBar(), value);
    updateThumbnailView();
}

void RCTQImageView::vrangeChanged(int minVal, int maxVal)
{
    if (maxVal > minVal)
        verticalScrollBar()->setValue(int((maxVal - minVal) * m_vRatio));
    else
        m_vRatio = 0.5;
    updateThumbnailView();
}

// Negative offsets count from the right and bottom edges: x = -10 in a view 400 wide with a
// navigator 100 wide gives 290, a gap of 10. The navigator must have its final size by now.
void RCTQImageView::updateThumbnailPos()
{
    int x = m_thumbOffset.x();
    int y = m_thumbOffset.y();
    if (x < 0)
        x += width() - m_navigator->width();
    if (y < 0)
        y += height() - m_navigator->height();
    m_navigator->move(x, y);
    m_navigator->raise();
}

void RCTQImageView::updateThumbnailView()
{
    if (!m_navigator)
        return;
    // Each update starts the hiding delay afresh, so the navigator stays up while the view keeps
    // moving.
    stopHideTimer();
    const QScrollBar *hbar = horizontalScrollBar();
    const QScrollBar *vbar = verticalScrollBar();
    if (!hasRange(hbar) && !hasRange(vbar)) {
        m_navigator->hide();
        return;
    }
    const int sw = m_displaySize.width();
    const int sh = m_displaySize.height();
    const int tw = m_navigator->width();
    const int th = m_navigator->height();
    if (sw >= 1 && sh >= 1 && tw >= 1 && th >= 1) {
        // Picture pixels per thumbnail pixel. An 800 wide picture over a 100 wide thumbnail gives
        // 8, so scroll value 200 and a viewport 400 wide mark 50 columns from column 25.
        const double rx = double(sw) / tw;
        const double ry = double(sh) / th;
        const double x = qMax(0.0, std::floor(hbar->value() / rx));
        const double y = qMax(0.0, std::floor(vbar->value() / ry));
        double w = std::ceil(QAbstractScrollArea::viewport()->width() / rx);
        double h = std::ceil(QAbstractScrollArea::viewport()->height() / ry);
        // The scroll range follows the label, which can be larger than the picture in it, so the
        // rect may run past the thumbnail and is cut at its edge.
        if (x + w > tw)
            w = tw - x;
        if (y + h > th)
            h = th - y;
        m_navigator->setViewRect(int(x), int(y), int(w), int(h));
    }
    m_navigator->show();
    m_navigator->raise();
    m_hideTimer = startTimer(4000, Qt::CoarseTimer);
}

// Returns false when neither bar has a range, and the press then goes to the base class instead of
// starting a drag.
bool RCTQImageView::prepareMove(QMouseEvent *event)
{
    if (!hasRange(horizontalScrollBar()) && !hasRange(verticalScrollBar()))
        return false;
    m_dragOrigin = event->pos();
    m_dragStartH = horizontalScrollBar()->value();
    m_dragStartV = verticalScrollBar()->value();
    event->accept();
    return true;
}

void RCTQImageView::mousePressEvent(QMouseEvent *event)
{
    if (!prepareMove(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void RCTQImageView::mouseMoveEvent(QMouseEvent *event)
{
    // The point (-1, -1) means that no drag is under way; the release handler puts it back.
    if (m_dragOrigin == QPoint(-1, -1)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->pos();
    // The picture follows the pointer: pressed at x 100 with the bar at 40, a move to 70 sets 70.
    // Measuring from the press and not from the last move keeps the picture under the pointer even
    // after the bar was held at an end.
    horizontalScrollBar()->setValue(m_dragOrigin.x() - pos.x() + m_dragStartH);
    verticalScrollBar()->setValue(m_dragOrigin.y() - pos.y() + m_dragStartV);
    event->accept();
}

void RCTQImageView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragStartH = 0;
    m_dragStartV = 0;
    m_dragOrigin = QPoint(-1, -1);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void RCTQImageView::mouseDoubleClickEvent(QMouseEvent *event) { QAbstractScrollArea::mouseDoubleClickEvent(event); }

void RCTQImageView::wheelEvent(QWheelEvent *event)
{
    // The script takes wheel events itself when its shadow view asks for them.
    if (shadowView() && (shadowView()->getFilterEvents() & 64))
        return;
    QAbstractScrollArea::wheelEvent(event);
}

void RCTQImageView::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    // A scroll area's paint events are those of its viewport, so the painter has to open there.
    // The style option comes from the view itself, which lets the view's own style sheet draw the
    // background.
    QPainter painter(QAbstractScrollArea::viewport());
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void RCTQImageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A zoom that was set survives a window resize; a fitted picture is fitted to the new size.
    // The navigator is placed again in either case, because negative offsets depend on the view's
    // size.
    if (!widgetResizable() && !m_manualScale)
        fitToWindow();
    updateThumbnailPos();
}

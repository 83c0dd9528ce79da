/*
 * Obtains an SVG document, keeps its bytes together with a parsed renderer, and paints it scaled
 * into the widget. A changed source goes through reloadImage, which cancels a running request and
 * starts another; the completion slot then builds the renderer and asks for a repaint. Text set
 * directly is checked and parsed at once. Both ways end in the same m_svgBytes and m_renderer, and
 * while the renderer is null paintEvent draws only the widget's own background.
 */
#include "content/image/rctqsvgimage.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QStyleOption>

namespace {
constexpr char SvgImageTag[] = "svgimage";
} // namespace

RCTQSvgImage::RCTQSvgImage(WEXABridge *bridge)
    : QWidget(nullptr)
    , WEXAView("RCTQSvgImage", this, 0)
    , m_bridge(bridge)
{
}

// Cancelling goes through m_bridge, so a bridge that was given must still exist when the view is
// destroyed.
RCTQSvgImage::~RCTQSvgImage() { clearImage(); }

void RCTQSvgImage::setImageSource(const QVariant &value)
{
    // An image source (a URL text or a map), or a list whose first entry is
    // one.
    QVariant first = value;
    if (value.type() == QVariant::List) {
        const QVariantList list = value.toList();
        // Entries after the first are ignored, and an empty list counts as no source.
        first = list.isEmpty() ? QVariant() : list.first();
    }
    // A value of another type gives the empty source, which reloadImage treats as a request to
    // clear.
    const WEXAImageSource candidate =
        first.type() == QVariant::String || first.type() == QVariant::Url || first.type() == QVariant::Map
            ? WEXAImageSource::fromVariant(first)
            : WEXAImageSource();
    // Setting an equal source again does not start a second load; reloadImage does that when
    // called directly.
    if (candidate == m_imageSource)
        return;
    m_sourceValue = value;
    m_imageSource = candidate;
    reloadImage();
}

void RCTQSvgImage::reloadImage()
{
    // Comes first because the handler is reused: the old request has to be withdrawn before the
    // same handler is given to a new one.
    cancelImageLoad();
    if (m_imageSource.request().isEmpty()) {
        clearImage();
        return;
    }
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    if (!loader)
        return;
    if (m_onLoadStart)
        sendPropEvent(QStringLiteral("onLoadStart"));
    // Created and connected once, then kept for later loads. Connecting on each load would deliver
    // every signal several times.
    if (!m_loadHandler) {
        m_loadHandler = new ImageLoaderHandler(true);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderProgress, this, &RCTQSvgImage::imageLoaderProgress);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this, &RCTQSvgImage::imageLoaderCompletion);
    }
    // Set before the loader is called, so that a completion arriving from within that call can
    // clear it for good.
    m_pending = true;
    loader->loadImageWithURLRequest(m_imageSource.request(), m_loadHandler);
}

void RCTQSvgImage::imageLoaderProgress(qlonglong progress, qlonglong total)
{
    if (m_loadHandler && m_onProgress)
        sendCoalescePropEvent(QStringLiteral("onProgress"), {{QStringLiteral("loaded"), progress},
                                                            {QStringLiteral("total"), total}});
}

void RCTQSvgImage::imageLoaderCompletion(int error, const QString &errorString, const QString &)
{
    if (!m_loadHandler)
        return;
    if (error != 0) {
        // The document drawn so far stays.
        if (m_onError)
            sendPropEvent(QStringLiteral("onError"), {{QStringLiteral("error"), errorString}});
        if (m_onLoadEnd)
            sendPropEvent(QStringLiteral("onLoadEnd"));
        return;
    }
    m_renderer.reset();
    m_pending = false;
    if (WEXAImage *result = m_loadHandler->queryImage()) {
        // The loader has checked the bytes against the decoding bound as it
        // decoded them (it fails a load beyond it).
        m_svgBytes = result->data();
        m_renderer.reset(new QSvgRenderer(m_svgBytes));
        // The view keeps the document in m_svgBytes, so the reference to the result is given back
        // here.
        result->release();
    }
    if (m_onLoad) {
        // Width and height are those stated by the image source, not measured from the loaded
        // document.
        const QVariantMap source{{QStringLiteral("width"), m_imageSource.size().width()},
                                 {QStringLiteral("height"), m_imageSource.size().height()},
                                 {QStringLiteral("url"), m_imageSource.request().URL().toString()}};
        sendPropEvent(QStringLiteral("onLoad"), {{QStringLiteral("source"), source}});
    }
    if (m_onLoadEnd)
        sendPropEvent(QStringLiteral("onLoadEnd"));
    update();
}

QString RCTQSvgImage::getSvgXmlData() const
{
    // The text ends at the first zero byte, if there is one: "<svg/>" followed by two zero bytes
    // reads back as "<svg/>".
    const int end = m_svgBytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? m_svgBytes : m_svgBytes.left(end));
}

void RCTQSvgImage::setSvgXmlData(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Compares with the bytes now held, whether they came from text or from the loader, and so
    // avoids parsing the same document twice.
    if (bytes == m_svgBytes)
        return;
    // The old drawing goes before the new text is checked, so an empty or refused text leaves
    // nothing drawn.
    m_renderer.reset();
    m_svgBytes = bytes;
    if (!bytes.isEmpty()) {
        // QtSvg decodes the pictures a document embeds whole as it reads it.
        QString why;
        if (wexa_svg_within_bound(bytes, QString(), &why))
            m_renderer.reset(new QSvgRenderer(bytes));
        else
            wexa_warning(SvgImageTag, "svg document refused: %s", qPrintable(why));
    }
    update();
}

void RCTQSvgImage::setResizeMode(VOResizeMode mode)
{
    if (mode == m_resizeMode)
        return;
    m_resizeMode = mode;
    // Without a document the mode has no visible effect, so no repaint is needed.
    if (m_renderer)
        update();
}

void RCTQSvgImage::clearImage()
{
    // Must precede the release below, since the loader is told which request to cancel by its
    // handler.
    cancelImageLoad();
    m_renderer.reset();
    if (m_loadHandler) {
        // Releasing gives up only this view's reference. Should the handler live on elsewhere, its
        // signals no longer reach the view.
        disconnect(m_loadHandler, nullptr, this, nullptr);
        m_loadHandler->release();
        m_loadHandler = nullptr;
    }
    m_sourceValue = QVariant();
    m_imageSource = WEXAImageSource();
}

void RCTQSvgImage::cancelImageLoad()
{
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    if (m_loadHandler && m_pending && loader)
        loader->cancelRequest(m_loadHandler);
    m_pending = false;
}

// For a 200 x 100 document in a 100 x 100 view the ratios are 0.5 and 1. Contain takes 0.5 and
// gives 100 x 50 at (0, 25); Cover takes 1 and gives 200 x 100 at (-50, 0), the sides falling
// outside the view.
QRect RCTQSvgImage::targetRect(VOResizeMode mode, const QSize &document, const QRect &view)
{
    const int sw = document.width();
    const int sh = document.height();
    const int rw = view.width();
    const int rh = view.height();
    if (mode != VOResizeModeContain && mode != VOResizeModeCover && mode != VOResizeModeCenter)
        return view;
    // Guards the divisions below against an empty document or view.
    if (sw < 1 || sh < 1 || rw < 1 || rh < 1)
        return view;
    // Contain fits the smaller ratio, Cover the larger one, so that the whole
    // document shows, or the whole view is covered, whatever the shapes.
    int w = sw;
    int h = sh;
    // Center skips the scaling when the document fits both ways: 50 x 40 in a 100 x 100 view stays
    // that size, at (25, 30).
    if (mode != VOResizeModeCenter || sw > rw || sh > rh) {
        const double sx = double(rw) / sw;
        const double sy = double(rh) / sh;
        const double s = mode == VOResizeModeCover ? qMax(sx, sy) : qMin(sx, sy);
        // The side that sets the ratio matches the view exactly.
        w = s == sx ? rw : int(sw * s);
        h = s == sy ? rh : int(sh * s);
    }
    return QRect(view.x() + (rw - w) / 2, view.y() + (rh - h) / 2, w, h);
}

void RCTQSvgImage::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass has to draw this itself for a style sheet's background to appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!m_renderer)
        return;
    const QRect r(0, 0, width(), height());
    const QPainterPath clip = borderClip(r, true);
    // Set before the viewport changes, while painter and widget coordinates still agree, so the
    // clip keeps the view's shape and is not scaled with the document.
    if (!clip.isEmpty())
        painter.setClipPath(clip, Qt::IntersectClip);
    if (m_resizeMode == VOResizeModeContain || m_resizeMode == VOResizeModeCover
        || m_resizeMode == VOResizeModeCenter) {
        const QRect target = targetRect(m_resizeMode, m_renderer->defaultSize(), r);
        const QRect saved = painter.viewport();
        // The renderer fills the painter's whole logical area; moving the viewport maps that area
        // onto the target rectangle.
        painter.setViewport(target);
        m_renderer->render(&painter);
        // Put back so that the frame below is drawn in widget coordinates again.
        painter.setViewport(saved);
    } else {
        m_renderer->render(&painter);
    }
    // Drawn last, so that the frame lies over the document.
    if (!clip.isEmpty())
        style()->drawPrimitive(QStyle::PE_FrameGroupBox, &option, &painter, this);
}

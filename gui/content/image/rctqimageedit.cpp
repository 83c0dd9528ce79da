/*
 * Joins a crop widget to the runtime's image loader in both directions. A script's image value
 * becomes a load request whose completion hands the picture to the widget; a preview change puts
 * the crop into the image cache and emits its key. One handler is made for the first load and
 * reused, with m_loadPending telling whether it has a request to cancel.
 */
#include "content/image/rctqimageedit.h"

#include <wexabridge.h>
#include <wexaimage.h>

RCTQImageEdit::RCTQImageEdit(WEXABridge *bridge)
    : HbFaceEditWidget(nullptr)
    , WEXAView("RCTQImageEdit", this, 0)
    , m_bridge(bridge)
{
    connect(this, &HbFaceEditWidget::previewChanged, this, &RCTQImageEdit::onPreviewChanged);
}

RCTQImageEdit::~RCTQImageEdit()
{
    // Without a bridge or loader the handler is still released; the cancel and the cache removal
    // are skipped.
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    if (m_loadHandler) {
        if (m_loadPending && loader)
            loader->cancelRequest(m_loadHandler);
        // Disconnected before the release, because the handler lives on if another reference to it
        // is held.
        disconnect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this, nullptr);
        m_loadHandler->release();
        m_loadHandler = nullptr;
    }
    if (!m_cacheKey.isEmpty() && loader)
        loader->removeImageCache(m_cacheKey);
}

void RCTQImageEdit::setImageJS(const QVariant &value)
{
    // Stored first, so that the getter returns the script's value even when no load starts.
    m_imageValue = value;
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    // Only the latest request shows.
    if (m_loadHandler && m_loadPending && loader)
        loader->cancelRequest(m_loadHandler);
    m_loadPending = false;
    if (value.isNull()) {
        // The crop widget ignores an empty image and keeps its picture.
        setImage(QImage());
        return;
    }
    if (!loader)
        return;
    if (!m_loadHandler) {
        m_loadHandler = new ImageLoaderHandler(true);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this, &RCTQImageEdit::imageLoaderCompletion);
    }
    // Set before the call: a completion arriving within it clears the flag, and setting it
    // afterwards would leave it true with nothing running.
    m_loadPending = true;
    loader->loadImageWithURLRequest(WEXAImageSource::fromVariant(value).request(), m_loadHandler);
}

void RCTQImageEdit::imageLoaderCompletion(int, const QString &, const QString &)
{
    m_loadPending = false;
    WEXAImage *result = m_loadHandler ? m_loadHandler->queryImage() : nullptr;
    if (!result)
        return; // a failed load keeps the picture and the crop
    setImage(result->image());
    result->release();
}

void RCTQImageEdit::onPreviewChanged()
{
    // A null crop leaves the previous cache entry and its key in place.
    const QImage crop = preview();
    ImageLoader *loader = m_bridge ? m_bridge->imageLoader() : nullptr;
    if (crop.isNull() || !loader)
        return;
    if (!m_cacheKey.isEmpty())
        loader->removeImageCache(m_cacheKey);
    auto *image = new WEXAImage(m_bridge, crop, QString());
    m_cacheKey = loader->addImageToCache(image);
    image->release(); // the cache keeps its own reference
    Q_EMIT imageChanged(m_cacheKey);
}

void RCTQImageEdit::paintEvent(QPaintEvent *event) { HbFaceEditWidget::paintEvent(event); }

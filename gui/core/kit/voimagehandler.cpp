/*
 * Passes a view's image requests to the bridge's loader and hands back the image the handler
 * holds.
 */
#include "core/kit/voimagehandler.h"

#include <wexabridge.h>

VoImageHandler::~VoImageHandler()
{
    if (!m_handler)
        return;
    QObject::disconnect(m_connection);
    m_handler->release();
}

WEXAImage *VoImageHandler::takeImage()
{
    return m_handler ? m_handler->queryImage() : nullptr;
}

void VoImageHandler::request(WEXABridge *bridge, const WEXAImageSource &source)
{
    ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr;
    // Without a loader no load starts, so this request brings no completion.
    if (!loader)
        return;
    const WEXAURLRequest request = source.request();
    loader->loadImageWithURLRequest(request, m_handler);
}

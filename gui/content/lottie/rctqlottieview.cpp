#include "content/lottie/rctqlottieview.h"

#include <wexabridge.h>

RCTQLottieView::RCTQLottieView(WEXABridge *bridge)
    : LottieAnimation(nullptr)
    , WEXAView("RCTQLottieView", this, 0x100)
    , m_bridge(bridge)
{
    connect(this, &LottieAnimation::finished, this, &RCTQLottieView::onAnimationFinish);
}

RCTQLottieView::~RCTQLottieView() = default;

void RCTQLottieView::setSourceJson(const QString &json)
{
    m_sourceJson = json;
    // Loaded from the event loop, when loop and autoPlay of the same update
    // are in place; each write loads the text stored at that moment.
    QMetaObject::invokeMethod(this, "loadSource", Qt::QueuedConnection);
}

void RCTQLottieView::loadSource() { load(m_sourceJson.toUtf8()); }

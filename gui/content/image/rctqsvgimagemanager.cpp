/*
 * Creates SVG image views for the runtime and lists the properties a script may set on them. The
 * drawing and loading are done by the view itself; this class holds no state about its views. The
 * promise methods answer through the bridge's callback queue.
 */
#include "content/image/rctqsvgimagemanager.h"
#include "content/image/rctqsvgimage.h"

#include "core/kit/voguikit.h"

#include <wexabridge.h>

class RCTQSvgImageManagerPrivate
{
public:
    void init(RCTQSvgImageManager *manager) { q_ptr = manager; }

    // Points back to the manager that owns this object; not owned.
    RCTQSvgImageManager *q_ptr = nullptr;
};

RCTQSvgImageManager::RCTQSvgImageManager()
    : ViewManager("RCTQSvgImageManager")
    , d_ptr(new RCTQSvgImageManagerPrivate)
{
    d_ptr->init(this);
}

// Defined here, where the private class is complete, because QScopedPointer needs the full type to
// delete it.
RCTQSvgImageManager::~RCTQSvgImageManager() = default;

WEXAView *RCTQSvgImageManager::createView() { return new RCTQSvgImage(bridge()); }

WEXAShadowView *RCTQSvgImageManager::createShadowView() { return ViewManager::createShadowView(); }

QVariant RCTQSvgImageManager::getConstants() { return QVariantMap(); }

// The event entries are plain properties, unlike signal entries: each shares its key with a bool
// property of RCTQSvgImage, which the view tests before sending that event. Renaming one side
// alone would silence the event.
const WEXAPropConfig *RCTQSvgImageManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every SVG image. The entries
    // without a property of the view are accepted and do nothing.
    static const WEXAPropTable table{
        {QStringLiteral("blurRadius"), voProp("CGFloat")},
        {QStringLiteral("capInsets"), voProp("UIEdgeInsets")},
        {QStringLiteral("defaultSource"), voProp("UIImage")},
        {QStringLiteral("onLoadStart"), voProp(VoEventTypeName)},
        {QStringLiteral("onProgress"), voProp(VoEventTypeName)},
        {QStringLiteral("onError"), voProp(VoEventTypeName)},
        {QStringLiteral("onPartialLoad"), voProp(VoEventTypeName)},
        {QStringLiteral("onLoad"), voProp(VoEventTypeName)},
        {QStringLiteral("onLoadEnd"), voProp(VoEventTypeName)},
        {QStringLiteral("resizeMode"), voProp("ZUDResizeMode")},
        {QStringLiteral("source"), voProp("NSArray<ZUDImageSource *>")},
        {QStringLiteral("svgXmlData"), voProp("QString")},
        {QStringLiteral("tintColor"), voProp("UIColor")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

// The resolver is left unnamed because it is not called; the promise is settled through the
// rejecter alone.
void RCTQSvgImageManager::getSize(const QVariant &, const QVariant &rejecter)
{
    if (bridge())
        bridge()->enqueueCallback(rejecter, QVariantList{QStringLiteral("unsupported")});
}

void RCTQSvgImageManager::prefetchImage(const QVariant &, const QVariant &rejecter)
{
    // Without a bridge neither callback can be reached, so nothing is answered.
    if (bridge())
        bridge()->enqueueCallback(rejecter, QVariantList{QStringLiteral("unsupported")});
}
